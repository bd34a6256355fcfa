// patchforge: the program. It runs the schematic named on the command line,
// else the one in the package at the end of its own file, else it shows its
// start picture. Without a display (or with --headless) its windows live
// off-screen and message boxes go to stderr; the run ends with the main
// window, after --seconds, or at SIGINT, SIGTERM or SIGHUP, through the
// ordered shut-down, which has kShutDownSeconds before the run is ended
// without it (RunEnd.h); its outputs take their names once whole, before that
// shut-down, a read-only one is replaced only when a display asked, and
// one that names the schematic being run, or a screenshot onto the render,
// is refused.
// Audio goes to JACK when a server answers, else to the
// first PortAudio device, else to the Null driver (devices/DefaultAudioStart.h);
// --render-to lists only the "WAV File" driver, which renders the schematic
// into the file as fast as the engine computes. A FILE whose components reach
// outside the program runs only once trusted (SchematicTrust.h): asked about
// on a display, else refused unless --trust. With --edit the program is the
// schematic editor: FILE (else a new schematic with an empty top module)
// opens in the editor frame, with both product flags clear; a FILE still to
// be made starts a new schematic that Save writes there. A program holding
// a package of its own (an exported application) goes by the name it was
// invoked by and is never the editor.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/ProgramServices.h"
#include "app/ProgramWindows.h"
#include "app/SchematicFile.h"
#include "components/io/midi/NoteEvent.h"
#include "editor/window/SchematicWnd.h"
#include "editor/tools/TextWindows.h"
#include "devices/AsioHost.h"
#include "devices/DefaultAudioStart.h"
#include "shell/CommandLine.h"
#include "devices/DirectSoundHost.h"
#include "shell/EXEApp.h"
#include "shell/EXEDoc.h"
#include "shell/EXEView.h"
#include "shell/MainFrame.h"
#include "shell/ProgramIcon.h"
#include "shell/RunEnd.h"
#include "engine/MidiDevices.h"
#include "settings/ProductFlags.h"
#include "shell/SchematicTrust.h"
#include "shell/ShellResources.h"
#include "settings/StartTrace.h"
#include "engine/Synth.h"
#include "shell/TrustDialog.h"
#include "platform/audio/AsioDriverList.h"
#include "platform/audio/AudioLibrary.h"
#include "platform/audio/JackAsioDriver.h"
#include "platform/audio/WavFileAsioDriver.h"
#include "platform/gdiplus/ImageCodecs.h"
#include "platform/lowmem/LowMem.h"
#include "platform/mfc/File.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/WholeFile.h"
#include "platform/win32/ThreadStack.h"
#include "platform/win32/Locks.h"
#include "platform/win32/Paths.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Ui.h"

