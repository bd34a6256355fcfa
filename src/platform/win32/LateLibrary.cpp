#include "platform/win32/LateLibrary.h"

#include <dlfcn.h>

#include <cstdio>

void* pf::LateLibrary::Entry(const char* name)
{
    std::call_once(m_opened, [this] {
        // Global, as the loader would have opened it: a driver loaded later
        // that needs the same library shares this copy (and its settings).
        m_handle = dlopen(m_soname, RTLD_NOW | RTLD_GLOBAL);
        if (!m_handle) {
            const char* reason = dlerror();
            std::fprintf(stderr, "Patchforge: cannot load %s: %s\n", m_soname, reason ? reason : "not found");
        }
    });
    if (!m_handle)
        return nullptr;
    void* entry = dlsym(m_handle, name);
    if (!entry)
        std::fprintf(stderr, "Patchforge: %s has no entry %s\n", m_soname, name);
    return entry;
}
