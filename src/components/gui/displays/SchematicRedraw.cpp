/*
 * Asks the engine for a repaint only while the shown module is the component's direct parent; a
 * request without a component means the whole window.
 */
#include "components/gui/displays/SchematicRedraw_p.h"

#include "core/graph/InstBase.h"
#include "engine/Synth.h"

void pf::gui::RedrawInSchematic(CInstBase& inst, bool wholeWindow)
{
    auto* engine = dynamic_cast<CSynth*>(inst.GetRoot());
    if (!engine || !inst.GetParent() || engine->GetShownModule() != inst.GetParent())
        return;
    CRedrawRequest request;
    if (!wholeWindow)
        request.component = &inst;
    engine->Redraw(request);
}
