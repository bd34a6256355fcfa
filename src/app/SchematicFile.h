// The schematic named on the command line, read whole into memory before
// anything starts, so that a bad FILE ends the run at once and creates
// nothing.
//
// Only a regular file is read: it is opened without blocking and looked at
// before the first byte is read, so a FIFO never holds the program, and a
// device, a folder or anything else is refused. A file larger than
// kMaxSchematicBytes is refused before anything is read.
#pragma once

#include <memory>
#include <string>

#include "platform/mfc/File.h"

namespace pf {

// The largest schematic the program reads (1 GiB).
inline constexpr long long kMaxSchematicBytes = 1LL << 30;

struct SchematicFile {
    std::unique_ptr<CMemFile> file; // positioned at 0
    std::string path;               // the file opened, absolute
    std::string digest;             // SHA-256 of its bytes, hexadecimal
};

// Reads FILE into `schematic`: kExitDone, or kExitCannotOpen (cannot be
// opened or read, not a regular file) or kExitNotReadable (larger than
// kMaxSchematicBytes) with the reason, worded to follow "cannot open
// 'FILE': " or "'FILE' is not a readable schematic: ". [gui]
int ReadSchematicFile(const std::string& path, SchematicFile& schematic, std::string& reason);

// Whether a new schematic could be saved at the path later: nothing is
// there yet (not even a link) and its folder is a folder. [any]
bool IsNewSchematicPath(const std::string& path);

} // namespace pf
