// ADSR Ctrl (type id 50): an ADSR envelope whose attack, decay, sustain level
// and release are set by dragging handles on a picture of the envelope, in
// the schematic (HandlePicture.h) and on a front panel (its View input 0).
// Output 0 (Poly) is the envelope level.
//
// The picture: each of the four segments takes its parameter / 4 of the
// width, the sustain segment always a quarter, so the whole envelope spans
// at most the width. Three handles move the segment ends: handle 1 the
// attack end (0 to 0.25 of the width), handle 2 the decay end (at most a
// quarter of the width right of the attack end) and the sustain level (its
// height, 1 at the top), handle 4 the release end (at most a quarter right
// of the sustain end). Dragging the attack handle moves the others with it;
// their segments keep their lengths.
//
// Parameters 0 to 1 map to segment lengths on a logarithmic scale: a lane
// counts trunc((100000^p - 1) x 4.00004 + 1) samples (1 at p = 0, 400,001 at
// p = 1); the Int pull of a parameter counts trunc((10000^p - 1) x 10.001 +
// 1) (1 and 100,001); both constants are 32-bit floats.
//
// The generated code is the quarter-rate ADSR core of the envelopes
// (Envelopes.h) without the stage output and without the final clamp: the
// level is updated on every fourth sample of a block and held on the
// others. As an envelope (CInstEnvBase) it joins the voice-start list of
// its poly section: at every voice start its variables restart in the lane,
// EnvelopeStart writes the parameters of the picture as it is then, and
// EnvelopeRelease registers the stage as a voice envelope, so the voice
// lives until its release has ended. In a main section InitSoundLane does
// both for each lane. Dragging changes the picture and the parameters of
// voices to come, never a lane that plays.
//
// Stored data: width, height, attack, decay, sustain level, release, each a
// 32-bit float, at every version; the handle positions follow from them.
// Stored sizes are kept within 1 to 250 squares and parameters within 0 to
// 1; a NaN gives the default (12 x 7 squares, parameters 0.5).
#pragma once

#include <vector>

#include "components/dsp/HandlePicture.h"

class CInstAdsrCtrl : public CInstHandlePicture<CInstEnvBase> {
public:
    static constexpr float kDefaultWidth = 12.0f;
    static constexpr float kDefaultHeight = 7.0f;
    static constexpr float kDefaultParameter = 0.5f;
    static constexpr float kSustainLength = 1.0f;

    // Writes the text and assembles it; the three handles. [gui]
    CInstAdsrCtrl(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    // ===== Slots of CInstBase, in slot order ===============================
    // slot 3: the black body, the symbol's pins and caption, the picture.
    // [gui]
    void Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place, const Gdiplus::RectF* clip) override;
    // slot 4: the same with the body at a pixel position. [gui]
    void DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom) override;
    void DrawExtra(float x, float y, Gdiplus::Graphics* graphics, float zoom) override; // slot 5: DrawAt [gui]
    // slot 23: refuses a truncated record (the archive throws before
    // anything changes). [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    void SaveData(CArchive& archive) override; // slot 24 [gui]
    // slot 41: the picture (width - 4) x (height - 2), the outputs placed
    // again. [gui]
    void SetWidth(float width, float height) override;
    // slot 63: the sustain level for pin 2, else 0. [any]
    float R2L_GetFloat(int stamp, short index) override;
    // slot 64: the Int count of attack (pin 0), decay (1) and release (3),
    // else 1. [any]
    int R2L_GetInt(int stamp, short index) override;
    // slot 102: frame and handles at the view's origin, the paint passed on
    // along output 0, then the segments. [gui]
    void L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom, short index,
                   CInstBase* drawOwner, const Gdiplus::RectF* clip) override;
    CString GetTypeName() override; // slot 122: "ADSR Ctrl" [any]
    // slot 145: the lane's parameters from the picture. (engine lock held)
    // [midi] or [gui]
    void EnvelopeStart(int stamp, CSoundProcessBase* process, int lane) override;

    // ===== The stream and envelope bases ===================================
    // EnvelopeStart and EnvelopeRelease. (engine lock held) [any]
    void InitSoundLane(int passStamp, CSoundProcessBase* process, int lane, short index) override;
    // The release slope is computed again at the next release. (engine lock
    // held) [midi] or [gui]
    void OnLaneRelease(CSoundProcessBase* process, int lane) override;

    // ===== Parameters ======================================================
    float GetAttack() const { return m_attack; }             // [gui]
    float GetDecay() const { return m_decay; }               // [gui]
    float GetSustainLevel() const { return m_sustainLevel; } // [gui]
    float GetRelease() const { return m_release; }           // [gui]
    // The derived handle positions, fractions of the picture. [gui]
    float GetAttackEnd() const { return m_attackEnd; }
    float GetDecayEnd() const { return m_decayEnd; }
    float GetSustainEnd() const { return m_sustainEnd; }
    float GetReleaseEnd() const { return m_releaseEnd; }
    float GetLevelHeight() const { return m_levelHeight; }
    // A segment's length in samples of a lane (1 to 400,001), and the Int
    // pull's count (1 to 100,001). [any]
    static int LaneCount(float parameter);
    static int PullCount(float parameter);

protected:
    // The picture's handles move the segment ends; the parameters follow.
    // [gui]
    void OnHandleDragged(const CGuiDragItem& handle) override;
    // The four segments. [gui]
    void PaintLines(Gdiplus::Graphics& graphics, float zoom) override;
    // Always a voice envelope: the voice lives until its release ends.
    // (engine lock held) [midi] or [gui]
    bool HoldsVoice(int /*stamp*/) override { return true; }
    // No stream input. [any]
    std::vector<int> DataInputs() const override { return {}; }

private:
    // The positions of the handles from the four parameters.
    void DerivePositions();
    // The sustain and release ends after the decay end moved: their
    // segments keep their lengths.
    void FollowDecayEnd();

    float m_attackEnd = 0.125f;
    float m_decayEnd = 0.25f;
    float m_levelHeight = 0.5f;
    float m_releaseEnd = 0.625f;
    float m_sustainEnd = 0.5f;
    const float m_sustainLength = kSustainLength;
    float m_attack = kDefaultParameter;
    float m_decay = kDefaultParameter;
    float m_release = kDefaultParameter;
    float m_sustainLevel = kDefaultParameter;
};
