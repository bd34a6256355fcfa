// Text Load (288) and Text Save (287): whole text files read into a string
// and written from one, at paths resolved by the file components' path rule
// (pf::data::ResolveComponentPath). Both run on the GUI thread inside
// trigger handling and show no message, and touch no file while the engine holds its schematic back (CInstBase::IsHeldBack).
#pragma once

#include <string>

#include "components/data/arrays/ArrayBase.h"
#include "platform/mfc/WholeFile.h"
#include "core/graph/SystemReach.h"

namespace pf::data {

// The largest file Text Load reads.
inline constexpr long long kMaxTextFileBytes = 64LL * 1024 * 1024;

// The file's lines, each followed by "\r\n": a line ends at "\n" or "\r\n"
// (removed); a lone "\r" stays in its line. [any]
std::string LinesWithCrLf(const std::string& bytes);

using pf::ReadRegularFile;
using pf::ReplaceFileContents;

} // namespace pf::data

// ===========================================================================
// CInstTextLoad: Load (pin 1) reads the file at Path into the text and
// sends triggers out of outputs 0 and 1; a file that cannot be read changes
// nothing and sends nothing.
// ===========================================================================
class CInstTextLoad : public CInstArrayBase,
                  public pf::Reaches<pf::SystemReach::kFilesOrPrograms> {
public:
    using CInstArrayBase::CInstArrayBase;

    CString R2L_GetString(int stamp, short index, int mode) override; // slot 66 [any]
    void L2R_TriggerId(int stamp, short index) override;              // slot 91: pin 1 [gui]

    CString m_text;
};

// ===========================================================================
// CInstTextSave: Save (pin 2) writes the text's bytes exactly to Path and
// sends a trigger out of output 0; a failure sends nothing and leaves the
// old file intact.
// ===========================================================================
class CInstTextSave : public CInstArrayBase,
                  public pf::Reaches<pf::SystemReach::kFilesOrPrograms> {
public:
    using CInstArrayBase::CInstArrayBase;

    void L2R_TriggerId(int stamp, short index) override; // slot 91: pin 2 [gui]
};
