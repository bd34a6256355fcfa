// The program's renders and its start-up trace as a user meets them:
// patchforge started by posix_spawn with no display and private settings
// (ProgramRun.h), on schematics made here through the graph API with the
// program's own components: chains of a Sawtooth into a Biquad Filter,
// summed into the top module's Mono output.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <string>

#include "app/ProgramServices.h"
#include "components/data/values/ScalarValues.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "shell/CommandLine.h"
#include "files/DocumentHeader.h"
#include "engine/Synth.h"
#include "platform/mfc/File.h"
#include "platform/win32/Locks.h"
#include "support/ProgramRun.h"
#include "support/TestEnv.h"

namespace {

using pf_test::RunProgram;

constexpr short kFloat = 11, kSawtooth = 27, kBiquad = 47, kMonoOutBoundary = 76;

// A section of this many chains needs more code than ASIO Out's buffer of
// 50,000 bytes holds; two chains fit with room to spare.
constexpr int kTooManyChains = 60;

class ProgramRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_world = std::make_unique<pf::ProgramServices>(pf::ProgramSources()); }
    static void TearDownTestSuite() { s_world.reset(); }
    void SetUp() override
    {
        m_dir = pf_test::ScratchDir("program-render");
        // Where the engine keeps its table files, for the engines made here.
        pf_test::SetInstallFolder(m_dir);
    }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // A schematic of `count` chains in a file of the folder.
    std::string Chains(int count) const
    {
        const std::string path = Path("chains" + std::to_string(count) + ".pfe");
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        CSynth engine;
        CInstCustom* root = engine.GetRootInstCustom();
        auto* top = new CInstCustom(&engine, root, nullptr, 10, 10);
        root->AddContentInst(top);
        const auto add = [&](short typeId) {
            CInstBase* inst = CreateInst(&engine, top, typeId, 0, 0);
            top->AddContentInst(inst);
            return inst;
        };
        const auto value = [&](float v) {
            auto* number = dynamic_cast<CInstFloat*>(add(kFloat));
            number->SetValue(v);
            return number;
        };
        CInstBase* frequency = value(220.0f / 22050.0f);
        CInstBase* cutoff = value(0.1f);
        CInstBase* resonance = value(0.7f);
        CInstBase* out = add(kMonoOutBoundary);
        for (int i = 0; i < count; ++i) {
            CInstBase* saw = add(kSawtooth);
            CInstBase* filter = add(kBiquad);
            top->CreateLink(frequency, saw, 0, 0);
            top->CreateLink(saw, filter, 0, 0);
            top->CreateLink(cutoff, filter, 0, 1);
            top->CreateLink(resonance, filter, 0, 2);
            top->CreateLink(filter, out, 0, 0);
        }
        CDocumentHeader header;
        header.m_headerZoom = header.m_defaultZoom = 8.0f;
        CFile file;
        EXPECT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
        CArchive archive(&file, CArchive::store);
        engine.m_bitmapPool.BeginSave();
        WriteSchematicStream(archive, header, engine.m_bitmapPool, *top);
        engine.m_bitmapPool.EndSave();
        archive.Close();
        file.Close();
        return path;
    }

    static std::unique_ptr<pf::ProgramServices> s_world;
    std::string m_dir;
};

std::unique_ptr<pf::ProgramServices> ProgramRender::s_world;

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

constexpr char kCodeMessage[] = "CInstASIOSoundOut::Compile> error: code>40000";

// A section whose code does not fit its buffer would play silence: the
// render does not begin, says why, and writes no file.
TEST_F(ProgramRender, ARenderWhoseSectionDidNotCompileFailsAndWritesNothing)
{
    struct Case {
        int chains;
        int exit;
        bool written;
    };
    const Case cases[] = {{2, pf::kExitDone, true}, {kTooManyChains, pf::kExitRenderFailed, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.chains) + " chains");
        const std::string wav = Path("out" + std::to_string(c.chains) + ".wav");
        const auto [status, output] =
            RunProgram(PF_PATCHFORGE, {"--headless", "--render-to", wav, "--seconds", "0.1", Chains(c.chains)});
        EXPECT_EQ(status, c.exit) << output;
        EXPECT_EQ(std::filesystem::exists(wav), c.written);
        if (c.written)
            continue;
        EXPECT_NE(output.find("patchforge: render to '" + wav + "' not completed: " + kCodeMessage),
                  std::string::npos)
            << output;
        // Nothing is left beside the target either.
        for (const auto& entry : std::filesystem::directory_iterator(m_dir))
            EXPECT_NE(entry.path().filename().string().rfind(std::filesystem::path(wav).filename().string(), 0), 0u)
                << entry.path();
    }
}

TEST_F(ProgramRender, ARunningProgramShowsTheCompileMessageOnce)
{
    const auto [status, output] = RunProgram(PF_PATCHFORGE, {"--headless", "--seconds", "0.3", Chains(kTooManyChains)});
    EXPECT_EQ(status, pf::kExitDone) << output;
    EXPECT_EQ(Count(output, kCodeMessage), 1u) << output;
}

// PF_TRACE_START: the lines of main()'s entry and the first audio block,
// counted from the time the variable gives, the block's with the device
// that played it (a render's: "WAV File"); nothing without the variable.
TEST_F(ProgramRender, TheStartTraceTellsWhenTheFirstBlockWasRendered)
{
    const std::string schematic = Chains(2);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::string start = std::to_string(now.tv_sec) + "." + std::to_string(now.tv_nsec / 1000 + 1000000).substr(1);
    const auto [status, output] = RunProgram("/usr/bin/env", {"PF_TRACE_START=" + start, PF_PATCHFORGE, "--headless",
                                                              "--render-to", Path("t.wav"), "--seconds", "0.1", schematic});
    EXPECT_EQ(status, pf::kExitDone) << output;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        output, match,
        std::regex("patchforge: first audio block ([0-9.]+) ms after start, through \"WAV File\"\n")))
        << output;
    const double block = std::stod(match[1]);
    EXPECT_GT(block, 0.0);
    EXPECT_EQ(Count(output, "first audio block"), 1u);
    // And when main() was entered, in between.
    ASSERT_TRUE(std::regex_search(output, match, std::regex("patchforge: main entered ([0-9.]+) ms after start\n")))
        << output;
    EXPECT_GE(std::stod(match[1]), 0.0);
    EXPECT_LE(std::stod(match[1]), block);
    EXPECT_EQ(Count(output, "main entered"), 1u);

    const auto [plainStatus, plainOutput] =
        RunProgram(PF_PATCHFORGE, {"--headless", "--render-to", Path("p.wav"), "--seconds", "0.1", schematic});
    EXPECT_EQ(plainStatus, pf::kExitDone);
    EXPECT_EQ(plainOutput.find("first audio block"), std::string::npos) << plainOutput;
    EXPECT_EQ(plainOutput.find("main entered"), std::string::npos) << plainOutput;
}

} // namespace
