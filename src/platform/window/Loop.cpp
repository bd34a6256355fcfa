// Start-up, the GUI thread's loop and the work posted to it. The loop is
// GLib's (the display's events arrive through it too); three sources of the
// layer's own feed it: posted work, timers and paints, in that order of
// priority, so a paint never waits behind a timer. Off-screen, the loop
// paints nothing (PaintDue). A fourth, the stop's descriptor, only wakes
// the loop, whose waits then see the stop requested.
#include <glib-unix.h>
#include <glib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "platform/window/Layer_p.h"
#include "platform/window/input/Clipboard.h"

namespace pf::ui::detail {

std::unique_ptr<Backend> MakeDisplayBackend();
std::unique_ptr<Backend> MakeOffscreenBackend();

namespace {

// Priorities: posted work and timers beside the display's own events, paints
// when the loop is idle but before GTK draws the frame.
constexpr int kPostedPriority = G_PRIORITY_DEFAULT;
constexpr int kTimerPriority = G_PRIORITY_DEFAULT;
constexpr int kPaintPriority = G_PRIORITY_HIGH_IDLE + 10;

std::vector<GSource*>& Sources()
{
    static auto* sources = new std::vector<GSource*>;
    return *sources;
}

// Read by posting threads: whether there is a loop to wake.
std::atomic<bool> g_sourcesInstalled{false};

// Written by signal handlers, so lock-free atomics only. The descriptor is
// made once and never closed: a handler that read it could otherwise write
// into a file that took its number.
std::atomic<bool> g_stopRequested{false};
std::atomic<int> g_stopDescriptor{-1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

gboolean DrainStopDescriptor(gint descriptor, GIOCondition, gpointer)
{
    uint64_t count = 0;
    const ssize_t got = ::read(descriptor, &count, sizeof count);
    (void)got;
    return G_SOURCE_CONTINUE;
}

void AddStopSource()
{
    if (g_stopDescriptor.load() < 0)
        g_stopDescriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (g_stopDescriptor.load() < 0)
        return;
    GSource* source = g_unix_fd_source_new(g_stopDescriptor.load(), G_IO_IN);
    g_source_set_callback(source, G_SOURCE_FUNC(DrainStopDescriptor), nullptr, nullptr);
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_attach(source, nullptr);
    Sources().push_back(source);
}

gboolean PostedPrepare(GSource*, gint* timeout)
{
    *timeout = -1;
    return HasPosted();
}

gboolean PostedCheck(GSource*)
{
    return HasPosted();
}

gboolean PostedDispatch(GSource*, GSourceFunc, gpointer)
{
    RunPosted();
    return G_SOURCE_CONTINUE;
}

gboolean TimerPrepare(GSource*, gint* timeout)
{
    const int64_t ticks = TicksUntilNextTimer();
    if (ticks < 0) {
        *timeout = -1;
        return FALSE;
    }
    if (ticks == 0) {
        *timeout = 0;
        return TRUE;
    }
    const double ms = std::ceil(double(ticks) * 1000.0 / double(TicksPerSecond()));
    *timeout = gint(std::min(ms, 60000.0));
    return FALSE;
}

gboolean TimerCheck(GSource*)
{
    return TicksUntilNextTimer() == 0;
}

gboolean TimerDispatch(GSource*, GSourceFunc, gpointer)
{
    FireDueTimers();
    return G_SOURCE_CONTINUE;
}

// Only a display shows what is painted: off-screen windows are painted when
// their pixels are read (a screenshot, the test driver's pumps), so a
// headless run paints nothing nobody sees.
bool PaintDue()
{
    return L().paintPending && L().kind == BackendKind::Display;
}

gboolean PaintPrepare(GSource*, gint* timeout)
{
    *timeout = -1;
    return PaintDue();
}

gboolean PaintCheck(GSource*)
{
    return PaintDue();
}

gboolean PaintDispatch(GSource*, GSourceFunc, gpointer)
{
    pf::ui::ProcessPendingPaints();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs g_postedFuncs = {PostedPrepare, PostedCheck, PostedDispatch, nullptr, nullptr, nullptr};
GSourceFuncs g_timerFuncs = {TimerPrepare, TimerCheck, TimerDispatch, nullptr, nullptr, nullptr};
GSourceFuncs g_paintFuncs = {PaintPrepare, PaintCheck, PaintDispatch, nullptr, nullptr, nullptr};

void AddSource(GSourceFuncs* funcs, int priority)
{
    GSource* source = g_source_new(funcs, sizeof(GSource));
    g_source_set_priority(source, priority);
    g_source_attach(source, nullptr);
    Sources().push_back(source);
}

void InstallSources()
{
    AddSource(&g_postedFuncs, kPostedPriority);
    AddSource(&g_timerFuncs, kTimerPriority);
    AddSource(&g_paintFuncs, kPaintPriority);
    AddStopSource();
    g_sourcesInstalled = true;
}

void RemoveSources()
{
    g_sourcesInstalled = false;
    for (GSource* source : Sources()) {
        g_source_destroy(source);
        g_source_unref(source);
    }
    Sources().clear();
}

std::string MainTitle()
{
    CWnd* main = AfxGetMainWnd();
    if (!main)
        return std::string();
    CString title;
    main->GetWindowText(title);
    return title.std();
}

// Whether the GUI thread may show a box now. A box waits for the user, and
// it gives the graph mutex up for that time (other threads walk the graph
// meanwhile) and takes it back after: a thread that holds the audio-switch
// or engine mutex could do neither in order, and would hold off the audio
// threads, which wait for those, until the user answers. Such a box waits
// in the queue until the loop runs again, when the operation that asked for
// it has let its locks go.
bool MayShowBoxNow()
{
    return !pf::AudioSwitchMutex().IsHeldByCurrentThread() && !pf::EngineMutex().IsHeldByCurrentThread();
}

// Message boxes: shown modally by the back end on the GUI thread, titled
// with their caption, else the main window's title, else the program's
// name (SetProgramClass), else "Patchforge".
void InstallMessagePresenter()
{
    pf::MessageService& service = pf::MessageService::Instance();
    service.SetPresentCheck(MayShowBoxNow);
    service.SetPresenter([](const std::string& text, UINT type, const std::string& caption) {
        std::string title = caption.empty() ? MainTitle() : caption;
        if (title.empty())
            title = pf::ui::ProgramTitle();
        WindowRecord* owner = TopLevelOf(Record(L().active));
        if (!owner)
            owner = Record(L().mainWnd);
        pf::GraphMutexReleaseScope release;
        ++L().modalDepth;
        const int answer = TheBackend()->ShowMessageBox(text, title, type, owner);
        --L().modalDepth;
        return answer;
    });
    service.SetQueueNotifier([] { Post([] { pf::MessageService::Instance().DrainQueued(); }); });
}

void InstallClipboardLink()
{
    if (L().kind != BackendKind::Display)
        return;
    pf::SetClipboardSink([](const std::string& text) {
        if (pf::ui::IsGuiThread() && TheBackend())
            TheBackend()->SetClipboard(text);
    });
    pf::SetClipboardSource([](std::string& text) {
        return pf::ui::IsGuiThread() && TheBackend() && TheBackend()->GetClipboard(text);
    });
}

} // namespace

void Post(std::function<void()> fn)
{
    {
        std::lock_guard<std::mutex> lock(L().postedMutex);
        L().posted.push_back(std::move(fn));
        L().postedWaiting = true;
    }
    if (g_sourcesInstalled)
        g_main_context_wakeup(nullptr);
}

bool HasPosted()
{
    return L().postedWaiting.load();
}

void RunPosted()
{
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(L().postedMutex);
        batch.swap(L().posted);
        L().postedWaiting = false;
    }
    for (std::function<void()>& fn : batch) {
        std::lock_guard<pf::RankedRecursiveMutex> lock(pf::GraphMutex());
        fn();
    }
}

void RequestPaint()
{
    L().paintPending = true;
}

namespace {

// The display's back end, else (no display, or one that cannot be opened:
// one line on stderr) the off-screen one.
std::unique_ptr<Backend> MakeBackend(bool display)
{
    std::unique_ptr<Backend> backend;
    if (display) {
        backend = MakeDisplayBackend();
        if (!backend)
            std::fprintf(stderr, "Patchforge: cannot open display %s; running without windows\n",
                std::getenv("DISPLAY"));
    }
    if (!backend)
        backend = MakeOffscreenBackend();
    return backend;
}

void ShowProgramIcons()
{
    if (L().programIcons && L().backend && L().kind == BackendKind::Display)
        L().backend->SetDefaultIcons(L().programIcons());
}

void ApplyProgramClass()
{
    if (!L().programClass.empty() && L().backend)
        L().backend->SetProgramClass(L().programClass);
}

void UseBackend(std::unique_ptr<Backend> backend)
{
    L().kind = backend->Kind();
    L().backend = std::move(backend);
    ShowProgramIcons();
    ApplyProgramClass();
}

} // namespace

bool LoopEnds()
{
    return L().quit || g_stopRequested;
}

void ClearStopRequest()
{
    g_stopRequested = false;
}

Backend* TheBackend()
{
    if (pf::ui::IsGuiThread() && L().displayOnFirstUse) {
        L().displayOnFirstUse = false;
        UseBackend(MakeBackend(true));
    }
    return L().backend.get();
}

} // namespace pf::ui::detail

using namespace pf::ui::detail;

pf::ui::BackendKind pf::ui::Initialise(bool headless, DisplayOpening opening)
{
    if (L().kind != BackendKind::None)
        return L().kind;
    L().guiThread = std::this_thread::get_id();
    pf::SetThreadRole(pf::ThreadRole::Gui);

    const char* display = std::getenv("DISPLAY");
    const bool wantsDisplay = !headless && display && *display;
    if (wantsDisplay && opening == DisplayOpening::kOnFirstUse) {
        L().kind = BackendKind::Display;
        L().displayOnFirstUse = true;
    } else {
        UseBackend(MakeBackend(wantsDisplay));
    }
    L().quit = false;
    L().wake = [] { g_main_context_wakeup(nullptr); };
    InstallSources();
    InstallMessagePresenter();
    InstallClipboardLink();
    return L().kind;
}

pf::ui::BackendKind pf::ui::CurrentBackend()
{
    TheBackend();
    return L().kind;
}

void pf::ui::SetProgramIcons(ProgramIconSource source)
{
    PF_ASSERT_GUI();
    L().programIcons = std::move(source);
    // A display still to be opened gets them when it opens.
    ShowProgramIcons();
}

void pf::ui::SetProgramClass(const std::string& name)
{
    L().programClass = name;
    ApplyProgramClass();
}

std::string pf::ui::ProgramTitle()
{
    return L().programClass.empty() ? std::string("Patchforge") : L().programClass;
}

void pf::ui::SetFirstDrawnHook(std::function<void()> hook)
{
    PF_ASSERT_GUI();
    L().firstDrawn = std::move(hook);
}

bool pf::ui::IsInitialised()
{
    return L().kind != BackendKind::None;
}

void pf::ui::Shutdown()
{
    if (!IsInitialised())
        return;
    PF_ASSERT_GUI();
    DestroyAllWindows();
    DropAllTimers();
    {
        std::lock_guard<std::mutex> lock(L().postedMutex);
        L().posted.clear();
        L().postedWaiting = false;
    }
    pf::MessageService::Instance().SetQueueNotifier(nullptr);
    pf::MessageService::Instance().SetPresentCheck(nullptr);
    pf::MessageService::Instance().SetPresenter(nullptr);
    pf::SetClipboardSink(nullptr);
    pf::SetClipboardSource(nullptr);
    RemoveSources();
    L().wake = nullptr;
    L().backend.reset();
    L().programIcons = nullptr;
    L().programClass.clear();
    L().displayOnFirstUse = false;
    L().kind = BackendKind::None;
    L().active = L().focus = L().capture = L().hover = L().pressed = nullptr;
    L().buttons = 0;
    L().heldKeycodes.clear();
    for (auto& key : L().keys)
        key = 0;
    L().lastClick = ClickRecord();
    L().cursor = nullptr;
    L().cursorCount = 0;
    L().paintPending = false;
    L().quit = false;
    ClearStopRequest();
    L().guiThread = std::thread::id();
}

bool pf::ui::IsGuiThread()
{
    return L().guiThread.load() == std::this_thread::get_id();
}

void pf::ui::PostToGuiThread(std::function<void()> fn)
{
    Post(std::move(fn));
}

int pf::ui::RunMessageLoop()
{
    PF_ASSERT_GUI();
    assert(!L().driver && "the test driver's manual clock runs no loop");
    while (!LoopEnds())
        g_main_context_iteration(nullptr, TRUE);
    L().quit = false;
    return L().exitCode;
}

bool pf::ui::CanRunModalLoop()
{
    return CurrentBackend() == BackendKind::Display && !L().driver;
}

void pf::ui::RunModalLoop(const std::function<bool()>& keepRunning)
{
    PF_ASSERT_GUI();
    if (!CanRunModalLoop())
        return;
    pf::GraphMutexReleaseScope release;
    ++L().modalDepth;
    while (!LoopEnds() && keepRunning())
        g_main_context_iteration(nullptr, TRUE);
    --L().modalDepth;
}

void pf::ui::PumpWaitingMessages()
{
    PF_ASSERT_GUI();
    if (CurrentBackend() == BackendKind::Display && !L().driver) {
        // What waits now, not what keeps arriving.
        for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
        }
    } else {
        RunPosted();
        ProcessPendingPaints();
    }
}

