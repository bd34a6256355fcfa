#include "editor/KeptValues.h"

#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "exe/Synth.h"

void CKeptValues::Save(CSynth* engine)
{
    m_kept.clear();
    if (!engine || !engine->GetRootInstCustom())
        return;
    std::vector<CInstCustom*> modules{engine->GetRootInstCustom()};
    for (size_t i = 0; i < modules.size(); ++i) {
        if (!modules[i]->GetContent())
            continue;
        for (CInstBase* inst : modules[i]->GetContent()->GetInsts()) {
            if (auto* module = dynamic_cast<CInstCustom*>(inst))
                modules.push_back(module);
            else if (auto* value = dynamic_cast<CInstValueBase*>(inst))
                m_kept.push_back({value, value->HoldValue()});
        }
    }
}

void CKeptValues::Restore() const
{
    for (const Kept& kept : m_kept)
        if (kept.inst->HoldValue() != kept.held)
            kept.inst->PutBackValue(kept.held);
}
