// Frames: blocks of 256 samples that ordinary code processes in one call.
//
// A frame value in a data block is 4,112 bytes: a 16-byte slot whose lane L
// holds the address of lane L's buffer once the section owner's
// R2L_InitSound pass has set it, then four lane buffers of 256 floats
// (1,024 bytes each). Frame users trust a frame only where lane 0 of its
// slot holds exactly the address of its first buffer; a poly section resets
// its slots to 0 at voice starts, so there frames read as absent.
//
// CInstFrameCallBase: a stream component whose text calls OnFrame on every
// sample whose index in the audio block is a multiple of 256. The call goes
// through a trampoline (context the holder, code owner its engine), with
// ecx the address of a low holder whose one cell the text has just set to
// the data block (ebp): each component has its own holder, so two engines on
// two audio threads never share a cell. The holder also names the component
// until its destructor clears it, so a call from code compiled before the
// delete finds no component rather than a dead one. The most-derived class
// clears it first thing in its destructor (StopFrameCalls): each destructor
// on the way down rewrites the object's vtable pointer and destroys members,
// which must not happen under a handler the audio thread is running. Holder
// and trampoline are freed with DeferLowFree once the component goes, as code
// compiled before the delete runs until the engine's next compile.
//
// Threads: OnFrame runs on the audio thread inside the section's code with
// the engine mutex held [rt]; the passes run with the engine mutex held.
#pragma once

#include <cstdint>
#include <vector>

#include "codegen/stream/StreamBase.h"
#include "platform/lowmem/Trampoline.h"

namespace pf {

inline constexpr int kFrameLength = 256;                 // samples per lane buffer
inline constexpr int kFrameLaneBytes = 4 * kFrameLength; // 1,024
inline constexpr int kFrameLanes = 4;
inline constexpr int kFrameSize = 16 + kFrameLanes * kFrameLaneBytes; // 4,112

// Gives each of `outputs` frame outputs its 4,112 bytes from `offset` on,
// binding "out%d" of `code` (when there is one) and recording the slots in
// `outOffsets`. (engine lock held) [any]
void AllocateFrameOutputs(CCode* code, std::vector<int>& outOffsets, size_t outputs, int& offset);
// Writes lane `lane`'s buffer address into the frame slot at `slotOffset`.
// (engine lock held) [any]
void SetFrameLaneAddress(BYTE* block, int slotOffset, int lane);
// The first lane buffer of the frame whose slot is at `slotOffset`, or null
// when lane 0 of the slot does not hold exactly its address (an unlinked
// input, a frame not set up, a poly section's reset slot). [rt]
float* FindFrame(BYTE* block, int slotOffset) noexcept;

} // namespace pf

// ---------------------------------------------------------------------------
class CInstFrameCallBase : public CInstDynBase2 {
public:
    // With an engine root: the holder, the trampoline and the text that
    // calls it, assembled. [gui]
    CInstFrameCallBase(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    // Hands the holder and the trampoline to the engine's deferred frees.
    // The most-derived destructor must have called StopFrameCalls (checked
    // in debug builds; done here too in case it was not).
    ~CInstFrameCallBase() override;

    // Frame outputs, then AllocateExtra, then everything upstream, whose
    // offsets it keeps; once per stamp. The text has no variables to bind. (engine lock held) [any]
    void R2L_AllocateOffsets(int passStamp, int& offset, short index) override;
    // Sets the lane's address in every output frame, then InitFrameLane.
    // (engine lock held) [any]
    void InitSoundLane(int passStamp, CSoundProcessBase* process, int lane, short index) override;

    // The frame handler, given the data block; nothing in the base. It must
    // not allocate, lock or throw. (engine lock held) [rt]
    virtual void OnFrame(BYTE* block) noexcept;
    // Room for data of a subclass from `position` on; nothing in the base.
    // (engine lock held) [any]
    virtual void AllocateExtra(int& position);
    // Sets up a subclass's data of one lane; nothing in the base. (engine
    // lock held) [any]
    virtual void InitFrameLane(BYTE* block, int lane);

protected:
    // Ends the handler calls from compiled code: waits for a running block
    // (engine mutex) and clears the holder's component, so the trampoline
    // finds none from then on. Called first thing by the destructor of every
    // most-derived class; later calls do nothing. [gui]
    void StopFrameCalls();
    // The first lane buffer of output `output`'s frame, or null. [rt]
    float* OutputFrame(BYTE* block, size_t output) const noexcept;
    // The first lane buffer of the frame at input `input`, or null. [rt]
    float* InputFrame(BYTE* block, size_t input) const noexcept;

private:
    struct SHolder {
        uint32_t currentBlock; // set by the text to ebp before each call
        // The component, cleared under the engine mutex when it goes: code
        // compiled before the delete still calls the trampoline.
        CInstFrameCallBase* owner;
    };

    static void Dispatch(void* context, uint32_t holder) noexcept;
    // The calling text, or an empty one when an address cannot go into code.
    CString CallText() const;

    // The inputs' offsets as the last allocation pass left them, so that
    // the handler reads no graph structure.
    std::vector<int> m_inOffsets;
    const void* m_pEngine = nullptr; // code owner of the holder and trampoline
    SHolder* m_pHolder = nullptr;
    pf::Trampoline m_trampoline;
};
