// The edit mode end to end on a real X display (a private Xvfb server): the
// program (patchforge --edit new.pfe) driven only with xdotool builds the
// README's first-session patch from the toolbox (two Floats, Sample Rate,
// two Float Divides, Sine, two Mono outputs: 440 Hz divided by half of the
// sample rate into the Sine), types the Floats' values, draws the links,
// undoes and redoes the last one, saves with Ctrl+S and is closed from its
// File menu without a question; the file then holds the patch, and renders
// of it are a 440 Hz tone on both channels at 44,100 and at 48,000 Hz.
// Pointer positions come from the grid (zoom 8, origin (0, 0)) and the
// window's place; the connectors' places from the same components made in
// this process.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "editor/tools/EditorFrame.h"
#include "editor/references/InstRef.h"
#include "editor/tools/Toolbox.h"
#include "files/DocumentHeader.h"
#include "engine/Synth.h"
#include "JackListening.h"
#include "platform/audio/JackTestServer.h"
#include "platform/mfc/File.h"
#include "platform/win32/Locks.h"
#include "support/ProgramDisplay.h"
#include "support/SchematicFiles.h"

namespace {

constexpr int kEndToEndStartMs = 30000;
constexpr int kStepMs = 10000;
constexpr float kZoom = 8.0f;

// The patch: each component's type and grid place, in the order placed
// (the README's steps, and examples/session, which writes the same patch).
struct Placed {
    const char* name;
    short typeId;
    int gridX;
    int gridY;
};
constexpr Placed kPatch[] = {
    {"Float", 11, 4, 18},       {"Float", 11, 4, 10},        {"Sample Rate", 472, 4, 2},
    {"Float Divide", 66, 22, 4}, {"Float Divide", 66, 32, 16}, {"Sine", 33, 42, 14},
    {"Mono Out", 76, 56, 12},    {"Mono Out", 76, 56, 20},
};
// Their places in that list.
constexpr int kFrequencyAt = 0;
constexpr int kTwoAt = 1;
constexpr int kSampleRateAt = 2;
constexpr int kHalfRateAt = 3;
constexpr int kFractionAt = 4;
constexpr int kSineAt = 5;
constexpr int kMonoOutAAt = 6;
constexpr int kMonoOutBAt = 7;

std::string Text(int value)
{
    return std::to_string(value);
}

// xdotool with its exit code (and output), for steps a test retries.
int RunXdotool(std::vector<std::string> args, std::string* out = nullptr)
{
    args.insert(args.begin(), "xdotool");
    return pf_test::RunProgram(args, out, kStepMs);
}

// The schematic stream of an empty top module at zoom 8.
void WriteEmptyEditSchematic(const std::string& path)
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    CSynth engine;
    auto* top = new CInstCustom(&engine, engine.GetRootInstCustom(), nullptr, 10, 10);
    engine.GetRootInstCustom()->AddContentInst(top);
    pf_test::WriteSchematicFile(path, engine, *top, kZoom);
}

// "N components, M links" of a schematic file's top module.
std::string TopModuleCounts(const std::string& path)
{
    const std::vector<uint8_t> bytes = pf_test::ReadFileBytes(path);
    if (bytes.empty())
        return "unreadable";
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    CSynth engine;
    CMemFile file(const_cast<BYTE*>(bytes.data()), UINT(bytes.size()));
    CArchive archive(&file, CArchive::load);
    CDocumentHeader header;
    ReadDocumentHeader(archive, header);
    engine.m_bitmapPool.Load(archive, CSynth::kFileVersion);
    uint16_t typeId = 0;
    archive >> typeId;
    auto* top = new CInstCustom(&engine, engine.GetRootInstCustom(), nullptr, 10, 10);
    top->LoadBin(archive, CSynth::kFileVersion);
    engine.GetRootInstCustom()->AddContentInst(top);
    return Text(top->GetContent()->GetInstCount()) + " components, " + Text(top->GetContent()->GetLinkCount()) +
           " links";
}

// Tells when a file of the folder is put in place whole: renamed there (as
// a save does) or closed after writing.
class SaveWatch {
public:
    SaveWatch(const std::string& folder, std::string name)
        : m_fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), m_name(std::move(name))
    {
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~SaveWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SaveWatch(const SaveWatch&) = delete;
    SaveWatch& operator=(const SaveWatch&) = delete;

    // True once the file was put in place, false after `ms` without it.
    bool Wait(int ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{m_fd, POLLIN, 0};
            if (m_fd < 0 || left.count() <= 0 || ::poll(&ready, 1, int(left.count())) <= 0)
                return false;
            alignas(inotify_event) char events[4096];
            const ssize_t got = ::read(m_fd, events, sizeof events);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->len > 0 && m_name == event->name)
                    return true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd;
    std::string m_name;
};

