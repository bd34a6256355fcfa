// The frame components: Poly to Frame converter (153), Frames Sine (152),
// Frames Triangle (161) and Frame to Poly converter (151).
//
// Poly to Frame writes each sample's four lanes at the sample's position in
// the block (index mod 256) of its output frame's four lane buffers; Frame
// to Poly reads that position back into a Poly value. Both test lane 0 of
// the frame slot first and do nothing while it is 0, so inside a poly
// section (whose slots are reset at voice starts) nothing is written or read
// through address 0.
//
// The oscillators rewrite their whole output frame every 256 samples:
// out[i] = sin(2 pi (acc + phase[i])), then acc += freq[i], per lane, from
// their frequency and phase frames (an absent frame reads as zeros). The
// accumulator is kept as its fractional part in double precision and
// computed in long double, so the phase does not drift as a float
// accumulator would after minutes. Frames Sine skips lanes whose active
// mask word is 0; Frames Triangle, despite its name, computes the same sine,
// on lane 0 only.
#pragma once

#include "codegen/stream/FrameCallBase.h"

// ---------------------------------------------------------------------------
class CInstPolyToFrameConverter : public CInstDynBase2 {
public:
    CInstPolyToFrameConverter(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    // The frame output's 4,112 bytes, everything upstream, then "in%d";
    // once per stamp. (engine lock held) [any]
    void R2L_AllocateOffsets(int passStamp, int& offset, short index) override;
    // Sets the lane's address in the output frame. (engine lock held) [any]
    void InitSoundLane(int passStamp, CSoundProcessBase* process, int lane, short index) override;
    CString GetTypeName() override; // [any]
};

// ---------------------------------------------------------------------------
// CInstFrameOsc: the class of Frames Sine and Frames Triangle.
class CInstFrameOsc : public CInstFrameCallBase {
public:
    CInstFrameOsc(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY,
        bool allLanes, const char* name);

    void OnFrame(BYTE* block) noexcept override;        // [rt]
    void AllocateExtra(int& position) override;         // the accumulators
    void InitFrameLane(BYTE* block, int lane) override; // the lane's accumulator = 0
    CString GetTypeName() override;                     // [any]

private:
    // Rewrites lane `lane` of the output frame. [rt]
    void RenderLane(BYTE* block, float* out, const float* freq, const float* phase, int lane) noexcept;

    bool m_allLanes; // Frames Sine: every active lane; Frames Triangle: lane 0
    const char* m_name;
    int m_phaseOffset = 0; // four doubles, one accumulator per lane
};

// The two most-derived classes stop the frame calls before anything of the
// oscillator is destroyed (see StopFrameCalls).
class CInstFramesSine final : public CInstFrameOsc {
public:
    CInstFramesSine(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstFramesSine() override;
};

class CInstFramesTriangle final : public CInstFrameOsc {
public:
    CInstFramesTriangle(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstFramesTriangle() override;
};

// ---------------------------------------------------------------------------
class CInstFrameToPolyConverter : public CInstDynBase2 {
public:
    CInstFrameToPolyConverter(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    CString GetTypeName() override; // [any]
};
