// Whether a module may become a program of its own.
//
// An exported product runs its schematic without a question: its user chose
// to run it. A module of a schematic the user has not trusted (its engine
// held back, CSynthBase::IsHeld: opened "without running", or not asked
// about yet) would so run what the user held back at the product's first
// start. Before such a module is exported, the user is asked whether to
// export it, with the reasons an open gives about the module's components
// that reach outside (ReachingComponents.h): Export lets the export go
// ahead, Cancel writes nothing. Where nobody can be asked, the export is
// refused with a message that names those components. A module of a schematic that runs, or one
// holding nothing that reaches outside, is exported without a question.
//
// The answer holds for the one export. It is not remembered as a trusted
// file: the question names the components of the module as the document
// holds it, which may be part of the file or differ from it, so trusting
// the file would trust what the user was never shown.
//
// Both exports ask here before their option dialog (WriteVstHeader,
// WriteExeHeader), whoever calls them.
#pragma once

#include "core/module/ReachingComponents.h"

class CInstCustom;

namespace pf {

// Asks the user the export's question (ExportTrustQuestion): true to export.
using ExportTrustAsker = std::function<bool(const CString& question)>;

// Who answers the question; null (at start): nobody can, and such an export
// is refused. The program installs the trust dialog's export asker
// (pf::AskToExport) where it has a display. [gui]
void SetExportTrustAsker(ExportTrustAsker ask);

// Whether the module may be exported now: true without a question, or when
// the user answered Export; false after a refusal's message or a Cancel.
// (graph lock held) [gui]
bool MayExportModule(CInstCustom& module);

} // namespace pf
