// Slider (type id 71, symbol "SliderH"): a horizontal slider drawn in the
// schematic itself (components/dsp/HandlePicture.h). The user drags its
// handle; its value, 0 to 1, is the Poly stream of output 0 that every voice
// starts with. It takes no part in a view chain.
//
// The picture: the handle (1.5 x 1.0 squares, ARGB 0x80FFFF00) centred on
// the value, and a vertical value line at the value. While the parent
// module's panel is being edited a press on the slider does nothing.
//
// The generated code puts the variable `value` out unchanged on every
// sample. The value reaches a lane when a voice starts there, never while it
// plays: in a main section every lane takes it when the section is laid out
// (InitSoundLane); in a poly section the slider joins the voice-start list,
// so a new voice takes the value the slider has at its start (EnvelopeStart)
// rather than the declared 1.0.
//
// Stored data: width, height, value, each a 32-bit float, at every version.
// The size is kept within 1 to 250 squares and the value within 0 and 1; a
// NaN gives the default (18 x 2 squares, value 0.5).
#pragma once

#include "components/dsp/HandlePicture.h"
#include "components/gui/GuiComponents.h"

class CInstSlider : public CInstNamedByGuiTable<CInstHandlePicture<CInstDynBase2>> {
public:
    static constexpr float kDefaultWidth = 18.0f;
    static constexpr float kDefaultHeight = 2.0f;
    static constexpr float kDefaultValue = 0.5f;
    static constexpr Gdiplus::ARGB kHandleColour = 0x80FFFF00;

    // The handle; the text, assembled. [gui]
    CInstSlider(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    // ===== Slots of CInstBase, in slot order ===============================
    // slot 3: the black body, the picture, the pins. [gui]
    void Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place, const Gdiplus::RectF* clip) override;
    // slot 4: the same at a pixel position. [gui]
    void DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom) override;
    // slot 23: refuses a truncated record (the archive throws before
    // anything changes). [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    void SaveData(CArchive& archive) override; // slot 24 [gui]
    // slot 41: the width w - 4; the height stays; the outputs placed again.
    // [gui]
    void SetWidth(float width, float height) override;
    // slot 55: joins the voice-start list as a start hook, its variable
    // restarting in the lane; every pass, whatever its stamp. (engine lock
    // held) [any]
    void R2L_InitData(int passStamp, CInitDataContext* context, short index) override;
    // slot 145: the value into the lane of a voice that starts. (engine lock
    // held) [midi] or [gui]
    void EnvelopeStart(int stamp, CSoundProcessBase* process, int lane) override;

    // ===== The stream base =================================================
    // The value into the lane. (engine lock held) [any]
    void InitSoundLane(int passStamp, CSoundProcessBase* process, int lane, short index) override;

    float GetValue() const { return m_value; } // [gui]

protected:
    // The value line. [gui]
    void PaintLines(Gdiplus::Graphics& graphics, float zoom) override;
    // Not while the parent module's panel is being edited. [gui]
    bool TakesPress() const override;

private:
    float m_value = kDefaultValue;
};
