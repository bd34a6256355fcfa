// The patchforge program run as a user runs it: started by posix_spawn with
// no display and private settings, its exit code and output checked.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "exe/CommandLine.h"
#include "platform/win32/Shell.h"
#include "support/AudioChecks.h"
#include "support/ProgramRun.h"
#include "support/TestEnv.h"

namespace {

using pf_test::RunProgram;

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
    // Sends the signal, then gives the exit code; the output without the
    // ready line goes to `output`.
    int StopWith(int signal, std::string& output)
    {
        ::kill(m_child.Pid(), signal);
        char chunk[4096];
        for (long n; (n = m_child.ReadOutput(chunk, sizeof chunk)) > 0;)
            m_output.append(chunk, size_t(n));
        const size_t ready = m_output.find(kReady);
        output = m_output;
        if (ready != std::string::npos)
            output.erase(ready, std::strlen(kReady));
        return m_child.Wait();
    }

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
        {{"--seconds", "x"}, pf::kExitUsage, "usage: patchforge"},
        {{"--bogus"}, pf::kExitUsage, "patchforge: unknown option --bogus\nusage:"},
        {{"--render-to", "o.wav"}, pf::kExitUsage, "--render-to needs --seconds"},
    };
    for (const Case& c : cases) {
        const auto [status, output] = RunProgram(PF_PATCHFORGE, c.arguments);
        EXPECT_EQ(status, c.exit) << c.arguments[0];
        EXPECT_TRUE(Contains(output, c.output)) << output;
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

TEST_F(PatchforgeProgram, RendersTheDemoThroughTheWaveFileDriver)
{
    struct Case {
        std::string program;
        std::vector<std::string> file;
        const char* seconds;
        uint32_t frames;
    };
    const Case cases[] = {
        {PF_PATCHFORGE, {PF_DEMO_SCHEMATIC}, "2", 88200},
        {PF_DEMO_PROGRAM, {}, "1", 44100},
    };
    for (const Case& c : cases) {
        const std::string wav = Path("o.wav");
        std::remove(wav.c_str());
        std::vector<std::string> arguments = c.file;
        arguments.insert(arguments.end(), {"--render-to", wav, "--seconds", c.seconds});
        const auto [status, output] = RunProgram(c.program, arguments);
        EXPECT_EQ(status, pf::kExitDone) << c.program << "\n" << output;
        EXPECT_EQ(output, "wrote " + wav + " (" + std::to_string(c.frames) + " frames, 2 channels, 44100 Hz)\n");
        const WaveShape shape = ReadWaveShape(pf_test::ReadFileBytes(wav));
        EXPECT_TRUE(shape.riffWave) << c.program;
        EXPECT_EQ(shape.channels, 2u);
        EXPECT_EQ(shape.rate, 44100u);
        EXPECT_EQ(shape.frames, c.frames) << c.program;
        // The demo's tone: 440 Hz at half of full scale.
        const pf_test::SineMeasure sine =
            pf_test::MeasureSine(pf_test::WaveLeftChannel(pf_test::ReadFileBytes(wav)), 44100.0, c.frames / 2);
        EXPECT_TRUE(sine.enough) << c.program;
        EXPECT_NEAR(sine.frequency, 440.0, 0.1) << c.program;
        EXPECT_NEAR(sine.decibelsToHalf, 0.0, 0.1) << c.program;
        // Nothing is left beside it: the temporary file became the output.
        EXPECT_EQ(FileNames(m_dir), std::vector<std::string>{"o.wav"});
    }
}

TEST_F(PatchforgeProgram, ARenderWithoutAnAudioOutputIsNotCompleted)
{
    const std::string wav = Path("o.wav");
    const auto [status, output] = RunProgram(PF_PATCHFORGE, {"--render-to", wav, "--seconds", "1"});
    EXPECT_EQ(status, pf::kExitRenderFailed);
    EXPECT_TRUE(Contains(output, "patchforge: render to '" + wav + "' not completed: no audio output drives the render"))
        << output;
    EXPECT_TRUE(pf_test::ReadFileBytes(wav).empty());
}

TEST_F(PatchforgeProgram, RenderToAFolderThatDoesNotExistIsNotCompleted)
{
    const auto [status, output] = RunProgram(
        PF_PATCHFORGE, {PF_DEMO_SCHEMATIC, "--render-to", "/nonexistent/o.wav", "--seconds", "1"});
    EXPECT_EQ(status, pf::kExitRenderFailed);
    EXPECT_TRUE(Contains(output, "patchforge: render to '/nonexistent/o.wav' not completed")) << output;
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

TEST_F(PatchforgeProgram, SigtermEndsAHeadlessRunInOrder)
{
    // Without a JACK server the demo's ASIO Out runs on the Null driver
    // until the signal; the shut-down then stops it, the MIDI kit and the
    // hosts without a message.
    ReadyProgram program({PF_PATCHFORGE, PF_DEMO_SCHEMATIC, "--headless", "--seconds", "60"});
    ASSERT_TRUE(program.IsReady());
    std::string output;
    EXPECT_EQ(program.StopWith(SIGTERM, output), pf::kExitDone);
    EXPECT_EQ(output, "");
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
