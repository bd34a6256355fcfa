// Loading the display module (gtk/, libpf_window_gtk.so) on first use, or
// ahead of it on a worker (PreloadDisplay). Its bytes are part of the layer
// (EmbeddedModule.h). The module resolves the layer's functions it calls in
// the program (the programs export them, see DisplayModule.cmake).
#include <mutex>
#include <thread>

#include "platform/gdiplus/RendererFont.h"
#include "platform/window/Layer_p.h"
#include "platform/window/display/EmbeddedModule.h"

// The module's bytes (DisplayModuleBytes.S, made by the build).
extern "C" const unsigned char pf_display_module_begin[];
extern "C" const unsigned char pf_display_module_end[];

namespace pf::ui::detail {

namespace {

constexpr char kDisplayModuleEntry[] = "PfMakeDisplayBackend";
using MakeBackendFn = Backend* (*)();

// The module's entry, loaded once; null after a message saying why.
MakeBackendFn LoadEntry()
{
    return reinterpret_cast<MakeBackendFn>(LoadEmbeddedModule("pf-window-gtk", "display module",
        pf_display_module_begin, pf_display_module_end, kDisplayModuleEntry));
}

// The entry, loaded once: by the preloading worker or by the first use,
// whichever comes first. The worker is joined before the entry is used, and
// at exit if nothing used it.
class ModuleLoad {
public:
    ~ModuleLoad() { Join(); }

    void Start()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_done || m_worker.joinable())
            return;
        m_worker = std::thread([this] {
            const MakeBackendFn entry = LoadEntry();
            std::lock_guard<std::mutex> done(m_mutex);
            m_entry = entry;
            m_done = true;
        });
    }

    MakeBackendFn Entry()
    {
        Join();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_done) {
            m_entry = LoadEntry();
            m_done = true;
        }
        return m_entry;
    }

private:
    void Join()
    {
        std::thread worker;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            worker.swap(m_worker);
        }
        if (worker.joinable())
            worker.join();
    }

    std::mutex m_mutex;
    std::thread m_worker;
    MakeBackendFn m_entry = nullptr;
    bool m_done = false;
};

ModuleLoad& TheModuleLoad()
{
    static ModuleLoad load;
    return load;
}

} // namespace

std::unique_ptr<Backend> MakeDisplayBackend()
{
    // GTK makes pango font maps of its own. Read first, the configuration
    // takes its time while a preloading worker may still load the module.
    Gdiplus::LoadFontConfiguration();
    const MakeBackendFn entry = TheModuleLoad().Entry();
    return std::unique_ptr<Backend>(entry ? entry() : nullptr);
}

} // namespace pf::ui::detail

void pf::ui::PreloadDisplay()
{
    const char* display = std::getenv("DISPLAY");
    if (display && *display && !IsInitialised())
        detail::TheModuleLoad().Start();
}
