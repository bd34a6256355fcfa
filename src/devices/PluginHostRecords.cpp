/*
 * Answers index-based questions about hosted plug-ins. One half copies a parameter's texts and
 * value out of an effect, through the host's text calls and the effect's own getParameter. The
 * other half takes an untyped owner pointer and looks up an output or input offset of the
 * component behind it.
 */
#include "devices/PluginHostRecords.h"

#include "codegen/stream/StreamBase.h"
#include "core/graph/InConnector.h"
#include "devices/VstPluginHost.h"

using namespace pf::vst;

namespace pf {

namespace {

const char kOutOfRange[] = "Out of range";

bool HasParameter(CVstPluginHost* host, int index)
{
    VstEffect* effect = host ? host->GetEffect() : nullptr;
    return effect && index >= 0 && index < effect->paramCount;
}

} // namespace

CVstParamInfo* FillVstParamInfo(CVstPluginHost* host, int index, CVstParamInfo* record)
{
    if (!HasParameter(host, index)) {
        record->m_name = record->m_display = record->m_label = kOutOfRange;
        record->m_value = 0.0f;
        return record;
    }
    record->m_name = host->DispatchText(kEffGetParamName, index);
    record->m_display = host->DispatchText(kEffGetParamDisplay, index);
    record->m_label = host->DispatchText(kEffGetParamLabel, index);
    VstEffect* effect = host->GetEffect();
    // An effect may leave getParameter null; the value is then 0.0 while the texts stay as the
    // plug-in gave them.
    record->m_value = effect->getParameter ? effect->getParameter(effect, index) : 0.0f;
    return record;
}

} // namespace pf

intptr_t BuiltPluginGetOutputOffset(void* owner, intptr_t index)
{
    const std::vector<int>& offsets = static_cast<CInstDynBase2*>(owner)->GetOutOffsets();
    if (index < 0 || index >= static_cast<intptr_t>(offsets.size()))
        return 0;
    return offsets[static_cast<size_t>(index)];
}

intptr_t BuiltPluginGetInputOffset(void* owner, intptr_t index)
{
    auto* component = static_cast<CInstDynBase2*>(owner);
    if (index < 0 || index >= component->GetInputCount())
        return 0;
    CInConnector* input = component->GetInput(static_cast<int>(index));
    // An input without a pin symbol answers 0 as well, so the caller cannot tell it from a bad
    // index.
    return input && input->GetPinSymbol() ? input->GetOffset() : 0;
}
