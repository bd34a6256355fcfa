// CCode: the compiled form of one component's assembler text, and the value
// that travels over "Code" connectors.
//
// A block holds its machine code in four parts: the init code (stage 0),
// which goes into the section's initialisation code, and stages 1 to 3, which
// the section's per-block code lays out stage by stage. It also holds the
// declared inputs and outputs, the variables whose data offsets are written
// into the code, and the sites where the addresses of the engine's wave tables
// are written. For an Events component it carries the script, its handler
// records, its named values and the MIDI message being handled.
//
// The block's own buffers are never executed: the owner copies the stage code
// into executable low memory. The code side takes no lock; it is built, bound
// and copied on the GUI thread, and read by the engine's compile under the
// engine mutex. [gui]
//
// The Events side runs on whatever thread delivers a trigger or a MIDI
// message to the owner (the GUI thread, the MIDI input thread), possibly on
// two at once and nested (a handler's trigger can come back to this or
// another Events block). Its shared data, the handler records, the script
// values and the MIDI bytes, is guarded by a small lock of the block that is
// held only for a lookup or a store, never while a handler runs or an output
// fires, so nested runs cannot deadlock. Fields read directly (m_handlers,
// m_eventsVars, the MIDI bytes) are for the GUI thread when no run is going.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "codegen/languages/EventsRecords.h"
#include "codegen/languages/Var.h"
#include "platform/mfc/Collections.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

class CArchive;
class CInstBase;

// Table kinds of a table-address site.
enum : WORD { kTableOther = 0, kTableSine = 1, kTableSawtooth = 2, kTableTriangle = 3 };

class CCode {
public:
    // Empty block with buffers of each size plus one byte (sizes 0). Callers
    // pass the byte counts of the sizing pass; negative counts are taken as 0.
    CCode(CInstBase* owner, int sizeInit, int size1, int size2, int size3);
    // Empty block without buffers or owner.
    CCode();
    ~CCode();

    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    // ----- variables and table sites -------------------------------------
    // The first variable named exactly `name` (byte for byte), or null.
    CVar* FindVar(const CString& name) const;
    // Sets the named variable's offset and writes offset + 4 x word at each
    // of its sites; sites whose four bytes lie outside their stage's code are
    // skipped. An unknown name changes nothing.
    void BindVar(const CString& name, int32_t offset);
    // Records a table-address site: "sine" 1, "sawtooth" 2, "triangle" 3,
    // any other name 0; stage 0 goes to the init list, others to the stage list.
    void AddTableRef(const CString& tableName, int offset, int stage);
    // A copy owned by newOwner: inputs, outputs, variables, the four code
    // parts and the table sites (so that a stored copy is re-bound to the
    // tables of the run that reads it). The Events data belongs to the
    // source's script and is not copied.
    std::unique_ptr<CCode> Clone(CInstBase* newOwner) const;

    // The buffer and used size of stage 0 (init) to 3; null and 0 for any
    // other stage.
    BYTE* StageCode(int stage) const;
    int StageSize(int stage) const;
    // Bytes the buffer of stage 0 to 3 holds (0 for other stages, and for a
    // stage without buffer), as the block's own functions made it; writers of
    // stage code never go past it.
    int StageCapacity(int stage) const { return stage >= 0 && stage < 4 ? m_stageCapacity[stage] : 0; }

    // ----- Events records -----------------------------------------------
    void AddHandler(const CString& inputName, const CString& kind, const CString& body); // [gui]
    void ClearHandlers();                                                                // [gui]
    // The body of the first handler of that input and kind, else empty. [any]
    CString GetHandlerBody(const CString& inputName, const CString& kind) const;
    // Sets the first script value of that name, or appends a new one. [any]
    void SetEventsVar(const CString& name, float value);
    // The first script value of that name, or 0. [any]
    float GetEventsVar(const CString& name) const;
    // The first script value of that name, or null. The record lives as long
    // as the block. [gui]
    CEventsVar* FindEventsVar(const CString& name) const;
    // The declaration text followed by the dump of every handler. [gui]
    CString DumpEvents() const;

    // ----- Events runs ----------------------------------------------------
    // Runs the "trigger" handler of the input (none: nothing happens). [any]
    void OnTrigger(const CString& inputName);
    // Keeps the message as the block's MIDI bytes (each stored as a byte),
    // then runs the "midievent" handler of the input. [midi]
    void OnMidiEvent(const CString& inputName, int status, int channel, int data1, int data2);
    // Every output of the owner with that name sends a trigger, each with a
    // new stamp; nothing without an owner. [any]
    void FireTrigger(const CString& outputName);
    // The same with a MIDI message: status, channel 0, data 64 and 100. [any]
    void FireMidi(const CString& outputName, int status);
    // The status byte of the last MIDI message the block handled. [any]
    BYTE GetMidiStatus() const;

