// The spinner drag of the Float and Int value components: how far a drag
// moves the value. DX and DY are the pointer's travel from the press in
// drag units of eight pixels ((position - start) x zoom / 8, grid positions
// times zoom being pixels); the value rises as the pointer moves up (DY
// negative). Nothing moves while |DY| is 1 or less. [any]
#pragma once

namespace pf {

// The step S of a Float drag. With Ctrl the horizontal travel picks a power
// of ten (every four units one decade: up to 100000 to the right, down to
// 0.000001 to the left); without Ctrl S is DX itself to the right and
// 10^(-|DX| / 10) to the left; with Shift the last step is kept.
float FloatDragStep(float dx, float dy, bool ctrl, bool shift, float lastStep);

// The step S of an Int drag: 1 at or left of the start column; to the right
// 10^(trunc(DX) / 4) with Ctrl, 10^(DX / 4) without, at most 100000; with
// Shift the last step is kept.
float IntDragStep(float dx, float dy, bool ctrl, bool shift, float lastStep);

// The dragged values: start - trunc(DY) x S for a Float; start -
// trunc(S x trunc(DY) - 0.5) for an Int, which saturates at the int range.
float FloatDragValue(float start, float dy, float step);
int IntDragValue(int start, float dy, float step);

} // namespace pf
