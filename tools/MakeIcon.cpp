// pf_make_icon: draws the default icon of exported applications, the
// program's own icon (shell/ProgramIcon.h), and writes it as an icon file of
// PNG images, 16, 32, 48 and 256 pixels square.
//
//   pf_make_icon OUT.ico
#include <cstdio>
#include <vector>

#include "shell/ProgramIcon.h"
#include "platform/gdiplus/IconFile.h"
#include "platform/gdiplus/ImageCodecs.h"

namespace {

// The program's picture at one size, encoded as PNG; empty when it cannot
// be made.
std::vector<BYTE> DrawIcon(int size)
{
    using namespace Gdiplus;
    std::unique_ptr<Bitmap> bitmap = DrawProgramIcon(size);
    CLSID png;
    std::vector<BYTE> bytes;
    if (FindImageEncoder("image/png", &png) < 0 || bitmap->Save(bytes, &png) != Ok)
        bytes.clear();
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: pf_make_icon OUT.ico\n", stderr);
        return 2;
    }
    std::vector<pf::IconFileImage> images;
    for (int size : kProgramIconSizes) {
        images.push_back({size, DrawIcon(size)});
        if (images.back().data.empty()) {
            std::fprintf(stderr, "pf_make_icon: cannot draw the %d-pixel image\n", size);
            return 1;
        }
    }
    const std::vector<BYTE> file = pf::MakeIconFile(images);

    std::FILE* out = std::fopen(argv[1], "wb");
    const bool written = out && std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (!out || std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "pf_make_icon: cannot write '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}