class EditModeEndToEndXvfb : public pf_test::ProgramDisplayTest {
protected:
    void SetUp() override
    {
        SetUpDisplayCase("edit-mode-end-to-end", true);
        if (IsSkipped() || HasFatalFailure())
            return;
        // The mirror: the patch's components where the program places them,
        // for their connectors' places.
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        m_mirror = std::make_unique<CSynth>();
        m_mirrorTop = new CInstCustom(m_mirror.get(), m_mirror->GetRootInstCustom(), nullptr, 10, 10);
        m_mirror->GetRootInstCustom()->AddContentInst(m_mirrorTop);
        for (const Placed& placed : kPatch) {
            CInstBase* inst = CreateInst(m_mirror.get(), m_mirrorTop, placed.typeId, placed.gridX, placed.gridY);
            ASSERT_NE(inst, nullptr) << placed.name;
            m_mirrorTop->AddContentInst(inst);
        }
    }
    void TearDown() override
    {
        if (m_program && !m_program->Poll()) {
            m_program->Signal(SIGKILL);
            m_program->Wait();
        }
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        m_mirror.reset();
    }

    // The program's editor frame, once it shows; its client area's place on
    // the screen (the frame's bottom part, under its menu bar).
    bool WaitForEditor(const std::string& title = "new.pfe - Patchforge Editor")
    {
        return pf_test::PollUntil(
            [&] {
                std::string out;
                if (RunXdotool({"search", "--onlyvisible", "--name", title}, &out) == 0 &&
                    !out.empty()) {
                    m_window = out.substr(0, out.find('\n'));
                    std::string geometry;
                    RunXdotool({"getwindowgeometry", "--shell", m_window}, &geometry);
                    std::istringstream lines(geometry);
                    int x = 0, y = 0, height = 0;
                    for (std::string line; std::getline(lines, line);) {
                        const size_t equals = line.find('=');
                        const std::string key = line.substr(0, equals);
                        const int value = std::atoi(line.c_str() + equals + 1);
                        if (key == "X")
                            x = value;
                        else if (key == "Y")
                            y = value;
                        else if (key == "HEIGHT")
                            height = value;
                    }
                    m_client = CPoint(x, y + height - CEditorFrame::kClientHeight);
                    return height >= CEditorFrame::kClientHeight;
                }
                return m_program->Poll();
            },
            kEndToEndStartMs);
    }
    // Screen points of the toolbox and of the schematic window's client
    // area.
    CPoint Toolbox(int x, int y) const { return m_client + CPoint(x, y); }
    CPoint Schematic(float x, float y) const
    {
        return m_client + CPoint(CEditorFrame::kToolboxWidth + int(x + 0.5f),
                                 CEditorFrame::kNavigatorHeight + int(y + 0.5f));
    }
    // Connector n (inputs first, then outputs) of the patch's component at
    // that index.
    CPoint ConnectorOf(int index, int n) const
    {
        const Gdiplus::PointF centre = CInstRef(m_mirrorTop->GetContentInst(index)).GetConnectorCentre(n, kZoom);
        return Schematic(centre.X, centre.Y);
    }
    CPoint InputOf(int index, int n) const { return ConnectorOf(index, n); }
    CPoint OutputOf(int index, int n) const
    {
        return ConnectorOf(index, m_mirrorTop->GetContentInst(index)->GetInputCount() + n);
    }
    // A point of the Float's box where its value takes the press.
    CPoint ValueOf(int index) const
    {
        const CInstRef ref(m_mirrorTop->GetContentInst(index));
        const Gdiplus::RectF box = ref.GetPixelRect(kZoom);
        for (float y = box.Y; y < box.Y + box.Height; y += 1.0f)
            for (float x = box.X + box.Width / 2.0f; x < box.X + box.Width; x += 1.0f)
                if (ref.DoubleClick(int(x), int(y), kZoom))
                    return Schematic(x, y);
        ADD_FAILURE() << "no value area";
        return CPoint();
    }

