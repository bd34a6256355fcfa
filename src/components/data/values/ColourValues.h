// The colour components. Colours travel as 32-bit ARGB values (alpha in the
// top byte, then red, green, blue), pulled by address.
//
// - CInstColour (403): a colour set by the user in the colour chooser
//   opened by a press on its swatch, stored with the schematic, optionally
//   a property of its module with the colour control (185).
// - CInstIntToColour (64): a colour built from four int inputs.
// - CInstColourToInt (223): a colour split into four int outputs.
#pragma once

#include "components/data/DataComponents.h"
#include "components/data/values/ValueBase.h"

// ===========================================================================
// CInstColour
// ===========================================================================
class CInstColour : public CInstValueBoxBase {
public:
    using CInstValueBoxBase::CInstValueBoxBase;

    // ----- Appended slot
    void CreatePropertiesLink() override; // owner this, no module, trigger index 0 [gui]

    // ----- Component slots, in slot order
    // slots 3, 4: the box and knob of the base, then the swatch: a rounded
    // rectangle in the colour at (1.25, 2) squares from the component's
    // origin, 2.5 by 2, corners of one square. [gui]
    void Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place,
              const Gdiplus::RectF* clip) override;
    void DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom) override;
    // slot 21: a press (kind 0) opens the colour chooser at the colour's
    // red, green and blue. A choice makes the colour opaque, goes out on
    // output 0 with a new stamp, is handed to the schematic window as one
    // undoable change (DoColourChange, flag 1) and repaints the whole window
    // while the module is shown; Cancel changes nothing. [gui]
    void OnLButtonDown(CMouseEvent* event) override;
    // slot 22: inside the swatch, 1.25 <= x < 3.75 and 2 <= y < 4 (grid
    // squares from the component's origin). [gui]
    bool OnLButtonDblClk(float x, float y) override;
    // slots 23, 24. Before version 59: the property flag byte, A, R, G, B
    // and, from version 54, the has-link byte and the link's layout; a
    // property of version 53 or before makes an empty link. From 59 (and
    // always written): the property mechanism's fields, then A, R, G, B.
    // [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    void SaveData(CArchive& archive) override;
    Gdiplus::ARGB* R2L_GetColor(int stamp, short index) override; // slot 67: the colour [any]
    // slot 115: undo and redo: the first item, a 32-bit RGB value with red
    // in the low byte, becomes the colour, made opaque; a property's
    // control is refreshed, nothing goes out on output 0. [gui]
    void OnEditDone(CPtrArray* items) override;
    // slot 168: the control module's colour, once per stamp and only while
    // a control module is attached: stored (kept when the control answers
    // none), sent on output 0 with the stamp and repainted where shown.
    // [gui]
    void OnEditChange(int stamp, int index) override;
    // slot 197: with a link and no control module, the colour control (185).
    // [gui]
    void CreateBuiltInModule() override;

    Gdiplus::ARGB m_colour = 0xFF000000;
    int m_lastStamp = 0; // the last change taken from the control

private:
    // The swatch at the component's pixel origin. [gui]
    void DrawSwatch(Gdiplus::Graphics* graphics, float x, float y, float zoom) const;
    // The colour chooser and what a choice changes. [gui]
    void ChooseColour();
};

// ===========================================================================
// CInstIntToColour
// ===========================================================================
class CInstIntToColour : public CInstNamedByTable<CInstBase> {
public:
    using CInstNamedByTable::CInstNamedByTable;

    // slot 67: inputs 0 to 3 (A, R, G, B) pulled as ints with the stamp, in
    // that order, each giving the low 8 bits of its channel; the colour is
    // kept and its address answered. [any]
    Gdiplus::ARGB* R2L_GetColor(int stamp, short index) override;
    // slot 91: passed on to output 0 with its stamp. [any]
    void L2R_TriggerId(int stamp, short index) override;

    Gdiplus::ARGB m_colour = 0;
};

// ===========================================================================
// CInstColourToInt
// ===========================================================================
class CInstColourToInt : public CInstNamedByTable<CInstBase> {
public:
    using CInstNamedByTable::CInstNamedByTable;

    // slot 64: the channel of output `index` (0 A, 1 R, 2 G, 3 B) of the
    // colour at input 0's first link, pulled with the stamp; 0 without a
    // colour and for any other output. [any]
    int R2L_GetInt(int stamp, short index) override;
    // slot 91: passed on to outputs 0 to 3 in that order with its stamp.
    // [any]
    void L2R_TriggerId(int stamp, short index) override;
};
