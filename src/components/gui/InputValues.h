// Small helpers of the front-panel components for reading their inputs and
// sending their triggers, each doing nothing (or answering 0) for a
// connector the component does not have.
#pragma once

#include <initializer_list>
#include <optional>

class CInstBase;

namespace pf::gui {

// The input's pull with the stamp. [any]
int IntOfInput(CInstBase& inst, int input, int stamp);
float FloatOfInput(CInstBase& inst, int input, int stamp);

// Whether the input has a link. [any]
bool IsInputLinked(const CInstBase& inst, int input);

// Sends a trigger on each output, in order, with the stamp or, without one,
// a new stamp for each. [any]
void TriggerOutputs(
    CInstBase& inst, std::initializer_list<int> outputs, std::optional<int> stamp = std::nullopt);

} // namespace pf::gui
