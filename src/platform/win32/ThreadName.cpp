#include "platform/win32/ThreadName.h"

#include <pthread.h>

#include <string>

namespace pf {

void SetCurrentThreadName(const char* name)
{
    // Longer names are refused whole: the first 15 bytes are kept instead.
    const std::string kept = std::string(name).substr(0, 15);
    pthread_setname_np(pthread_self(), kept.c_str());
}

} // namespace pf
