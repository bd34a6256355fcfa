/*
 * Implements named variables of three kinds: a float, an array and an integer. Each one can print
 * itself, write its initial value into raw memory and clone itself. The base class keeps the
 * variable's own offset and the list of places that refer to it. A caller sizes the memory with
 * GetDataSize before InitData fills it, as InitData checks no bounds.
 */
#include "codegen/languages/Var.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>

#include "platform/win32/Random.h"

namespace {

void PutFloat(BYTE* dest, float value)
{
    std::memcpy(dest, &value, sizeof value);
}

// The random fill seeds the program-wide generator from the UTC time of day:
// milliseconds + seconds x 1,000 + minutes x 100,000. Two fills within the
// same millisecond therefore repeat the same sequence.
unsigned TimeSeed()
{
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    // At 10:02:03.004 the seed is 4 + 3,000 + 200,000 = 203,004. The hour is left out, so the same
    // seed comes back every hour.
    return unsigned(ms) + unsigned(utc.tm_sec) * 1000u + unsigned(utc.tm_min) * 100000u;
}

} // namespace

// ---------------------------------------------------------------------------
// CVar
// ---------------------------------------------------------------------------
CVar::CVar(const CString& name, int type) : m_name(name), m_type(type)
{ }

void CVar::AddRef(int32_t offset, WORD word, WORD stage)
{
    // The three lists run in parallel: one index describes one site, so they must grow together.
    m_refOffsets.push_back(offset);
    m_refWords.push_back(word);
    m_refStages.push_back(stage);
}

int CVar::GetDataSize() const
{
    // One 16-byte slot. The scalar InitData methods write only its first 4 bytes and leave the
    // other 12 as they were.
    return 16;
}

void CVar::CopySites(const CVar& from)
{
    // Copies the positions only; name, type and value are left to each Clone.
    m_offset = from.m_offset;
    m_refOffsets = from.m_refOffsets;
    m_refWords = from.m_refWords;
    m_refStages = from.m_refStages;
}

CString CVar::SitesText() const
{
    CString text;
    if (GetRefCount() == 0)
        return text;
    // Sites print as stage.offset: offset 20 in stage 1 and offset 36 in stage 2 give "
    // 1.20,2.36,". The word of a site is not printed.
    text = "  ";
    for (int i = 0; i < GetRefCount(); ++i)
        text.AppendFormat("%d.%d,", GetRefStage(i), GetRefOffset(i));
    text += "\r\n";
    return text;
}

// ---------------------------------------------------------------------------
// CVarFloat
// ---------------------------------------------------------------------------
CVarFloat::CVarFloat(const CString& name, float value) : CVar(name, kVarFloat), m_value(value)
{ }

CString CVarFloat::GetString() const
{
    CString text;
    text.Format("%s=%f\r\n", m_name.GetString(), double(m_value));
    return text + SitesText();
}

void CVarFloat::InitData(BYTE* dest) const
{
    PutFloat(dest, m_value);
}

CVarFloat* CVarFloat::Clone() const
{
    auto* copy = new CVarFloat(m_name, m_value);
    copy->CopySites(*this);
    return copy;
}

// ---------------------------------------------------------------------------
// CVarArray
// ---------------------------------------------------------------------------
CVarArray::CVarArray(const CString& name, int count) : CVar(name, kVarArray), m_count(count)
{ }

CString CVarArray::GetString() const
{
    CString text;
    text.Format("%s[%d]", m_name.GetString(), m_count);
    switch (m_initMode) {
    case kInitZero:
        text += "=Zero\r\n";
        break;
    case kInitValue:
        text.AppendFormat("=%f\r\n", double(m_initValue));
        break;
    case kInitRand:
        text.AppendFormat("=rand(%f,%f)\r\n", double(m_randLo), double(m_randHi));
        break;
    default:
        break; // a mode from a damaged file: no value part
    }
    return text + SitesText();
}

float CVarArray::RandValue(int r, float lo, float hi)
{
    // Maps r = 0 to lo and r = 32767 to hi. With lo = -1 and hi = 1, r = 32767 gives unit 1,
    // scaled 2 and result 1.
    float range = hi - lo;
    float unit = float(double(float(r)) / 32767.0);
    float scaled = unit * range;
    return scaled + lo;
}

void CVarArray::InitData(BYTE* dest) const
{
    // Seeded once per fill, before the loop; seeding per element would repeat one number within a
    // millisecond. Other modes leave the shared generator alone.
    if (m_initMode == kInitRand)
        pf::srand(TimeSeed());
    for (int32_t i = 0; i < m_count; ++i) {
        BYTE* lane = dest + 16 * size_t(i);
        switch (m_initMode) {
        case kInitZero:
            PutFloat(lane, 0.0f);
            break;
        case kInitValue:
            PutFloat(lane, m_initValue);
            break;
        case kInitRand:
            PutFloat(lane, RandValue(pf::rand(), m_randLo, m_randHi));
            break;
        default:
            return; // unknown mode: the data stays as it is
        }
    }
}

int CVarArray::GetDataSize() const
{
    // The count may come from a damaged file.
    if (m_count <= 0)
        return 0;
    // The product is taken in 64 bits because it can exceed an int: 200,000,000 elements need
    // 3,200,000,000 bytes, which is capped at INT32_MAX.
    return int(std::min<int64_t>(int64_t(m_count) * 16, INT32_MAX));
}

CVarArray* CVarArray::Clone() const
{
    auto* copy = new CVarArray(m_name, m_count);
    copy->CopySites(*this);
    // The constructor takes only name and count, so mode, value and range must be copied here or
    // the clone would fill differently.
    copy->m_initMode = m_initMode;
    copy->m_initValue = m_initValue;
    copy->m_randLo = m_randLo;
    copy->m_randHi = m_randHi;
    return copy;
}

// ---------------------------------------------------------------------------
// CVarInt
// ---------------------------------------------------------------------------
CVarInt::CVarInt(const CString& name, int32_t value) : CVar(name, kVarInt), m_value(value)
{ }

CString CVarInt::GetString() const
{
    CString text;
    text.Format("%s=%d\r\n", m_name.GetString(), m_value);
    return text + SitesText();
}

void CVarInt::InitData(BYTE* dest) const
{
    // Stores the integer's own 4 bytes, with no conversion to float.
    std::memcpy(dest, &m_value, sizeof m_value);
}

CVarInt* CVarInt::Clone() const
{
    auto* copy = new CVarInt(m_name, m_value);
    // Not a constructor argument, so it has to be carried over separately.
    copy->m_tableKind = m_tableKind;
    copy->CopySites(*this);
    return copy;
}
