#include "app/ProgramServices.h"

#include <algorithm>
#include <cstdint>

#include "app/ControlModuleData.h"
#include "codegen/languages/Code.h"
#include "components/code/CodeComponents.h"
#include "components/data/DataComponents.h"
#include "components/data/flow/TriggerGates.h"
#include "components/dsp/DspComponents.h"
#include "components/gui/GuiComponents.h"
#include "components/io/IoComponents.h"
#include "core/Core.h"
#include "core/format/ModuleResources.h"
#include "core/graph/InstBase.h"
#include "core/graph/ValueRecords.h"
#include "settings/AppSettings.h"
#include "export/Export.h"
#include "export/ExportDialogs.h"
#include "engine/MemBlock.h"
#include "settings/ProductFlags.h"
#include "components/shared/SmallContainers.h"
#include "engine/SynthTables.h"
#include "platform/win32/Locks.h"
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

CString DumpCode(CCode* code)
{
    return code ? code->Dump() : CString();
}

int ViewFloatBuffer(const CFloatBuffer* list, const float** values)
{
    *values = list ? list->m_pData : nullptr;
    return list ? list->m_count : 0;
}

int ReaderTypeId(const CInstBase* reader)
{
    return reader ? reader->GetTypeId() : 0;
}

} // namespace

ProgramServiceSources ProgramSources()
{
    ProgramServiceSources sources;
    sources.symbols = BuiltinSymbolBuilders();
    sources.componentFolders = {&RegisterDataComponents, &RegisterDspComponents, &RegisterIoComponents,
                                &RegisterCodeComponents, &RegisterGuiComponents};
    sources.engine.settings = &ReadProgramSettings;
    sources.engine.progressPump = &PumpProgressDialog;
    sources.tableAddresses = &SynthTableAddress;
    sources.exporter.exportVstPlugin = &ExportVstPlugin;
    sources.exporter.exportExe = &ExportExe;
    return sources;
}

ProgramServices::ProgramServices(const ProgramServiceSources& sources)
    : m_symbols(std::make_unique<SymbolLibraryScope>(sources.symbols)),
      m_engine(sources.engine),
      m_presenter(static_cast<bool>(sources.presenter)),
      m_exporter(sources.exporter.exportVstPlugin || sources.exporter.exportExe)
{
    InitCore();
    RegisterCoreComponents();
    for (ComponentFolderRegistration registerFolder : sources.componentFolders)
        m_allComponents = registerFolder() && m_allComponents;
    // The control modules of the properties panel (the built-in "MODULE"
    // resources 184 to 188) are made of the front-panel folder's
    // components: a world without that folder (a suite of a folder below
    // it) cannot load them and has none.
    const auto& folders = sources.componentFolders;
    if (std::find(folders.begin(), folders.end(), &RegisterGuiComponents) != folders.end())
        for (const ControlModuleData& module : GetControlModuleData())
            RegisterModuleResource(module.resourceId, module.data, module.size);
    SetValueRecordHooks(&DumpCode, &ViewFloatBuffer);
    SetMemReaderTypeQuery(&ReaderTypeId);
    SetProgramEngineServices(m_engine);
    SetAsmTableAddressSource(sources.tableAddresses);
    if (m_presenter)
        MessageService::Instance().SetPresenter(sources.presenter);
    if (m_exporter)
        SetModuleExporter(sources.exporter);
}

ProgramServices::~ProgramServices()
{
    // Workers still running reach the services below; they end first. They
    // take the graph mutex to finish, so a GUI thread tearing down inside an
    // event lets go of it while it waits for them.
    {
        GraphMutexReleaseScope released;
        data::JoinTriggerThreadWorkers();
    }
    if (m_exporter)
        SetModuleExporter(ModuleExporter());
    if (m_presenter)
        MessageService::Instance().SetPresenter(nullptr);
    SetAsmTableAddressSource(nullptr);
    SetProgramEngineServices(EngineServices());
    SetMemReaderTypeQuery(nullptr);
    SetValueRecordHooks(nullptr, nullptr);
    const ControlModuleTable modules = GetControlModuleData();
    for (const ControlModuleData* module = modules.end(); module != modules.begin();) {
        --module;
        // Only the program's own bytes: a number registered otherwise stays.
        if (FindModuleResource(module->resourceId).data == module->data)
            UnregisterModuleResource(module->resourceId);
    }
    ExitCore();
    m_symbols.reset();
}

} // namespace pf
