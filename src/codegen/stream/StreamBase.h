// CInstDynBase2: the base of every component whose per-sample work is an
// assembler text (stream, poly and mono components, the code components).
//
// A component writes its text in its constructor and assembles it once
// (BuildCode, or CompileShared for classes that keep one block per class);
// a section compile then only copies the finished stage code and binds the
// block's variables to data offsets. The conventions every text follows:
// - a section's code runs once per sample with ebp on the data block of the
//   sound process; every value is a 16-byte slot of four 32-bit lanes at a
//   data offset, the four lanes computed together;
// - "in0", "in1" ... name the values at the inputs, "out0", "out1" ... the
//   outputs; any other identifier is a private variable with a slot of its
//   own (a name that begins with "in" or "out" but is no connector's gets no
//   slot: it reads the zero slot at offset 0);
// - text before any stage line is stage 1; "stage 2;" and "stage 3;" switch,
//   "stage 0;" is the initialisation code. A section runs stage 1 of every
//   component (upstream first), then stage 2, then stage 3, so a value taken
//   in stage 2 and put out in stage 3 moves by exactly one sample whatever
//   the order of the components;
// - ecx is the sample's index in the audio block; eax and the xmm registers
//   are scratch; ebx, ecx and ebp are pushed and popped by a text that uses
//   them; esi and edi are left alone.
// Offset 0 of a data block is the zero slot every unlinked input reads:
// nothing here writes it, and a block built after the last allocation pass
// (its variables still unbound, so addressing the zero slot) contributes no
// code until its section owner allocates again (NeedsAllocation).
//
// Threads: the passes run on the thread that compiles, with the graph mutex
// and the engine mutex held; the class-wide blocks are built and freed on
// the GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codegen/languages/Code.h"
#include "codegen/stream/LaneInitPass.h"
#include "core/graph/InitDataContext.h"
#include "core/graph/InstBase.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

class CInConnector;

namespace pf {

// The zero slot: bytes 0 to 15 of a data block, which every unlinked stream
// input reads and nothing writes. A data offset below its end was never
// given a slot of its own.
inline constexpr int kZeroSlotEnd = 16;

// Formats an address that generated code uses as a number into `format`
// (a text with one "%d", such as "mov eax,%d;\r\n") and appends the result
// to `text`. Every address formatted into a text goes through it: it refuses
// null and anything at or above 2^31, which a 32-bit displacement or a
// signed "%d" could not carry, reporting the refusal and leaving `text`
// unchanged; the caller then leaves out what needed the address. [any]
bool FormatCodeAddress(CString& text, const char* format, const void* address);
// The address as the 32-bit number code holds, refused and reported as
// FormatCodeAddress refuses it. [any]
bool CodeAddress(const void* address, uint32_t& value);

// Whether the section above `input` holds a code block built after its last
// allocation pass; an R2L_InitData pass with `stamp` and a scratch record
// finds out. Section owners then lay the section out again instead of only
// recompiling it. (graph and engine locks held) [gui]
bool SectionNeedsAllocation(CInConnector* input, int stamp);

// Both passes of the staged assembler over `text` into a new block owned by
// `owner`, with `margin` bytes added to each stage buffer. Components that
// keep a block of their own beside another base use it too. [gui]
std::unique_ptr<CCode> AssembleStreamText(const CString& text, int margin, CInstBase* owner);

} // namespace pf

// ---------------------------------------------------------------------------
// CStreamInitContext: what the stream components of a section report in an
// R2L_InitData pass besides what CInitDataContext gathers: the variables to
// restart in a lane when a voice starts there, and whether a block of the
// section was built after the last allocation pass.
class CStreamInitContext : public CInitDataContext {
public:
    // Empties the variable list and clears the report.
    void ClearVars()
    {
        m_vars.clear();
        m_bNeedsAllocation = false;
    }

    std::vector<CVar*> m_vars; // not owned: the variables of the blocks upstream
    bool m_bNeedsAllocation = false;
};

// ---------------------------------------------------------------------------
class CInstDynBase2 : public CInstBase {
public:
    // Bytes added to each stage buffer of a block built for one instance.
    static constexpr int kStageMargin = 20;

