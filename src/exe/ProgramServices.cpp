/*
 * Connects the core, the graph and the code generator to this program's settings, tables and
 * symbols. ProgramSources gathers the program's own functions, and a ProgramServices object
 * installs them for as long as it lives. The hooks are program-wide, so the destructor clears them
 * for everyone, in the reverse of the order in which they were installed.
 */
#include "exe/ProgramServices.h"

#include <cstdint>

#include "codegen/Code.h"
#include "core/Core.h"
#include "core/graph/InstBase.h"
#include "core/graph/ValueRecords.h"
#include "exe/AppSettings.h"
#include "exe/MemBlock.h"
#include "exe/ProductFlags.h"
#include "exe/SmallContainers.h"
#include "exe/SynthTables.h"
#include "symbols/BuiltinSymbols.h"

namespace pf {

namespace {

// What the graph reads of the user's settings and the product flags.
GraphSettings ReadProgramSettings()
{
    const CAppSettings& app = GetAppSettings();
    GraphSettings settings;
    settings.linkCurvature = app.m_linkCurvature;
    settings.defaultZoom = app.m_defaultZoom;
    settings.animateModules = app.m_bAnimateModules;
    settings.moduleAnimationSpeed = app.m_moduleAnimationSpeed;
    settings.autoCloseProperties = app.m_bAutoCloseProperties;
    settings.linksOnTop = app.m_bLinksOnTop;
    settings.runTimeLinks = g_bExportedProduct != 0;
    settings.runTimePanels = g_bStandaloneApp != 0;
    return settings;
}

// The first element of an engine lookup table as generated code addresses
// it (the tables live below 2 GiB); 0 while the table does not exist. The
// sine table is built on first use, a wave table filled (or waited for).
uint32_t EngineTableAddress(int tableKind)
{
    const float* table = nullptr;
    switch (tableKind) {
    case kTableSine:
        // Has to run before GetSineTable, so that the table exists when its address is taken.
        BuildSynthTables();
        table = GetSineTable();
        break;
    case kTableSawtooth:
        table = GetSawTable();
        break;
    case kTableTriangle:
        table = GetTriangleTable();
        break;
    default:
        break;
    }
    // Keeps the low 32 bits, which is the full address only because the tables lie below 2 GiB.
    return uint32_t(reinterpret_cast<uintptr_t>(table));
}

CString DumpCode(CCode* code)
{
    return code ? code->Dump() : CString();
}

int ViewFloatBuffer(const CFloatBuffer* list, const float** values)
{
    *values = list ? list->m_pData : nullptr;
    return list ? list->m_count : 0;
}

// Installed as the query a dying CMemBlock uses to find the drop routine of a reader; 0 is not in
// kMemReaderTypeIds, so such a reader is passed over.
int ReaderTypeId(const CInstBase* reader)
{
    return reader ? reader->GetTypeId() : 0;
}

} // namespace

ProgramServiceSources ProgramSources()
{
    ProgramServiceSources sources;
    sources.symbols = BuiltinSymbolBuilders();
    // Hands over the function and not its result, so the settings are read when it is called.
    sources.engine.settings = &ReadProgramSettings;
    sources.tableAddresses = &EngineTableAddress;
    return sources;
}

ProgramServices::ProgramServices(const ProgramServiceSources& sources)
    : m_symbols(std::make_unique<SymbolLibraryScope>(sources.symbols)),
      m_engine(sources.engine),
      m_presenter(static_cast<bool>(sources.presenter))
{
    InitCore();
    RegisterCoreComponents();
    SetValueRecordHooks(&DumpCode, &ViewFloatBuffer);
    SetMemReaderTypeQuery(&ReaderTypeId);
    SetProgramEngineServices(m_engine);
    SetAsmTableAddressSource(sources.tableAddresses);
    if (m_presenter)
        MessageService::Instance().SetPresenter(sources.presenter);
}

ProgramServices::~ProgramServices()
{
    // The presenter is removed only if this object installed one; another one's is left in place.
    if (m_presenter)
        MessageService::Instance().SetPresenter(nullptr);
    SetAsmTableAddressSource(nullptr);
    SetProgramEngineServices(EngineServices());
    // From here on a dying CMemBlock finds no query and tells no reader.
    SetMemReaderTypeQuery(nullptr);
    SetValueRecordHooks(nullptr, nullptr);
    UnregisterCoreComponents();
    ExitCore();
    // The symbols were created before the constructor's body ran, so they go last, after the core
    // has shut down.
    m_symbols.reset();
}

} // namespace pf
