// Reading and writing whole module records (CInstCustom::LoadBin and
// SaveBin, ModuleRecords.cpp): the hook through which a module's generated
// sub-graphs store their blocks, and the helpers that read a record from
// bytes, write one into bytes and save one to a file.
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

// The blocks of a module's generated sub-graphs (its own front panel and its
// own properties panel) inside the module record. The code of the
// sub-graphs installs its reader and writer once at start-up. Without them
// no module stores a sub-graph, and a record that holds a block fails to
// load with a message: only the block's reader knows its length.
class CSubGraphRecords {
public:
    enum Kind { kFrontPanel, kProperties };

    virtual ~CSubGraphRecords() = default;
    // Whether the module's sub-graph of that kind exists and is switched
    // on, so that its block is written. [gui]
    virtual bool IsStored(CInstCustom& module, Kind kind) = 0;
    // Writes the block. [gui]
    virtual void SaveBlock(CInstCustom& module, Kind kind, CArchive& archive) = 0;
    // Creates the sub-graph switched on and has it read its block with the
    // format version; reads the whole block, or fails through the archive.
    // [gui]
    virtual void LoadBlock(CInstCustom& module, Kind kind, CArchive& archive,
                           WORD fileVersion) = 0;
};

namespace pf {

// Installs the sub-graph blocks' reader and writer; null removes them. [gui]
void SetSubGraphRecords(CSubGraphRecords* records);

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
// beside it, then renamed over it, so that a refused, cancelled or failed
// save leaves the file as it was. False, after a message for a file that
// cannot be written, when nothing was saved. [gui]
bool SaveModuleFile(CInstCustom& module, const CString& path);

} // namespace pf
