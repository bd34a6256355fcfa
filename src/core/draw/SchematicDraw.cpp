// CSchematic: the drawing of a content, its components and its links, as
// the schematic view shows an opened module. [gui]
#include "core/module/Schematic.h"

#include <algorithm>

#include "core/graph/GraphSettings.h"
#include "core/graph/Link.h"
#include "core/module/InstCustom.h"
#include "platform/gdiplus/Graphics.h"

namespace {

// A component in one of the two lists.
bool Contains(const CInstPtrArray* list, const CInstBase* inst)
{
    // A null list holds nothing, so an absent exclusion list excludes no component.
    return list && std::find(list->begin(), list->end(), inst) != list->end();
}

bool TouchesAny(const CLink* link, const CInstPtrArray* list)
{
    const COutConnector* start = link->GetStart();
    const CInConnector* end = link->GetEnd();
    return (start && Contains(list, start->GetOwner())) || (end && Contains(list, end->GetOwner()));
}

bool InRunTimeMode(const CSynthBase* root)
{
    const pf::GraphSettings settings = pf::GetGraphSettings(root);
    return settings.runTimeLinks || settings.runTimePanels;
}

} // namespace

void CSchematic::DrawContent(Gdiplus::Graphics* graphics, float zoom,
                             const CSchematicDrawOptions& options) const
{
    if (!graphics)
        return;
    // An empty selection counts as no selection, so the whole content is drawn rather than
    // nothing.
    const CInstPtrArray* selection =
        options.selection && !options.selection->empty() ? options.selection : nullptr;

    // With either run-time setting on, only modules are drawn, in full: links, the exclusion list
    // and the connectors-only option play no part. A selection still narrows the set.
    if (InRunTimeMode(m_pOwner ? m_pOwner->GetRoot() : nullptr)) {
        for (CInstBase* inst : selection ? *selection : m_insts)
            if (inst && inst->IsModule())
                inst->Draw(graphics, zoom, options.place, options.clip);
        return;
    }

    auto drawInst = [&](CInstBase* inst) {
        if (!inst)
            return;
        if (options.connectorsOnlyForBorderedModules && inst->IsModule()) {
            auto* module = dynamic_cast<CInstCustom*>(inst);
            // A module without a border, or one that is not a CInstCustom, goes on to the full
            // Draw below.
            if (module && module->HasBorder()) {
                inst->DrawConnectors(graphics, zoom);
                return;
            }
        }
        inst->Draw(graphics, zoom, options.place, options.clip);
    };
    auto drawInsts = [&]() {
        // A selection takes precedence over the exclusion list: a selected component is drawn even
        // if it is excluded too.
        if (selection) {
            for (CInstBase* inst : *selection)
                drawInst(inst);
            return;
        }
        for (CInstBase* inst : m_insts)
            if (!Contains(options.exclusion, inst))
                drawInst(inst);
    };
    auto drawLinks = [&]() {
        if (options.noLinks)
            return;
        for (CLink* link : m_links) {
            if (!link)
                continue;
            if (options.linksOfSelectionOnly) {
                // With a selection, one end in it is enough to keep a link. Without one, a single
                // end on an excluded component drops it: if A is excluded, a link from A to B goes
                // although B is drawn.
                if (selection && !TouchesAny(link, selection))
                    continue;
                if (!selection && options.exclusion && TouchesAny(link, options.exclusion))
                    continue;
            }
            link->Draw(graphics, zoom, false, 0.0f, 0.0f);
        }
    };

    // What is drawn later covers what came before, so the order decides whether links pass over or
    // under components.
    if (options.componentsBeforeLinks) {
        drawInsts();
        drawLinks();
    } else {
        drawLinks();
        drawInsts();
    }
}
