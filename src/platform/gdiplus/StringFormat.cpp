/*
 * Holds text layout settings whose setters each record their outcome in m_status, so a later
 * success replaces an earlier failure.
 */
#include "platform/gdiplus/StringFormat.h"

namespace Gdiplus {
namespace {

bool IsAlignment(StringAlignment align)
{
    // Callers can cast a raw number to the enum, so the value is tested against each known
    // alignment.
    const int value = align;
    return value == StringAlignmentNear || value == StringAlignmentCenter || value == StringAlignmentFar;
}

} // namespace

StringFormat::StringFormat(INT formatFlags, LANGID language)
    : m_flags(formatFlags), m_language(language)
{
}

Status StringFormat::SetFormatFlags(INT flags)
{
    // No bit is checked, so this cannot fail.
    m_flags = flags;
    return m_status = Ok;
}

Status StringFormat::SetAlignment(StringAlignment align)
{
    if (!IsAlignment(align))
        return m_status = InvalidParameter;
    m_alignment = align;
    return m_status = Ok;
}

Status StringFormat::SetLineAlignment(StringAlignment align)
{
    if (!IsAlignment(align))
        return m_status = InvalidParameter;
    m_lineAlignment = align;
    return m_status = Ok;
}

} // namespace Gdiplus
