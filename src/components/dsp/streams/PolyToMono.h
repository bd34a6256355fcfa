// Poly to Mono (type id 8) and the poly section it ends.
//
// Everything upstream of its Poly input, back to the voice source (MIDI to
// Poly or Voices to Poly), is compiled into a function of its own, the voice
// code, which computes the four voices of one sound process in the four SSE
// lanes; the poly section's stage 0 goes into a second function, the init
// code. Inside the main section, Poly to Mono contributes a loop that calls
// the voice code for every sound process registered with it, masks out the
// lanes without an active voice, adds up all lanes of all processes and
// writes the total into every lane of its Mono output. With the lane forms
// (codegen/assemblers/ProcessorFeatures.h) the loop is machine code of its own
// (PolyToMonoLoop.h): one walk of the processes per frame with the sum in a
// register and the lanes totalled in SSE2, or, while the block form of the
// voice code (codegen/stream/VoiceBlockLoop.h) may run, each process's frames of
// a stretch of the block back to back; the voice code goes through the
// store forwarding (codegen/stream/StoreForwarding.h). The block form may run only
// while no registered process runs another Poly to Mono's voice code too.
// The voice-start list says what a lane needs when a voice starts in it.
//
// The poly section's data lies in the sound processes' data blocks, from the
// offsets that SetVoiceData gives it; the Mono output's slot lies in the main
// section's block. The loop reads the process count and the table of data
// blocks through fixed low-memory cells, so registering a process needs no
// recompile. At most 1,000 processes are registered; another one is refused
// (reported once per compile) and never written into the table. A process
// whose block is smaller than the section's data is refused as well, and
// dropped when a compile grows the data past its block, so no code ever runs
// past a block's end.
//
// Threads: compiles and the graph walks run with the graph mutex held (GUI
// or MIDI thread); voice operations arrive on the MIDI thread or the GUI
// thread; every change of the code, the table, the voice-start list or the
// data blocks takes the engine mutex, which the audio output holds while the
// main section runs. A process that ends on an audio thread leaves the table
// there (RemoveVoiceRef), with the engine mutex held and nothing allocated.
#pragma once

#include <cstdint>
#include <vector>

#include "codegen/stream/Comp.h"
#include "codegen/stream/StreamBase.h"
#include "components/dsp/streams/PolyToMonoLoop.h"
#include "engine/EngineLowBlock.h"
#include "platform/lowmem/LowMem.h"

class CSoundProcess;
class CSynth;

// ---------------------------------------------------------------------------
// CVoiceStartList: what the components of a poly section hand Poly to Mono
// in its R2L_InitData passes, replayed in a lane at every voice start.
// Beside the fields below it uses those of its bases: m_vars (variables
// restarted from their initial values), m_valueOutputs (value outputs bound
// to the lane), m_insts (start hooks: EnvelopeStart), m_activeInsts (lane
// hooks: EnvelopeRelease and OnLaneRelease), m_bFirstPhase (the collect flag,
// set in the first of a voice source's two passes), m_bActive (the
// registration flag the envelopes read) and m_passStamp (the stamp of the
// pass that last cleared the list).
class CVoiceStartList : public CStreamInitContext {
public:
    CVoiceStartList() { Clear(-1); }

    // Empties every list, sets the offsets to -1, both flags and the stamp.
    // [any] (engine lock held)
    void Clear(int passStamp);

    // The data offsets of the voice source's first four outputs (frequency,
    // pitch, velocity and one not read here), written by the voice source in
    // R2L_InitData; -1 when absent.
    int m_frequencyOffset = -1;
    int m_pitchOffset = -1;
    int m_velocityOffset = -1;
    int m_fourthOffset = -1;
};

// ---------------------------------------------------------------------------
// What Poly to Mono asks of the voice source at the head of its section.
class CVoiceSourceBase {
public:
    virtual ~CVoiceSourceBase() = default;

    // Recompiles the poly sections the source heads and relinks its voices
    // to them (its own rebuild after a compile), with the data block of the
    // engine's current sound process. (graph lock held) [gui]
    virtual void RebuildVoiceSections(int stamp, BYTE* dataBlock) = 0;
};

// What a lane hook does when a voice source releases the lane.
class CLaneReleaseHook {
public:
    virtual ~CLaneReleaseHook() = default;

    // (engine lock held) [midi] or [gui]
    virtual void OnLaneRelease(CSoundProcessBase* process, int lane) = 0;
};

