// Input that reaches the program from somewhere other than its own display
// back end: a window of another program that shows one of ours (an exported
// plug-in's panel inside its host's window) hands on what the pointer and
// the keyboard do there. The events take the same routes through the layer
// as the display's own: points in the layer's screen coordinates, keys as X
// hardware keycodes.
#pragma once

#include "platform/window/WinTypes.h"

namespace pf::ui {

enum class PointerButton { Left, Right, Middle };

// [gui]
void DeliverPointerMove(CPoint screen);
void DeliverPointerButton(PointerButton button, bool down, CPoint screen);
// delta: +120 per notch away from the user.
void DeliverPointerWheel(CPoint screen, int delta);
// The pointer left every window of the program.
void DeliverPointerLeft();
// A key pressed again without its release is an auto-repeat.
void DeliverKey(UINT keycode, bool down);

} // namespace pf::ui
