// The opening shared by the whole-schematic fuzz entries (SchematicRunFuzz.h,
// SchematicEditFuzz.h): the input becomes the program's schematic file and
// is opened as a file from elsewhere (a path that exists nowhere, so that no
// trust is remembered for it), held back while it loads. The caller holds
// no lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/EXEApp.h"
#include "shell/EXEDoc.h"
#include "shell/SchematicTrust.h"
#include "platform/mfc/File.h"

namespace pf_fuzz {

inline constexpr const char* kElsewherePath = "/nonexistent/fuzz.pfe";

// The document of `data` and how its opening ended; `ask` answers the trust
// question of a file that reaches outside the program (none: refused). A
// file whose header cannot be read is not readable.
inline pf::OpenedSchematic OpenFromElsewhere(const uint8_t* data, size_t size, const pf::TrustAsker& ask)
{
    auto* file = new CMemFile();
    file->Write(data, UINT(size));
    file->Seek(0, CFile::begin);
    if (!CEXEApp::UseSchematicFile(file))
        return pf::OpenedSchematic();
    pf::SchematicOrigin origin;
    origin.fromElsewhere = true;
    origin.path = kElsewherePath;
    pf::OpenedSchematic opened = pf::OpenSchematicDocument(origin, ask);
    CEXEApp::UseSchematicFile(nullptr);
    return opened;
}

} // namespace pf_fuzz
