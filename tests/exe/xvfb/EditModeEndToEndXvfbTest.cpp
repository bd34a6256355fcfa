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

#include <cmath>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "JackListening.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "engine/Synth.h"
#include "exe/EditorUser.h"
#include "files/DocumentHeader.h"
#include "platform/audio/JackTestServer.h"
#include "platform/mfc/File.h"
#include "platform/win32/Locks.h"
#include "support/ProgramDisplay.h"
#include "support/SchematicFiles.h"

namespace {

using pf_test::EditorUser;
using pf_test::Text;

constexpr int kEndToEndStartMs = 30000;
constexpr int kStepMs = 10000;
constexpr float kZoom = EditorUser::kZoom;

// The patch: each component's toolbox name, the type the toolbox places for
// it and its grid place, in the order placed (the README's steps, and
// examples/session, which writes the same patch).
struct Placed {
    const char* name;
    short typeId;
    int gridX;
    int gridY;
};
constexpr Placed kPatch[] = {
    {"Float", 11, 4, 18},
    {"Float", 11, 4, 10},
    {"Sample Rate", 472, 4, 2},
    {"Float Divide", 66, 22, 4},
    {"Float Divide", 66, 32, 16},
    {"Sine", 33, 42, 14},
    {"Mono Out", 76, 56, 12},
    {"Mono Out", 76, 56, 20},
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
    return Text(top->GetContent()->GetInstCount()) + " components, " + Text(top->GetContent()->GetLinkCount())
        + " links";
}

class EditModeEndToEndXvfb : public pf_test::ProgramDisplayTest {
protected:
    void SetUp() override
    {
        SetUpDisplayCase("edit-mode-end-to-end", true);
        if (IsSkipped() || HasFatalFailure())
            return;
        m_user = std::make_unique<EditorUser>();
    }
    void TearDown() override { m_user.reset(); }

    bool WaitForEditor(const std::string& title = "^new.pfe - Patchforge Editor$")
    {
        return m_user->WaitForEditor(title);
    }
    pf_test::Program& Program() { return m_user->GetProgram(); }

    // The patch from the toolbox: the eight components, the Floats' values
    // typed, the links drawn as the README's steps say.
    void BuildPatch()
    {
        for (const Placed& placed : kPatch) {
            const int at = m_user->Place(placed.name, placed.gridX, placed.gridY);
            ASSERT_GE(at, 0) << placed.name;
            EXPECT_EQ(m_user->TypeIdOf(at), placed.typeId) << "the toolbox's choice for " << placed.name;
        }
        m_user->TypeValue(kFrequencyAt, "440");
        m_user->TypeValue(kTwoAt, "2");
        m_user->DrawLink(kSampleRateAt, 0, kHalfRateAt, 0);
        m_user->DrawLink(kTwoAt, 0, kHalfRateAt, 1);
        m_user->DrawLink(kFrequencyAt, 0, kFractionAt, 0);
        m_user->DrawLink(kHalfRateAt, 0, kFractionAt, 1);
        m_user->DrawLink(kFractionAt, 0, kSineAt, 0);
        m_user->DrawLink(kSineAt, 0, kMonoOutAAt, 0);
        m_user->DrawLink(kSineAt, 0, kMonoOutBAt, 0);
    }

