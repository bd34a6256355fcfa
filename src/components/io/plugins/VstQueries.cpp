/*
 * Implements three components that query or watch a hosted plug-in through input 0. Each keeps its
 * last answer in a member, stores a new one before it triggers an output, and serves later pulls
 * from that member without asking the plug-in again.
 */
#include "components/io/plugins/VstQueries.h"

#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"

namespace {

void TriggerOutput(CInstBase& inst, int output, int stamp)
{
    if (COutConnector* out = inst.GetOutput(output))
        out->SendTrigger(stamp);
}

} // namespace

// ===========================================================================
// VST Parameter
// ===========================================================================

CString CInstVstPluginParameter::GetTypeName()
{
    return "VST Parameter";
}

CString CInstVstPluginParameter::GetHelpText()
{
    return "Allows you to get information about a particular parameter used by a VST";
}

float CInstVstPluginParameter::R2L_GetFloat(int /*stamp*/, short index)
{
    return index == 0 ? m_info.m_value : 0.0f;
}

CString CInstVstPluginParameter::R2L_GetString(int /*stamp*/, short index, int /*mode*/)
{
    switch (index) {
    case 1:
        return m_info.m_name;
    case 2:
        return m_info.m_display;
    case 3:
        return m_info.m_label;
    default:
        return CString();
    }
}

int CInstVstPluginParameter::ReadIndex()
{
    // The index is pulled anew on each call, so a pushed value is compared with what input 1 gives
    // now; a missing connector counts as parameter 0.
    CInConnector* input = GetInput(1);
    return input ? input->GetInt(NextCallId()) : 0;
}

void CInstVstPluginParameter::L2R_TriggerId(int stamp, short index)
{
    if (index != 1)
        return;
    const int parameter = ReadIndex();
    CInConnector* plugin = GetInput(0);
    // The fields are copied while the record is at hand, so later pulls do not depend on the
    // pointer. Without a plug-in or record the previous values stay.
    if (const CVstParamInfo* record = plugin ? plugin->GetVstParameter(NextCallId(), parameter) : nullptr) {
        m_info.m_value = record->m_value;
        m_info.m_display = record->m_display;
        m_info.m_label = record->m_label;
        m_info.m_name = record->m_name;
    }
    // Runs after all four fields are set, so a receiver that pulls several outputs during the
    // first trigger gets one consistent record.
    for (int output = 0; output < 4; ++output)
        TriggerOutput(*this, output, stamp);
}

void CInstVstPluginParameter::L2R_SetVstParameter(int stamp, int parameter, float value, short /*index*/)
{
    // Pushes for other parameters end here.
    if (parameter != ReadIndex())
        return;
    m_info.m_value = value;
    TriggerOutput(*this, 0, stamp);
}

// ===========================================================================
// VST CanDo
// ===========================================================================

CString CInstVstCanDo::GetTypeName()
{
    return "VST CanDo";
}

CString CInstVstCanDo::GetHelpText()
{
    return "Allows you to investigate the capabilities of a VST plugin";
}

bool CInstVstCanDo::Ask()
{
    // A missing text connector asks with an empty string; a missing plug-in connector makes the
    // answer false without asking.
    CInConnector* text = GetInput(1);
    CInConnector* plugin = GetInput(0);
    const CString capability = text ? text->GetString(NextCallId(), 0) : CString();
    return plugin && plugin->GetVstCanDo(NextCallId(), capability);
}

void CInstVstCanDo::OnAfterLoad()
{
    m_bSupported = Ask();
    TriggerOutput(*this, 1, NextCallId());
}

bool CInstVstCanDo::R2L_GetBoolean(int /*stamp*/, short /*index*/)
{
    return m_bSupported;
}

void CInstVstCanDo::L2R_TriggerId(int stamp, short /*index*/)
{
    const bool supported = Ask();
    // Triggers that leave the answer as it was stop here, so receivers run only on a real change.
    if (supported == m_bSupported)
        return;
    m_bSupported = supported;
    TriggerOutput(*this, 1, stamp);
}

// ===========================================================================
// VST Parameter Change
// ===========================================================================

CString CInstVstParameterChange::GetTypeName()
{
    return "VST Parameter Change";
}

CString CInstVstParameterChange::GetHelpText()
{
    return "Shows the index of the parameter that was just changed when interacting with a VST plugin";
}

int CInstVstParameterChange::R2L_GetInt(int /*stamp*/, short /*index*/)
{
    return m_index;
}

void CInstVstParameterChange::L2R_SetVstParameter(int stamp, int parameter, float /*value*/, short /*index*/)
{
    // Repeated moves of one parameter trigger once. From the initial 0, pushes for 3, 3 and 5 fire
    // the output twice, for 3 and for 5.
    if (parameter == m_index)
        return;
    m_index = parameter;
    TriggerOutput(*this, 0, stamp);
}
