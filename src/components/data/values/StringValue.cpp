#include "components/data/values/StringValue.h"

#include "components/data/text/KeywordObjects.h"
#include "components/data/text/StringParsers.h"
#include "platform/mfc/Archive.h"

namespace {

// What a variable seen through a Ref answers when the Ref has no item for
// it.
const char* const kMissingItemText = "null";

} // namespace

void CStringValueTraits::Read(CArchive& archive, CString& value)
{
    archive >> value;
}

void CStringValueTraits::Write(CArchive& archive, const CString& value)
{
    archive << value;
}

CString CInstString::R2L_GetString(int stamp, short /*index*/, int /*mode*/)
{
    if (IsSeenThroughReference()) {
        CGuiItemBase* item = ReferenceItem();
        return item ? item->GetName() : CString(kMissingItemText);
    }
    return Answer(stamp);
}

Gdiplus::RectF* CInstString::R2L_GetArea(int stamp, short /*index*/)
{
    m_area = pf::ParseAreaSpec(PulledText(stamp));
    return &m_area;
}

Gdiplus::ARGB* CInstString::R2L_GetColor(int stamp, short /*index*/)
{
    m_colour = pf::ParseColourSpec(PulledText(stamp));
    return &m_colour;
}

Gdiplus::Pen* CInstString::R2L_GetPen(int stamp, float scale, short /*index*/)
{
    const pf::PenSpec spec = pf::ParsePenSpec(PulledText(stamp), scale);
    if (spec.hasColour)
        m_colour = spec.colour;
    return m_pPen.Replace(pf::MakeKeywordPen(m_colour, spec.width, spec.dashStyle));
}

Gdiplus::Font* CInstString::R2L_GetFont(int stamp, float scale, short /*index*/)
{
    const pf::FontSpec spec = pf::ParseFontSpec(PulledText(stamp));
    return m_pFont.Replace(pf::MakeKeywordFont(spec.face, spec.size * scale, spec.style));
}

Gdiplus::StringFormat* CInstString::R2L_GetStringFormat(int stamp, short /*index*/)
{
    return m_pStringFormat.Replace(pf::MakeKeywordStringFormat(pf::ParseStringFormatSpec(PulledText(stamp))));
}

CFloatBuffer* CInstString::R2L_GetFloatList(int /*stamp*/, short /*index*/)
{
    return m_pFloatList.Replace(pf::MakeFloatList(m_value));
}

void CInstString::L2R_MidiEvent(int stamp, int status, int channel, int data1, int data2,
                                short /*index*/)
{
    CString text;
    if (pf::MidiEventText(status, channel, data1, data2, text))
        SetValue(text);
    // The message is this trigger's value: a pull with its stamp must not
    // replace it with whatever the input gives as a string.
    m_lastSentStamp = stamp;
    if (COutConnector* output = GetOutput(0))
        output->SendTrigger(stamp);
    RepaintWhereShown();
}

CFloatArray* CInstString::R2L_GetFloatArray(int /*stamp*/, short /*index*/)
{
    return m_pFloatArray.Replace(pf::MakeFloatArray(m_value));
}
