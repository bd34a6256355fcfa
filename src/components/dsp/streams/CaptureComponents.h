// The signal capture components: Mono to Float (227), Mono to Graph (233),
// the buffered Mono to Graph (159) and Poly to Graph (177).
//
// Their code stores lane 0 of the input into a low holder of the component,
// whose addresses go into the text through the checked address helper: Mono
// to Float's sample, each Mono to Graph's 16,384-float ring with its write
// position and length, Poly to Graph's 2,048 16-byte capture slots. Code
// compiled before a delete may run until the engine's next compile, so a
// holder is freed with DeferLowFree, the engine as code owner.
//
// Mono to Float and Mono to Graph (233) have no stream output: they are
// stream taps, kept in the engine's tap lists from construction (with a
// root) to destruction, out of them while unlinked, and compiled by the
// running audio output into its section.
//
// Threads: the code writes the holders on the audio thread; triggers and
// reads run on the GUI thread. Host code touches every cell the code shares
// through 32-bit atomic accesses; a read of a capture copies it under the
// engine mutex, so that it never mixes two blocks.
#pragma once

#include <cstdint>

#include "codegen/stream/StreamBase.h"
#include "core/graph/ValueRecords.h"
#include "engine/EngineNeighbours.h"

class CSynth;

namespace pf {

// What a Mono to Graph's code writes.
struct SCaptureRing {
    static constexpr int kCapacity = 16384;
    float ring[kCapacity];
    int32_t position;
    int32_t length;
};

// Poly to Graph's capture area: lane 0 of each slot is a sample.
struct SCaptureSlots {
    static constexpr int kCount = 2048;
    float slots[kCount][4];
};

} // namespace pf

// ---------------------------------------------------------------------------
// CInstStreamTap: a stream component that an engine keeps in one of its tap
// lists while it is linked.
class CInstStreamTap : public CInstDynBase2, public CStreamTapBase {
public:
    ~CInstStreamTap() override;

    void UnlinkAll() override; // leaves the tap list first [gui]
    void RelinkAll() override; // joins it again after relinking [gui]
    // The running audio output recompiles its section. [gui]
    void L2R_ReLink(int stamp, short index) override;
    bool L2R_AmIRunning(int stamp, short index) override; // true [any]

    // ----- CStreamTapBase: the component's own passes. (engine lock held)
    void Compile(int stamp, BYTE* dataBlock, int stage, pf::CodeSink& code) override;
    void AllocateOffsets(int stamp, int& size) override;
    void InitData(int stamp, CSoundProcess* process, int lane) override;

protected:
    enum class ETapList { kMono, kGraph };
    // Joins the list when the component has an engine root. [gui]
    CInstStreamTap(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY,
        ETapList list);

    CSynth* Engine() const { return m_pEngine; }

private:
    void Join();
    void Leave();

    CSynth* m_pEngine;
    ETapList m_list;
    bool m_bListed = false;
};

// ---------------------------------------------------------------------------
class CInstMonoToFloat : public CInstStreamTap {
public:
    CInstMonoToFloat(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstMonoToFloat() override;

    void OnAfterLoad() override;                         // [gui]
    float R2L_GetFloat(int stamp, short index) override; // the value taken [any]
    // Takes the sample; a trigger goes out when it changed. [gui]
    void L2R_TriggerId(int stamp, short index) override;
    CString GetTypeName() override;                        // [any]
    CString GetHelpText() override;                        // [any]
    void L2R_LinkChanged(int stamp, short index) override; // input 0 becomes Mono [gui]

private:
    float* m_pSample = nullptr; // low holder
    float m_value = 0;
    int m_linkStamp = -1;
};

// ---------------------------------------------------------------------------
class CInstMonoToGraph : public CInstStreamTap {
public:
    CInstMonoToGraph(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstMonoToGraph() override;

    void OnAfterLoad() override; // [gui]
    // Input 2: the ring in age order into the array, then a trigger; input
    // 1: a new length (1 to 16,384), recording again from the start. [gui]
    void L2R_TriggerId(int stamp, short index) override;
    CString GetTypeName() override;                                  // [any]
    CString GetHelpText() override;                                  // [any]
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override; // [gui]
    void L2R_LinkChanged(int stamp, short index) override;           // input 0 becomes Mono [gui]

private:
    void TakeLength(int stamp);
    void CopyRing();

    pf::SCaptureRing* m_pRing = nullptr; // low holder
    CFloatArray m_array;
    int m_linkStamp = -1;
};

// ---------------------------------------------------------------------------
class CInstMonoToGraphBuffer : public CInstDynBase2 {
public:
    CInstMonoToGraphBuffer(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstMonoToGraphBuffer() override;

    void OnAfterLoad() override;                                     // [gui]
    CString GetTypeName() override;                                  // [any]
    CString GetHelpText() override;                                  // [any]
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override; // ring entries 0 to 511 [gui]
    void L2R_LinkChanged(int stamp, short index) override;           // input 0 becomes Mono [gui]

private:
    static constexpr int kShown = 512;

    const void* m_pEngine;
    pf::SCaptureRing* m_pRing = nullptr; // low holder
    CFloatArray m_array;
    int m_linkStamp = -1;
};

// ---------------------------------------------------------------------------
class CInstPolyToGraph : public CInstDynBase2 {
public:
    CInstPolyToGraph(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstPolyToGraph() override;

    void OnAfterLoad() override;                                     // [gui]
    void L2R_TriggerId(int stamp, short index) override;             // input 1: a trigger on output 1 [gui]
    CString GetTypeName() override;                                  // [any]
    CString GetHelpText() override;                                  // [any]
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override; // the 2,048 samples [gui]
    void L2R_LinkChanged(int stamp, short index) override;           // input 0 becomes Poly [gui]

private:
    const void* m_pEngine;
    pf::SCaptureSlots* m_pSlots = nullptr; // low holder
    CFloatArray m_array;
    int m_linkStamp = -1;
};
