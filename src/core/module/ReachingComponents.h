// The components of a module that reach outside the program, and the
// question that asks the user about them.
//
// A schematic is a program: besides its audio it may hold components that
// start programs, hand addresses to the desktop, read and write files, open
// databases, load plug-ins or run machine code of their own. Each class
// says what it can do (core/graph/SystemReach.h). Wherever a schematic the
// user has not trusted would run them (its open, a module of it placed
// from the toolbox) the user is asked the same question, naming them, and
// answers in the same three ways. Before a module of it is exported as a
// program the question gives the same reasons and asks whether to export
// it, which is answered Export or Cancel.
#pragma once

#include <functional>
#include <vector>

#include "platform/mfc/String.h"

class CInstBase;
class CInstCustom;

namespace pf {

// Whether the component's class reaches outside the program
// (pf::SystemReachOf). [any]
bool IsSystemReaching(const CInstBase& inst);

// Calls `visit` for every component in the module and in every module below
// it (built-in modules of value boxes too), each module walked once, as a
// copy of the module would hold them. (graph lock held) [gui]
void ForEachComponentBelow(CInstCustom& module, const std::function<void(CInstBase& inst)>& visit);

// The display names of the system-reaching components in the module and in
// every module below it (built-in modules of value boxes too), each name
// once, in the order first met. (graph lock held) [gui]
std::vector<CString> FindSystemReaching(CInstCustom& module);

// "Shell Execute, Text Save": the names as the question and the messages of
// a refusal list them.
CString JoinComponentNames(const std::vector<CString>& components);

// "NAME can start programs, write files or run its own machine code
// (Shell Execute, Text Save). Run it?"
CString TrustQuestion(const CString& name, const std::vector<CString>& components);
// The same reasons before the export of a module: "... Export it?"
CString ExportTrustQuestion(const CString& name, const std::vector<CString>& components);

enum class TrustAnswer { kRun, kOpenWithoutRunning, kCancel };
// Asks the user the question; null where nobody can be asked.
using TrustAsker = std::function<TrustAnswer(const CString& question)>;

} // namespace pf
