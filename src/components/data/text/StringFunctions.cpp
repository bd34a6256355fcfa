/*
 * Cuts, searches, joins and converts byte strings, and builds, sorts and indexes string arrays,
 * for components wired together through connectors. Most of the work happens inside an R2L_ call,
 * which pulls its inputs with the caller's stamp and computes the answer afresh. The sorting and
 * indexing components work the other way round: a trigger pulls the inputs under new stamps,
 * stores the outcome in a member and then fires, and their R2L_ calls only hand out what is
 * stored. Storing therefore has to come before firing, or a receiver that pulls back would get the
 * previous value. Arrays travel as pointers, which may be null.
 */
#include "components/data/text/StringFunctions.h"

#include <algorithm>

#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "platform/mfc/Archive.h"

namespace {

// From this schematic version on String Array Get At stores its result.
constexpr WORD kGetAtResultVersion = 94;

// Null stands both for a missing input and for a connector that gave no array, so callers test the
// pointer before using it.
CStringArray* PullStringArray(CInstBase& inst, int input, int stamp)
{
    CInConnector* in = inst.GetInput(input);
    return in ? in->GetStringArray(stamp) : nullptr;
}

void Fire(CInstBase& inst, int output, int stamp)
{
    if (COutConnector* out = inst.GetOutput(output))
        out->SendTrigger(stamp);
}

// The byte position of the first (or last) occurrence of `sub` in `text`;
// -1 when absent or when `sub` is empty.
int FindBytes(const std::string& text, const std::string& sub, bool last)
{
    // Without this test an empty `sub` would count as found: in "abc", find would give 0 and rfind
    // 3.
    if (sub.empty())
        return -1;
    // Both searches give the start of the match: for "bc" in "abcabc", find gives 1 and rfind 4.
    const size_t at = last ? text.rfind(sub) : text.find(sub);
    return at == std::string::npos ? -1 : int(at);
}

} // namespace

// ===========================================================================
// CInstStringReplace
// ===========================================================================

CString CInstStringReplace::R2L_GetString(int stamp, short /*index*/, int /*mode*/)
{
    const CString text = PullString(0, stamp);
    const int pos = PullInt(1, stamp);
    const CString replacement = PullString(2, stamp);
    const int length = text.GetLength();
    // A position equal to the length is refused too, so a replacement can't be appended, only
    // written over existing bytes.
    if (pos < 0 || pos >= length)
        return text;
    CString result = text.Left(pos) + replacement;
    // The bytes of the text left after the overwritten part: "abcdef" with "XY" at 2 leaves 6 - 2
    // - 2 = 2, giving "abXYef". Computed in 64 bits because a long replacement and a large
    // position together could pass the int range.
    const long long tail = (long long)length - replacement.GetLength() - pos;
    if (tail > 0)
        result += text.Right(int(tail));
    // Cuts a replacement that runs past the end: "WXYZ" at 4 in "abcdef" makes "abcdWXYZ",
    // returned as "abcdWX".
    return result.Left(length);
}

// ===========================================================================
// CInstStringSplit
// ===========================================================================

CString CInstStringSplit::R2L_GetString(int stamp, short index, int /*mode*/)
{
    const CString text = PullString(0, stamp);
    const int pos = PullInt(1, stamp);
    const int length = text.GetLength();
    // Both outputs clamp the position the same way, so the two parts always join back to the whole
    // text: "hello" gives "he" and "llo" at 2, "hello" and "" at 9, "" and "hello" at -3.
    if (index == 0)
        return pos < 1 ? CString() : text.Left(std::min(pos, length));
    const int from = std::max(pos, 0);
    return from >= length ? CString() : text.Mid(from);
}

void CInstStringSplit::L2R_TriggerId(int stamp, short /*index*/)
{
    if (!TakeNewStamp(stamp))
        return;
    // Both parts depend on the text and on the position, so a change of either input concerns both
    // outputs.
    PassOn(stamp, 0);
    PassOn(stamp, 1);
}

// ===========================================================================
// CInstStringFind
// ===========================================================================

int CInstStringFind::R2L_GetInt(int stamp, short /*index*/)
{
    CString text = PullString(0, stamp);
    CString sub = PullString(1, stamp);
    const bool caseSensitive = PullBoolean(2, stamp);
    const bool reverse = PullBoolean(3, stamp);
    // Folds only the local copies. The position found still fits the original text because folding
    // ASCII letters keeps the byte count.
    if (!caseSensitive) {
        text.MakeUpper();
        sub.MakeUpper();
    }
    return FindBytes(text.std(), sub.std(), reverse);
}

// ===========================================================================
// CInstStringExtract
// ===========================================================================

CString CInstStringExtract::R2L_GetString(int stamp, short /*index*/, int /*mode*/)
{
    const CString text = PullString(0, stamp);
    const int pos = PullInt(1, stamp);
    const int count = PullInt(2, stamp);
    if (pos < 0 || pos >= text.GetLength() || count < 1)
        return CString();
    // Limits the count by what remains instead of adding it to the position, which could overflow:
    // in "abcdef", position 4 and count 10 take min(10, 2) bytes, "ef".
    return text.Mid(pos, std::min(count, text.GetLength() - pos));
}

// ===========================================================================
// CInstStringAdd
// ===========================================================================

