/*
 * Tries the plain grounds for a yes first (no engine, an engine that is not held, nothing found
 * that reaches outside) and turns to the installed asker, or to the refusal message, when none of
 * them applies.
 */
#include "export/ExportTrust.h"

#include <vector>

#include "core/graph/SynthBase.h"
#include "core/module/InstCustom.h"
#include "platform/mfc/MessageBox.h"

namespace pf {
namespace {

ExportTrustAsker g_ask;

// The module as the question names it.
CString ModuleName(const CInstCustom& module)
{
    return module.m_caption.IsEmpty() ? CString("This module") : module.m_caption;
}

} // namespace

void SetExportTrustAsker(ExportTrustAsker ask)
{
    g_ask = std::move(ask);
}

bool MayExportModule(CInstCustom& module)
{
    CSynthBase* engine = module.GetRoot();
    if (!engine || !engine->IsHeld())
        return true;
    const std::vector<CString> reaching = FindSystemReaching(module);
    if (reaching.empty())
        return true;
    const CString name = ModuleName(module);
    // An empty std::function tests false, so until an asker is installed control falls through to
    // the refusal; calling it empty would throw.
    if (g_ask)
        return g_ask(ExportTrustQuestion(name, reaching));
    CString text;
    text.Format("%s was not exported: it comes from a schematic opened without running, and it can start "
                "programs, write files or run its own machine code (%s).",
        name.GetString(), JoinComponentNames(reaching).GetString());
    AfxMessageBox(text.GetString(), MB_ICONEXCLAMATION);
    return false;
}

} // namespace pf