    CInstDynBase2(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstDynBase2() override;

    // ===== Slots of CInstBase, in interface order ===========================
    // Gives the outputs their slots from `offset` on, passes the request up
    // every input, then gives the private variables theirs and binds "in%d"
    // to each input's offset; once per stamp. Without a code block only the
    // outputs take their slots. (engine lock held) [any]
    void R2L_AllocateOffsets(int passStamp, int& offset, short index) override;
    // Upstream code first, then this block's code of the stage; once per
    // stamp and stage. (engine lock held) [any]
    void R2L_Compile(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code, short index) override;
    // Upstream first; then, into a CStreamInitContext, every bound variable
    // that is not an input's (IsInputVariable), and whether the block needs
    // an allocation pass; once per stamp. (engine lock held) [any]
    void R2L_InitData(int passStamp, CInitDataContext* context, short index) override;
    // Upstream first; then the initial value of every bound variable that
    // is not an input's into one lane, then InitSoundLane; once per stamp
    // and lane. (engine lock held) [any]
    void R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane, short index) override;
    // The output's data offset; past the last output a message and 0. [any]
    int R2L_GetOffset(short index) override;
    CCode* R2L_GetCodeObject(int stamp, short index) override; // the block, or null [any]
    // Passes the visit up every input, once per visit stamp. (engine lock
    // held) [any]
    void R2L_SetDataBase(int visitKey, CInstPtrArray* list, short index) override;
    // The collection walk: down every output, then up every input; once per
    // collect stamp. Adds nothing itself. (engine lock held) [any]
    void L2R_GetCompileInsts(int stamp, CInstPtrArray* list, short index) override;
    // Passes the recompile request down every output, once per stamp. [gui]
    void L2R_ReLink(int stamp, short index) override;
    // Binds the input's variable (named like the input, else "in%d") to the
    // input's current offset. (engine lock held) [gui]
    void L2R_OffsetChange(int stamp, short index) override;
    // Code bytes of the stage above and in this component; once per stamp
    // and stage. (engine lock held) [any]
    int R2L_GetDataSize(int passStamp, int stage, short index) override;
    // Whether a running audio output lies downstream; once per visit stamp.
    // [any]
    bool L2R_AmIRunning(int stamp, short index) override;
    // The collection walk: up every input, then down every output. (engine
    // lock held) [any]
    void R2L_GetCompileInsts(int stamp, CInstPtrArray* list, short index) override;
    bool IsCompiledFor(int stamp) override; // the last collection walk had the stamp [any]

    // ===== Operations of the stream base ===================================
    // A new block of `text` owned by this component (stage buffers with the
    // margin), not stored; null without an engine root. [gui]
    virtual std::unique_ptr<CCode> CompileText(const CString& text);
    // Assembles the component's text into the class-wide block when that is
    // null (exact stage sizes, no owner), then gives this component its own
    // copy; null, changing nothing, without an engine root. [gui]
    virtual CCode* CompileShared(std::unique_ptr<CCode>& shared);
    // Replaces the component's block with one assembled from its text;
    // nothing without an engine root. [gui]
    virtual void BuildCode();
    // Called last by R2L_InitSound for each lane; nothing in the base.
    // (engine lock held) [any]
    virtual void InitSoundLane(int passStamp, CSoundProcessBase* process, int lane, short index);
    // Whether a variable of the block stands for an input's value, which
    // the component neither lists nor initialises: in the base, a name
    // that begins with "in". [any]
    virtual bool IsInputVariable(const CString& name) const;

    // CompileText under the name the code component's storage uses. [gui]
    std::unique_ptr<CCode> BuildCodeFromText(const CString& text) { return CompileText(text); }
    // Whether the block was built after the last allocation pass and has
    // variables, which then still address the zero slot. [any]
    bool NeedsAllocation() const;
    CCode* GetCode() const { return m_pCode.get(); }                       // [any]
    const CString& GetAsmText() const { return m_asmText; }                // [any]
    const std::vector<int>& GetOutOffsets() const { return m_outOffsets; } // [any]

protected:
    // The visit stamp: true, and taken, for a stamp not seen last. [any]
    bool TakeVisitStamp(int stamp);
    // R2L_InitData's own part: into a CStreamInitContext, every bound
    // variable whose name does not begin with "in", and whether the block
    // needs an allocation pass; nothing for another context or without a
    // block. (engine lock held) [any]
    void AddRestartVars(CInitDataContext* context);

    std::unique_ptr<CCode> m_pCode;
    int m_allocationStamp = -1;
    pf::LaneInitPass m_laneInit;
    int m_dataInitStamp = -1;
    int m_collectStamp = -1;
    int m_stageStamps[4] = {-1, -1, -1, -1}; // R2L_Compile, per stage
    std::vector<int> m_outOffsets;
    CString m_asmText;
    int m_visitStamp = -1; // R2L_SetDataBase, L2R_AmIRunning, type propagation
    int m_relinkStamp = -1;
    // R2L_GetDataSize keeps stamps of its own, so that a size pass and a
    // compile pass never skip each other.
    int m_sizeStamps[4] = {-1, -1, -1, -1};
    // Set by an allocation pass, cleared by every build.
    bool m_bAllocated = false;

private:
    // Binds the variable to the offset when the block has it.
    void Bind(const CString& name, int offset);
    // The collection walk, once per collect stamp: down every output and up
    // every input, in that order or the other.
    void SpreadCollection(int stamp, CInstPtrArray* list, bool downFirst);
};