    // ----- texts (CodeDump.cpp, CodeExport.cpp) ---------------------------
    // Declarations, variables and code bytes for a person to read.
    CString Dump() const;
    // Lines of program text that rebuild the block through AddSVar and
    // AddSCode1..3; the text is also put on the clipboard.
    CString ExportSource(const CString& title) const;
    // Appends a float variable rebuilt from the contents of an exported
    // variable line ("name,value,stage:offset:word,...").
    void AddSVar(const CString& line);
    // Replace the code of stage 1, 2 or 3 with the bytes a hex text spells.
    void AddSCode1(const CString& hex) { SetStageFromHex(1, hex); }
    void AddSCode2(const CString& hex) { SetStageFromHex(2, hex); }
    void AddSCode3(const CString& hex) { SetStageFromHex(3, hex); }

    // ----- stored form (CodeArchive.cpp) ---------------------------------
    // Writes the block record in the current layout. Only a block for which
    // CanStore() holds may be written; the owner stores "no block" for any
    // other and rebuilds it from its text when it loads.
    void Store(CArchive& ar) const;
    // Replaces inputs, outputs, variables, code and table sites with those of
    // the record, read under file `version`, and writes this run's table
    // addresses at the table sites. Gives false when a site could not be
    // re-bound, or may belong to stage 2 or 3 (the record's one list of
    // stage sites keeps no stage: a site whose four bytes also lie within
    // the code of stage 2 or 3 may be one of theirs, which the stage-1 code
    // cannot re-bind); the owner then rebuilds the block from its text where
    // it has one. A record that ends early, or whose counts and sizes the
    // data left cannot hold, throws CArchiveException and leaves the block
    // unchanged.
    bool Load(CArchive& ar, int version);
    // Whether the record can represent the block: at most 255 inputs, 255
    // outputs and 255 sites per table list, at most 65,535 variables and
    // 65,535 sites per variable, every table site listed below offset 32,768,
    // every stage-code table site in stage 1, and no int variable holding a
    // table's address (the record cannot say so, and the next run's table
    // lies elsewhere).
    bool CanStore() const;

private:
    BYTE** StageBuffer(int stage);
    int* StageSizeField(int stage);
    // Replaces a stage's buffer with a zeroed one of `capacity` bytes.
    void ReplaceStage(int stage, int capacity);
    void SetStageFromHex(int stage, const CString& hex);
    // FindEventsVar with m_eventsMutex held.
    CEventsVar* FindEventsVarNoLock(const CString& name) const;

public:
    CWordArray m_stageTableKinds;   // table kind of each stage-code site
    CWordArray m_stageTableOffsets; // byte offset of each stage-code site
    CWordArray m_initTableKinds;
    CWordArray m_initTableOffsets;
    CWordArray m_stageTableStages;    // stage (1..3) of each stage-code site
    int32_t m_unlistedTableSites = 0; // sites beyond the 16-bit lists; the code holds their addresses
    std::vector<std::unique_ptr<CVar>> m_vars;
    CStringArray m_inNames;
    CWordArray m_inTypes; // connector type codes (2 Float, 5 Poly, 6 Mono, ...)
    CStringArray m_outNames;
    CWordArray m_outTypes;
    BYTE* m_pCodeInit = nullptr; // owned; holds at least m_sizeInit bytes
    BYTE* m_pCode1 = nullptr;
    BYTE* m_pCode2 = nullptr;
    BYTE* m_pCode3 = nullptr;
    int32_t m_sizeInit = 0;
    int32_t m_size1 = 0;
    int32_t m_size2 = 0;
    int32_t m_size3 = 0;
    std::vector<std::unique_ptr<CEventsHandler>> m_handlers;
    CString m_declText;            // the script's declarations, appended by the splitter
    CString m_scriptText;          // the whole Events script
    CInstBase* m_pOwner = nullptr; // not owned
    std::vector<std::unique_ptr<CEventsVar>> m_eventsVars;
    BYTE m_midiStatus = 0;
    BYTE m_midiChannel = 0;
    BYTE m_midiData1 = 0;
    BYTE m_midiData2 = 0;

private:
    int32_t m_stageCapacity[4] = {0, 0, 0, 0}; // bytes each buffer holds
    // Guards m_handlers, m_eventsVars and the MIDI bytes for the Events
    // functions above; held for one lookup or store only.
    mutable std::mutex m_eventsMutex;
};
