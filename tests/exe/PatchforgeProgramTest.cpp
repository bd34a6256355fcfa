// The patchforge program run as a user runs it: started by posix_spawn with
// no display and private settings, its exit code and output checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <poll.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "components/data/DataComponents.h"
#include "components/data/files/TextFiles.h"
#include "components/data/values/ScalarValues.h"
#include "components/dsp/DspComponents.h"
#include "components/io/IoComponents.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/module/PresetServices.h"
#include "devices/DefaultAudioStart.h"
#include "engine/Synth.h"
#include "files/DocumentHeader.h"
#include "files/Package.h"
#include "platform/audio/JackTestServer.h"
#include "platform/gdiplus/Image.h"
#include "platform/mfc/File.h"
#include "platform/win32/Locks.h"
#include "platform/win32/Shell.h"
#include "shell/CommandLine.h"
#include "shell/EXEDoc.h"
#include "support/AudioChecks.h"
#include "support/CoreWorld.h"
#include "support/EngineDoubles.h"
#include "support/FifoReader.h"
#include "support/GraphBuilding.h"
#include "support/ProgramRun.h"
#include "support/ProgramSchematic.h"
#include "support/TextShapes.h"
#include "support/SchematicFiles.h"
#include "support/TestEnv.h"
#include "symbols/BuiltinSymbols.h"

namespace {

using pf_test::RunProgram;

constexpr short kFloatId = 11;

class PatchforgeProgram : public ::testing::Test {
protected:
    void SetUp() override { m_dir = pf_test::ScratchDir("patchforge"); }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::string m_dir;
};

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// How many times `part` stands in `text`.
int Count(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

uint32_t Little(const std::vector<uint8_t>& bytes, size_t at, int size)
{
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[at + size_t(i)];
    return value;
}

// The program started with PF_READY_LINE, its output read until it said
// that its run has started, so that a signal sent now ends the run and not
// the start-up.
class ReadyProgram {
public:
    explicit ReadyProgram(const std::vector<std::string>& argv)
    {
        pf::SpawnOptions options;
        options.captureOutput = true;
        options.environment = {"PF_READY_LINE=1"};
        m_started = m_child.Start(argv, options);
        char chunk[4096];
        while (m_started && m_output.find(kReady) == std::string::npos) {
            const long n = m_child.ReadOutput(chunk, sizeof chunk);
            if (n <= 0)
                break;
            m_output.append(chunk, size_t(n));
        }
    }
    bool IsReady() const { return m_output.find(kReady) != std::string::npos; }
    // Reads on until the output holds `part`; false when the program ended
    // first (its --seconds bound the wait).
    bool ReadUntil(const std::string& part)
    {
        char chunk[4096];
        while (m_output.find(part) == std::string::npos) {
            const long n = m_child.ReadOutput(chunk, sizeof chunk);
            if (n <= 0)
                return false;
            m_output.append(chunk, size_t(n));
        }
        return true;
    }
    // Sends the signal, then gives the exit code; the output without the
    // ready line goes to `output`.
    int StopWith(int signal, std::string& output)
    {
        // Never to -1, which would be every process there is.
        if (m_child.Pid() > 0)
            ::kill(m_child.Pid(), signal);
        char chunk[4096];
        for (long n; (n = m_child.ReadOutput(chunk, sizeof chunk)) > 0;)
            m_output.append(chunk, size_t(n));
        const size_t ready = m_output.find(kReady);
        output = m_output;
        if (ready != std::string::npos)
            output.erase(ready, std::strlen(kReady));
        output = pf_test::WithoutJackDatabaseLines(output);
        return m_child.Wait();
    }
    pid_t Pid() const { return m_child.Pid(); }

private:
    static constexpr const char* kReady = "patchforge: ready\n";
    pf::ChildProcess m_child;
    bool m_started = false;
    std::string m_output;
};

std::vector<std::string> FileNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Adds `length` components made by `add` after `from`, each fed by the one
// before on its first input. A module stores at most 255 components, so the
// chain runs through modules of 200 in a row, entered and left through
// module connectors of the ids given; the last module, null where a part
// could not be made.
CInstBase* ChainThroughModules(CInstCustom& top, CInstBase* from, int length, short inId, short outId,
    const std::function<CInstBase*(CInstCustom& module, int i)>& add)
{
    constexpr short kModule = 1;
    constexpr int kPerModule = 200;
    CInstBase* last = from;
    for (int first = 0; first < length; first += kPerModule) {
        auto* module
            = dynamic_cast<CInstCustom*>(pf_test::Add(top, kModule, 6 + 6 * (first / kPerModule), 1));
        CInstBase* in = module ? pf_test::Add(*module, inId, 1, 1) : nullptr;
        CInstBase* out = module ? pf_test::Add(*module, outId, 210, 1) : nullptr;
        if (!in || !out)
            return nullptr;
        module->ArrangeConnectors();
        CInstBase* inner = in;
        for (int i = 0; i < std::min(kPerModule, length - first); ++i) {
            CInstBase* next = add(*module, i);
            if (!next)
                return nullptr;
            pf_test::Link(*module, inner, 0, next, 0);
            inner = next;
        }
        pf_test::Link(*module, inner, 0, out, 0);
        pf_test::Link(top, last, 0, module, 0);
        last = module;
    }
    return last;
}

// Feeds the value of `last` into both audio outputs of the top module,
// through a Float to Poly as the demo feeds them, or straight.
bool FeedTheOutputs(CInstCustom& top, CInstBase* last, bool throughFloatToPoly = true)
{
    constexpr short kFloatToPoly = 19, kMonoOut = 76;
    CInstBase* stream = throughFloatToPoly ? pf_test::Add(top, kFloatToPoly, 40, 1) : last;
    CInstBase* left = pf_test::Add(top, kMonoOut, 46, 1);
    CInstBase* right = pf_test::Add(top, kMonoOut, 46, 6);
    if (!last || !stream || !left || !right)
        return false;
    if (stream != last)
        pf_test::Link(top, last, 0, stream, 0);
    pf_test::Link(top, stream, 0, left, 0);
    pf_test::Link(top, stream, 0, right, 0);
    return true;
}

// A Float of 0.25 through a chain of `length` Float Adds, each fed by the
// one before on its first input, into both audio outputs: its value reaches
// the outputs through walks as deep as the chain is long.
bool WriteFloatChain(const std::string& path, int length)
{
    constexpr short kFloatIn = 3, kFloatOut = 5, kFloatAdd = 59;
    bool complete = false;
    const bool written = pf_test::WriteProgramSchematic(path, [&](CSynth&, CInstCustom& top) {
        auto* value = dynamic_cast<CInstFloat*>(pf_test::Add(top, kFloatId, 1, 1));
        if (!value)
            return;
        value->SetValue(0.25f);
        CInstBase* last
            = ChainThroughModules(top, value, length, kFloatIn, kFloatOut, [](CInstCustom& module, int i) {
                  return pf_test::Add(module, kFloatAdd, 2 + 5 * (i % 40), 4 + 4 * (i / 40));
              });
        complete = FeedTheOutputs(top, last);
    });
    return written && complete;
}

// A note-on (channel 1) that a Midi Event sends once the schematic is
// loaded, through a chain of `length` MIDI channel Filters that pass
// channel 1, into a MIDI Splitter, whose trigger steps a Counter: its count
// over 4 goes straight to both audio outputs (as two-midi-chords.pfe's
// does), 0.25 for the one note, which reaches the Counter only through
// walks as deep as the chain is long.
bool WriteNoteThroughFilters(const std::string& path, int length)
{
    constexpr short kInt = 29, kAfterLoad = 258, kMidiEvent = 199, kMidiIn = 73, kMidiOut = 74,
                    kChannelFilter = 367, kMidiSplitter = 235, kCounter = 326, kFloatDivide = 66;
    bool complete = false;
    const bool written = pf_test::WriteProgramSchematic(path, [&](CSynth&, CInstCustom& top) {
        const auto addInt = [](CInstCustom& module, int value, int x, int y) -> CInstBase* {
            auto* inst = dynamic_cast<CInstInt*>(pf_test::Add(module, kInt, x, y));
            if (inst)
                inst->SetValue(value);
            return inst;
        };
        CInstBase* event = pf_test::Add(top, kMidiEvent, 1, 20);
        CInstBase* status = addInt(top, 144, 1, 1);
        CInstBase* note = addInt(top, 60, 1, 6);
        CInstBase* velocity = addInt(top, 100, 1, 11);
        if (!event || !status || !note || !velocity)
            return;
        pf_test::Link(top, status, 0, event, 0);
        pf_test::Link(top, note, 0, event, 2);
        pf_test::Link(top, velocity, 0, event, 3);
        CInstBase* load = pf_test::Add(top, kAfterLoad, 1, 16);
        if (!load)
            return;
        pf_test::Link(top, load, 0, event, 4);
        // Each module's Filters read their channel from one Int of its own.
        CInstBase* channel = nullptr;
        CInstBase* last = ChainThroughModules(
            top, event, length, kMidiIn, kMidiOut, [&](CInstCustom& module, int i) -> CInstBase* {
                if (i == 0)
                    channel = addInt(module, 1, 1, 200);
                CInstBase* filter = pf_test::Add(module, kChannelFilter, 2 + 5 * (i % 40), 4 + 4 * (i / 40));
                if (!filter || !channel)
                    return nullptr;
                pf_test::Link(module, channel, 0, filter, 1);
                return filter;
            });
        CInstBase* splitter = pf_test::Add(top, kMidiSplitter, 30, 1);
        CInstBase* counter = pf_test::Add(top, kCounter, 34, 1);
        CInstBase* divide = pf_test::Add(top, kFloatDivide, 38, 1);
        auto* four = dynamic_cast<CInstFloat*>(pf_test::Add(top, kFloatId, 34, 6));
        if (!last || !splitter || !counter || !divide || !four)
            return;
        four->SetValue(4.0f);
        pf_test::Link(top, last, 0, splitter, 0);
        pf_test::Link(top, splitter, 4, counter, 0);
        pf_test::Link(top, counter, 0, divide, 0);
        pf_test::Link(top, four, 0, divide, 1);
        complete = FeedTheOutputs(top, divide, false);
    });
    return written && complete;
}

// Writes a schematic whose top module holds two Floats and one link whose
// end names a position past the content, as a damaged file does; its bytes.
std::vector<uint8_t> WriteSchematicWithABrokenLink(const std::string& path)
{
    pf_test::CoreWorld world(pf::BuiltinSymbolBuilders(), pf::EngineServices(),
        std::vector<pf::ComponentFolderRegistration>{&pf::RegisterDataComponents});
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    CSynth engine;
    auto* top = new CInstCustom(&engine, engine.GetRootInstCustom(), nullptr, 10, 10);
    engine.GetRootInstCustom()->AddContentInst(top);
    CInstBase* first = pf_test::Add(*top, kFloatId, 2, 2);
    CInstBase* second = pf_test::Add(*top, kFloatId, 2, 8);
    pf_test::WriteSchematicFile(path, engine, *top);
    const std::vector<uint8_t> unlinked = pf_test::ReadFileBytes(path);
    top->CreateLink(first, second, 0, 0);
    pf_test::WriteSchematicFile(path, engine, *top);
    std::vector<uint8_t> linked = pf_test::ReadFileBytes(path);
    // The first byte that differs is the link count's; the link's record
    // follows it: bend points (1 byte), start (2), output (1), end (2).
    size_t at = 0;
    while (at < unlinked.size() && unlinked[at] == linked[at])
        ++at;
    linked.at(at + 2 + 1 + 2 + 1) = 9;
    pf_test::WriteFileBytes(path, linked.data(), linked.size());
    return linked;
}

// Waits (for a long while at most) until the process holds a file in the
// folder, named or not, of at least `bytes`.
bool WaitUntilWriting(pid_t pid, const std::string& folder, off_t bytes)
{
    const std::string descriptors = "/proc/" + std::to_string(pid) + "/fd";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
            struct stat info {};
            const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
            if (target.rfind(folder + "/", 0) == 0 && ::stat(entry.path().c_str(), &info) == 0 &&
                info.st_size >= bytes)
                return true;
        }
        ::sched_yield();
    }
    return false;
}

