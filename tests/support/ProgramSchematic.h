#pragma once
// A schematic file made through the graph API in the program's own world
// (its symbols and the data, DSP and I/O components), as the program's
// tests and benchmarks make the files they run the program on. [gui]
#include <functional>
#include <mutex>
#include <string>

#include "components/data/DataComponents.h"
#include "components/dsp/DspComponents.h"
#include "components/io/IoComponents.h"
#include "core/module/InstCustom.h"
#include "engine/Synth.h"
#include "files/DocumentHeader.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "platform/win32/Locks.h"
#include "support/CoreWorld.h"
#include "symbols/BuiltinSymbols.h"

namespace pf_test {

// Writes a program's schematic stream to `path`: its top module holds what
// `fill` adds. False when the file could not be made.
inline bool WriteProgramSchematic(const std::string& path, const std::function<void(CSynth&, CInstCustom&)>& fill)
{
    CoreWorld world(pf::BuiltinSymbolBuilders(), pf::EngineServices(),
        {&pf::RegisterDataComponents, &pf::RegisterDspComponents, &pf::RegisterIoComponents});
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    CSynth engine;
    auto* top = new CInstCustom(&engine, engine.GetRootInstCustom(), nullptr, 10, 10);
    engine.GetRootInstCustom()->AddContentInst(top);
    fill(engine, *top);
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite))
        return false;
    CArchive archive(&file, CArchive::store);
    engine.m_bitmapPool.BeginSave();
    WriteSchematicStream(archive, CDocumentHeader(), engine.m_bitmapPool, *top);
    engine.m_bitmapPool.EndSave();
    archive.Close();
    file.Close();
    return true;
}

} // namespace pf_test
