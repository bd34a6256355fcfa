// A system library opened at its first use rather than by the program's
// loader: a start that never uses it does not pay for loading it and its
// own dependencies. The program reaches the library's entries either
// through functions of its own under the library's names, which forward to
// the library's (odbc/OdbcEntries.cpp), or through a table of the entries
// (gdiplus/ImageLibraries_p.h); when the library cannot be opened the
// callers answer the call's failure, and the reason goes to stderr once.
#pragma once

#include <mutex>

namespace pf {

class LateLibrary {
public:
    // soname: as the loader finds it ("libodbc.so.2").
    explicit LateLibrary(const char* soname) : m_soname(soname) { }
    LateLibrary(const LateLibrary&) = delete;
    LateLibrary& operator=(const LateLibrary&) = delete;

    // The library's own entry, null when the library or the entry cannot be
    // found. Opens the library on the first call. [any]
    void* Entry(const char* name);

    // The entry as the function type of the declaration it stands for.
    template <typename Function> Function* Entry(const char* name, Function* /*declared*/)
    {
        return reinterpret_cast<Function*>(Entry(name));
    }

private:
    const char* m_soname;
    std::once_flag m_opened;
    void* m_handle = nullptr;
};

} // namespace pf
