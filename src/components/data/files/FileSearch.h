// Find Files (271) lists the names in a folder that match a wildcard (never
// while the engine holds its schematic back (CInstBase::IsHeldBack));
// Plugin Folder (456) tells where the running plug-in or program lives.
#pragma once

#include "components/data/arrays/ArrayBase.h"
#include "platform/mfc/Collections.h"
#include "core/graph/SystemReach.h"

namespace pf::data {

// Whether the name matches the wildcard as Windows matches file names: "*"
// any run, "?" one character, every other character itself ("[" too),
// ASCII letters in either case; a pattern ending in ".*" also matches the
// name without that part ("*.*" matches names without a dot). [any]
bool MatchesWildcard(const std::string& name, const std::string& pattern);

// The names in the filter's folder (up to its last "/" or "\", the current
// folder without one) that match its last part, "." and ".." among them,
// sorted without regard to ASCII letter case. A filter that names a drive
// ("C:...") finds nothing. [gui]
CStringArray FindMatchingFiles(const CString& filter);

} // namespace pf::data

// ===========================================================================
// CInstFindFiles: Find (pin 1) lists the matches of the Filter input and
// sends triggers out of outputs 0, 1 and 2, also when nothing matched.
// ===========================================================================
class CInstFindFiles : public CInstArrayBase,
                  public pf::Reaches<pf::SystemReach::kFilesOrPrograms> {
public:
    using CInstArrayBase::CInstArrayBase;

    int R2L_GetInt(int stamp, short index) override;                   // slot 64 [any]
    CString R2L_GetString(int stamp, short index, int mode) override;  // slot 66 [any]
    void L2R_TriggerId(int stamp, short index) override;               // slot 91: pin 1 [gui]
    CStringArray* R2L_GetStringArray(int stamp, short index) override; // slot 155 [any]

    CStringArray m_names;
};

// ===========================================================================
// CInstPluginFolder: the folder of the running program in an exported
// product; else the Test input's text when it is linked; else the plug-in
// folder (the "Plugins Folder" setting, or the first folder searched
// without it). A change of the Test input is passed on.
// ===========================================================================
class CInstPluginFolder : public CInstArrayBase {
public:
    using CInstArrayBase::CInstArrayBase;

    CString R2L_GetString(int stamp, short index, int mode) override; // slot 66 [any]
    void L2R_TriggerId(int stamp, short index) override;              // slot 91: pin 0 [any]
};
