// One lane of a variable of a component's code block in the data block of a
// sound process: how the components that set values of a voice outside
// their code (the envelopes at a voice start, ADSR Ctrl, the Slider) reach
// them.
#pragma once

class CCode;
class CSoundProcessBase;

namespace pf {

// The lane (0 to 3) of the named variable; null without a block or a
// process, when the block lacks the variable, when its slot was never laid
// out (the zero slot) or, for a process of known size, lies outside its
// data. (engine lock held) [any]
float* LaneVariable(const CCode* code, CSoundProcessBase* process, const char* name, int lane);
// Stores into that lane as running code reads it; nothing where there is
// none. (engine lock held) [any]
void SetLaneVariable(const CCode* code, CSoundProcessBase* process, const char* name, int lane, float value);

} // namespace pf
