/*
 * Wraps one dynamic-loader handle: opening first closes the library held before, even if the new
 * load then fails, and a lookup with nothing open gives null.
 */
#include "platform/vst/VstLibrary.h"

#include <dlfcn.h>

namespace pf::vst {

Library::~Library()
{
    Close();
}

bool Library::Open(const char* path)
{
    Close();
    m_handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    return m_handle != nullptr;
}

EntryProc Library::FindEntry() const
{
    return reinterpret_cast<EntryProc>(FindSymbol("main"));
}

void* Library::FindSymbol(const char* name) const
{
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

void Library::Close()
{
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
}

} // namespace pf::vst