// A schematic whose top module is empty: nothing for an audio device to
// play.
bool WriteSchematicWithoutOutputs(const std::string& path)
{
    return pf_test::WriteProgramSchematic(path, [](CSynth&, CInstCustom&) {});
}

// A schematic that brings its own Direct Sound Out, with the audio
// library's first device chosen (made while a host lists one): the program
// plays it through the library, not through a driver.
bool WriteSchematicOnTheLibrarysFirstDevice(const std::string& path)
{
    pf_test::CallLog log;
    pf_test::InstalledHostDoubles hosts(&log);
    hosts.directSound.m_devices = {"first"};
    bool selected = false;
    const bool written = pf_test::WriteProgramSchematic(path, [&](CSynth& engine, CInstCustom& top) {
        CInstBase* out = CreateInst(&engine, &top, kDirectSoundOutTypeId, 4, 4);
        top.AddContentInst(out);
        auto* selector = dynamic_cast<CSelectorItemsBase*>(out);
        if (selector != nullptr && selector->GetItemCount() == 1)
            selector->ToggleItem(0);
        selected = selector != nullptr && selector->IsItemSelected(0);
    });
    return written && selected;
}

// What a rendered file says of itself; frames from its data chunk.
struct WaveShape {
    bool riffWave = false;
    uint32_t channels = 0;
    uint32_t rate = 0;
    uint32_t frames = 0;
};

WaveShape ReadWaveShape(const std::vector<uint8_t>& file)
{
    WaveShape shape;
    if (file.size() < 12 || std::string(file.begin(), file.begin() + 4) != "RIFF" ||
        std::string(file.begin() + 8, file.begin() + 12) != "WAVE")
        return shape;
    shape.riffWave = true;
    uint32_t frameBytes = 0;
    for (size_t at = 12; at + 8 <= file.size();) {
        const std::string id(file.begin() + long(at), file.begin() + long(at) + 4);
        const uint32_t size = Little(file, at + 4, 4);
        if (id == "fmt " && at + 24 <= file.size()) {
            shape.channels = Little(file, at + 10, 2);
            shape.rate = Little(file, at + 12, 4);
            frameBytes = Little(file, at + 20, 2);
        } else if (id == "data" && frameBytes > 0) {
            shape.frames = size / frameBytes;
            EXPECT_EQ(file.size(), at + 8 + size) << "the data ends the file";
        }
        at += 8 + size;
    }
    return shape;
}

TEST_F(PatchforgeProgram, HelpVersionAndBadCommandLines)
{
    struct Case {
        std::vector<std::string> arguments;
        int exit;
        const char* output;
    };
    const Case cases[] = {
        {{"--help"}, pf::kExitDone, "usage: patchforge"},
        {{"--version"}, pf::kExitDone, "patchforge " PF_VERSION},
        {{"-h"}, pf::kExitDone, "usage: patchforge"},
        {{"-V"}, pf::kExitDone, "patchforge " PF_VERSION},
        {{"--seconds", "x"}, pf::kExitUsage, "usage: patchforge"},
        {{"--seconds", "1e9"}, pf::kExitUsage, "patchforge: --seconds must be above 0 and at most 86400\nusage:"},
        {{"--bogus"}, pf::kExitUsage, "patchforge: unknown option --bogus\nusage:"},
        {{"--render-to", "o.wav"}, pf::kExitUsage, "--render-to needs --seconds"},
    };
    for (const Case& c : cases) {
        const auto [status, output] = RunProgram(PF_PATCHFORGE, c.arguments);
        EXPECT_EQ(status, c.exit) << c.arguments[0];
        EXPECT_TRUE(Contains(output, c.output)) << output;
    }
}

// The edit mode runs on a file and on none; it renders nothing. A file
// still to be made is a new schematic (nothing is written until it is
// saved); a file it cannot open, or one in a folder that is not there,
// ends it as any run. The end closes the editor outside any event: its
// window, losing the focus as it goes, draws a module panel down the links
// of its GUI output (editor-close-abort.pfe), and the run ends in order.
TEST_F(PatchforgeProgram, TheEditModeOpensFilesAndRendersNothing)
{
    const std::string panelLinks = pf_test::FixturesDir() + "/exe/editor-close-abort.pfe";
    struct Case {
        std::vector<std::string> arguments;
        int exit;
        std::string output;
    };
    const Case cases[] = {
        {{"--edit", "--headless", "--seconds", "0.2", PF_DEMO_SCHEMATIC}, pf::kExitDone, ""},
        {{"--edit", "--headless", "--seconds", "0.2"}, pf::kExitDone, ""},
        {{"--edit", "--headless", "--seconds", "0.2", panelLinks}, pf::kExitDone, ""},
        {{"--edit", "--render-to", Path("o.wav"), "--seconds", "1", PF_DEMO_SCHEMATIC}, pf::kExitUsage,
         "patchforge: --edit and --render-to cannot go together\nusage:"},
        {{"--edit", "--headless", "--seconds", "0.2", Path("new.pfe")}, pf::kExitDone, ""},
        {{"--edit", Path("missing/new.pfe")}, pf::kExitCannotOpen,
         "patchforge: cannot open '" + Path("missing/new.pfe") + "': No such file or directory"},
        {{"--edit", m_dir}, pf::kExitCannotOpen, "patchforge: cannot open '" + m_dir + "': Is a directory"},
    };
    for (const Case& c : cases) {
        const auto [status, output] = RunProgram(PF_PATCHFORGE, c.arguments);
        EXPECT_EQ(status, c.exit) << c.arguments.back() << "\n" << output;
        EXPECT_TRUE(Contains(output, c.output)) << output;
    }
    EXPECT_TRUE(pf_test::ReadFileBytes(Path("o.wav")).empty());
    EXPECT_EQ(FileNames(m_dir), std::vector<std::string>{}) << "nothing was saved";
}

// An exported application is a program of its own: its usage and its
// messages go by the name it was invoked by, and it is not the editor.
TEST_F(PatchforgeProgram, AnExportedProgramGoesByItsOwnNameAndIsNoEditor)
{
    const std::string program = Path("My Synth");
    const std::vector<uint8_t> bytes = pf_test::ReadFileBytes(PF_DEMO_PROGRAM);
    ASSERT_FALSE(bytes.empty());
    pf_test::WriteFileBytes(program, bytes.data(), bytes.size());
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    struct Case {
        std::vector<std::string> arguments;
        int exit;
        const char* output;
    };
    const Case cases[] = {
        {{"--help"}, pf::kExitDone, "usage: My Synth [--headless]"},
        {{"--edit"}, pf::kExitUsage, "My Synth: unknown option --edit\nusage: My Synth"},
        {{"--bogus"}, pf::kExitUsage, "My Synth: unknown option --bogus\nusage: My Synth"},
    };
    for (const Case& c : cases) {
        const auto [status, output] = RunProgram(program, c.arguments);
        EXPECT_EQ(status, c.exit) << c.arguments[0];
        EXPECT_TRUE(Contains(output, c.output)) << output;
        EXPECT_FALSE(Contains(output, "patchforge")) << output;
        EXPECT_FALSE(Contains(output, "--edit ")) << output;
        EXPECT_FALSE(Contains(output, "install folder")) << output;
    }
}

