/*
 * Turns keyword values into GDI+ objects and float containers that the caller owns. The pen and
 * string format makers save the status of an early setting, because each later call overwrites it,
 * and repeat a refused one at the end.
 */
#include "components/data/text/KeywordObjects.h"

#include <algorithm>

namespace pf {

std::unique_ptr<Gdiplus::Pen> MakeKeywordPen(Gdiplus::ARGB colour, float width, int dashStyle)
{
    auto pen = std::make_unique<Gdiplus::Pen>(Gdiplus::Color(colour), width);
    // Has to be read before SetDashStyle, whose own status would replace the constructor's.
    const Gdiplus::Status widthStatus = pen->GetLastStatus();
    pen->SetDashStyle(Gdiplus::DashStyle(dashStyle));
    // The layer's status is that of the last call: a refused width is set
    // once more, which changes nothing and leaves its refusal standing.
    if (widthStatus != Gdiplus::Ok)
        pen->SetWidth(width);
    return pen;
}

std::unique_ptr<Gdiplus::Font> MakeKeywordFont(const CString& face, float emSize, int style)
{
    const Gdiplus::FontFamily family(face);
    return std::make_unique<Gdiplus::Font>(&family, emSize, style, Gdiplus::UnitPixel);
}

std::unique_ptr<Gdiplus::StringFormat> MakeKeywordStringFormat(const StringFormatSpec& spec)
{
    auto format = std::make_unique<Gdiplus::StringFormat>(0, Gdiplus::LANG_NEUTRAL);
    format->SetFormatFlags(spec.flags);
    const Gdiplus::Status alignment = format->SetAlignment(Gdiplus::StringAlignment(spec.alignment));
    // This status needs no saving: it stands as the last one, unless the alignment was refused
    // too, which then takes precedence.
    format->SetLineAlignment(Gdiplus::StringAlignment(spec.lineAlignment));
    // As for the pen's width.
    if (alignment != Gdiplus::Ok)
        format->SetAlignment(Gdiplus::StringAlignment(spec.alignment));
    return format;
}

std::unique_ptr<CFloatBuffer> MakeFloatList(const CString& text)
{
    const std::vector<float> values = ParseFloatList(text);
    // A text without numbers gives null rather than an empty list, so callers must test the
    // result.
    if (values.empty())
        return nullptr;
    auto list = std::make_unique<CFloatBuffer>(int(values.size()));
    std::copy(values.begin(), values.end(), list->m_pData);
    return list;
}

std::unique_ptr<CFloatArray> MakeFloatArray(const CString& text)
{
    // Not const, so that the move below hands over the storage instead of copying it.
    std::vector<float> values = ParseFloatList(text);
    if (values.empty())
        return nullptr;
    return std::make_unique<CFloatArray>(std::move(values));
}

} // namespace pf
