/*
 * Collects source and destination names into two zero-separated lists and passes both to
 * SHFileOperation as one copy; AddPath calls come before Execute, which takes the lists' addresses
 * only then, since growing may move them.
 */
#include "files/FileCopyOp.h"

#include <cstring>

CFileCopyOp::CFileCopyOp() : m_fileOp{} {}

void CFileCopyOp::SetFlags(FILEOP_FLAGS flags)
{
    m_fileOp.fFlags = flags;
}

void CFileCopyOp::GrowList(int list, size_t needed)
{
    m_lists[list].resize(needed, '\0');
}

void CFileCopyOp::AddPath(int list, const char* name)
{
    if (list != kSourceList && list != kDestinationList)
        return;
    const size_t length = name ? std::strlen(name) : 0;
    const size_t needed = m_used[list] + (length + 1) + 1;
    if (m_lists[list].size() < needed)
        GrowList(list, needed);
    char* write = m_lists[list].data() + m_used[list];
    if (length > 0)
        std::memcpy(write, name, length);
    write[length] = '\0';
    // Stops at the closing zero, so the next name overwrites it: "ab" leaves m_used at 3 in a
    // 4-byte list.
    m_used[list] += length + 1;
    m_lists[list][m_used[list]] = '\0';
}

int CFileCopyOp::Execute()
{
    m_fileOp.fAnyOperationsAborted = FALSE;
    m_fileOp.wFunc = FO_COPY;
    m_fileOp.pFrom = m_lists[kSourceList].empty() ? nullptr : m_lists[kSourceList].data();
    m_fileOp.pTo = m_lists[kDestinationList].empty() ? nullptr : m_lists[kDestinationList].data();
    return SHFileOperation(&m_fileOp);
}