    std::unique_ptr<EditorUser> m_user;
};

// Seconds: the program is driven as a user drives it, some hundred keys
// and fifteen drags through the X server, with xdotool's pauses between the
// keys and around each drop; every other wait ends at its event.
TEST_F(EditModeEndToEndXvfb, APatchBuiltFromTheToolboxIsSavedAndRendersA440HzTone)
{
    const std::string schematic = m_dir + "/new.pfe";
    WriteEmptyEditSchematic(schematic);
    ASSERT_TRUE(m_user->Start({PF_PATCHFORGE, "--edit", schematic}));
    ASSERT_TRUE(WaitForEditor()) << Program().Err();
    ASSERT_FALSE(Program().Poll()) << Program().Err();

    // 1 to 3. The patch from the toolbox, its value and its links.
    BuildPatch();
    // 4. The last link goes and comes back; the patch is saved; the window
    // closes from its File menu with nothing to ask. The save ends with its
    // file renamed into place: that event, however long a slow build takes
    // to reach it, comes before the title is read.
    pf_test::SaveWatch save(m_dir, "new.pfe");
    m_user->Keys({"ctrl+z", "ctrl+y", "ctrl+s"});
    ASSERT_TRUE(save.Wait(kEndToEndStartMs)) << "the save did not end";
    ASSERT_TRUE(pf_test::PollUntil(
        [&] {
            std::string out;
            return pf_test::RunXdotool(
                       {"search", "--onlyvisible", "--name", "^new.pfe - Patchforge Editor$"}, &out)
                == 0
                && !out.empty();
        },
        kStepMs))
        << "the title still shows unsaved changes";
    m_user->Keys({"alt+f"});
    m_user->Keys({"End", "Return"});
    ASSERT_TRUE(Program().Wait(kEndToEndStartMs)) << "the program did not end: a question may be up";
    EXPECT_EQ(Program().Status(), 0) << Program().Err();

    // 5. The file holds the patch, and it sounds at 440 Hz on both channels
    // at either rate.
    EXPECT_EQ(TopModuleCounts(schematic), "8 components, 7 links");
    const std::string wav = m_dir + "/out.wav";
    for (const char* rate : {"44100", "48000"}) {
        SCOPED_TRACE(rate);
        std::string out;
        ASSERT_EQ(pf_test::RunProgram({PF_PATCHFORGE, "--headless", "--render-to", wav, "--seconds", "2",
                                          "--rate", rate, schematic},
                      &out, kEndToEndStartMs),
            0)
            << out;
        EXPECT_EQ(pf_test::RunProgram({PF_WAVCHECK, wav, "--frames", Text(2 * std::atoi(rate)), "--freq",
                                          "440:0.5", "--same-channels"},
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
TEST_F(EditModeEndToEndXvfb, ANewSchematicIsHeardThroughJackWhileItIsBuiltFollowsATypedValueAndMakeModuleSilencesIt)
{
    PF_SKIP_WITHOUT_JACKD();
    pf_test::JackTestServer server(48000);
    ASSERT_TRUE(server.Answers()) << server.Log();
    const std::string schematic = m_dir + "/new.pfe";
    ASSERT_TRUE(m_user->Start({PF_PATCHFORGE, "--edit", schematic}));
    ASSERT_TRUE(WaitForEditor()) << Program().Err();
    BuildPatch();
    const auto hears = [&](const std::function<bool(const pf_test::Heard&)>& enough) {
        return pf_test::ListenUntil(m_dir + "/jack.wav", enough, kEndToEndStartMs);
    };
    const auto near = [](double value, double expected) { return std::abs(value - expected) <= 1.0; };
    for (const double frequency : {440.0, 660.0}) {
        if (frequency != 440.0)
            m_user->TypeValue(kFrequencyAt, "660");
        const pf_test::Heard heard = hears([&](const pf_test::Heard& sound) {
            return near(sound.Frequency(), frequency) && near(sound.Frequency(1), frequency);
        });
        EXPECT_NEAR(heard.Frequency(), frequency, 1.0) << heard.Describe();
        EXPECT_NEAR(heard.Frequency(1), frequency, 1.0) << heard.Describe();
    }
    // Nothing was saved: the title still marks the changes.
    std::string out;
    EXPECT_EQ(
        pf_test::RunXdotool({"search", "--onlyvisible", "--name", "^new.pfe\\* - Patchforge Editor$"}, &out),
        0);

    // A band from the empty corner around the whole patch, a right-click on
    // the Sine (one of the selected components), and the menu's second
    // item, Make Module.
    m_user->Drag(m_user->View(4.0f, 4.0f), m_user->Grid(70.0f, 30.0f));
    m_user->ChooseFromContextMenu(m_user->BoxOf(kSineAt), 2);
    const pf_test::Heard silence
        = hears([](const pf_test::Heard& sound) { return sound.RmsDb() < -60.0 && sound.RmsDb(1) < -60.0; });
    EXPECT_LT(silence.RmsDb(), -60.0) << silence.Describe();
    EXPECT_LT(silence.RmsDb(1), -60.0) << silence.Describe();
    pf_test::SaveWatch save(m_dir, "new.pfe");
    m_user->Keys({"ctrl+s"});
    ASSERT_TRUE(save.Wait(kEndToEndStartMs)) << "the save did not end";
    EXPECT_EQ(TopModuleCounts(schematic), "1 components, 0 links");
}

} // namespace
