#pragma once

// The records that pass between the components hosting plug-ins and the
// plug-ins they host: one VST parameter's value and texts, and the offset
// routines a plug-in built by the authoring tool calls back.

#include "platform/mfc/String.h"

#include <cstdint>

class CVstPluginHost;

// One parameter of a hosted plug-in, copied by whoever asks for it.
struct CVstParamInfo {
    float m_value = 0.0f;
    CString m_name;
    CString m_label;   // the unit
    CString m_display; // the value as the plug-in shows it
};

namespace pf {

// Refills `record` for parameter `index` of the host's effect: name,
// display, label, then value. An index outside the effect's parameters, or
// a host without an effect, gives "Out of range" for the texts and 0.0
// without calling the plug-in. Returns `record`. [any]
CVstParamInfo* FillVstParamInfo(CVstPluginHost* host, int index, CVstParamInfo* record);

} // namespace pf

// The routines a built plug-in calls with its owner first: the hosting
// stream component, stored in the record as a CInstDynBase2 pointer. Both
// answer 0 for an index outside the owner's output offsets or inputs, so a
// bad index never unwinds through the plug-in.
// (engine lock held) [any]
intptr_t BuiltPluginGetOutputOffset(void* owner, intptr_t index);
intptr_t BuiltPluginGetInputOffset(void* owner, intptr_t index);