CString CInstStringAdd::R2L_GetString(int stamp, short /*index*/, int mode)
{
    CString result;
    for (int input = 0; input < 2; ++input) {
        CInConnector* in = GetInput(input);
        if (!in)
            continue;
        // The first text is taken over, not copied again.
        CString text = in->GetString(stamp, mode);
        // Tests the result, not the input number, so when the first text is missing or empty the
        // second is moved in as well.
        if (result.IsEmpty())
            result = std::move(text);
        else
            result += text;
    }
    return result;
}

// ===========================================================================
// CInstStringLength
// ===========================================================================

int CInstStringLength::R2L_GetInt(int stamp, short /*index*/)
{
    return PullString(0, stamp).GetLength();
}

// ===========================================================================
// CInstStringToAscii
// ===========================================================================

int CInstStringToAscii::R2L_GetInt(int stamp, short /*index*/)
{
    const CString text = PullString(0, stamp);
    // The cast to unsigned keeps bytes above 127 positive where char is signed: 0xC9 gives 201,
    // not -55.
    return text.IsEmpty() ? 0 : int(static_cast<unsigned char>(text.GetAt(0)));
}

// ===========================================================================
// CInstAsciiToString
// ===========================================================================

CString CInstAsciiToString::R2L_GetString(int stamp, short /*index*/, int /*mode*/)
{
    const int code = PullInt(0, stamp);
    // Zero is tested on the full code, before the mask; 321 keeps its low byte 65 and gives "A".
    return code == 0 ? CString() : CString(char(code & 0xFF));
}

// ===========================================================================
// CInstStringToStringArray
// ===========================================================================

CStringArray* CInstStringToStringArray::R2L_GetStringArray(int stamp, short /*index*/)
{
    const CString text = PullString(0, stamp);
    // The list is a member so that the returned pointer outlives the call; it is emptied first, or
    // the characters of the previous pull would stay in front.
    m_characters.clear();
    for (char ch : text.std())
        m_characters.push_back(CString(ch));
    return &m_characters;
}

// ===========================================================================
// CInstStringArrayToString
// ===========================================================================

CString CInstStringArrayToString::R2L_GetString(int stamp, short /*index*/, int /*mode*/)
{
    CString joined;
    if (const CStringArray* strings = PullStringArray(*this, 0, stamp))
        for (const CString& s : *strings)
            joined += s;
    return joined;
}

// ===========================================================================
// CInstSortStringArray
// ===========================================================================

CString CInstSortStringArray::R2L_GetString(int /*stamp*/, short index, int /*mode*/)
{
    CString lines;
    // Every line is terminated, the last one too: "a" and "b" give "a\r\nb\r\n".
    if (index == 0)
        for (const CString& s : m_sorted)
            lines += s + "\r\n";
    return lines;
}

void CInstSortStringArray::L2R_TriggerId(int /*stamp*/, short /*index*/)
{
    const CStringArray* strings = PullStringArray(*this, 0, NextCallId());
    if (!strings)
        return;
    // Sorting a copy leaves the order of the source's array alone.
    m_sorted = *strings;
    // std::string compares as unsigned bytes, as strcmp does.
    std::stable_sort(m_sorted.begin(), m_sorted.end(),
        [](const CString& a, const CString& b) { return a.std() < b.std(); });
    Fire(*this, 0, NextCallId());
}

// Hands out the stored list itself, not a copy; the next trigger that finds an array rewrites it
// in place.
CStringArray* CInstSortStringArray::R2L_GetStringArray(int /*stamp*/, short /*index*/)
{
    return &m_sorted;
}

// ===========================================================================
// CInstStringArrayGetAt
// ===========================================================================

void CInstStringArrayGetAt::LoadData(CArchive& archive, WORD fileVersion)
{
    // Older data holds no result string, so reading one would consume bytes that belong to
    // whatever follows. The flag leaves the work to OnAfterLoad.
    m_loadedWithoutResult = fileVersion < kGetAtResultVersion;
    if (!m_loadedWithoutResult)
        archive >> m_result;
}

void CInstStringArrayGetAt::SaveData(CArchive& archive)
{
    // Written without a version test, so the data must be labelled version 94 or later for
    // LoadData to read it back.
    archive << m_result;
}

void CInstStringArrayGetAt::OnAfterLoad()
{
    CInstNamedByTable::OnAfterLoad();
    if (!m_loadedWithoutResult)
        return;
    // Cleared so that a further call does not compute the result again.
    m_loadedWithoutResult = false;
    TakeResult();
}

CString CInstStringArrayGetAt::R2L_GetString(int /*stamp*/, short /*index*/, int /*mode*/)
{
    return m_result;
}

void CInstStringArrayGetAt::L2R_TriggerId(int /*stamp*/, short index)
{
    // A new array or index alone changes nothing; the stored result stays until a trigger arrives
    // on pin 2.
    if (index != 2)
        return;
    TakeResult();
    Fire(*this, 0, NextCallId());
    Fire(*this, 1, NextCallId());
}

// Replaces the stored result in every case, so a failed lookup clears the earlier string instead
// of keeping it. Fires nothing, which lets OnAfterLoad use it as well.
void CInstStringArrayGetAt::TakeResult()
{
    const CStringArray* strings = PullStringArray(*this, 0, NextCallId());
    CInConnector* indexInput = GetInput(1);
    const int index = indexInput ? indexInput->GetInt(NextCallId()) : 0;
    // The sign is tested before the cast, since -1 as size_t would be a huge index. With three
    // strings, index 2 gives the last and 3 gives an empty text; a missing index input counts as
    // 0.
    m_result = strings && index >= 0 && index < pf::SizeOf(*strings) ? (*strings)[size_t(index)] : CString();
}
