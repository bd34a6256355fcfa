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
    if (!m_handle)
        return nullptr;
    return reinterpret_cast<EntryProc>(dlsym(m_handle, "main"));
}

void Library::Close()
{
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
}

} // namespace pf::vst
