/*
 * Takes a snapshot of component values, GUI placements and connector types throughout an engine's
 * module tree, and writes it back on request. Save walks the tree and fills three lists; Restore
 * goes through them and leaves them filled, so one snapshot can be restored more than once.
 * Restore follows the recorded pointers without a check, so every component Save recorded must
 * still exist by then.
 */
#include "editor/undo/KeptValues.h"

#include "components/gui/ModuleGui.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "core/module/InstCustom.h"
#include "core/module/ModuleIO.h"
#include "core/module/Schematic.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/wireless/Wireless.h"
#include "engine/Synth.h"

namespace {

// Gives the address of the component's own flag byte, so that Restore can write through it; null
// makes Save skip the component.
BYTE* TypeFlagsOf(CInstBase* inst)
{
    if (auto* in = dynamic_cast<CInstAllIn*>(inst))
        return &in->m_typeFlags;
    if (auto* out = dynamic_cast<CInstAllOut*>(inst))
        return &out->m_typeFlags;
    if (auto* output = dynamic_cast<CInstWirelessOutput*>(inst))
        return &output->m_typeFlags;
    if (auto* input = dynamic_cast<CInstWirelessInput*>(inst))
        return &input->m_typeFlags;
    return nullptr;
}

// The type of output 0 of a module input, of input 0 of a module output;
// None for anything else.
int InnerTypeOf(CInstBase* inst)
{
    if (dynamic_cast<CInstAllIn*>(inst))
        return inst->GetOutput(0) ? inst->GetOutput(0)->GetType() : pf::conn::None;
    if (dynamic_cast<CInstAllOut*>(inst))
        return inst->GetInput(0) ? inst->GetInput(0)->GetType() : pf::conn::None;
    return pf::conn::None;
}

// The type given back, and the module's outer connectors typed after it.
void SetInnerType(CInstBase* inst, int type)
{
    // Null when the parent is no CInstCustom; then only the component's own connector is typed.
    auto* module = dynamic_cast<CInstCustom*>(inst->GetParent());
    if (auto* input = dynamic_cast<CInstAllIn*>(inst); input && inst->GetOutput(0)) {
        inst->GetOutput(0)->SetType(type);
        if (module)
            module->RefreshInputTypes();
        // A generic input linked inside only, which the refresh types after
        // what it feeds, was kept generic: it and its outer input stand so.
        if (InnerTypeOf(inst) != type) {
            // Set directly, with no second refresh, which would derive the type from the links
            // again.
            inst->GetOutput(0)->SetType(type);
            if (CInConnector* outer = module ? module->GetInput(input->GetInIndex()) : nullptr)
                outer->SetType(type);
        }
    } else if (dynamic_cast<CInstAllOut*>(inst) && inst->GetInput(0)) {
        inst->GetInput(0)->SetType(type);
        if (module)
            module->RefreshOutputTypes();
    }
}

} // namespace

void CKeptValues::Save(CSynth* engine)
{
    // Cleared before the engine check, so a null engine leaves an empty snapshot and Restore does
    // nothing.
    m_kept.clear();
    m_places.clear();
    m_types.clear();
    if (!engine || !engine->GetRootInstCustom())
        return;
    std::vector<CInstCustom*> modules{engine->GetRootInstCustom()};
    // The list grows during the walk, hence an index: push_back may invalidate iterators. A root
    // holding A and B is visited as root, A, B, then the modules inside A.
    for (size_t i = 0; i < modules.size(); ++i) {
        if (!modules[i]->GetContent())
            continue;
        for (CInstBase* inst : modules[i]->GetContent()->GetInsts()) {
            if (auto* module = dynamic_cast<CInstCustom*>(inst))
                modules.push_back(module);
            else if (auto* value = dynamic_cast<CInstValueBase*>(inst))
                m_kept.push_back({value, value->HoldValue()});
            else if (auto* gui = dynamic_cast<CInstGuiObject*>(inst))
                m_places.push_back({gui, gui->m_x, gui->m_y, gui->m_anchors});
            else if (BYTE* flags = TypeFlagsOf(inst))
                m_types.push_back({inst, flags, *flags, InnerTypeOf(inst)});
        }
    }
}

void CKeptValues::Restore() const
{
    for (const Kept& kept : m_kept)
        if (kept.inst->HoldValue() != kept.held)
            kept.inst->PutBackValue(kept.held);
    for (const KeptPlace& kept : m_places) {
        kept.inst->m_x = kept.x;
        kept.inst->m_y = kept.y;
        kept.inst->m_anchors = kept.anchors;
    }
    for (const KeptTypes& kept : m_types) {
        *kept.flags = kept.keptFlags;
        // Compared only now, as an earlier entry's refresh may have changed this type. Wireless
        // components give None both times, so only their flags are restored.
        if (InnerTypeOf(kept.inst) != kept.type)
            SetInnerType(kept.inst, kept.type);
    }
}