namespace {

bool StopRequested()
{
    return pf::ui::StopRequested();
}

// The name the program was invoked by (an exported application goes by its
// own), which its messages and its usage text begin with.
std::string g_programName = "patchforge";

std::string InvokedName(const char* argv0)
{
    const std::string path = argv0 ? argv0 : "";
    const std::string name = path.substr(path.find_last_of('/') + 1);
    return name.empty() ? std::string("patchforge") : name;
}

// One message on stderr, after the program's name.
void Complain(const char* format, ...) PF_PRINTF_FORMAT(1, 2);
void Complain(const char* format, ...)
{
    std::fprintf(stderr, "%s: ", g_programName.c_str());
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

// A memory file the program cannot run without (its code pages, its
// display module) is past the file-size limit: nothing the run would do
// works without it, so it ends here, saying why. A second one meanwhile,
// on another thread, waits for that end.
void EndAtMemoryFileLimit(const char* what, unsigned long long bytes)
{
    static std::atomic<bool> ending{false};
    if (ending.exchange(true)) {
        for (;;)
            ::pause();
    }
    struct rlimit limit { };
    ::getrlimit(RLIMIT_FSIZE, &limit);
    Complain("cannot run under a file-size limit of %llu bytes (ulimit -f): the memory file of its %s "
             "needs %llu bytes\n",
        static_cast<unsigned long long>(limit.rlim_cur), what, bytes);
    ::_exit(pf::kExitFileSizeLimit);
}

// Boxes shown later go by the program's name whenever they come, before
// the window that would title them is there or after it has gone, so that
// their lines on stderr read alike in every run, as those of the start do.
void TitleLaterBoxes()
{
    pf::MessageService::Instance().SetLaterCaption(pf::ui::ProgramTitle());
}

// With PF_READY_LINE set, the program says on its standard output when its
// run has started, so that whoever started it knows a signal now ends the
// run itself rather than its start-up.
void AnnounceReady()
{
    if (std::getenv("PF_READY_LINE")) {
        std::fputs("patchforge: ready\n", stdout);
        std::fflush(stdout);
    }
}

// How often the GUI thread looks for an audio driver that stopped under the
// program.
constexpr UINT kAudioWatchMs = 100;

// A device that stopped under the running program (its JACK server ended,
// its sound card went) falls back along the start order; the user is told
// once, in a box, or on stderr without a display. The audio threads'
// reports reach the user here too.
void WatchAudio(HWND, UINT, UINT_PTR, DWORD)
{
    WatchAudioDevices();
}

// The run's windows, once they are open. The engine is read from the
// document they show at each use: the editor's New and Open replace the
// document, and its engine with it.
const CProgramWindows* g_runWindows = nullptr;

std::string PlayingDevice()
{
    CEXEDoc* doc = g_runWindows ? g_runWindows->Doc() : nullptr;
    return doc ? PlayingAudioDevice(doc->GetSynth()) : std::string();
}

// PF_TRACE_START: the first audio block's time goes out as soon as the
// GUI thread sees it, with the device that played it.
void ReportStartTrace(HWND, UINT, UINT_PTR id, DWORD)
{
    if (pf::ReportStartTrace(PlayingDevice()))
        KillTimer(nullptr, id);
}

// The render the program runs, null when it runs for a listener.
std::shared_ptr<CWavRender> g_render;

// A render ends when its file is written or failed (the render's finished
// hook ends the loop at once), and, checked on the timer, when nothing
// drives it (no audio output runs the "WAV File" driver) or at a signal.
void CheckRenderEnd(HWND, UINT, UINT_PTR, DWORD)
{
    if (StopRequested() || g_render->IsWritten() || !g_render->GetError().empty() ||
        CSynth::GetAudioState() != CSynth::kAudioAsio)
        PostQuitMessage(0);
}

// The audio and MIDI hosts of the program's whole run. They are made after
// the engine services and the window layer and installed at once, so the load's default devices
// see their drivers; the destructor is the last part of the ordered
// shut-down, after CEXEApp::ExitInstance has stopped every device and freed
// the tables: the MIDI kit (outside the graph mutex: a delivery in progress
// may wait for it), the ASIO host's shut-down command, the audio library's
// last use, and the hosts without devices installed again.
class ProgramHosts {
public:
    explicit ProgramHosts(const CAsioDriverSettings& settings, bool withDirectSound)
        : m_asio(std::make_unique<CAsioDriverList>(settings), EngineAudioEntries()),
          m_directSound(EngineAudioEntries())
    {
        InstallAsioHost(&m_asio);
        // A render lists only its own driver: a DirectSound device would
        // take the engine from it.
        if (withDirectSound)
            InstallDirectSoundHost(&m_directSound);
        midi::StartSequencerKit();
    }
    ~ProgramHosts()
    {
        midi::ShutDownKit();
        m_asio.AsioHostCommand(kAsioShutDown);
        m_directSound.EndAudioLibrary();
        InstallDirectSoundHost(nullptr);
        InstallAsioHost(nullptr);
    }
    ProgramHosts(const ProgramHosts&) = delete;
    ProgramHosts& operator=(const ProgramHosts&) = delete;

private:
    CAsioHost m_asio;
    CDXLMain m_directSound;
};

// Opens the render's gate once the schematic is loaded and its output
// started, and runs the loop until the render ends; the reason when it did
// not complete. A section whose code was not written would render silence:
// the render does not begin, and the compile's message is the reason.
std::string RunRender(const CSynth& engine, pf::RunEnd& runEnd)
{
    const CString failure = engine.GetCompileFailure();
    if (!failure.IsEmpty())
        return failure.std();
    g_render->SetFinishedHook([&runEnd] {
        runEnd.BeginEnd();
        pf::ui::PostToGuiThread([] { PostQuitMessage(0); });
    });
    g_render->OpenGate();
    SetTimer(nullptr, 0, 20, CheckRenderEnd);
    AnnounceReady();
    pf::ui::RunMessageLoop();
    // Nobody is asked anything in a render's shut-down: it has its time
    // from here, however the loop ended.
    runEnd.BeginEnd();
    if (g_render->IsWritten())
        return std::string();
    // What a signal cut short (the render, or the wait for its FIFO's
    // reader, which the driver tells as an interrupted call) is told as
    // the signal's doing.
    if (const char* signal = runEnd.StopSignalName())
        return std::string("stopped by ") + signal + " before it was finished";
    if (!g_render->GetError().empty())
        return g_render->GetError();
    return "no audio output drives the render";
}

// With PF_SCREENSHOT_DELAY set to a number of seconds, the screenshot's
// paint takes at least that long: a stand-in, for whoever tests the end of
// a run, for a front panel that is slow to draw.
void DelayScreenshotPaint()
{
    const char* text = std::getenv("PF_SCREENSHOT_DELAY");
    const double seconds = text ? std::atof(text) : 0.0;
    if (seconds > 0.0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The window's picture as PNG bytes; false when it cannot be made. The
// paint lies outside the shut-down's count (RunEnd.h), the wait for the
// graph before it does not: a worker that never lets go of the graph mutex
// keeps it for ever, and the count then ends the run. The mutex is not
// held across the paint, which takes it where it needs it.
bool PaintScreenshot(CWnd* window, pf::RunEnd& runEnd, std::vector<BYTE>& bytes)
{
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    }
    runEnd.BeginPaint();
    DelayScreenshotPaint();
    std::unique_ptr<Gdiplus::Bitmap> picture = pf::ui::test::Screenshot(window);
    Gdiplus::CLSID png;
    const bool made = picture && Gdiplus::FindImageEncoder("image/png", &png) >= 0
        && picture->Save(bytes, &png) == Gdiplus::Ok;
    runEnd.EndPaint();
    return made;
}

// The outputs of the run that a display's user agreed to replace although
// they are read-only.
using ReadOnlyConsent = std::set<std::string>;

// An output that is read-only now, unless the user agreed to replace it,
// is refused as at the start, after the one message: it may have turned
// read-only while the run went on.
bool RefusesReadOnlyOutput(const std::string& output, const ReadOnlyConsent& consent)
{
    if (!pf::IsReadOnlyFile(output.c_str()) || consent.count(output) != 0)
        return false;
    Complain("cannot write '%s': %s\n", output.c_str(), CEXEDoc::kReadOnlyReason);
    return true;
}

// The screenshot painted and written; the reason when it was not.
std::string WriteScreenshot(const std::string& path, CWnd* window, pf::RunEnd& runEnd)
{
    std::vector<BYTE> bytes;
    if (!PaintScreenshot(window, runEnd, bytes))
        return "the window's picture cannot be made";
    std::string reason;
    pf::FileReplacement file;
    if (file.Open(path.c_str(), reason))
        file.Commit(std::string(bytes.begin(), bytes.end()), reason);
    return reason;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the path names the file the program's standard output writes to
// (/dev/stdout, say): an output's bytes, which no line may follow there.
bool IsStandardOutput(const std::string& path)
{
    struct stat named { };
    struct stat output { };
    return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &output) == 0 && SameFile(named, output);
}

// Names the run's outputs as soon as they are whole, before the ordered
// shut-down, which the watchdog may cut short: the render first, so that a
// slow paint of the screenshot cannot lose it, then the screenshot. A run
// that fails replaces nothing: the file the render replaced is kept (held
// open) until the screenshot is written too, and put back when it is not;
// an interrupted run keeps the finished render. The run's exit code.
int WriteOutputs(
    const pf::CommandLine& line, CWnd* window, pf::RunEnd& runEnd, const ReadOnlyConsent& consent)
{
    const bool screenshot = !line.screenshot.empty() && window;
    std::string reason;
    pf::KeptFile earlierRender;
    if (g_render) {
        if (RefusesReadOnlyOutput(line.renderTo, consent))
            return pf::kExitRenderFailed;
        // Where it cannot be kept (it cannot be read), the finished render
        // stays whatever becomes of the screenshot.
        if (screenshot)
            earlierRender.Keep(line.renderTo.c_str(), reason);
        if (!g_render->Commit(reason)) {
            Complain("render to '%s' not completed: %s\n", line.renderTo.c_str(), reason.c_str());
            return pf::kExitRenderFailed;
        }
    }
    if (screenshot) {
        const bool refused = RefusesReadOnlyOutput(line.screenshot, consent);
        reason = refused ? std::string() : WriteScreenshot(line.screenshot, window, runEnd);
        if (refused || !reason.empty()) {
            if (!refused)
                Complain("cannot write '%s': %s\n", line.screenshot.c_str(), reason.c_str());
            std::string restoreFailure;
            if (!earlierRender.Restore(restoreFailure))
                Complain("the render '%s' stays: its earlier file cannot be put back: %s\n",
                    line.renderTo.c_str(), restoreFailure.c_str());
            return pf::kExitRenderFailed;
        }
    }
    // A standard output that took an output takes nothing else: the line
    // goes to stderr.
    const bool outputOnStdout
        = IsStandardOutput(line.renderTo) || (screenshot && IsStandardOutput(line.screenshot));
    if (g_render)
        std::fprintf(outputOnStdout ? stderr : stdout, "wrote %s (%lld frames, 2 channels, %u Hz)\n",
            line.renderTo.c_str(), static_cast<long long>(g_render->GetRenderedFrames()),
            g_render->GetRenderedRate());
    return pf::kExitDone;
}

// Whether the run may write the output: false, after the one message, for
// one that cannot be created (CanCreateFile), and for one that names the
// schematic being run (a slip of the keyboard), which the wave or the
// picture would replace: FILE, else the program's own file where it runs
// the package it holds.
bool MayWriteOutput(const std::string& output, const pf::CommandLine& line, bool exported)
{
    const bool ownPackage = line.file.empty() && exported;
    const std::string schematic = ownPackage ? pf::GetModuleFileName() : line.file;
    std::string reason;
    if (!schematic.empty() && pf::NameOneFile(output, schematic))
        reason = ownPackage ? "it would replace the program being run, which holds its schematic"
                            : "it would replace the schematic being run";
    else if (pf::CanCreateFile(output, reason))
        return true;
    Complain("cannot write '%s': %s\n", output.c_str(), reason.c_str());
    return false;
}

// Whether the render and the screenshot may both be written: false, after
// the one message, where they name one file, which the screenshot would
// replace the render in. A stream (a FIFO, a device) takes both in turn.
bool MayWriteBothOutputs(const pf::CommandLine& line)
{
    if (line.renderTo.empty() || line.screenshot.empty() || !pf::NameOneFile(line.renderTo, line.screenshot)
        || pf::IsStreamTarget(line.renderTo))
        return true;
    Complain("cannot write '%s': the render is written to the same file\n", line.screenshot.c_str());
    return false;
}

// Whether the run may replace the read-only files its outputs name: asked
// on a display, as a save asks; refused without one, where nobody can say
// yes. False after the one message; the outputs agreed to go into `consent`.
bool MayReplaceReadOnlyOutputs(const pf::CommandLine& line, bool asking, ReadOnlyConsent& consent)
{
    for (const std::string* output : {&line.renderTo, &line.screenshot}) {
        if (output->empty() || consent.count(*output) != 0 || !pf::IsReadOnlyFile(output->c_str()))
            continue;
        if (asking && pf::ui::CurrentBackend() == pf::ui::BackendKind::Display) {
            CString question;
            question.Format("\"%s\" is read-only.\nReplace it anyway?", output->c_str());
            if (AfxMessageBox(question.GetString(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) {
                consent.insert(*output);
                continue;
            }
        }
        Complain("cannot write '%s': %s\n", output->c_str(), CEXEDoc::kReadOnlyReason);
        return false;
    }
    return true;
}

// The audio library's device probe (ProbeAudioDevicesAhead) ends before
// the program does, whatever way its run ends.
struct AudioProbeEnd {
    AudioProbeEnd() = default;
    ~AudioProbeEnd() { pf::FinishAudioDevicesProbe(); }
    AudioProbeEnd(const AudioProbeEnd&) = delete;
    AudioProbeEnd& operator=(const AudioProbeEnd&) = delete;
};

// The start-up's first step: the program's services (symbols, the core's
// hooks, every folder's components, the value-record hooks, the engines'
// settings source, the table addresses) through the program's one
// composition root. The window layer puts its message presenter in when it
// starts; the program's loads run without a progress dialog, so no pump.
// Everything is taken down, in reverse, when the object goes.
std::unique_ptr<pf::ProgramServices> InstallEngineServices()
{
    return std::make_unique<pf::ProgramServices>(pf::ProgramSources());
}

using ProgramIcons = std::vector<std::shared_ptr<const Gdiplus::Bitmap>>;

// The icons of an editor that opens a display, being drawn on a worker;
// none (not valid) for any other run.
std::shared_future<ProgramIcons> DrawEditorIconsAhead(const pf::CommandLine& line)
{
    const char* display = std::getenv("DISPLAY");
    if (!line.edit || line.headless || !display || !*display)
        return {};
    return std::async(std::launch::async, [] { return ProgramWindowIcons({}); }).share();
}

// The document of the run: the schematic of FILE, trusted or asked about
// (SchematicTrust.h), else the package's. Without one the run ends with the
// exit code given, after the one message.
int OpenDocument(const pf::CommandLine& line, const pf::SchematicFile& schematic, bool asking,
                 std::unique_ptr<CEXEDoc>& doc)
{
    pf::SchematicOrigin origin;
    origin.fromElsewhere = !line.file.empty();
    origin.path = schematic.path;
    origin.digest = schematic.digest;
    origin.trustGiven = line.trust;
    // Without a display the one line below says why FILE cannot be read;
    // the load's box would print the same failure a second time.
    origin.damageToldByCaller = !asking && !line.file.empty();
    pf::TrustAsker ask;
    // The display opens for the question; one that cannot be opened leaves
    // nobody to ask.
    if (asking)
        ask = [](const CString& question) {
            if (pf::ui::CurrentBackend() != pf::ui::BackendKind::Display)
                return pf::TrustAnswer::kCancel;
            return pf::AskToTrust(question);
        };
    pf::OpenedSchematic opened = pf::OpenSchematicDocument(origin, ask);
    switch (opened.outcome) {
    case pf::OpenedSchematic::Outcome::kRuns:
    case pf::OpenedSchematic::Outcome::kHeld:
        doc = std::move(opened.doc);
        return pf::kExitDone;
    case pf::OpenedSchematic::Outcome::kNotTrusted: {
        CString names;
        for (const CString& name : opened.reaching)
            names += (names.IsEmpty() ? "" : ", ") + name;
        Complain("'%s' was not run: it can start programs, write files or run its own "
                 "machine code (%s); --trust runs it\n",
                 line.file.c_str(), names.GetString());
        // A stop ends the question as Cancel does.
        return pf::kExitNotTrusted;
    }
    case pf::OpenedSchematic::Outcome::kNotReadable:
        break;
    }
    if (line.file.empty()) {
        // A package that cannot be read leaves the start picture.
        doc = std::make_unique<CEXEDoc>();
        return pf::kExitDone;
    }
    Complain("'%s' is not a readable schematic: %s\n", line.file.c_str(),
             "the schematic is damaged or incomplete");
    return pf::kExitNotReadable;
}

int RunProgram(int argc, char** argv, pf::RunEnd& runEnd)
{
    pf::SetThreadRole(pf::ThreadRole::Gui);
    // A program with a package of its own is an exported application: it
    // runs its schematic and is never the editor.
    const bool exported = HasPackageSignature(pf::GetModuleFileName().c_str());
    // It plays into JACK under its own file's name.
    if (exported)
        pf::SetJackClientName(std::filesystem::path(pf::GetModuleFileName()).filename().string());
    pf::CommandLine line;
    std::string error;
    if (!pf::ParseCommandLine(argc - 1, argv + 1, line, error, !exported)) {
        Complain("%s\n%s", error.c_str(), pf::UsageText(g_programName, !exported).c_str());
        return pf::kExitUsage;
    }
    if (line.action == pf::CommandLine::Action::kHelp) {
        std::fputs(pf::UsageText(g_programName, !exported).c_str(), stdout);
        return pf::kExitDone;
    }
    if (line.action == pf::CommandLine::Action::kVersion) {
        std::printf("patchforge %s\n", PF_VERSION);
        return pf::kExitDone;
    }

    // An output that is a FIFO is written once its reader comes, unless the
    // run is asked to end first; any other FIFO (a schematic's file, a save)
    // is written only where its reader is there already.
    pf::SetFifoReaderWait(
        [outputs = std::vector<std::string>{line.renderTo, line.screenshot}](const std::string& fifo) {
            return !fifo.empty() && std::find(outputs.begin(), outputs.end(), fifo) != outputs.end()
                && !StopRequested();
        });
    // A render or a screenshot that cannot be written fails the run before
    // it creates anything: no device is asked for, so none is spoken of.
    for (const std::string* output : {&line.renderTo, &line.screenshot}) {
        if (!output->empty() && !MayWriteOutput(*output, line, exported))
            return pf::kExitRenderFailed;
    }
    if (!MayWriteBothOutputs(line))
        return pf::kExitRenderFailed;
    // A read-only output is refused now when no display will open to ask
    // about it (a render never has one).
    const char* display = std::getenv("DISPLAY");
    ReadOnlyConsent readOnlyConsent;
    if ((line.headless || !display || !*display) && !MayReplaceReadOnlyOutputs(line, false, readOnlyConsent))
        return pf::kExitRenderFailed;

    // The file is read before anything starts, so that a bad FILE ends the
    // run at once and creates nothing.
    pf::SchematicFile schematic;
    // The editor starts a new schematic for a file still to be made, and
    // saves it there.
    bool newFile = false;
    if (!line.file.empty()) {
        const int read = pf::ReadSchematicFile(line.file, schematic, error);
        newFile = read != pf::kExitDone && line.edit && pf::IsNewSchematicPath(line.file);
        if (read != pf::kExitDone && !newFile) {
            Complain(read == pf::kExitCannotOpen ? "cannot open '%s': %s\n"
                                                  : "'%s' is not a readable schematic: %s\n",
                     line.file.c_str(), error.c_str());
            return read;
        }
    }

    // The display's libraries load, and a run for a listener asks the JACK
    // server for its client, while the program starts. The audio library's
    // device list is taken once the client is open (so the driver's client
    // keeps the program's name), in time for the devices the load lists.
    if (!line.headless)
        pf::ui::PreloadDisplay();
    // The editor opens its display first thing, with its icons (drawn: an
    // editor never runs a package); they are drawn meanwhile on a worker.
    const std::shared_future<ProgramIcons> editorIcons = DrawEditorIconsAhead(line);
    CAsioDriverSettings audio;
    // Declared before the client's worker: it is joined after it.
    const AudioProbeEnd probeEnd;
    std::future<CJackAsioDriver::ClientPtr> jackClient;
    if (line.renderTo.empty()) {
        jackClient = std::async(std::launch::async, [] {
            CJackAsioDriver::ClientPtr client = CJackAsioDriver::OpenServerClient();
            pf::ProbeAudioDevicesAhead();
            return client;
        });
        audio.jackClient = [&jackClient] { return jackClient.get(); };
    } else {
        g_render = std::make_shared<CWavRender>(line.renderTo, WavSampleFormat::Int16);
        g_render->KeepNamingForCommit();
        g_render->SetSeconds(line.seconds);
        g_render->SetSampleRate(uint32_t(line.renderRate));
        audio.wavRender = g_render;
        audio.wavRenderOnly = true;
    }
    TitleLaterBoxes();
    const std::unique_ptr<pf::ProgramServices> services = InstallEngineServices();
    pf::NoteStartStep("services installed");
    // Only a display can ask whether a schematic may run. A desktop start
    // opens it when the first window or question needs it: it loads its
    // schematic and starts its audio first. The editor is a window first: its
    // display opens now, while the JACK client is still being opened on the
    // worker, so that the two waits overlap.
    const pf::ui::DisplayOpening opening
        = line.edit ? pf::ui::DisplayOpening::kNow : pf::ui::DisplayOpening::kOnFirstUse;
    const bool asking = pf::ui::Initialise(line.headless || std::getenv("DISPLAY") == nullptr, opening)
        == pf::ui::BackendKind::Display;
    if (!MayReplaceReadOnlyOutputs(line, asking, readOnlyConsent))
        return pf::kExitRenderFailed;
    // Every window of the program carries its icon, an exported
    // application's own once its package is read; drawn when the display
    // opens (for a desktop start after the schematic has started to play).
    pf::ui::SetProgramIcons([editorIcons] {
        return editorIcons.valid() ? editorIcons.get() : ProgramWindowIcons(g_appIconFile);
    });
    if (pf::IsStartTraceArmed())
        pf::ui::SetFirstDrawnHook(pf::NoteFirstPaint);
    ProgramHosts hosts(audio, g_render == nullptr);
    pf::shell::RegisterShellResources();
    InstallSchematicWindowFactory(MakeFrontPanelSchematicWnd);
    // Before the document loads: its code components make their editors.
    SetCodeEditFactory(MakeCodeEditWindow);

    int exitCode = pf::kExitDone;
    SetEditMode(line.edit);
    {
        CEXEApp app;
        if (schematic.file) {
            g_modulePath = pf::GetModuleFileName().c_str();
            if (!app.UseSchematicFile(schematic.file.release())) {
                Complain("'%s' is not a readable schematic: %s\n", line.file.c_str(),
                         "its header cannot be read");
                app.ExitInstance();
                return pf::kExitNotReadable;
            }
        } else if (!line.edit) {
            app.LoadEmbeddedSchematic(pf::GetModuleFileName().c_str());
            // The package may give the program a name of its own.
            TitleLaterBoxes();
        }
        if (g_render && !g_pSchematicFile) {
            Complain("--render-to needs a FILE: this program holds no schematic\n%s",
                     pf::UsageText(g_programName, !exported).c_str());
            app.ExitInstance();
            return pf::kExitUsage;
        }

        // The run's time counts from before the schematic opens: a box its
        // load shows, or the trust question, ends at that time too.
        if (!g_render)
            runEnd.SetTimeLimit(line.seconds);
        // The editor's frame and toolbox are made while the JACK client is
        // still being opened on the worker, before the load waits for it.
        CProgramWindows windows;
        windows.PrepareEditor(line.file.c_str());
        std::unique_ptr<CEXEDoc> doc;
        pf::CommandLine opening = line;
        if (newFile)
            opening.file.clear();
        const int opened = OpenDocument(opening, schematic, asking, doc);
        if (!doc) {
            windows.Close();
            app.ExitInstance();
            return opened;
        }

        pf::NoteStartStep("schematic loaded");
        if (asking)
            windows.SetTrustAsker([](const CString& question) { return pf::AskToTrust(question); });
        // An exported application never turns into the editor.
        windows.SetRunsOwnPackage(exported);
        windows.SetRunningDigest(schematic.digest);
        windows.Open(std::move(doc), line.file.c_str());

        g_runWindows = &windows;
        pf::NoteStartStep("windows opened");
        if (!g_render)
            SetTimer(nullptr, 0, kAudioWatchMs, WatchAudio);
        if (pf::IsStartTraceArmed())
            SetTimer(nullptr, 0, 5, ReportStartTrace);
        if (g_render) {
            const std::string reason = RunRender(windows.Doc()->GetSynth(), runEnd);
            if (!reason.empty()) {
                Complain("render to '%s' not completed: %s\n", line.renderTo.c_str(),
                         reason.c_str());
                exitCode = pf::kExitRenderFailed;
            }
        } else {
            AnnounceReady();
            pf::ui::RunMessageLoop();
        }

        if (exitCode == pf::kExitDone)
            exitCode = WriteOutputs(line, windows.Frame(), runEnd, readOnlyConsent);
        pf::ReportStartTrace(PlayingDevice());
        // The windows go, then the document.
        g_runWindows = nullptr;
        windows.Close();
        // Workers of deleted components end once they see the graph mutex
        // free; they are joined before the statics they use go.
        pf::io::JoinRetiredNoteWorkers();
        app.ExitInstance();
    }
    SetCodeEditFactory(nullptr);
    pf::ui::Shutdown();
    return exitCode;
}

} // namespace

int main(int argc, char** argv)
{
    // PF_TRACE_START counts main's entry from here.
    pf::ArmStartTrace();
    // Before the first memory file: a file that meets the file-size limit
    // fails with EFBIG, which the program tells, instead of a SIGXFSZ that
    // ends it without a word.
    pf::IgnoreSignalLeftAtDefault(SIGXFSZ);
    pf::SetMemoryFileLimitHandler(EndAtMemoryFileLimit);
    // The code pages' memory file is made now, before any thread or library
    // starts: under a file-size limit too small for it the run ends here,
    // before the audio worker opens its JACK client. A JACK client ended
    // half-made leaves JACK's database in /dev/shm broken for every later
    // client on the machine.
    pf::TryCodePages();
    // Before any thread starts and before the first walk learns its stack.
    pf::GiveThreadsWalkStacks();
    // A walk through texts that are joined where links meet makes and frees
    // texts of up to tens of megabytes many times over: what is freed stays
    // with the program for the next, instead of going back to the system
    // and being faulted in again page by page.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    g_programName = InvokedName(argc > 0 ? argv[0] : nullptr);
    // First of all: from here on a signal ends the run through the ordered
    // shut-down, whatever the program is doing when it comes, and the run
    // ends in time whatever its threads do.
    pf::RunEnd runEnd(g_programName);
    int exitCode = pf::kExitDone;
    try {
        exitCode = RunProgram(argc, argv, runEnd);
    } catch (const std::exception& error) {
        Complain("%s\n", error.what());
        exitCode = pf::kExitNotReadable;
    }
    runEnd.Finish();
    return exitCode;
}
