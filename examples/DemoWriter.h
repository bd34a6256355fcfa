// What the demo makers share: an engine whose top module the maker fills,
// the schematic stream written with the maker's header, and the tool's
// command line (one argument, the file to write).
#pragma once

#include <cstdio>
#include <functional>
#include <mutex>

#include "app/ProgramServices.h"
#include "components/data/values/ScalarValues.h"
#include "components/data/values/StringValue.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "engine/Synth.h"
#include "files/DocumentHeader.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "platform/win32/Locks.h"

namespace pf_examples {

// Fills the top module; false when a component or link could not be made.
using BuildTopFn = bool (*)(CSynth& engine, CInstCustom& top);

// Places components in the top module and links them, noting whether all
// of them could be made.
class TopBuilder {
public:
    TopBuilder(CSynth& engine, CInstCustom& top) : m_engine(engine), m_top(top) { }

    CInstBase* Add(short typeId, int x, int y)
    {
        CInstBase* inst = CreateInst(&m_engine, &m_top, typeId, BYTE(x), BYTE(y));
        if (inst)
            m_top.AddContentInst(inst);
        else
            m_complete = false;
        return inst;
    }
    // A Float holding the value; Text: a String holding the text.
    CInstBase* Number(float value, int x, int y)
    {
        auto* number = dynamic_cast<CInstFloat*>(Add(kFloatTypeId, x, y));
        if (number)
            number->SetValue(value);
        return number;
    }
    CInstBase* Text(const char* text, int x, int y)
    {
        auto* value = dynamic_cast<CInstString*>(Add(kStringTypeId, x, y));
        if (value)
            value->SetValue(text);
        return value;
    }
    void Link(CInstBase* from, int output, CInstBase* to, int input)
    {
        if (!from || !to || !m_top.CreateLink(from, to, output, input))
            m_complete = false;
    }
    bool Complete() const { return m_complete; }

    static constexpr short kFloatTypeId = 11;
    static constexpr short kStringTypeId = 88;

private:
    CSynth& m_engine;
    CInstCustom& m_top;
    bool m_complete = true;
};

// Builds the top module in a new engine and writes it to `path`.
inline bool WriteDemo(const char* path, BuildTopFn buildTop, const CDocumentHeader& header)
{
    CSynth engine;
    CInstCustom* root = engine.GetRootInstCustom();
    auto* top = new CInstCustom(&engine, root, nullptr, 10, 10);
    root->AddContentInst(top);
    if (!buildTop(engine, *top))
        return false;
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

// The maker's main: the program's world on the GUI thread, the graph mutex
// held while `write` builds and writes.
inline int DemoMakerMain(
    int argc, char** argv, const char* tool, const std::function<bool(const char* path)>& write)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.pfe\n", tool);
        return 2;
    }
    pf::SetThreadRole(pf::ThreadRole::Gui);
    pf::ProgramServices services(pf::ProgramSources());
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    if (!write(argv[1])) {
        std::fprintf(stderr, "%s: cannot write '%s'\n", tool, argv[1]);
        return 1;
    }
    return 0;
}

// The main of a maker of a schematic that a user builds in the editor and
// saves: the top module that `buildTop` fills, written with the editor's
// zoom as the header's.
inline int EditedSchematicMakerMain(int argc, char** argv, const char* tool, BuildTopFn buildTop, float zoom)
{
    return DemoMakerMain(argc, argv, tool, [buildTop, zoom](const char* path) {
        CDocumentHeader header;
        header.m_headerZoom = zoom;
        header.m_defaultZoom = zoom;
        return WriteDemo(path, buildTop, header);
    });
}

} // namespace pf_examples