void pf::ui::RunDueTimers()
{
    PF_ASSERT_GUI();
    detail::FireDueTimers();
}

void pf::ui::PumpProgressMessages(CWnd* inputWindow)
{
    PF_ASSERT_GUI();
    const bool savedFilter = L().filterInput;
    const HWND savedWindow = L().inputWindow;
    L().filterInput = true;
    L().inputWindow = inputWindow ? inputWindow->m_hWnd : nullptr;
    PumpWaitingMessages();
    L().filterInput = savedFilter;
    L().inputWindow = savedWindow;
}

void pf::ui::RequestStop()
{
    g_stopRequested = true;
    const int descriptor = g_stopDescriptor.load();
    if (descriptor >= 0) {
        const uint64_t one = 1;
        const ssize_t written = ::write(descriptor, &one, sizeof one);
        (void)written;
    }
}

bool pf::ui::StopRequested()
{
    return g_stopRequested;
}

void PostQuitMessage(int exitCode)
{
    L().exitCode = exitCode;
    L().quit = true;
    if (g_sourcesInstalled)
        g_main_context_wakeup(nullptr);
}

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    std::string title = caption ? caption : "";
    if (title.empty() && pf::ui::IsGuiThread()) {
        if (WindowRecord* top = TopLevelOf(Record(owner)))
            title = top->text.std();
    }
    return pf::MessageService::Instance().Show(text ? text : "", type, title);
}

HINSTANCE AfxGetInstanceHandle()
{
    static char instance;
    return reinterpret_cast<HINSTANCE>(&instance);
}

HINSTANCE AfxGetResourceHandle()
{
    return AfxGetInstanceHandle();
}
