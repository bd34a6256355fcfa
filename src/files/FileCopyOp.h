// CFileCopyOp: copies files through the shell's file operation, with the
// source and destination names gathered first.
#pragma once

#include <vector>

#include "platform/mfc/Types.h"
#include "platform/win32/Shell.h"

class CFileCopyOp {
public:
    enum { kSourceList = 0, kDestinationList = 1 };

    CFileCopyOp();
    ~CFileCopyOp() = default;
    CFileCopyOp(const CFileCopyOp&) = delete;
    CFileCopyOp& operator=(const CFileCopyOp&) = delete;

    // The shell's operation flags (FOF_...).
    void SetFlags(FILEOP_FLAGS flags);

    // Appends a name to the source (0) or destination (1) list; other list
    // numbers are ignored.
    void AddPath(int list, const char* name);

    // Copies the sources to the destinations: 0 on success, else the
    // shell's result, unchanged. [any]
    int Execute();

    // A list's bytes: every name followed by a zero byte, and one more zero
    // byte after the last; empty before the first name.
    const std::vector<char>& GetList(int list) const { return m_lists[list]; }

private:
    // Makes the list exactly needed bytes long, keeping what it holds.
    void GrowList(int list, size_t needed);

    SHFILEOPSTRUCT m_fileOp;
    std::vector<char> m_lists[2];   // size() is the capacity
    size_t m_used[2] = {0, 0};      // the next name is written here
};
