// Pen (214), Font (215) and StringFormat (216): the drawing objects of the
// keyword language built from three inputs each instead of one text, with
// the keyword items of the String component (StringParsers.h) and the same
// makers (KeywordObjects.h).
//
// Each component holds only the last object it made: a pull makes a new one
// and lets the previous one go at the end of the walk that was handed it
// (pf::WalkOwned), and the last one goes with the component.
// A trigger that reaches any input leaves on output 0 with its stamp.
//
// Threads: pulls on the GUI thread (the drawing components ask while they
// paint), triggers on any thread that walks the graph; both hold the graph
// mutex.
#pragma once

#include "components/gui/GuiComponents.h"
#include "core/graph/WalkOwned.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/Pen.h"
#include "platform/gdiplus/StringFormat.h"

// ===========================================================================
// CInstKeywordBase: what the three share, the trigger passed through. Not a
// type of its own.
// ===========================================================================
class CInstKeywordBase : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    void L2R_TriggerId(int stamp, short index) override; // slot 91: on to output 0 [any]
};

// ===========================================================================
// CInstPen (214): input 0 the colour (opaque black when unlinked or when it
// gives none), input 1 the width in grid squares (0.2 when it is not above
// 0), input 2 the dash style as a whole word or number ("dash", "2" ...;
// solid otherwise).
// ===========================================================================
class CInstPen : public CInstKeywordBase {
public:
    using CInstKeywordBase::CInstKeywordBase;
    ~CInstPen() override; // slot 1 [gui]

    // slot 68: scale is the caller's pixels per grid square. [gui]
    Gdiplus::Pen* R2L_GetPen(int stamp, float scale, short index) override;

private:
    pf::WalkOwned<Gdiplus::Pen> m_pPen;
};

// ===========================================================================
// CInstFont (215): input 0 the typeface ("Arial" when empty; a face alone is
// honoured), input 1 the size in grid squares (one grid square when it is
// not above 0), input 2 the style as a number or the words bold, italic,
// underline and strike. A face that is not installed gives a font whose
// status is FontFamilyNotFound: text drawn with it does not appear.
// ===========================================================================
class CInstFont : public CInstKeywordBase {
public:
    using CInstKeywordBase::CInstKeywordBase;
    ~CInstFont() override; // slot 1 [gui]

    // slot 71: the em size in pixels at the caller's scale. [gui]
    Gdiplus::Font* R2L_GetFont(int stamp, float scale, short index) override;

private:
    pf::WalkOwned<Gdiplus::Font> m_pFont;
};

// ===========================================================================
// CInstStringFormat (216): input 0 the flags (righttoleft, vertical,
// nowrap, or a number), input 1 the alignment (center, right, far ...),
// input 2 the line alignment (center, bottom, down, far ...); an empty
// input leaves its value 0. A number the layer refuses as an alignment
// leaves that alignment near and the refusal in the format's status.
// ===========================================================================
class CInstStringFormat : public CInstKeywordBase {
public:
    using CInstKeywordBase::CInstKeywordBase;
    ~CInstStringFormat() override; // slot 1 [gui]

    Gdiplus::StringFormat* R2L_GetStringFormat(int stamp, short index) override; // slot 73 [gui]

private:
    pf::WalkOwned<Gdiplus::StringFormat> m_pStringFormat;
};
