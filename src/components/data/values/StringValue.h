// CInstString: the String value component (type ids 88 and, as a variable,
// 117). It holds a text that the user types, stored with the schematic and
// pulled downstream as a string. Because the drawing components take their
// areas, colours, pens, fonts and string formats from strings, it also
// answers those pulls by parsing its current text (StringParsers.h), and it
// turns incoming MIDI messages into readable text.
//
// Each parsed object is rebuilt on every pull of its kind and replaces the
// one built before, which lives to the end of the walk that was handed it
// (pf::WalkOwned). Everything the component still holds is deleted with it.
#pragma once

#include "components/data/values/ValueBase.h"
#include "components/shared/SmallContainers.h"
#include "core/graph/WalkOwned.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/Pen.h"
#include "platform/gdiplus/StringFormat.h"

class CArchive;

// The traits of the text value (see CInstTypedValue): the value is its text.
struct CStringValueTraits {
    using Type = CString;
    static constexpr int kControlResource = 184;
    static constexpr bool kControlMarksPull = false;
    static CString FromText(const CString& text) { return text; }
    static CString ToText(const CString& value) { return value; }
    // The strings of all the input's links, joined in link order.
    static CString Pull(CInConnector& input, int stamp) { return input.GetString(stamp, 0); }
    static CString PullControl(CPropertiesLink& link, int stamp)
    {
        return link.R2L_GetString(stamp);
    }
    // The archive's string: its length prefix, then the bytes.
    static void Read(CArchive& archive, CString& value);
    static void Write(CArchive& archive, const CString& value);
};

class CInstString : public CInstTypedValue<CStringValueTraits> {
public:
    using CInstTypedValue::CInstTypedValue;

    // ----- Component slots, in slot order
    // slot 65: a variable seen through a Ref answers the text of the Ref's
    // item for it, "null" when the Ref has none; any other pull goes through
    // the cache. [any]
    CString R2L_GetString(int stamp, short index, int mode) override;
    // slots 66 and 67: the area and the colour of the pulled text, kept in
    // the component; their addresses. [any]
    Gdiplus::RectF* R2L_GetArea(int stamp, short index) override;
    Gdiplus::ARGB* R2L_GetColor(int stamp, short index) override;
    // slot 68: a pen of the pulled text; scale is the caller's pixels per
    // grid square. Its colour is the text's first item, else the colour
    // parsed last (opaque black at first). [gui]
    Gdiplus::Pen* R2L_GetPen(int stamp, float scale, short index) override;
    // slot 71: a font of the pulled text, its em size in pixels. A face the
    // drawing layer does not know gives a font reporting itself invalid.
    // [gui]
    Gdiplus::Font* R2L_GetFont(int stamp, float scale, short index) override;
    // slot 73: a string format of the pulled text. [gui]
    Gdiplus::StringFormat* R2L_GetStringFormat(int stamp, short index) override;
    // slot 74: the numbers of the stored value (nothing is pulled), a list
    // of one per item; null for an empty value. [any]
    CFloatBuffer* R2L_GetFloatList(int stamp, short index) override;
    // slot 93: the text of a note-off, note-on, control change, aftertouch
    // or pitch bend becomes the value; every message, of those statuses or
    // not, goes out as a trigger with its stamp, and the box is repainted
    // where shown. The control of a property is not refreshed. [midi]
    void L2R_MidiEvent(int stamp, int status, int channel, int data1, int data2,
                       short index) override;
    // slot 159: the same numbers as a float array. [any]
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override;

    // ----- Last parsed values
    Gdiplus::RectF m_area;
    Gdiplus::ARGB m_colour = 0xFF000000;

private:
    CString PulledText(int stamp) { return R2L_GetString(stamp, 0, 0); }

    pf::WalkOwned<Gdiplus::Pen> m_pPen;
    pf::WalkOwned<Gdiplus::Font> m_pFont;
    pf::WalkOwned<Gdiplus::StringFormat> m_pStringFormat;
    pf::WalkOwned<CFloatBuffer> m_pFloatList;
    pf::WalkOwned<CFloatArray> m_pFloatArray;
};