// The ports of the running JACK server, one per line, as jack_lsp lists
// them, once `done` holds for them; what was listed last when it did not
// within 20 seconds.
std::string JackPortsOnce(const std::function<bool(const std::string&)>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const std::string ports = RunProgram("jack_lsp").second;
        if (done(ports) || std::chrono::steady_clock::now() > deadline)
            return ports;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// A program plays into JACK under its own name: an exported application
// under its file's name, the program itself as "Patchforge" (here as the
// test program's name, which stands in for it; JackAsioDriverTest shows the
// program's own). (Two programs under one name are told apart by the number
// the server adds to the second: "Patchforge-01" said nothing of which
// program it was.)
TEST_F(PatchforgeProgram, AnExportedProgramIsAJackClientUnderItsOwnName)
{
    PF_SKIP_WITHOUT_JACKD();
    const std::string exported = Path("Jack Synth");
    const std::vector<uint8_t> bytes = pf_test::ReadFileBytes(PF_DEMO_PROGRAM);
    ASSERT_FALSE(bytes.empty());
    pf_test::WriteFileBytes(exported, bytes.data(), bytes.size());
    ASSERT_EQ(::chmod(exported.c_str(), 0755), 0);
    pf_test::JackTestServer server;
    ASSERT_TRUE(server.Answers()) << server.Log();
    const struct {
        std::vector<std::string> argv;
        std::string client;
    } cases[] = {
        {{exported, "--headless", "--seconds", "60"}, "Jack Synth"},
        {{PF_PATCHFORGE, PF_DEMO_SCHEMATIC, "--headless", "--seconds", "60"}, pf_test::TestJackClientName()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client);
        ReadyProgram program(c.argv);
        ASSERT_TRUE(program.IsReady());
        const std::string ports = JackPortsOnce([&c](const std::string& listed) {
            return Contains(listed, c.client + ":out_1\n") && Contains(listed, c.client + ":out_2\n");
        });
        EXPECT_TRUE(Contains(ports, c.client + ":out_1\n")) << ports;
        EXPECT_TRUE(Contains(ports, c.client + ":out_2\n")) << ports;
        if (c.client != pf_test::TestJackClientName()) {
            EXPECT_FALSE(Contains(ports, pf_test::TestJackClientName())) << ports;
            EXPECT_FALSE(Contains(ports, "Patchforge")) << ports;
        }
        std::string output;
        EXPECT_EQ(program.StopWith(SIGTERM, output), pf::kExitDone) << output;
    }
}

TEST_F(PatchforgeProgram, FilesThatCannotBeRunCreateNoOutput)
{
    const std::string wav = Path("o.wav");
    const std::vector<uint8_t> demo = pf_test::ReadFileBytes(PF_DEMO_SCHEMATIC);
    ASSERT_GT(demo.size(), 16u);
    pf_test::WriteFileBytes(Path("half.pfe"), demo.data(), demo.size() / 2);
    std::string noise(1024, '\0');
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    pf_test::WriteFileText(Path("noise.pfe"), noise);

    struct Case {
        std::string file;
        bool existingOutput;
        int exit;
        std::string message;
    };
    const Case cases[] = {
        {Path("missing.pfe"), false, pf::kExitCannotOpen,
         "patchforge: cannot open '" + Path("missing.pfe") + "': No such file or directory"},
        {m_dir, false, pf::kExitCannotOpen, "patchforge: cannot open '" + m_dir + "': Is a directory"},
        {Path("half.pfe"), true, pf::kExitNotReadable,
         "patchforge: '" + Path("half.pfe") + "' is not a readable schematic: "},
        {Path("noise.pfe"), true, pf::kExitNotReadable,
         "patchforge: '" + Path("noise.pfe") + "' is not a readable schematic: "},
    };
    for (const Case& c : cases) {
        std::remove(wav.c_str());
        if (c.existingOutput)
            pf_test::WriteFileText(wav, "earlier render");
        const auto [status, output] =
            RunProgram(PF_PATCHFORGE, {c.file, "--render-to", wav, "--seconds", "1"});
        EXPECT_EQ(status, c.exit) << c.file;
        EXPECT_TRUE(Contains(output, c.message)) << output;
        if (c.existingOutput)
            EXPECT_EQ(pf_test::ReadFileText(wav), "earlier render");
        else
            EXPECT_TRUE(pf_test::ReadFileBytes(wav).empty());
    }
}

// A damaged file is named in plain words, once: without a display the
// run's one line says why it cannot be run (the box a display would show
// is not printed beside it); no class or function name reaches the user.
// The demo (an archive) cut in half and the front-panel demo (a plain
// stream) cut in its header, its image pool and its module.
TEST_F(PatchforgeProgram, ADamagedFileIsNamedInPlainWordsOnce)
{
    const std::vector<uint8_t> demo = pf_test::ReadFileBytes(PF_DEMO_SCHEMATIC);
    const std::vector<uint8_t> panel = pf_test::ReadFileBytes(PF_PANEL_SCHEMATIC);
    ASSERT_GT(demo.size(), 16u);
    ASSERT_GT(panel.size(), 1000u);
    const struct {
        const std::vector<uint8_t>& bytes;
        size_t length;
    } cases[] = {{demo, demo.size() / 2}, {panel, 40}, {panel, 500}, {panel, panel.size() - 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        pf_test::WriteFileBytes(Path("half.pfe"), c.bytes.data(), c.length);
        const auto [status, output]
            = RunProgram(PF_PATCHFORGE, {Path("half.pfe"), "--headless", "--seconds", "1"});
        EXPECT_EQ(status, pf::kExitNotReadable);
        EXPECT_EQ(output,
            "patchforge: '" + Path("half.pfe")
                + "' is not a readable schematic: the schematic is damaged or incomplete\n");
    }
}

TEST_F(PatchforgeProgram, RendersTheDemoThroughTheWaveFileDriver)
{
    // The options written as given, with "=", and with a rate of their own:
    // the demos' tone follows the engine's rate.
    struct Case {
        std::string program;
        std::vector<std::string> arguments; // beside the file to write
        uint32_t frames;
        uint32_t rate;
    };
    const Case cases[] = {
        {PF_PATCHFORGE, {PF_DEMO_SCHEMATIC, "--seconds", "2"}, 88200, 44100},
        {PF_DEMO_PROGRAM, {"--seconds", "1"}, 44100, 44100},
        {PF_PATCHFORGE, {"--seconds=1", PF_DEMO_SCHEMATIC}, 44100, 44100},
        {PF_PATCHFORGE, {PF_DEMO_SCHEMATIC, "--seconds", "2", "--rate", "48000"}, 96000, 48000},
        {PF_DEMO_PROGRAM, {"--rate=48000", "--seconds=1"}, 48000, 48000},
        // The front-panel demo's frequency knob is in hertz, at any rate.
        {PF_PATCHFORGE, {PF_PANEL_SCHEMATIC, "--seconds", "1"}, 44100, 44100},
        {PF_PATCHFORGE, {PF_PANEL_SCHEMATIC, "--seconds", "1", "--rate", "48000"}, 48000, 48000},
    };
    for (const Case& c : cases) {
        const std::string wav = Path("o.wav");
        std::remove(wav.c_str());
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("--render-to=" + wav);
        const std::string rate = std::to_string(c.rate);
        SCOPED_TRACE(c.program + " at " + rate);
        const auto [status, output] = RunProgram(c.program, arguments);
        EXPECT_EQ(status, pf::kExitDone) << output;
        EXPECT_EQ(output,
            "wrote " + wav + " (" + std::to_string(c.frames) + " frames, 2 channels, " + rate + " Hz)\n");
        const WaveShape shape = ReadWaveShape(pf_test::ReadFileBytes(wav));
        EXPECT_TRUE(shape.riffWave) << c.program;
        EXPECT_EQ(shape.channels, 2u);
        EXPECT_EQ(shape.rate, c.rate);
        EXPECT_EQ(shape.frames, c.frames) << c.program;
        // The demo's tone: 440 Hz at half of full scale.
        const pf_test::SineMeasure sine = pf_test::MeasureSine(
            pf_test::WaveLeftChannel(pf_test::ReadFileBytes(wav)), double(c.rate), c.frames / 2);
        EXPECT_TRUE(sine.enough) << c.program;
        EXPECT_NEAR(sine.frequency, 440.0, 0.1) << c.program;
        EXPECT_NEAR(sine.decibelsToHalf, 0.0, 0.1) << c.program;
        // Nothing is left beside it: the temporary file became the output.
        EXPECT_EQ(FileNames(m_dir), std::vector<std::string>{"o.wav"});
    }
}

// A render of the program without a package needs a FILE; one of a
// schematic that has no audio output is not completed.
TEST_F(PatchforgeProgram, ARenderWithoutAFileOrAnAudioOutputIsNotCompleted)
{
    const std::string silent = Path("silent.pfe");
    ASSERT_TRUE(WriteSchematicWithoutOutputs(silent));
    const std::string wav = Path("o.wav");
    struct Case {
        std::vector<std::string> file;
        int exit;
        std::string message;
    };
    const Case cases[] = {
        {{}, pf::kExitUsage, "patchforge: --render-to needs a FILE: this program holds no schematic\nusage:"},
        {{silent}, pf::kExitRenderFailed,
         "patchforge: render to '" + wav + "' not completed: no audio output drives the render"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.file;
        arguments.insert(arguments.end(), {"--render-to", wav, "--seconds", "1"});
        const auto [status, output] = RunProgram(PF_PATCHFORGE, arguments);
        EXPECT_EQ(status, c.exit);
        EXPECT_TRUE(Contains(output, c.message)) << output;
        EXPECT_TRUE(pf_test::ReadFileBytes(wav).empty());
    }
}

// Every output of a run exists only when all could be written: a
// screenshot that cannot be written fails the run before the render starts,
// and a render that fails takes no screenshot.
TEST_F(PatchforgeProgram, ARunWhoseOutputsCannotAllBeWrittenLeavesNone)
{
    const std::string wav = Path("o.wav"), png = Path("s.png");
    struct Case {
        std::string renderTo;
        std::string screenshot;
        bool earlierRender; // an o.wav of an earlier run stands
        std::string message;
    };
    const Case cases[] = {
        {wav, "/nonexistent/s.png", false, "patchforge: cannot write '/nonexistent/s.png': No such file or directory"},
        {wav, m_dir, true, "patchforge: cannot write '" + m_dir + "': Is a directory"},
        {"/nonexistent/o.wav", png, false, "patchforge: cannot write '/nonexistent/o.wav': No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renderTo + " and " + c.screenshot);
        if (c.earlierRender)
            pf_test::WriteFileText(wav, "earlier render");
        const auto [status, output] = RunProgram(
            PF_PATCHFORGE, {PF_DEMO_SCHEMATIC, "--render-to", c.renderTo, "--seconds", "1", "--screenshot", c.screenshot});
        EXPECT_EQ(status, pf::kExitRenderFailed);
        EXPECT_TRUE(Contains(output, c.message)) << output;
        EXPECT_EQ(pf_test::ReadFileText(wav), c.earlierRender ? "earlier render" : "");
        EXPECT_EQ(FileNames(m_dir), c.earlierRender ? std::vector<std::string>{"o.wav"} : std::vector<std::string>{});
        std::remove(wav.c_str());
    }
}

// A render whose file cannot be written ends before anything starts: the
// one message names the file and the reason, and no device is spoken of.
TEST_F(PatchforgeProgram, ARenderThatCannotWriteItsFileFailsBeforeItStarts)
{
    const std::string plainFile = Path("plain");
    pf_test::WriteFileText(plainFile, "not a folder");
    const struct {
        std::string target;
        std::string reason;
    } cases[] = {
        {"/nonexistent/o.wav", "No such file or directory"},
        {m_dir, "Is a directory"},
        {plainFile + "/o.wav", "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto [status, output] =
            RunProgram(PF_PATCHFORGE, {PF_DEMO_SCHEMATIC, "--render-to", c.target, "--seconds", "1"});
        EXPECT_EQ(status, pf::kExitRenderFailed);
        EXPECT_EQ(output, "patchforge: cannot write '" + c.target + "': " + c.reason + "\n");
    }
}

// A render or a screenshot onto a read-only file is refused without a
// display, where nobody can say yes, as a save is: with the save's reason
// and the exit code of an output that cannot be written, before anything
// starts; the file stays as it was, and nothing appears beside it.
TEST_F(PatchforgeProgram, ARunRefusesToReplaceAReadOnlyOutput)
{
    const std::string wav = Path("o.wav"), png = Path("s.png");
    const struct {
        std::vector<std::string> arguments;
        std::string target;
    } cases[] = {
        {{PF_DEMO_SCHEMATIC, "--render-to", wav, "--seconds", "1"}, wav},
        {{PF_DEMO_SCHEMATIC, "--render-to", wav, "--seconds", "1", "--screenshot", png}, png},
        {{"--headless", "--seconds", "0.2", "--screenshot", png}, png},
        {{"--edit", "--headless", "--seconds", "0.2", "--screenshot", png}, png},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        pf_test::WriteFileText(c.target, "earlier output");
        ASSERT_EQ(::chmod(c.target.c_str(), 0444), 0);
        const auto [status, output] = RunProgram(PF_PATCHFORGE, c.arguments);
        EXPECT_EQ(status, pf::kExitRenderFailed);
        EXPECT_EQ(output, "patchforge: cannot write '" + c.target + "': " + CEXEDoc::kReadOnlyReason + "\n");
        EXPECT_EQ(pf_test::ReadFileText(c.target), "earlier output");
        EXPECT_EQ(
            FileNames(m_dir), std::vector<std::string>{std::filesystem::path(c.target).filename().string()});
        std::remove(c.target.c_str());
    }
}

// A run whose screenshot fails after its render was named replaces
// nothing: the render's earlier file comes back (through the link that
// named it, which stays a link), and a render that replaced nothing goes.
// The screenshot fails on a full device (as on a full disk) and through a
// link into a folder that is not there; the failure is told, with exit 5.
TEST_F(PatchforgeProgram, AScreenshotThatFailsAfterTheRenderLeavesWhatWasThere)
{
    const std::string devices = pf_test::ScratchDir("patchforge-devices");
    const std::string full = pf_test::MemoryDevicePath(devices, "full", pf_test::MemoryDevice::kFull);
    const std::string shots = pf_test::ScratchDir("patchforge-shots");
    ASSERT_EQ(::symlink("missing/s.png", (shots + "/s.png").c_str()), 0);
    struct Shot {
        std::string path;
        std::string reason;
    };
    std::vector<Shot> failingShots = {{shots + "/s.png", std::strerror(ENOENT)}};
    if (!full.empty())
        failingShots.push_back({full, std::strerror(ENOSPC)});
    struct Earlier {
        const char* what;
        const char* renderTo;                // in the case's folder
        bool link;                           // a link to the earlier file
        const char* earlierFile;             // holding "earlier render"; null: none
        std::vector<std::string> afterwards; // the folder's names
    };
    const Earlier earlier[] = {
        {"an earlier render", "o.wav", false, "o.wav", {"o.wav"}},
        {"a link to an earlier render", "link.wav", true, "real.wav", {"link.wav", "real.wav"}},
        {"nothing", "o.wav", false, nullptr, {}},
    };
    int run = 0;
    for (const Shot& shot : failingShots) {
        for (const Earlier& e : earlier) {
            SCOPED_TRACE(std::string(e.what) + ", the screenshot to " + shot.path);
            const std::string folder = pf_test::ScratchDir("patchforge-kept-" + std::to_string(run++));
            if (e.earlierFile)
                pf_test::WriteFileText(folder + "/" + e.earlierFile, "earlier render");
            if (e.link) {
                ASSERT_EQ(::symlink(e.earlierFile, (folder + "/" + e.renderTo).c_str()), 0);
            }
            const auto [status, output] = RunProgram(PF_PATCHFORGE,
                {PF_DEMO_SCHEMATIC, "--render-to", folder + "/" + e.renderTo, "--seconds", "0.2",
                    "--screenshot", shot.path});
            EXPECT_EQ(status, pf::kExitRenderFailed) << output;
            EXPECT_EQ(output, "patchforge: cannot write '" + shot.path + "': " + shot.reason + "\n");
            EXPECT_EQ(pf_test::FolderEntries(folder), e.afterwards);
            if (e.earlierFile) {
                EXPECT_EQ(pf_test::ReadFileText(folder + "/" + e.earlierFile), "earlier render");
            }
            if (e.link) {
                EXPECT_TRUE(pf_test::IsSymbolicLink(folder + "/" + e.renderTo));
            }
        }
    }
    EXPECT_EQ(pf_test::FolderEntries(shots), std::vector<std::string>{"s.png"});
    if (!full.empty()) {
        EXPECT_EQ(pf_test::FileKind(full), unsigned(S_IFCHR));
    }
}

// Outputs that are streams are written into and stay what they are: a
// device (the way to time a render without keeping it), a link to one, a
// FIFO whose reader gets the render or the picture. A socket is refused
// before anything starts, as an output that cannot be written.
TEST_F(PatchforgeProgram, OutputsThatAreStreamsAreWrittenIntoAndNeverReplaced)
{
    const std::string null = pf_test::MemoryDevicePath(m_dir, "null", pf_test::MemoryDevice::kNull);
    if (null.empty())
        GTEST_SKIP() << "no device can be made in " << m_dir;
    ASSERT_EQ(::symlink(null.c_str(), Path("null-link").c_str()), 0);
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    const std::string render = " (4410 frames, 2 channels, 44100 Hz)\n";
    const std::vector<std::string> renderArguments = {PF_DEMO_SCHEMATIC, "--seconds", "0.1", "--render-to"};
    const std::vector<std::string> shotArguments = {"--headless", "--seconds", "0.2", "--screenshot"};
    struct Case {
        std::vector<std::string> arguments; // the output's path follows
        std::string output;
        unsigned kind;
        const char* readBegins; // what a FIFO's reader gets first
    };
    const Case cases[] = {
        {renderArguments, null, S_IFCHR, nullptr},
        {renderArguments, Path("null-link"), S_IFCHR, nullptr},
        {renderArguments, Path("fifo"), S_IFIFO, "RIFF"},
        {shotArguments, null, S_IFCHR, nullptr},
        {shotArguments, Path("fifo"), S_IFIFO, "\x89PNG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back() + " " + c.output);
        std::unique_ptr<pf_test::FifoReader> reader;
        if (c.readBegins)
            reader = std::make_unique<pf_test::FifoReader>(c.output);
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back(c.output);
        const auto [status, output] = RunProgram(PF_PATCHFORGE, arguments);
        EXPECT_EQ(status, pf::kExitDone) << output;
        const bool rendered = c.arguments.back() == "--render-to";
        if (rendered) {
            EXPECT_EQ(output, "wrote " + c.output + render);
        }
        EXPECT_EQ(pf_test::FileKind(c.output), c.kind);
        if (reader) {
            const std::string read = reader->Finish();
            EXPECT_EQ(read.rfind(c.readBegins, 0), 0u) << read.substr(0, 8);
            if (rendered) {
                EXPECT_EQ(read.size(), 44u + 4u * 4410);
            }
        }
    }
    EXPECT_TRUE(pf_test::IsSymbolicLink(Path("null-link")));

    const std::string socketPath = Path("socket");
    const int listener = pf_test::BindSocketFile(socketPath);
    ASSERT_GE(listener, 0);
    for (const auto& arguments : {renderArguments, shotArguments}) {
        std::vector<std::string> withOutput = arguments;
        withOutput.push_back(socketPath);
        const auto [status, output] = RunProgram(PF_PATCHFORGE, withOutput);
        EXPECT_EQ(status, pf::kExitRenderFailed);
        EXPECT_EQ(output,
            "patchforge: cannot write '" + socketPath
                + "': not a regular file, a FIFO or a character device\n");
        EXPECT_EQ(pf_test::FileKind(socketPath), unsigned(S_IFSOCK));
    }
    ::close(listener);
    std::vector<std::string> names = {"fifo", "null-link", "socket"};
    if (null == Path("null"))
        names.push_back("null");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(pf_test::FolderEntries(m_dir), names);
}

// A render into the program's own standard output leaves that output to
// the render's bytes: the line that names it goes to standard error.
TEST_F(PatchforgeProgram, ARenderToStandardOutputLeavesItsLineToStandardError)
{
    const std::string errors = Path("errors");
    const auto [status, output] = RunProgram("/bin/sh",
        {"-c", "exec \"$0\" \"$@\" 2>'" + errors + "'", PF_PATCHFORGE, PF_DEMO_SCHEMATIC, "--seconds", "0.1",
            "--render-to", "/dev/stdout"});
    EXPECT_EQ(status, pf::kExitDone) << pf_test::ReadFileText(errors);
    const WaveShape shape = ReadWaveShape(std::vector<uint8_t>(output.begin(), output.end()));
    EXPECT_TRUE(shape.riffWave);
    EXPECT_EQ(shape.frames, 4410u);
    EXPECT_EQ(pf_test::ReadFileText(errors), "wrote /dev/stdout (4410 frames, 2 channels, 44100 Hz)\n");
}

// A screenshot made read-only while the run goes on is not replaced: the
// run is refused as one that is read-only from the start is, and the file
// keeps its bytes and its mode. The render into a FIFO holds the run while
// the file turns read-only: the FIFO cannot take the whole render until the
// test reads it.
TEST_F(PatchforgeProgram, AScreenshotMadeReadOnlyDuringTheRunIsNotReplaced)
{
    const std::string fifo = Path("fifo"), png = Path("s.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    pf_test::WriteFileText(png, "earlier screenshot");
    ASSERT_EQ(::chmod(png.c_str(), 0644), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    pf::ChildProcess program;
    pf::SpawnOptions options;
    options.captureOutput = true;
    ASSERT_TRUE(program.Start(
        {PF_PATCHFORGE, PF_DEMO_SCHEMATIC, "--render-to", fifo, "--seconds", "2", "--screenshot", png},
        options));
    // The first bytes come once the run is past its start: 2 seconds of
    // render are more than the FIFO holds.
    pollfd ready{reader, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 60000), 1) << "nothing came through the FIFO";
    ASSERT_EQ(::chmod(png.c_str(), 0444), 0);
    std::string rendered;
    for (;;) {
        char chunk[65536];
        const ssize_t got = ::read(reader, chunk, sizeof chunk);
        if (got > 0) {
            rendered.append(chunk, size_t(got));
            continue;
        }
        if (got == 0 || errno != EAGAIN || ::poll(&ready, 1, 60000) != 1)
            break;
    }
    ::close(reader);
    std::string output;
    char chunk[4096];
    for (long n; (n = program.ReadOutput(chunk, sizeof chunk)) > 0;)
        output.append(chunk, size_t(n));
    EXPECT_EQ(program.Wait(), pf::kExitRenderFailed) << output;
    EXPECT_EQ(pf_test::WithoutJackDatabaseLines(output),
        "patchforge: cannot write '" + png + "': " + CEXEDoc::kReadOnlyReason + "\n");
    EXPECT_EQ(rendered.size(), 44u + 4u * 88200);
    EXPECT_EQ(pf_test::ReadFileText(png), "earlier screenshot");
    struct stat info { };
    ASSERT_EQ(::stat(png.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    EXPECT_EQ(pf_test::FolderEntries(m_dir), (std::vector<std::string>{"fifo", "s.png"}));
}

TEST_F(PatchforgeProgram, HeadlessRunsEndAfterTheirSecondsWithAScreenshot)
{
    const std::string png = Path("start.png");
    const auto [status, output] =
        RunProgram(PF_PATCHFORGE, {"--headless", "--seconds", "0.2", "--screenshot", png});
    EXPECT_EQ(status, pf::kExitDone) << output;
    const std::vector<uint8_t> bytes = pf_test::ReadFileBytes(png);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes[1], 'P');
    EXPECT_EQ(bytes[2], 'N');
    EXPECT_EQ(bytes[3], 'G');
}

// Chains of diamonds: each stage fed twice by the one before, so a value
// has 2^stages paths to its source. The 40-stage Float Add chain renders,
// its sum of 1e-7 over 2^40 paths (about 1.1e5) holding both channels at
// full scale; the panel whose Filled Rectangle takes its area through 26
// Area Unions is painted with the rectangle where its source puts it.
TEST_F(PatchforgeProgram, ChainsOfDiamondsRenderAndPaint)
{
    const std::string fixtures = std::filesystem::absolute(pf_test::FixturesDir()).string();
    const std::string wav = Path("o.wav");
    {
        const auto [status, output] = RunProgram(
            PF_PATCHFORGE, {fixtures + "/exe/float-add-diamonds-40.pfe", "--headless",
                            "--render-to", wav, "--seconds", "0.1"});
        EXPECT_EQ(status, pf::kExitDone) << output;
    }
    const std::vector<uint8_t> bytes = pf_test::ReadFileBytes(wav);
    const WaveShape shape = ReadWaveShape(bytes);
    ASSERT_TRUE(shape.riffWave);
    EXPECT_EQ(shape.frames, 4410u);
    const float sum = 1e-7f * std::ldexp(1.0f, 40);
    ASSERT_GT(sum, 1.0f);
    ASSERT_EQ(bytes.size(), 44u + 4u * shape.frames);
    int fullScale = 0;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        fullScale += int16_t(bytes[i] | bytes[i + 1] << 8) == 32767;
    EXPECT_EQ(fullScale, int(2 * shape.frames));

    const std::string png = Path("area.png");
    {
        const auto [status, output] = RunProgram(
            PF_PATCHFORGE, {fixtures + "/exe/area-union-diamonds-26.pfe", "--headless",
                            "--seconds", "0.2", "--screenshot", png});
        EXPECT_EQ(status, pf::kExitDone) << output;
    }
    std::unique_ptr<Gdiplus::Bitmap> shot(Gdiplus::Bitmap::FromStream(pf_test::ReadFileBytes(png)));
    ASSERT_TRUE(shot);
    const auto colourAt = [&](int x, int y) {
        Gdiplus::Color colour;
        shot->GetPixel(x, y, &colour);
        return colour;
    };
    for (const auto& [x, y] : {std::pair{16, 16}, std::pair{48, 48}, std::pair{80, 80}}) {
        const Gdiplus::Color inside = colourAt(x, y);
        EXPECT_GT(inside.GetR(), 150) << x << "," << y;
        EXPECT_LT(inside.GetG(), 80) << x << "," << y;
    }
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{96, 48}, std::pair{48, 96}, std::pair{150, 100}})
        EXPECT_LT(colourAt(x, y).GetR(), 60) << x << "," << y;
}

// Schematics that nest or fan their links out past what a walk follows end
// in time with the values they can give, and say once what they cut:
// - 4,200 Float Adds in a row, each fed twice by the one before, cut into
//   modules: deeper than the nesting bound once was, with 2^4200 paths;
// - a Float 0.25 through 5,000 single links: the value reaches the outputs;
// - a loop of two Float Adds under a 1,000-link chain with 12 diamonds on
//   top: the loop's cut makes every path above it walked again, each a
//   deep one;
// - a panel Text whose text comes from "ab" through 30 String Adds, each
//   fed twice by the one before: a text of 2^31 characters if nothing cut
//   it;
// - a note into a ring of 60 Midi Chords, each into the next 8: a hundred
//   notes for every note, round and round.
TEST_F(PatchforgeProgram, HostileChainsEndWithTheirValuesAndSayWhatTheyCut)
{
    const std::string fixtures = std::filesystem::absolute(pf_test::FixturesDir()).string() + "/exe/";
    const std::string wav = Path("o.wav"), png = Path("s.png");
    const std::vector<std::string> render = {"--headless", "--render-to", wav, "--seconds", "0.1"};
    const char* const tooDeep = "links deep, more than the program follows";
    const bool sanitized = pf_test::SanitizerShadowBytes(8) != 0;
    const struct {
        const char* file;
        std::vector<std::string> arguments;
        std::vector<const char*> told; // the notices the run gives, once each
        int level;                     // the last frame's left sample; -1: not checked
    } cases[] = {
        {"deep-diamonds-4200.pfe", render, {}, -1},
        {"deep-chain-5000.pfe", render, {}, 8192},
        {"loop-under-chain-1000.pfe", render, {}, -1},
        {"string-text-diamonds-30.pfe",
            {"--headless", "--render-to", wav, "--seconds", "0.05", "--screenshot", png},
            {"characters where its links meet again and again: it was cut to its first "}, -1},
        // The ring's notes go round depth first until the note's walk has
        // spent its pushes (or the stack its room, which depends on the
        // build: told or not). A note's walk takes a fraction of a second
        // in an optimised build and several seconds under AddressSanitizer,
        // beyond the 5 s the run's shut-down is given.
        {"midi-chord-ring-60x8.pfe", {"--headless", "--seconds", sanitized ? "30" : "1"},
            {"times: the rest of that event was dropped."}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> arguments = {fixtures + c.file};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto [status, output] = RunProgram(PF_PATCHFORGE, arguments);
        EXPECT_EQ(status, pf::kExitDone) << output;
        if (c.told.empty()) {
            EXPECT_FALSE(Contains(output, tooDeep)) << output;
        }
        EXPECT_LE(Count(output, tooDeep), 1) << output;
        for (const char* told : c.told)
            EXPECT_EQ(Count(output, told), 1) << output;
        if (c.level >= 0) {
            const std::vector<uint8_t> bytes = pf_test::ReadFileBytes(wav);
            ASSERT_EQ(ReadWaveShape(bytes).frames, 4410u);
            const size_t last = bytes.size() - 4;
            EXPECT_NEAR(int16_t(bytes[last] | bytes[last + 1] << 8), c.level, 2);
        }
    }
}

// What fans out and meets again arrives whole, and nothing is said of a
// cut; each kept schematic's count goes to the outputs as a fraction:
// - a String of 300,000 characters through one String Add into two, joined
//   again by a fourth: String Length of 600,000 over 2^20;
// - the same String split and joined twice, its String Length read by both
//   outputs: 1,200,000 over 2^22 on each;
// - a note-on through two Midi Chords in a row into a MIDI Splitter: a
//   Counter of the 10,000 notes it hears over 65,536.
TEST_F(PatchforgeProgram, WhatFansOutAndMeetsAgainArrivesWhole)
{
    const std::string fixtures = std::filesystem::absolute(pf_test::FixturesDir()).string() + "/exe/";
    const std::string wav = Path("o.wav");
    const struct {
        const char* file;
        double count;
        double scale;
    } cases[] = {
        {"text-fan-join-300k.pfe", 600000, 1 << 20},
        {"text-split-join-twice-300k.pfe", 1200000, 1 << 22},
        {"two-midi-chords.pfe", 10000, 1 << 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto [status, output]
            = RunProgram(PF_PATCHFORGE, {fixtures + c.file, "--headless", "--render-to", wav, "--seconds", "0.1"});
        EXPECT_EQ(status, pf::kExitDone) << output;
        EXPECT_EQ(output, "wrote " + wav + " (4410 frames, 2 channels, 44100 Hz)\n");
        const std::vector<uint8_t> bytes = pf_test::ReadFileBytes(wav);
        ASSERT_EQ(ReadWaveShape(bytes).frames, 4410u);
        const size_t last = bytes.size() - 4;
        EXPECT_NEAR(int16_t(bytes[last] | bytes[last + 1] << 8), c.count / c.scale * 32768, 2);
        EXPECT_NEAR(int16_t(bytes[last + 2] | bytes[last + 3] << 8), c.count / c.scale * 32768, 2);
    }
}

// A String of 4 Mi characters into a loop of two String Adds, its String
// Length over 2^24 on the outputs: the loop is cut, once, told as a loop
// with the length both outputs read, 16 Mi, which holds the 4 Mi that went
// in.
TEST_F(PatchforgeProgram, ATextRoundALoopComesOutWithWhatWentIn)
{
    const std::string fixture = std::filesystem::absolute(pf_test::FixturesDir()).string() + "/exe/text-loop-4m.pfe";
    const std::string wav = Path("o.wav");
    const auto [status, output]
        = RunProgram(PF_PATCHFORGE, {fixture, "--headless", "--render-to", wav, "--seconds", "0.1"});
    EXPECT_EQ(status, pf::kExitDone) << output;
    EXPECT_EQ(Count(output, "Patchforge: A text in module text-loop-4m.pfe grew round a loop of its links: the loop "
                            "was cut, and the text read from it has 16777216 characters."),
        1)
        << output;
    EXPECT_EQ(Count(output, "Patchforge: "), 1) << output;
    const std::vector<uint8_t> bytes = pf_test::ReadFileBytes(wav);
    ASSERT_EQ(ReadWaveShape(bytes).frames, 4410u);
    const size_t last = bytes.size() - 4;
    EXPECT_EQ(int16_t(bytes[last] | bytes[last + 1] << 8), 32767);
    EXPECT_EQ(int16_t(bytes[last + 2] | bytes[last + 3] << 8), 32767);
}

// Files of lines loaded by a Text Load, edited by String functions and
// saved by a Text Save once loaded; two String Lengths read the result, each
// into an output, over 2^26:
// - lines inserted, words replaced: saved byte for byte as edited, at every
//   length Text Load reads, however many edits in a row, nothing told;
// - a String Add fed by its own output, the loop on either input: both
//   outputs read the text that was saved, which the one notice names, and
//   it begins with the whole file;
// - a file passed on through 200 String Adds: saved whole.
TEST_F(PatchforgeProgram, TextsThatNeverGrowAreSavedWholeAndReadAlike)
{
    using pf_test::TextPort;
    using pf_test::TextShapeWriter;
    constexpr long MB = 1000000;
    constexpr float kScale = float(1 << 26);
    const struct {
        const char* what;
        long bytes;
        std::function<TextPort(TextShapeWriter&, TextPort)> shape;
        std::function<std::string(const std::string&)> model; // null: a loop
    } cases[] = {
        {"a line inserted 4 times", 5 * MB, [](TextShapeWriter& w, TextPort t) { return w.InsertLines(t, 4); },
            [](const std::string& text) { return pf_test::InsertedLines(text, 4); }},
        {"a line inserted once", 20 * MB, [](TextShapeWriter& w, TextPort t) { return w.InsertLines(t, 1); },
            [](const std::string& text) { return pf_test::InsertedLines(text, 1); }},
        {"a word replaced twice", 20 * MB, [](TextShapeWriter& w, TextPort t) { return w.ReplaceWords(t, 2); },
            [](const std::string& text) { return pf_test::ReplacedWords(text, 2); }},
        {"passed on 200 times", 20 * MB, [](TextShapeWriter& w, TextPort t) { return w.PassOn(t, 200); },
            [](const std::string& text) { return text; }},
        {"fed by itself first", 20 * MB, [](TextShapeWriter& w, TextPort t) { return w.FedByItself(t, true); }, {}},
        {"fed by itself second", 5 * MB, [](TextShapeWriter& w, TextPort t) { return w.FedByItself(t, false); }, {}},
    };
    const std::string input = Path("words.txt"), saved = Path("saved.txt"), wav = Path("o.wav");
    const std::string schematic = Path("texts.pfe");
    long written = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bytes != written) {
            std::ofstream(input, std::ios::binary) << pf_test::WordLines(c.bytes);
            written = c.bytes;
        }
        bool complete = false;
        ASSERT_TRUE(pf_test::WriteProgramSchematic(schematic, [&](CSynth&, CInstCustom& top) {
            TextShapeWriter w(top);
            const TextPort text = c.shape(w, w.Load(input));
            w.Save(text, saved);
            w.LengthToOutputs(text, kScale);
            complete = w.Complete();
        }));
        ASSERT_TRUE(complete);
        std::remove(saved.c_str());
        const auto [status, output] =
            RunProgram(PF_PATCHFORGE, {schematic, "--trust", "--headless", "--render-to", wav, "--seconds", "0.05"});
        EXPECT_EQ(status, pf::kExitDone) << output;
        const std::string text = pf_test::ReadFileText(saved);
        const std::string loaded = pf::data::LinesWithCrLf(pf_test::WordLines(c.bytes));
        if (c.model) {
            const std::string expected = c.model(loaded);
            EXPECT_EQ(text.size(), expected.size());
            EXPECT_TRUE(text == expected) << "not saved as edited";
            EXPECT_EQ(Count(output, "Patchforge: "), 0) << output;
        } else {
            EXPECT_EQ(text.compare(0, loaded.size(), loaded), 0) << "the loop's text does not begin with the file";
            EXPECT_EQ(Count(output, "Patchforge: "), 1) << output;
            EXPECT_EQ(Count(output, "grew round a loop of its links: the loop was cut, and the text read from it has " +
                                        std::to_string(text.size()) + " characters."),
                1)
                << output;
        }
        const std::vector<uint8_t> bytes = pf_test::ReadFileBytes(wav);
        ASSERT_EQ(ReadWaveShape(bytes).frames, 2205u);
        const size_t last = bytes.size() - 4;
        const int left = int16_t(bytes[last] | bytes[last + 1] << 8);
        EXPECT_EQ(int16_t(bytes[last + 2] | bytes[last + 3] << 8), left);
        EXPECT_NEAR(left, double(text.size()) / kScale * 32768, 1);
    }
}

// A program started on a small stack, its soft and hard limit alike (as
// `ulimit -s` leaves them, which the program cannot raise), still walks its
// links: the demo plays its tone at 1 MiB, 512 KiB and 256 KiB, a Float of
// 0.25 through a chain of 1,000 Float Adds reaches the outputs at 1 MiB as
// it does at the usual 8 MiB, and a note through 1,000 channel Filters
// steps its Counter at 512 KiB: the trigger that the note's walk ends in is
// sent as deep as the note went. No walk is cut for want of room.
TEST_F(PatchforgeProgram, ASmallStackStillWalksTheLinks)
{
    const std::string chain = Path("chain-1000.pfe");
    ASSERT_TRUE(WriteFloatChain(chain, 1000));
    const std::string filters = Path("filters-1000.pfe");
    ASSERT_TRUE(WriteNoteThroughFilters(filters, 1000));
    const std::string wav = Path("o.wav");
    // An unoptimised build under AddressSanitizer takes about four times the
    // stack a link: there the chains are given four times the stack.
    const size_t scale = pf_test::SanitizerShadowBytes(8) != 0 ? 4 : 1;
    const struct {
        std::string file;
        size_t stackKiB;
        int level; // the last frame's left sample; -1: the demo's tone
    } cases[] = {
        {PF_DEMO_SCHEMATIC, 1024, -1},
        {PF_DEMO_SCHEMATIC, 512, -1},
        {PF_DEMO_SCHEMATIC, 256, -1},
        {chain, 8192, 8192},
        {chain, 1024 * scale, 8192},
        {filters, 8192, 8192},
        {filters, 512 * scale, 8192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " on " + std::to_string(c.stackKiB) + " KiB");
        std::remove(wav.c_str());
        const auto [status, output] = pf_test::RunProgramOnStack(
            c.stackKiB << 10, PF_PATCHFORGE, {"--headless", "--render-to", wav, "--seconds", "0.5", c.file});
        EXPECT_EQ(status, pf::kExitDone) << output;
        EXPECT_EQ(output, "wrote " + wav + " (22050 frames, 2 channels, 44100 Hz)\n");
        const std::vector<uint8_t> bytes = pf_test::ReadFileBytes(wav);
        ASSERT_EQ(ReadWaveShape(bytes).frames, 22050u);
        if (c.level >= 0) {
            const size_t last = bytes.size() - 4;
            EXPECT_NEAR(int16_t(bytes[last] | bytes[last + 1] << 8), c.level, 2);
            continue;
        }
        const pf_test::SineMeasure sine = pf_test::MeasureSine(pf_test::WaveLeftChannel(bytes), 44100.0, 11025);
        EXPECT_TRUE(sine.enough);
        EXPECT_NEAR(sine.frequency, 440.0, 0.1);
        EXPECT_NEAR(sine.decibelsToHalf, 0.0, 0.1);
    }
}

// Whatever stack limit the program is started under, its walks keep to the
// room it gives its main thread, and a cut by the stack is told once. A
// Counter Advanced feeding its own Reset and Step triggers itself with a
// new stamp without end, down to the walk's floor: at the usual limit; with
// none, where the kernel lays the stack out with terabytes free below it;
// with a limit of 64 GiB, which would make every thread's stack that large.
// The last two run within 4,000,000 KiB of address space (`ulimit -v`, which
// no sanitizer's shadow fits in), so that a stack that went down without
// end fails the run instead of taking the machine's memory. Each run ends
// as any other.
TEST_F(PatchforgeProgram, EveryStackLimitGivesTheWalksAFloorThatHolds)
{
    const std::string loop
        = std::filesystem::absolute(pf_test::FixturesDir()).string() + "/exe/trigger-loop-forever.pfe";
    const std::string wav = Path("o.wav");
    const bool sanitized = pf_test::SanitizerShadowBytes(8) != 0;
    const std::string addressSpace = "--as=" + std::to_string(4000000ull << 10);
    const struct {
        const char* what;
        std::vector<std::string> limits;
    } cases[] = {
        {"the usual limit", {"--stack=8388608:unlimited"}},
        {"no limit", {"--stack=unlimited:unlimited", addressSpace}},
        {"a limit of 64 GiB", {"--stack=68719476736:unlimited", addressSpace}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A run that went down without end would take all the memory there
        // is where it cannot be bounded.
        if (sanitized && c.limits.size() > 1)
            continue;
        std::vector<std::string> arguments = c.limits;
        arguments.insert(arguments.end(),
            {"--", PF_PATCHFORGE, loop, "--headless", "--render-to", wav, "--seconds", "0.1"});
        const auto [status, output] = RunProgram("prlimit", arguments);
        EXPECT_EQ(status, pf::kExitDone) << output;
        EXPECT_EQ(Count(output, "wrote " + wav + " (4410 frames, 2 channels, 44100 Hz)\n"), 1) << output;
        EXPECT_EQ(Count(output, "links deep, more than the program follows"), 1) << output;
    }
}

// Without /proc mounted (run in a mount namespace of its own without it,
// where that is allowed) the program learns its stack from the stack limit:
// under a limit of 1 MiB a Float through 5,000 single links is cut where
// the stack has no room, and told once; under the usual limit the value
// reaches the outputs and nothing is cut; with no limit (within 4,000,000
// KiB of address space) the trigger loop ends at the walk's floor. The
// sanitizers' runtimes read /proc themselves.
TEST_F(PatchforgeProgram, WithoutProcTheStackFloorComesFromTheLimit)
{
    if (pf_test::SanitizerShadowBytes(8) != 0)
        GTEST_SKIP() << "a sanitizer's runtime needs /proc";
    if (RunProgram("unshare", {"-m", "umount", "-l", "/proc"}).first != 0)
        GTEST_SKIP() << "no mount namespace without /proc can be made here";
    const std::string fixtures = std::filesystem::absolute(pf_test::FixturesDir()).string() + "/exe/";
    const std::string wav = Path("o.wav");
    const struct {
        const char* file;
        std::vector<std::string> limits;
        int told;  // notices of a walk cut by the stack
        int level; // the last frame's left sample; -1: not checked
    } cases[] = {
        {"deep-chain-5000.pfe", {"--stack=1048576"}, 1, -1},
        {"deep-chain-5000.pfe", {"--stack=8388608:unlimited"}, 0, 8192},
        {"trigger-loop-forever.pfe", {"--stack=unlimited", "--as=" + std::to_string(4000000ull << 10)}, 1,
            -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " with " + c.limits[0]);
        std::remove(wav.c_str());
        std::vector<std::string> arguments
            = {"-m", "sh", "-c", "umount -l /proc && exec \"$@\"", "sh", "prlimit"};
        arguments.insert(arguments.end(), c.limits.begin(), c.limits.end());
        arguments.insert(arguments.end(),
            {"--", PF_PATCHFORGE, fixtures + c.file, "--headless", "--render-to", wav, "--seconds", "0.1"});
        const auto [status, output] = RunProgram("unshare", arguments);
        EXPECT_EQ(status, pf::kExitDone) << output;
        EXPECT_EQ(Count(output, "links deep, more than the program follows"), c.told) << output;
        const std::vector<uint8_t> bytes = pf_test::ReadFileBytes(wav);
        ASSERT_EQ(ReadWaveShape(bytes).frames, 4410u) << output;
        if (c.level >= 0) {
            const size_t last = bytes.size() - 4;
            EXPECT_NEAR(int16_t(bytes[last] | bytes[last + 1] << 8), c.level, 2);
        }
    }
}

// A panel whose Draw Text shows 32,768 characters in an area of ten
// squares, kept as a fixture, and the same panel showing 2^20 characters:
// each renders and is painted within the run's time, the text in its
// colour (200, 30, 36) on the panel.
TEST_F(PatchforgeProgram, APanelShowingALongTextRendersAndPaints)
{
    const std::string fixture = pf_test::FixturesDir() + "/exe/long-text-32k.pfe";
    std::vector<uint8_t> longer = pf_test::ReadFileBytes(fixture);
    // The text as stored: 0xFF, then its length as a 16-bit word.
    const uint8_t shortText[] = {0xFF, 0x00, 0x80, 'x'};
    const auto text = std::search(longer.begin(), longer.end(), std::begin(shortText), std::end(shortText));
    ASSERT_NE(text, longer.end());
    const uint32_t length = 1u << 20;
    std::vector<uint8_t> longText = {0xFF, 0xFF, 0xFF, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                                     uint8_t(length >> 24)};
    longText.insert(longText.end(), length, 'x');
    const auto at = text - longer.begin();
    longer.erase(longer.begin() + at, longer.begin() + at + 3 + 32768);
    longer.insert(longer.begin() + at, longText.begin(), longText.end());
    const std::string longerPath = Path("long-text-1m.pfe");
    pf_test::WriteFileBytes(longerPath, longer.data(), longer.size());

    for (const std::string& file : {fixture, longerPath}) {
        SCOPED_TRACE(file);
        const std::string wav = Path("o.wav"), png = Path("s.png");
        const auto [status, output] = RunProgram(PF_PATCHFORGE, {std::filesystem::absolute(file).string(), "--headless",
                                                     "--render-to", wav, "--seconds", "0.1", "--screenshot", png});
        EXPECT_EQ(status, pf::kExitDone) << output;
        std::unique_ptr<Gdiplus::Bitmap> shot(Gdiplus::Bitmap::FromStream(pf_test::ReadFileBytes(png)));
        ASSERT_TRUE(shot);
        int inked = 0;
        for (UINT y = 0; y < shot->GetHeight(); ++y)
            for (UINT x = 0; x < shot->GetWidth(); ++x) {
                Gdiplus::Color colour;
                shot->GetPixel(int(x), int(y), &colour);
                inked += colour.GetR() > 120 && colour.GetG() < 80;
            }
        EXPECT_GT(inked, 200);
        std::remove(wav.c_str());
        std::remove(png.c_str());
    }
}

// A String linked into both inputs of a Float Array Add: loading it adds
// the String's array to itself, pulled twice (the second pull builds it
// anew), and the render goes on to its end.
TEST_F(PatchforgeProgram, AStringIntoBothInputsOfAFloatArrayAddRenders)
{
    const std::string fixtures = std::filesystem::absolute(pf_test::FixturesDir()).string();
    const std::string wav = Path("o.wav");
    const auto [status, output] = RunProgram(PF_PATCHFORGE,
        {fixtures + "/exe/string-into-both-array-add.pfe", "--headless", "--render-to", wav, "--seconds", "0.1"});
    EXPECT_EQ(status, pf::kExitDone) << output;
    EXPECT_EQ(ReadWaveShape(pf_test::ReadFileBytes(wav)).frames, 4410u) << output;
}

TEST_F(PatchforgeProgram, TheDemoProgramRunsItsPackage)
{
    const auto [status, output] = RunProgram(PF_DEMO_PROGRAM, {"--seconds", "0.2"});
    EXPECT_EQ(status, pf::kExitDone) << output;
    EXPECT_FALSE(Contains(output, "damaged")) << output;
}

TEST_F(PatchforgeProgram, ARenderEndedBySigtermReplacesNothing)
{
    // An hour of audio takes long enough to be stopped half-way.
    const std::string wav = Path("o.wav");
    pf_test::WriteFileText(wav, "earlier render");
    ReadyProgram program({PF_PATCHFORGE, PF_DEMO_SCHEMATIC, "--render-to", wav, "--seconds", "3600"});
    ASSERT_TRUE(program.IsReady());
    std::string output;
    EXPECT_EQ(program.StopWith(SIGTERM, output), pf::kExitRenderFailed);
    EXPECT_TRUE(Contains(output, "patchforge: render to '" + wav + "' not completed: ")) << output;
    EXPECT_EQ(pf_test::ReadFileText(wav), "earlier render");
    EXPECT_EQ(FileNames(m_dir), std::vector<std::string>{"o.wav"});
}

// A render killed half-way leaves nothing beside its target, and the next
// render to that name is written as any other is.
TEST_F(PatchforgeProgram, ARenderKilledHalfWayLeavesNothingBehind)
{
    const std::string wav = Path("o.wav");
    pf_test::WriteFileText(wav, "earlier render");
    {
        ReadyProgram program({PF_PATCHFORGE, PF_DEMO_SCHEMATIC, "--render-to", wav, "--seconds", "3600"});
        ASSERT_TRUE(program.IsReady());
        ASSERT_TRUE(WaitUntilWriting(program.Pid(), m_dir, off_t(1) << 20));
        std::string output;
        EXPECT_EQ(program.StopWith(SIGKILL, output), 128 + SIGKILL);
    }
    EXPECT_EQ(FileNames(m_dir), std::vector<std::string>{"o.wav"});
    EXPECT_EQ(pf_test::ReadFileText(wav), "earlier render");
    const auto [status, output] = RunProgram(PF_PATCHFORGE, {PF_DEMO_SCHEMATIC, "--render-to", wav, "--seconds", "1"});
    EXPECT_EQ(status, pf::kExitDone) << output;
    EXPECT_EQ(ReadWaveShape(pf_test::ReadFileBytes(wav)).frames, 44100u);
    EXPECT_EQ(FileNames(m_dir), std::vector<std::string>{"o.wav"});
}

// The link error of a damaged file names the module as the user sees it:
// the top module, which shows no name of its own, by the file's name, in a
// run and in the editor, and by the program's name when the file is the
// package of an exported program.
TEST_F(PatchforgeProgram, TheLinkErrorNamesTheTopModuleByTheFilesName)
{
    const std::string file = Path("broken.pfe");
    const std::vector<uint8_t> broken = WriteSchematicWithABrokenLink(file);
    const std::string program = Path("Broken Synth");
    {
        CMemFile entry;
        entry.Write(broken.data(), UINT(broken.size()));
        entry.SeekToBegin();
        CPackageWriter writer;
        writer.AddEntry(&entry, "mod.pfe");
        ASSERT_EQ(writer.CopyAndAppend(PF_RUNTIME_FOLDER "/patchforge-runtime", program.c_str()), kPackageSuccess);
    }
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        std::string name;
    };
    const Case cases[] = {
        {PF_PATCHFORGE, {"--headless", "--seconds", "0.2", file}, "broken.pfe"},
        {PF_PATCHFORGE, {"--edit", "--headless", "--seconds", "0.2", file}, "broken.pfe"},
        {program, {"--headless", "--seconds", "0.2"}, "Broken Synth"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [status, output] = RunProgram(c.program, c.arguments);
        EXPECT_EQ(status, pf::kExitDone) << output;
        EXPECT_TRUE(Contains(output, "Could not create link inside module " + c.name +
                                         ". Please report to the software support team.\n"))
            << output;
    }
}

// A module whose links cannot be made is told once per load, with how
// many links were dropped; the rest loads and runs.
TEST_F(PatchforgeProgram, LinksThatCannotBeMadeAreToldOnceWithTheirCount)
{
    const std::string file = pf_test::FixturesDir() + "/exe/view-draw-hang.pfe";
    const auto [status, output] = RunProgram(PF_PATCHFORGE, {"--headless", "--seconds", "0.2", file});
    EXPECT_EQ(status, pf::kExitDone) << output;
    const std::string told
        = "Could not create 50 links inside module view-draw-hang.pfe. Please report to the "
          "software support team.\n";
    ASSERT_TRUE(Contains(output, told)) << output;
    EXPECT_EQ(output.find(told), output.rfind(told)) << output;
    EXPECT_FALSE(Contains(output, "Could not create link")) << output;
}

TEST_F(PatchforgeProgram, SigtermEndsAHeadlessRunInOrder)
{
    // Without a JACK server and without an audio device the demo's ASIO Out
    // runs on the Null driver until the signal, which the program says
    // once; the shut-down then stops it, the MIDI kit and the hosts without
    // a message.
    const pf_test::NoAudioDevices noDevices;
    if (!noDevices.Hold())
        GTEST_SKIP() << "the machine has sound cards: PortAudio finds a device";
    ReadyProgram program({PF_PATCHFORGE, PF_DEMO_SCHEMATIC, "--headless", "--seconds", "60"});
    ASSERT_TRUE(program.IsReady());
    std::string output;
    EXPECT_EQ(program.StopWith(SIGTERM, output), pf::kExitDone);
    EXPECT_EQ(output, std::string("Patchforge: ") + kPlayingSilentlyNotice + "\n");
}

// The run of the demo on a machine without JACK server and audio device:
// one notice, and the run ends after its time as always.
TEST_F(PatchforgeProgram, WithoutAnyAudioDeviceTheDemoSaysOnceThatItPlaysSilently)
{
    const pf_test::NoAudioDevices noDevices;
    if (!noDevices.Hold())
        GTEST_SKIP() << "the machine has sound cards: PortAudio finds a device";
    const auto [status, output] = RunProgram(PF_DEMO_PROGRAM, {"--headless", "--seconds", "0.5"});
    EXPECT_EQ(status, pf::kExitDone) << output;
    // An exported program speaks under its application's name.
    EXPECT_EQ(output, std::string("Patchforge Demo: ") + kPlayingSilentlyNotice + "\n");
}

// A JACK server that ends under a headless run that played through it:
// the run falls back along the start order (this machine has no sound card:
// to the silent driver, or to nothing for a schematic without a driver's
// component), says so in one line on stderr, and goes on until its end,
// which is then as ever. It played through the JACK driver (the demo), or
// through the audio library's JACK device, whose stream ends with the
// server (a schematic whose own Direct Sound Out chose the library's first
// device: on this machine the server's "system (JACK)").
TEST_F(PatchforgeProgram, AJackServerThatEndsUnderAHeadlessRunIsSaidOnceAndTheRunGoesOn)
{
    PF_SKIP_WITHOUT_JACKD();
    const pf_test::NoAudioDevices noDevices;
    if (!noDevices.Hold())
        GTEST_SKIP() << "the machine has sound cards: PortAudio finds a device";
    const std::string library = Path("library.pfe");
    ASSERT_TRUE(WriteSchematicOnTheLibrarysFirstDevice(library));
    struct Case {
        const char* name;
        std::string schematic;
        std::string port; // jack_lsp lists it while the run plays
        std::string notice;
    };
    const Case cases[] = {
        {"the JACK driver", PF_DEMO_SCHEMATIC, pf_test::TestJackPort("out_1\n"),
         "The audio device \"JACK\" stopped: playing silently\n"},
        {"the audio library's JACK device", library, ":out_0\n",
         "The audio device \"system (JACK)\" stopped: playing silently\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf_test::JackTestServer server;
        ASSERT_TRUE(server.Answers()) << server.Log();
        ReadyProgram program({PF_PATCHFORGE, c.schematic, "--headless", "--seconds", "120"});
        ASSERT_TRUE(program.IsReady());
        EXPECT_TRUE(Contains(RunProgram("jack_lsp").second, c.port)) << "the run plays through JACK";
        server.Stop();
        EXPECT_TRUE(program.ReadUntil(c.notice));
        std::string output;
        EXPECT_EQ(program.StopWith(SIGTERM, output), pf::kExitDone);
        // One line: the box's title (the window's), then the notice.
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        EXPECT_TRUE(output.size() > c.notice.size()
                    && output.compare(output.size() - c.notice.size(), c.notice.size(), c.notice) == 0
                    && Contains(output, ": "))
            << output;
    }
}

// Whether each line of the output is a notice of the device fall-back
// ("TITLE: " first) and the last one says the schematic plays silently,
// where a machine without sound cards ends.
::testing::AssertionResult FallBackNoticesEndingSilent(const std::string& output)
{
    static const std::regex notice("[^:\n]*: (The audio device \"[^\"]+\" (stopped|could not be opened): playing "
                                   "(silently|on \"[^\"]+\" instead)|No audio device could be opened: playing "
                                   "silently)");
    std::istringstream lines(output);
    std::string last;
    for (std::string line; std::getline(lines, line); last = line)
        if (!std::regex_match(line, notice))
            return ::testing::AssertionFailure() << "not a notice of the fall-back: " << line;
    if (last.size() < 16 || last.compare(last.size() - 16, 16, "playing silently") != 0)
        return ::testing::AssertionFailure() << "the notices do not end playing silently:\n" << output;
    return ::testing::AssertionSuccess();
}

// The editor started on a JACK server that ends while the program opens
// its audio, at moments from before it looks for a server to after it
// plays (which moment meets which step of the start depends on the
// machine): whatever the order, the program neither aborts nor crashes, it
// falls back along the start order (this machine has no sound card: to
// the silent driver) and says so in notices of one line each, never in the
// audio layers' own reports, and a signal ends it as ever.
TEST_F(PatchforgeProgram, AJackServerEndingWhileTheEditorOpensItsAudioNeverEndsTheProgram)
{
    PF_SKIP_WITHOUT_JACKD();
    const pf_test::NoAudioDevices noDevices;
    if (!noDevices.Hold())
        GTEST_SKIP() << "the machine has sound cards: PortAudio finds a device";
    for (const int ms : {0, 100, 200, 300, 500, 700}) {
        SCOPED_TRACE(std::to_string(ms) + " ms after the start");
        pf_test::JackTestServer server;
        ASSERT_TRUE(server.Answers()) << server.Log();
        pf::ChildProcess program;
        pf::SpawnOptions options;
        options.captureOutput = true;
        ASSERT_TRUE(program.Start({PF_PATCHFORGE, "--edit", "--headless", "--seconds", "120", PF_PANEL_SCHEMATIC},
                                  options));
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        server.Stop();
        // Read until the fall-back has ended, silent; the run's time bounds
        // the wait.
        std::string output;
        char chunk[4096];
        while (output.find("playing silently\n") == std::string::npos) {
            const long n = program.ReadOutput(chunk, sizeof chunk);
            if (n <= 0)
                break;
            output.append(chunk, size_t(n));
        }
        if (program.Pid() > 0)
            ::kill(program.Pid(), SIGTERM);
        for (long n; (n = program.ReadOutput(chunk, sizeof chunk)) > 0;)
            output.append(chunk, size_t(n));
        EXPECT_EQ(program.Wait(), pf::kExitDone) << output;
        EXPECT_TRUE(FallBackNoticesEndingSilent(pf_test::WithoutPortAudioReports(pf_test::WithoutJackDatabaseLines(output))));
    }
}

// Only a regular file is read, and none beyond 1 GiB: a FIFO (whose open
// would wait for a writer), a device that never ends and a sparse file of
// 3 GiB end the run at once, before anything started.
TEST_F(PatchforgeProgram, FilesThatAreNotSchematicsEndTheRunAtOnce)
{
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    {
        std::FILE* sparse = std::fopen(Path("huge.pfe").c_str(), "wb");
        ASSERT_NE(sparse, nullptr);
        ASSERT_EQ(::ftruncate(::fileno(sparse), off_t(3LL << 30)), 0);
        std::fclose(sparse);
    }
    struct Case {
        std::string file;
        int exit;
        std::string message;
    };
    const Case cases[] = {
        {Path("fifo"), pf::kExitCannotOpen,
         "patchforge: cannot open '" + Path("fifo") + "': not a regular file but a FIFO\n"},
        {"/dev/zero", pf::kExitCannotOpen, "patchforge: cannot open '/dev/zero': not a regular file but a device\n"},
        {Path("huge.pfe"), pf::kExitNotReadable,
         "patchforge: '" + Path("huge.pfe") + "' is not a readable schematic: it is larger than 1 GiB\n"},
    };
    for (const Case& c : cases) {
        const auto [status, output] = RunProgram(PF_PATCHFORGE, {c.file, "--headless", "--seconds", "1"});
        EXPECT_EQ(status, c.exit) << c.file;
        EXPECT_EQ(output, c.message);
    }
}

} // namespace