    void Drag(CPoint from, CPoint to)
    {
        const CPoint middle((from.x + to.x) / 2, (from.y + to.y) / 2);
        ASSERT_EQ(RunXdotool({"mousemove", "--sync", Text(from.x), Text(from.y), "mousedown", "1", "mousemove",
                           "--sync", Text(from.x + 12), Text(from.y), "mousemove", "--sync", Text(middle.x),
                           Text(middle.y), "mousemove", "--sync", Text(to.x), Text(to.y), "sleep", "0.2",
                           "mouseup", "1", "sleep", "0.3"}),
                  0);
    }
    void Keys(std::vector<std::string> keys)
    {
        keys.insert(keys.begin(), {"key", "--delay", "60"});
        ASSERT_EQ(RunXdotool(keys), 0);
    }
    // From the toolbox: the filter field emptied and given the name, then
    // the item it selects (the first line under the field) dragged to the
    // component's grid place.
    void PlaceFromToolbox(const Placed& placed)
    {
        const CPoint field = Toolbox(60, CToolboxItemWnd::kFilterHeight / 2);
        ASSERT_EQ(RunXdotool({"mousemove", "--sync", Text(field.x), Text(field.y), "click", "1", "sleep", "0.2"}), 0);
        // The field holds the name typed for the component before: as many
        // keys as that has letters empty it (each key waits its delay).
        if (m_filterLength > 0) {
            std::vector<std::string> erase{"End"};
            erase.insert(erase.end(), m_filterLength, "BackSpace");
            Keys(erase);
        }
        ASSERT_EQ(RunXdotool({"type", "--delay", "60", placed.name}), 0);
        m_filterLength = std::strlen(placed.name);
        const CPoint item = Toolbox(60, CToolboxItemWnd::kFilterHeight + CToolboxItemWnd::kRowHeight / 2);
        Drag(item, Schematic(float(placed.gridX) * kZoom, float(placed.gridY) * kZoom));
    }

    // Types the value into the Float at that index, as a user does: a click
    // on its value, Ctrl+A, the text, Return.
    void TypeValue(int index, const std::string& text)
    {
        const CPoint value = ValueOf(index);
        ASSERT_EQ(RunXdotool({"mousemove", "--sync", Text(value.x), Text(value.y), "click", "1", "sleep", "0.3"}), 0);
        Keys({"ctrl+a"});
        ASSERT_EQ(RunXdotool({"type", "--delay", "60", text}), 0);
        Keys({"Return"});
    }

    // The patch from the toolbox: the eight components, the Floats' values
    // typed, the links drawn as the README's steps say.
    void BuildPatch()
    {
        for (const Placed& placed : kPatch)
            PlaceFromToolbox(placed);
        TypeValue(kFrequencyAt, "440");
        TypeValue(kTwoAt, "2");
        Drag(OutputOf(kSampleRateAt, 0), InputOf(kHalfRateAt, 0));
        Drag(OutputOf(kTwoAt, 0), InputOf(kHalfRateAt, 1));
        Drag(OutputOf(kFrequencyAt, 0), InputOf(kFractionAt, 0));
        Drag(OutputOf(kHalfRateAt, 0), InputOf(kFractionAt, 1));
        Drag(OutputOf(kFractionAt, 0), InputOf(kSineAt, 0));
        Drag(OutputOf(kSineAt, 0), InputOf(kMonoOutAAt, 0));
        Drag(OutputOf(kSineAt, 0), InputOf(kMonoOutBAt, 0));
    }

    std::unique_ptr<pf_test::Program> m_program;
    std::string m_window;
    CPoint m_client;
    std::unique_ptr<CSynth> m_mirror;
    CInstCustom* m_mirrorTop = nullptr;
    size_t m_filterLength = 0;
};

// Seconds: the program is driven as a user drives it, some hundred keys
// and fifteen drags through the X server, with xdotool's pauses between the
// keys and around each drop; every other wait ends at its event.
TEST_F(EditModeEndToEndXvfb, APatchBuiltFromTheToolboxIsSavedAndRendersA440HzTone)
{
    const std::string schematic = m_dir + "/new.pfe";
    WriteEmptyEditSchematic(schematic);
    m_program = std::make_unique<pf_test::Program>();
    ASSERT_TRUE(m_program->Start({PF_PATCHFORGE, "--edit", schematic}));
    ASSERT_TRUE(WaitForEditor()) << m_program->Err();
    ASSERT_FALSE(m_program->Poll()) << m_program->Err();

    // 1 to 3. The patch from the toolbox, its value and its links.
    BuildPatch();
    // 4. The last link goes and comes back; the patch is saved; the window
    // closes from its File menu with nothing to ask. The save ends with its
    // file renamed into place: that event, however long a slow build takes
    // to reach it, comes before the title is read.
    SaveWatch save(m_dir, "new.pfe");
    Keys({"ctrl+z", "ctrl+y", "ctrl+s"});
    ASSERT_TRUE(save.Wait(kEndToEndStartMs)) << "the save did not end";
    ASSERT_TRUE(pf_test::PollUntil(
        [&] {
            std::string out;
            return RunXdotool({"search", "--onlyvisible", "--name", "^new.pfe - Patchforge Editor$"}, &out) == 0 &&
                   !out.empty();
        },
        kStepMs))
        << "the title still shows unsaved changes";
    Keys({"alt+f"});
    Keys({"End", "Return"});
    ASSERT_TRUE(m_program->Wait(kEndToEndStartMs)) << "the program did not end: a question may be up";
    EXPECT_EQ(m_program->Status(), 0) << m_program->Err();

    // 5. The file holds the patch, and it sounds at 440 Hz on both channels
    // at either rate.
    EXPECT_EQ(TopModuleCounts(schematic), "8 components, 7 links");
    const std::string wav = m_dir + "/out.wav";
    for (const char* rate : {"44100", "48000"}) {
        SCOPED_TRACE(rate);
        std::string out;
        ASSERT_EQ(pf_test::RunProgram({PF_PATCHFORGE, "--headless", "--render-to", wav, "--seconds", "2", "--rate",
                                       rate, schematic},
                                      &out, kEndToEndStartMs),
                  0)
            << out;
        EXPECT_EQ(pf_test::RunProgram({PF_WAVCHECK, wav, "--frames", Text(2 * std::atoi(rate)), "--freq", "440:0.5",
                                       "--same-channels"},
                                      &out, kEndToEndStartMs),
                  0)
            << out;
    }
}

