/*
 * Loads a whole text file into a string with uniform line ends, and saves a string to a file
 * unchanged. Both act on one trigger pin, resolve the path first and send their output triggers
 * only after success.
 */
#include "components/data/files/TextFiles.h"

#include "components/data/files/WaveFiles.h"

namespace pf::data {

std::string LinesWithCrLf(const std::string& bytes)
{
    std::string text;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        const size_t next = end == std::string::npos ? bytes.size() : end + 1;
        // A last line without "\n" still gets an ending: "a\n\nb" becomes "a\r\n\r\nb\r\n". The
        // test end > start keeps the look back for "\r" inside the current line and off index -1.
        if (end == std::string::npos)
            end = bytes.size();
        else if (end > start && bytes[end - 1] == '\r')
            --end;
        text.append(bytes, start, end - start);
        text += "\r\n";
        start = next;
    }
    return text;
}

} // namespace pf::data

// ===========================================================================
// CInstTextLoad
// ===========================================================================

CString CInstTextLoad::R2L_GetString(int /*stamp*/, short /*index*/, int /*mode*/)
{
    return m_text;
}

void CInstTextLoad::L2R_TriggerId(int /*stamp*/, short index)
{
    if (IsHeldBack())
        return;
    if (index != 1)
        return;
    const CString path = pf::data::ResolveComponentPath(*this, PullString(0, NextCallId()));
    std::string bytes;
    if (!pf::data::ReadRegularFile(path, pf::data::kMaxTextFileBytes, bytes))
        return;
    // The size cap covers the file's bytes only; a file of bare "\n" doubles in length here.
    m_text = CString(pf::data::LinesWithCrLf(bytes));
    // Every link that reads it holds this one text.
    m_text.Share();
    SendFresh(0);
    SendFresh(1);
}

// ===========================================================================
// CInstTextSave
// ===========================================================================

void CInstTextSave::L2R_TriggerId(int /*stamp*/, short index)
{
    if (IsHeldBack())
        return;
    if (index != 2)
        return;
    const CString text = PullString(0, NextCallId());
    const CString path = pf::data::ResolveComponentPath(*this, PullString(1, NextCallId()));
    if (pf::data::ReplaceFileContents(path, text.std()))
        SendFresh(0);
}
