#include "app/plugin/PluginRuntime.h"

#include <algorithm>
#include <mutex>

#include "app/ProgramServices.h"
#include "components/io/plugins/HostTransport.h"
#include "platform/win32/Locks.h"
#include "platform/window/Ui.h"
#include "settings/ProductFlags.h"

namespace {

// The hosts make and close instances on their GUI thread; the count is
// still guarded, for hosts that load plug-ins on a worker.
std::mutex g_useMutex;
int g_useCount = 0;
// Made with the first use, deleted with the last. A host may end its
// process with instances still open (return from main or exit()): then the
// services stay as they are, since a plain pointer has no destructor for
// exit to run, and the instances' workers find them standing until the
// process is gone. Taking them down at exit instead would meet the
// library's function-local statics (the module resources, the symbol
// tables) already destroyed, as they were made after this object.
pf::ProgramServices* g_services = nullptr;
// The window layer when the run time started it (a host that is itself
// built on the layer has it running already), and the product flags the
// process had.
bool g_startedLayer = false;
BYTE g_flagsBefore[2] = {0, 0};
// The instances whose editor shows, and the record's editor-open cell
// before the run time started.
int g_shownEditors = 0;
uint32_t g_editorOpenBefore = 1;

} // namespace

PluginRuntimeUse::PluginRuntimeUse()
{
    std::lock_guard<std::mutex> lock(g_useMutex);
    if (g_useCount++ > 0)
        return;
    pf::SetThreadRole(pf::ThreadRole::Gui);
    // An exported plug-in: the first flag set, the second clear.
    g_flagsBefore[0] = g_bExportedProduct;
    g_flagsBefore[1] = g_bStandaloneApp;
    g_bExportedProduct = 1;
    g_bStandaloneApp = 0;
    g_shownEditors = 0;
    g_editorOpenBefore = pf::HostTransport().editorOpen.exchange(0, std::memory_order_relaxed);
    g_services = new pf::ProgramServices(pf::ProgramSources());
    // The plug-in's windows live off-screen: its editor shows the panel's
    // picture in the host's window (CPluginEditor), and its messages go to
    // stderr, as a program without a display says them.
    g_startedLayer = !pf::ui::IsInitialised();
    if (g_startedLayer)
        pf::ui::Initialise(true);
}

PluginRuntimeUse::~PluginRuntimeUse()
{
    std::lock_guard<std::mutex> lock(g_useMutex);
    if (--g_useCount > 0)
        return;
    if (g_startedLayer)
        pf::ui::Shutdown();
    delete g_services;
    g_services = nullptr;
    g_bExportedProduct = g_flagsBefore[0];
    g_bStandaloneApp = g_flagsBefore[1];
    pf::HostTransport().editorOpen.store(g_editorOpenBefore, std::memory_order_relaxed);
}

void ShowPluginEditor(bool shown)
{
    std::lock_guard<std::mutex> lock(g_useMutex);
    g_shownEditors = std::max(g_shownEditors + (shown ? 1 : -1), 0);
    pf::HostTransport().editorOpen.store(g_shownEditors > 0 ? 1 : 0, std::memory_order_relaxed);
}