// A new schematic is heard while it is built: once the Sine reaches the two
// Mono outputs, the program plays the 440 Hz tone on both ports of the JACK
// server, at the server's 48,000 Hz; a value typed into the Float then is
// heard at once (660 Hz). Then, as the README's export step says, the patch
// selected with a band and a right-click on one of its components makes
// Make Module: the patch falls silent (its outputs became the module's
// pins), and the file saved holds the one module. As above, the user's keys
// and drags take seconds.
TEST_F(EditModeEndToEndXvfb, ANewSchematicIsHeardWhileItIsBuiltFollowsATypedValueAndMakeModuleSilencesIt)
{
    PF_SKIP_WITHOUT_JACKD();
    pf_test::JackTestServer server(48000);
    ASSERT_TRUE(server.Answers()) << server.Log();
    const std::string schematic = m_dir + "/new.pfe";
    m_program = std::make_unique<pf_test::Program>();
    ASSERT_TRUE(m_program->Start({PF_PATCHFORGE, "--edit", schematic}));
    ASSERT_TRUE(WaitForEditor()) << m_program->Err();
    BuildPatch();
    const auto hears = [&](const std::function<bool(const pf_test::Heard&)>& enough) {
        return pf_test::ListenUntil(m_dir + "/jack.wav", enough, kEndToEndStartMs);
    };
    const auto near = [](double value, double expected) { return std::abs(value - expected) <= 1.0; };
    for (const double frequency : {440.0, 660.0}) {
        if (frequency != 440.0)
            TypeValue(kFrequencyAt, "660");
        const pf_test::Heard heard = hears([&](const pf_test::Heard& sound) {
            return near(sound.Frequency(), frequency) && near(sound.Frequency(1), frequency);
        });
        EXPECT_NEAR(heard.Frequency(), frequency, 1.0) << heard.Describe();
        EXPECT_NEAR(heard.Frequency(1), frequency, 1.0) << heard.Describe();
    }
    // Nothing was saved: the title still marks the changes.
    std::string out;
    EXPECT_EQ(RunXdotool({"search", "--onlyvisible", "--name", "^new.pfe\\* - Patchforge Editor$"}, &out), 0);

    // A band from the empty corner around the whole patch, a right-click on
    // the Sine (one of the selected components), and the menu's second
    // item, Make Module.
    Drag(Schematic(4.0f, 4.0f), Schematic(70.0f * kZoom, 30.0f * kZoom));
    const CPoint sine = Schematic(45.5f * kZoom, 18.5f * kZoom);
    ASSERT_EQ(RunXdotool({"mousemove", "--sync", Text(sine.x), Text(sine.y), "click", "3", "sleep", "0.5"}), 0);
    Keys({"Down", "Down", "Return"});
    const pf_test::Heard silence =
        hears([](const pf_test::Heard& sound) { return sound.RmsDb() < -60.0 && sound.RmsDb(1) < -60.0; });
    EXPECT_LT(silence.RmsDb(), -60.0) << silence.Describe();
    EXPECT_LT(silence.RmsDb(1), -60.0) << silence.Describe();
    SaveWatch save(m_dir, "new.pfe");
    Keys({"ctrl+s"});
    ASSERT_TRUE(save.Wait(kEndToEndStartMs)) << "the save did not end";
    EXPECT_EQ(TopModuleCounts(schematic), "1 components, 0 links");
}

} // namespace
