#pragma once
// String formats: layout flags and the two alignments of DrawString and
// MeasureString. Every flag bit is kept, including those the layer does not
// act on, because stored texts carry raw numbers.
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/GdiPlusTypes.h"

namespace Gdiplus {

class StringFormat {
public:
    explicit StringFormat(INT formatFlags = 0, LANGID language = LANG_NEUTRAL);

    Status SetFormatFlags(INT flags);
    INT GetFormatFlags() const { return m_flags; }
    // Near, Center or Far; any other value gives InvalidParameter and keeps
    // the alignment as it was.
    Status SetAlignment(StringAlignment align);
    StringAlignment GetAlignment() const { return m_alignment; }
    Status SetLineAlignment(StringAlignment align);
    StringAlignment GetLineAlignment() const { return m_lineAlignment; }
    LANGID GetLanguage() const { return m_language; }
    Status GetLastStatus() const { return m_status; }

private:
    INT m_flags;
    LANGID m_language;
    StringAlignment m_alignment = StringAlignmentNear;
    StringAlignment m_lineAlignment = StringAlignmentNear;
    Status m_status = Ok;
};

} // namespace Gdiplus