// What a voice source asks of the owner of a poly section it heads (Poly to
// Mono) while it rebuilds its links and releases lanes.
class CPolySectionBase {
public:
    virtual ~CPolySectionBase() = default;

    virtual void vCompile(int key, BYTE* dataBlock) = 0;
    virtual void LinkVoiceCode(int stamp, bool clear) = 0;
    virtual void ReregisterLaneEnvelopes(int stamp) = 0;
    virtual void ReleaseLane(CSoundProcessBase* process, int lane) = 0;
};

// ---------------------------------------------------------------------------
class CInstPolyToMono : public CInstBase, public CPolySectionBase {
public:
    static constexpr int kBufferSize = 80000;
    // Longer voice or init code is reported (and still run while it fits).
    static constexpr int kReportLimit = 59000;
    static constexpr int kMaxProcesses = 1000;

    // Registers with the engine (with a root) and makes both code buffers,
    // each a single "ret" until the first compile. [gui]
    CInstPolyToMono(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    // Leaves the engine's list; the buffers and the table are freed at the
    // engine's next compile, since the main section may still address them.
    // [gui]
    ~CInstPolyToMono() override;

    // ===== Slots of CInstBase, in interface order ===========================
    // Every registration of the process leaves the table. (engine lock
    // taken) [any]
    void RemoveVoiceRef(CSoundProcessBase* process) override;
    // vCompile, then the voice-start list filled in two passes. (graph and
    // engine locks held) [gui]
    void RebuildVoiceLinks(int compileKey, BYTE* dataBlock) override;
    // The poly section's offsets from `size` on; the data size is where they
    // end. (graph and engine locks held) [gui]
    void SetVoiceData(int stamp, int& size) override;
    // Writes the voice source's lane values and restarts the list's
    // variables, bindings and hooks in the lane. (graph lock held, engine
    // lock taken) [midi] or [gui]
    void OnVoiceLaneStart(int stamp, CSoundProcessBase* process, int lane) override;
    // Runs the init code for one lane on a copy of the block and takes back
    // that lane of every slot but the zero slot. (engine lock taken) [midi]
    void OnVoiceLaneCopy(int stamp, CSoundProcessBase* process, int lane) override;
    // Runs the init code on the process's own block (all four lanes).
    // (engine lock taken) [midi]
    void OnVoiceProcessFree(int stamp, CSoundProcessBase* process) override;
    // Registers the process once (see the file comment for refusals).
    // (engine lock taken) [midi]
    void OnVoiceProcessNew(CSoundProcessBase* process) override;
    void OnAfterLoad() override; // with a root, the link-changed pass [gui]
    // The Mono output's slot in the main section, once per section stamp;
    // the request does not go upstream. (engine lock held) [any]
    void R2L_AllocateOffsets(int passStamp, int& offset, short index) override;
    // The loop, into stage 1, once per stamp; its form follows the lane-forms
    // flag at that compile. (engine lock held) [any]
    void R2L_Compile(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code, short index) override;
    int R2L_GetOffset(short index) override; // the Mono output's, for any index [any]
    // The data size and the listings of the init and the voice code. [gui]
    CString R2L_GetString(int stamp, short index, int mode) override;
    // Once per collect stamp: adds itself to an empty list, to a list a
    // voice source heads only while an output downstream runs (the source is
    // then remembered), and to any other list. The walk stops here. (engine
    // lock held) [any]
    void L2R_GetCompileInsts(int stamp, CInstPtrArray* list, short index) override;
    void UnlinkAll() override;                // the base's, then OnUnlinked [gui]
    void RelinkAll() override;                // the base's, then OnRelinked [gui]
    CString GetTypeName() override;           // [any]
    CString GetHelpText() override;           // [any]
    int GetVoiceDataSize(int stamp) override; // the data size [any]
    // Once per section stamp, with a root: a section with a block built
    // since its last allocation gets a full engine compile; otherwise the
    // remembered voice source rebuilds its sections. Then the String output
    // fires. [gui]
    void L2R_ReLink(int stamp, short index) override;
    void OnUnlinked() override; // leaves the engine's list [gui]
    void OnRelinked() override; // joins it, once [gui]
    // Once per section stamp: input 0 asks its upstream for Poly. [gui]
    void L2R_LinkChanged(int stamp, short index) override;
    // The voice source's lane values and the start hooks only. (engine lock
    // taken) [midi]
    void OnVoiceLaneUpdate(int stamp, CSoundProcessBase* process, int lane) override;
    bool IsCompiledFor(int stamp) override; // [any]

    // ===== Operations of the voice sources ==================================
    // Rebuilds the voice code (stages 1 to 3, the frame saving ebx as well)
    // and the init code (stage 0) of the poly section, then fires the String
    // output with the key. (graph lock held, engine lock taken) [gui]
    void vCompile(int key, BYTE* dataBlock) override;
    // With clear, empties the voice-start list first; then the section fills
    // it (collect flag = clear). (graph lock held, engine lock taken) [gui]
    void LinkVoiceCode(int stamp, bool clear) override;
    // EnvelopeRelease on every lane hook for every lane holding a voice in
    // every registered process. (engine lock taken) [gui]
    void ReregisterLaneEnvelopes(int stamp) override;
    // OnLaneRelease on every lane hook. (engine lock held) [midi] or [gui]
    void ReleaseLane(CSoundProcessBase* process, int lane) override;

    // ===== Queries =========================================================
    const CVoiceStartList& GetVoiceStartList() const { return m_voiceStartList; }   // [gui]
    const std::vector<CSoundProcess*>& GetProcesses() const { return m_processes; } // [gui]
    int GetProcessCount() const;                                        // the cell the loop reads [any]
    const BYTE* GetVoiceCode() const { return m_voiceCode.As<BYTE>(); } // [any]
    const BYTE* GetInitCode() const { return m_initCode.As<BYTE>(); }   // [any]
    const BYTE* GetBlockCode() const { return m_blockCode.As<BYTE>(); } // [any]
    CInstBase* GetVoiceSource() const { return m_pVoiceSource; }        // [any]
    // Whether the loop runs the block form of the voice code now (when the
    // host tells where a block's frames end). [any]
    bool UsesBlockForm() const;

private:
    // The cells the loop reads: the number of processes, then the data
    // block of each, in registration order.
    struct SProcessTable {
        uint32_t count;
        uint32_t blocks[kMaxProcesses];
    };

    // Rewrites the table from the process list. (engine lock held)
    void WriteTableNoLock();
    // Drops the processes whose blocks cannot hold the section's data.
    // (engine lock held)
    void DropSmallProcessesNoLock();
    // The process of a voice operation on a lane; null when there is none
    // or nothing to do.
    CSoundProcess* LaneProcess(CSoundProcessBase* process, int lane) const;
    // The lane values of the voice source. (engine lock held)
    void WriteVoiceValuesNoLock(CSoundProcess& process, int lane);
    // A voice start (restart) or update in the lane: the lane values, with a
    // restart the list's variables and bindings, the start hooks, with a
    // restart the lane hooks. (engine lock held)
    void StartVoiceNoLock(int stamp, CSoundProcess& process, int lane, bool restart);
    // The loop's text without the lane forms, with the jump lengths
    // measured; false when an address cannot be written into code.
    bool LoopText(BYTE* dataBase, CString& text) const;
    // The block form of the voice code from the stages as written, and
    // whether the loop may call it. (engine lock held)
    void BuildBlockFormNoLock(const std::vector<BYTE>& written);
    // The block cell: set while the block form is built and no registered
    // process runs another section's code as well (the frames of one
    // process may then run back to back). (engine lock held)
    void UpdateBlockFormNoLock();
    // UpdateBlockFormNoLock of the other sections the process runs.
    // (engine lock held)
    void UpdateSharersNoLock(const CSoundProcess& process);

    int m_dataSize = 0;
    CVoiceStartList m_voiceStartList;
    int m_sectionStamp = -1;
    int m_loopStamp = -1;
    int m_collectStamp = -1;
    pf::EngineLowBlock m_voiceCode;
    pf::EngineLowBlock m_initCode;
    pf::EngineLowBlock m_table;      // SProcessTable
    pf::EngineLowBlock m_blockCode;  // the block form of the voice code (codegen/stream/VoiceBlockLoop.h)
    pf::EngineLowBlock m_blockCells; // pf::PolyBlockCells
    bool m_bBlockFormBuilt = false;  // by the last vCompile
    int m_monoOffset = 0;
    std::vector<CSoundProcess*> m_processes; // room for kMaxProcesses, reserved
    CInstBase* m_pVoiceSource = nullptr;
    // The block the lane copy runs the init code on, as large as the
    // section's data; made by the compile, so a voice start allocates
    // nothing.
    pf::LowBuffer m_laneScratch;
    bool m_bRefusalReported = false; // this compile
    CSynth* m_pSynth;                // the engine root, null outside an engine
};
