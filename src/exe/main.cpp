// patchforge: the program. Without a display it runs headless.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    bool headless = std::getenv("DISPLAY") == nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--headless") == 0)
            headless = true;
    std::printf("Patchforge %s: modular audio application%s\n", PF_VERSION,
                headless ? " (headless)" : "");
    return 0;
}
