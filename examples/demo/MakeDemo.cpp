// pf_make_demo: builds the demo schematic through the graph API and writes
// it as the stand-alone program's schematic stream.
//
//   pf_make_demo OUT.pfe
//
// The top module has two Mono outputs, each the sum of a Mono Add whose
// inputs the player may link; the program's default devices give it its
// audio output.
#include <cstdio>

#include "app/ProgramServices.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "exe/DocumentHeader.h"
#include "exe/Synth.h"
#include "platform/mfc/File.h"
#include "platform/win32/Locks.h"

namespace {

constexpr short kMonoOutBoundary = 76;
constexpr short kMonoAdd = 298;

bool Write(const char* path)
{
    CSynth engine;
    CInstCustom* root = engine.GetRootInstCustom();
    auto* top = new CInstCustom(&engine, root, nullptr, 10, 10);
    root->AddContentInst(top);
    for (int channel = 0; channel < 2; ++channel) {
        CInstBase* out = CreateInst(&engine, top, kMonoOutBoundary, 30, BYTE(4 + 8 * channel));
        CInstBase* add = CreateInst(&engine, top, kMonoAdd, 10, BYTE(4 + 8 * channel));
        if (!out || !add)
            return false;
        top->AddContentInst(out);
        top->AddContentInst(add);
        top->CreateLink(add, out, 0, 0);
    }
    CDocumentHeader header;
    header.m_headerZoom = 8.0f;
    header.m_defaultZoom = 8.0f;
    header.m_appName = "Patchforge Demo";
    CFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite))
        return false;
    try {
        CArchive archive(&file, CArchive::store);
        engine.m_bitmapPool.BeginSave();
        WriteSchematicStream(archive, header, engine.m_bitmapPool, *top);
        engine.m_bitmapPool.EndSave();
        archive.Close();
        file.Close();
    } catch (const CException&) {
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: pf_make_demo OUT.pfe\n", stderr);
        return 2;
    }
    pf::SetThreadRole(pf::ThreadRole::Gui);
    pf::ProgramServices services(pf::ProgramSources());
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    if (!Write(argv[1])) {
        std::fprintf(stderr, "pf_make_demo: cannot write '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}
