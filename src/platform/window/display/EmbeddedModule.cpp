/*
 * Turns a range of bytes in memory into a loaded library by way of a memory file, since dlopen
 * takes a path. Failures end in a message and null.
 */
#include "platform/window/display/EmbeddedModule.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/mfc/File.h"
#include "platform/mfc/WholeFile.h"

void* pf::ui::LoadEmbeddedModule(const char* fileName, const char* what, const unsigned char* begin,
    const unsigned char* end, const char* entry)
{
    const int fd = memfd_create(fileName, MFD_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "Patchforge: cannot load the %s: %s\n", what, std::strerror(errno));
        return nullptr;
    }
    void* module = nullptr;
    const size_t size = size_t(end - begin);
    if (pf::WriteAll(fd, begin, size)) {
        // The descriptor's entry under /proc serves as the path, so it must stay open until dlopen
        // returns.
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        // RTLD_NOW makes an unresolved symbol fail here instead of at a later call.
        module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    } else if (errno == EFBIG) {
        pf::ReportMemoryFileLimit(what, size);
    }
    // The loaded module keeps its own mappings, so the descriptor can go.
    close(fd);
    if (!module) {
        const char* reason = dlerror();
        std::fprintf(
            stderr, "Patchforge: cannot load the %s: %s\n", what, reason ? reason : std::strerror(errno));
        return nullptr;
    }
    void* found = dlsym(module, entry);
    if (!found)
        std::fprintf(stderr, "Patchforge: the %s has no entry %s\n", what, entry);
    return found;
}
