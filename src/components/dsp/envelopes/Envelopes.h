// The envelopes: the base CInstEnvBase, Envelope Control (481), ADSR
// (automatic) (217), ADSR4 (automatic) (28) and ADSR (manual) (461).
//
// Every envelope keeps per lane a stage value, a whole number its code
// advances and the sound process also sets from outside: 1 attack, 2 decay,
// 3 sustain, 4 release, 5 finished (tested at the midpoints 0.5 to 4.5). A
// voice start sets registered stages to 1.0, a release to 4.0; the engine
// frees a lane once its gate is off and every stage registered for it as a
// voice envelope has reached 4.5. An envelope registers the lane's stage at
// every voice start (EnvelopeRelease): as a voice envelope when its Hold
// input reads true, else as a lane envelope that only follows start and
// release. ADSR (manual) registers its stages as held, so starts and
// releases leave them alone: its gate and trigger inputs drive it.
//
// In a poly section the envelope puts itself into Poly to Mono's voice-start
// list (R2L_InitData): its variables restart from their declared values in a
// lane at every voice start, EnvelopeStart loads the parameters of the voice
// from the inputs, EnvelopeRelease registers the stage. In a main section
// InitSoundLane does that work for each lane.
//
// The ADSRs' generated code is branch-free, four voices at once. From the
// stage at the start of a sample it adds `attack` during the attack, `decay`
// during the decay until the level reaches the sustain level (which it then
// takes exactly), holds `sustain` during the sustain, adds `release` from the
// release on; each segment moves the stage on by 1 where it ends (level 1, the
// sustain level, 0). On the first sample of a release the slope becomes the
// level stored at that sample's start times the approximate reciprocal of
// `relSamples`, so a release from any level reaches 0 in about R updates. A
// finished lane outputs 0; the level is kept within 0 and 1. Output 1 is
// the stage before the sample's update.
//
// Parameters (A, D, R Int inputs in samples, S a Float level), computed in
// extended precision and stored as floats:
//   ADSR (automatic): A, D, R below 2 count as 2; attack 1/A, decay
//     -(1 - S)/D, release -S/R, relSamples -R.
//   ADSR4 (automatic): quarter rate; below 5 count as 5; attack 4/A, decay
//     -4(1 - S)/D, release -4 max(S, 0)/R, relSamples -(R/4), the quotient
//     truncated to an integer. On the three samples between updates both
//     outputs hold their values. Assembled once per class.
//   ADSR (manual): below 5 count as 5; attack 1/A, decay -(1 - S)/D,
//     release -max(S, 0)/R, relSamples -R. Its stage starts at 5 (finished)
//     and its level stays 0 until its gate has risen once; a falling gate
//     raises the stage to at least 4; a rising gate, or a rising trigger
//     while the gate is on and the stage below 4, restarts the attack from
//     the current level.
//   sustain S in all three.
//
// Envelope Control outputs its stage before the update: 1 on the first
// sample of a voice, then 3 (a stage from 0.5 to 2.5 moves on by 2), 4 after
// the release; End true puts it at 5 from any stage.
#pragma once

#include <vector>

#include "codegen/stream/StreamBase.h"
#include "components/dsp/FamilyMember.h"
#include "components/dsp/streams/PolyToMono.h"

// ---------------------------------------------------------------------------
// CInstEnvBase: what every envelope does with the voice-start list and the
// sound process.
class CInstEnvBase : public CInstDynBase2, public CLaneReleaseHook {
public:
    // Hold: the Boolean input that decides the registration's kind; held:
    // whether the registration is left alone by starts and releases. [gui]
    CInstEnvBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY,
        int holdInput, bool held);

    // ===== Slots of CInstBase, in interface order ===========================
    // Passes the request to the stream inputs the envelope reads; then joins
    // the start hooks and, while the registration flag is set, the lane
    // hooks, once each; on joining the start hooks its variables join the
    // list. Every pass does this, whatever its stamp. (engine lock held) [any]
    void R2L_InitData(int passStamp, CInitDataContext* context, short index) override;
    // Registers the lane's stage with the process (see the file comment);
    // nothing without a code block. (engine lock held) [midi] or [gui]
    void EnvelopeRelease(int stamp, CSoundProcessBase* process, int lane) override;

protected:
    // The stream inputs R2L_InitData passes the request to.
    virtual std::vector<int> DataInputs() const = 0;
    // Whether EnvelopeRelease registers the stage as a voice envelope (one
    // that holds the voice until it ends) rather than a lane envelope: the
    // Hold input's answer. (engine lock held) [midi] or [gui]
    virtual bool HoldsVoice(int stamp);
    // The lane of a variable of the block in the process's block
    // (pf::LaneVariable); null where there is none.
    float* LaneVar(CSoundProcessBase* process, const char* name, int lane) const;
    void SetLaneVar(CSoundProcessBase* process, const char* name, int lane, float value) const;

private:
    int m_holdInput;
    bool m_bHeld;
};

// ---------------------------------------------------------------------------
// CInstEnvelopeControl: a bare stage counter for envelopes built from other
// components; it ends its voice only through its End input.
class CInstEnvelopeControl : public CInstEnvBase {
public:
    CInstEnvelopeControl(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY); // [gui]

    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
    // The registration of EnvelopeRelease. (engine lock held) [any]
    void InitSoundLane(int passStamp, CSoundProcessBase* process, int lane, short index) override;
    void OnLaneRelease(CSoundProcessBase* process, int lane) override; // nothing [midi] or [gui]

protected:
    std::vector<int> DataInputs() const override { return {0}; }
};

// ---------------------------------------------------------------------------
// CInstAdsrBase: the three ADSRs, one class over a row per kind (names,
// whether its block is class-wide).
enum class EAdsr : int { kAutomatic, kQuarterRate, kManual, kCount };

class CInstAdsrBase : public CInstTableFamily<CInstEnvBase> {
public:
    // Writes the kind's text and assembles it (once per class for ADSR4).
    // [gui]
    CInstAdsrBase(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY, EAdsr kind);
    // Reads A, D, S and R with the stamp and writes the lane's parameters.
    // (engine lock held) [midi] or [gui]
    void EnvelopeStart(int stamp, CSoundProcessBase* process, int lane) override;
    // The automatic ADSRs: EnvelopeStart and EnvelopeRelease; ADSR (manual)
    // nothing (its gate starts it). (engine lock held) [any]
    void InitSoundLane(int passStamp, CSoundProcessBase* process, int lane, short index) override;
    // The release slope is computed again at the next release. (engine lock
    // held) [midi] or [gui]
    void OnLaneRelease(CSoundProcessBase* process, int lane) override;

protected:
    std::vector<int> DataInputs() const override;

private:
    EAdsr m_kind;
};

using CInstADSRAuto = CInstMemberOf<CInstAdsrBase, EAdsr::kAutomatic>;
using CInstAdsr4Automatic = CInstMemberOf<CInstAdsrBase, EAdsr::kQuarterRate>;
using CInstAdsrManual = CInstMemberOf<CInstAdsrBase, EAdsr::kManual>;
