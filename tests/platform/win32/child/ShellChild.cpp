// The program the program-start tests run. It prints a few hundred bytes,
// writes a report when PF_CHILD_REPORT names a file (its pid, its
// arguments, its open descriptors; written whole by a rename, so a reader
// never sees half of it), sleeps PF_CHILD_SLEEP_MS milliseconds and exits
// with PF_CHILD_EXIT.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int EnvInt(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : 0;
}

std::vector<std::string> OpenDescriptors()
{
    std::vector<std::string> fds;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return fds;
    const std::string own = std::to_string(::dirfd(dir));
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != own)
            fds.push_back(name);
    }
    ::closedir(dir);
    return fds;
}

void WriteReport(const char* path, int argc, char** argv)
{
    std::string text = "pid " + std::to_string(::getpid()) + "\n";
    for (int i = 0; i < argc; ++i)
        text += std::string("arg ") + argv[i] + "\n";
    for (const std::string& fd : OpenDescriptors())
        text += "fd " + fd + "\n";
    const std::string temporary = std::string(path) + ".tmp";
    if (FILE* file = std::fopen(temporary.c_str(), "w")) {
        std::fputs(text.c_str(), file);
        std::fclose(file);
        std::rename(temporary.c_str(), path);
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 0; i < 10; ++i)
        std::printf("line %d of the child's output, long enough to need several reads\n", i);
    std::fflush(stdout);
    if (const char* report = std::getenv("PF_CHILD_REPORT"))
        WriteReport(report, argc, argv);
    std::this_thread::sleep_for(std::chrono::milliseconds(EnvInt("PF_CHILD_SLEEP_MS")));
    return EnvInt("PF_CHILD_EXIT");
}
