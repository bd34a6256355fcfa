/*
 * Takes a snapshot of the value components in an engine's whole module tree, and of its GUI
 * objects' positions and anchors, and writes it back after an undo. Restore follows the plain
 * pointers Save stored, so those components must still exist.
 */
#include "editor/KeptValues.h"

#include "components/gui/ModuleGui.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "exe/Synth.h"

void CKeptValues::Save(CSynth* engine)
{
    m_kept.clear();
    m_places.clear();
    if (!engine || !engine->GetRootInstCustom())
        return;
    std::vector<CInstCustom*> modules{engine->GetRootInstCustom()};
    // The list grows while it is walked, nested modules being appended at the end; an index
    // survives the reallocation that would invalidate iterators.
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
}
