#pragma once

// A plug-in library opened with the dynamic loader. The only place of the
// program that uses dlfcn.

#include "platform/vst/VstAbi.h"

namespace pf::vst {

class Library {
public:
    Library() = default;
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Opens the file with every symbol bound at once and kept private to the
    // library; false when the loader refuses it. A path without "/" would
    // make the loader search the library path: callers pass a full path.
    bool Open(const char* path);
    // The exported "main", or null.
    EntryProc FindEntry() const;
    // Any exported symbol, or null.
    void* FindSymbol(const char* name) const;
    // Unmaps the library; nothing of it may be called afterwards.
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }

private:
    void* m_handle = nullptr;
};

} // namespace pf::vst
