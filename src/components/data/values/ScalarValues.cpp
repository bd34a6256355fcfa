/*
 * Converts float, int and boolean values to and from text and archive bytes, so that the value
 * components can share one typed base. Each pull method hands its stamp to Answer of that base.
 * The boolean component also flips its value on a press. Read and Write of a type must agree in
 * width, or whatever follows in the archive is read from the wrong place.
 */
#include "components/data/values/ScalarValues.h"

#include "platform/mfc/Archive.h"
#include "platform/mfc/Numbers.h"

namespace {

const char* const kTrueText = "True";
const char* const kFalseText = "False";
constexpr float kBooleanBoxWidth = 6.0f;

} // namespace

// ===========================================================================
// Traits
// ===========================================================================

float CFloatValueTraits::FromText(const CString& text)
{
    return float(pf::AtofC(text));
}

// %g keeps six significant digits, so the text can be coarser than the value: 1234567 becomes
// "1.23457e+06" and reads back as 1234570.
CString CFloatValueTraits::ToText(float value)
{
    return pf::FormatC("%g", double(value));
}

void CFloatValueTraits::Read(CArchive& archive, float& value)
{
    archive >> value;
}

void CFloatValueTraits::Write(CArchive& archive, float value)
{
    archive << value;
}

int CIntValueTraits::FromText(const CString& text)
{
    return pf::AtoiSaturating(text);
}

CString CIntValueTraits::ToText(int value)
{
    return pf::FormatC("%d", value);
}

void CIntValueTraits::Read(CArchive& archive, int& value)
{
    // Goes through a type of fixed width, so that the archive holds 32 bits whatever the size of
    // int.
    int32_t stored = 0;
    archive >> stored;
    value = stored;
}

void CIntValueTraits::Write(CArchive& archive, int value)
{
    archive << int32_t(value);
}

// Only the exact text "True" counts; "true" and "1" are false. This is stricter than
// ParseBooleanText, which ignores case.
bool CBooleanValueTraits::FromText(const CString& text)
{
    return text == kTrueText;
}

CString CBooleanValueTraits::ToText(bool value)
{
    return value ? kTrueText : kFalseText;
}

void CBooleanValueTraits::Read(CArchive& archive, bool& value)
{
    // Any byte other than 0 is true, though Write stores only 0 or 1.
    value = archive.ReadByte() != 0;
}

void CBooleanValueTraits::Write(CArchive& archive, bool value)
{
    archive << BYTE(value ? 1 : 0);
}

// ===========================================================================
// Components
// ===========================================================================

float CInstFloat::R2L_GetFloat(int stamp, short /*index*/)
{
    return Answer(stamp);
}

int CInstInt::R2L_GetInt(int stamp, short /*index*/)
{
    return Answer(stamp);
}

CInstBoolean::CInstBoolean(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                           BYTE gridX, BYTE gridY)
    : CInstTypedValue(root, parent, symbol, gridX, gridY)
{
    m_boxWidth = kBooleanBoxWidth;
    m_valueText = kFalseText;
}

bool CInstBoolean::R2L_GetBoolean(int stamp, short /*index*/)
{
    return Answer(stamp);
}

void CInstBoolean::OnLButtonDown(CMouseEvent* event)
{
    if (!event || event->kind != 0)
        return;
    // Copied before the flip, because RecordOwnEdit at the end needs the earlier text. The new
    // value is set before it is sent and repainted, so both steps work with the flipped state.
    const CString oldText = m_valueText;
    SetValue(!m_value);
    SendOwnChange();
    RepaintWhereShown();
    RecordOwnEdit(oldText);
}

int CInstBoolean::GetEditMode(int /*x*/, int /*y*/)
{
    return 0;
}
