// Reading and writing whole module records: the helpers that read a record
// from bytes, write one into bytes and save one to a file. They are the
// module's record readers and writers (slots 19 and 20) at work, and live
// with them in InstCustomRecords.cpp.
//
// A module record is the module's type id 1, its view, caption and grid
// position, its content (CSchematic::Load and Save, SchematicRecords.cpp),
// its box size, shared-module id, panel state, sub-graph blocks and module
// flags. Loading and saving run on the GUI thread.
#pragma once

#include <vector>

#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

class CArchive;
class CInstCustom;

namespace pf {

// The deepest nesting of modules a record may hold, counted from the
// document's top module (level 1; the engine's own root module around it is
// not counted) down to the innermost module. Reading a record stops with the
// record refused once a module would lie deeper; the writer refuses content
// that deep, and a copy is refused where it would land deeper. The bound
// keeps the record recursion (module, content, entry, module) far inside
// the GUI thread's stack.
constexpr int kMaxModuleNesting = 256;

// Reads a module record, type id first, from the bytes into the module (a
// new one, with an empty content) with the format version. False, after a
// message, when the bytes do not hold one whole module record, and false
// when the engine's pass was cancelled; the module is then partly read and
// the caller deletes it. A record followed by more bytes is read all the
// same. [gui]
bool ReadModuleRecord(CInstCustom& module, const BYTE* data, size_t size, WORD fileVersion);

// Writes the module record into `bytes`. False when the save is refused (a
// message names the module that cannot be stored) or the engine's pass was
// cancelled: the bytes then end after the last whole component record. [gui]
bool WriteModuleRecord(CInstCustom& module, std::vector<BYTE>& bytes);

// Saves the module record to a file: written first to a temporary file
// beside it ("<file>.saving", made new: a link planted under that name is
// never followed), then renamed over it, so that a refused, cancelled or
// failed save leaves the file as it was. False, after a message for a file
// that cannot be written, when nothing was saved. [gui]
bool SaveModuleFile(CInstCustom& module, const CString& path);

} // namespace pf
