// A schematic from elsewhere whose components reach outside the program:
// found wherever they sit, asked about before anything of the file runs
// (in the dialog on the off-screen layer, answered by the test driver),
// held back until trusted, the answer remembered per file; and the program
// itself refusing such a file without a display unless --trust.
//
// The two files are the attacks as they were reported: DataBase's After
// Load trigger wired to Shell Execute, which starts /usr/bin/touch, and to
// Text Save, which replaces a file of the user's.
#include "shell/SchematicTrust.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/SchematicFile.h"
#include "components/code/CodeComponents.h"
#include "components/data/DataComponents.h"
#include "components/data/values/StringValue.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "shell/CommandLine.h"
#include "files/DocumentHeader.h"
#include "shell/EXEApp.h"
#include "shell/EXEDoc.h"
#include "shell/TrustDialog.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "platform/window/controls/Controls.h"
#include "platform/window/input/KeyCodes.h"
#include "platform/window/display/TestDriver.h"
#include "support/CoreWorld.h"
#include "support/HeldSchematic.h"
#include "support/ProgramRun.h"
#include "support/TestEnv.h"
#include "symbols/BuiltinSymbols.h"
#include "support/SchematicFiles.h"

namespace {

namespace fs = std::filesystem;
using Outcome = pf::OpenedSchematic::Outcome;

constexpr short kTrustFloat = 11;
constexpr short kTrustString = 88;
constexpr short kShellExecute = 286;
constexpr short kTextSave = 287;
constexpr short kDataBase = 351;

using Builder = std::function<void(CSynth&, CInstCustom&)>;

CInstBase* Add(CSynth& engine, CInstCustom& module, short typeId, int gridX, int gridY)
{
    CInstBase* inst = CreateInst(&engine, &module, typeId, BYTE(gridX), BYTE(gridY));
    EXPECT_NE(inst, nullptr) << typeId;
    if (inst)
        module.AddContentInst(inst);
    return inst;
}

CInstBase* AddString(CSynth& engine, CInstCustom& module, const std::string& text, int gridY)
{
    auto* value = dynamic_cast<CInstString*>(Add(engine, module, kTrustString, 2, gridY));
    if (value)
        value->SetValue(text.c_str());
    return value;
}

// DataBase's After Load trigger into input 2 of a component whose inputs 0
// and 1 take two texts.
Builder AfterLoadInto(short typeId, const std::string& first, const std::string& second)
{
    return [typeId, first, second](CSynth& engine, CInstCustom& top) {
        CInstBase* database = Add(engine, top, kDataBase, 2, 2);
        CInstBase* firstText = AddString(engine, top, first, 8);
        CInstBase* secondText = AddString(engine, top, second, 14);
        CInstBase* target = Add(engine, top, typeId, 20, 8);
        EXPECT_NE(top.CreateLink(database, target, 1, 2), nullptr);
        EXPECT_NE(top.CreateLink(firstText, target, 0, 0), nullptr);
        EXPECT_NE(top.CreateLink(secondText, target, 0, 1), nullptr);
    };
}

// Shell Execute: /usr/bin/touch marker.
Builder Touching(const std::string& marker)
{
    return AfterLoadInto(kShellExecute, "/usr/bin/touch", marker);
}

// Text Save: the victim's new text.
Builder Replacing(const std::string& victim)
{
    return AfterLoadInto(kTextSave, "replaced", victim);
}

// A Float alone: nothing that reaches outside.
void Harmless(CSynth& engine, CInstCustom& top)
{
    Add(engine, top, kTrustFloat, 2, 2);
}

// Waits (for a long while at most) until the condition holds.
bool WaitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A program started by what the file did has had the time to show itself.
void LetAStartedProgramFinish()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

class SchematicTrust : public ::testing::Test {
public:
    bool Touched() const { return fs::exists(m_marker); }
    bool Replaced() const { return pf_test::ReadFileText(m_victim) != "the user's own"; }

protected:
    static void SetUpTestSuite()
    {
        s_world = std::make_unique<pf_test::CoreWorld>(pf::BuiltinSymbolBuilders(), pf::EngineServices(),
            std::vector<pf::ComponentFolderRegistration>{&pf::RegisterDataComponents, &pf::RegisterCodeComponents});
    }
    static void TearDownTestSuite() { s_world.reset(); }
    void SetUp() override
    {
        m_dir = pf_test::ScratchDir("trust");
        m_marker = m_dir + "/touched";
        m_victim = m_dir + "/victim.txt";
        pf_test::WriteFileText(m_victim, "the user's own");
        pf::MessageService::Instance().ClearRecord();
        pf::MessageService::Instance().SetEchoToStderr(false);
        m_app = std::make_unique<CEXEApp>();
    }
    void TearDown() override
    {
        m_app->ExitInstance();
        pf::MessageService::Instance().SetEchoToStderr(true);
    }

    // The schematic stream of a top module made by `build`, as the exporter
    // writes it, in the test's folder; its path.
    std::string Write(const std::string& name, const Builder& build) const
    {
        // Held back, so that linking Shell Execute's trigger does not start
        // the program here.
        pf_test::HeldSchematic schematic;
        build(schematic.engine, *schematic.top);
        const std::string path = m_dir + "/" + name;
        pf_test::WriteSchematicFile(path, schematic.engine, *schematic.top);
        return path;
    }

    // Opens the file as the program opens its FILE, asking with `ask`.
    pf::OpenedSchematic Open(const std::string& path, const pf::TrustAsker& ask, bool fromElsewhere = true,
        bool trustGiven = false)
    {
        pf::SchematicFile schematic;
        std::string reason;
        EXPECT_EQ(pf::ReadSchematicFile(path, schematic, reason), pf::kExitDone) << reason;
        EXPECT_TRUE(m_app->UseSchematicFile(schematic.file.release()));
        pf::SchematicOrigin origin;
        origin.fromElsewhere = fromElsewhere;
        origin.path = schematic.path;
        origin.digest = schematic.digest;
        origin.trustGiven = trustGiven;
        return pf::OpenSchematicDocument(origin, ask);
    }

    // Whether the user's answer for the file as it is now is remembered.
    static bool Remembered(const std::string& path)
    {
        pf::SchematicFile schematic;
        std::string reason;
        return pf::ReadSchematicFile(path, schematic, reason) == pf::kExitDone
            && pf::IsTrustedFile(schematic.path, schematic.digest);
    }

    std::string m_dir;
    std::string m_marker;
    std::string m_victim;
    std::unique_ptr<CEXEApp> m_app;
    static inline std::unique_ptr<pf_test::CoreWorld> s_world;
};

// An asker that must not be asked.
pf::TrustAnswer NeverAsked(const CString& question)
{
    ADD_FAILURE() << "asked: " << question.std();
    return pf::TrustAnswer::kCancel;
}

TEST_F(SchematicTrust, TheComponentsThatReachOutsideAreFoundInEveryModuleOnce)
{
    pf_test::HeldSchematic schematic;
    CSynth& engine = schematic.engine;
    CInstCustom* top = schematic.top;
    EXPECT_TRUE(pf::FindSystemReaching(*top).empty());
    Add(engine, *top, kTrustFloat, 2, 2);
    Add(engine, *top, kShellExecute, 2, 6);
    auto* inner = new CInstCustom(&engine, top, nullptr, 10, 10);
    top->AddContentInst(inner);
    auto* innermost = new CInstCustom(&engine, inner, nullptr, 10, 10);
    inner->AddContentInst(innermost);
    Add(engine, *innermost, kTextSave, 2, 2);
    Add(engine, *inner, kShellExecute, 2, 2);
    Add(engine, *innermost, kDataBase, 2, 8);
    EXPECT_EQ(pf::FindSystemReaching(*top), (std::vector<CString>{"Shell Execute", "Text Save", "DataBase"}));

    EXPECT_EQ(pf::TrustQuestion("attack.pfe", {"Shell Execute", "Text Save"}),
        "attack.pfe can start programs, write files or run its own machine code (Shell Execute, "
        "Text Save). Run it?");
}

TEST_F(SchematicTrust, TrustIsRememberedForTheFileAndItsBytes)
{
    const std::string path = m_dir + "/trusted.pfe";
    const std::string digest(64, 'a');
    EXPECT_FALSE(pf::IsTrustedFile(path, digest));
    ASSERT_TRUE(pf::RememberTrustedFile(path, digest));
    EXPECT_TRUE(pf::IsTrustedFile(path, digest));
    EXPECT_FALSE(pf::IsTrustedFile(path, std::string(64, 'b'))) << "changed bytes";
    EXPECT_FALSE(pf::IsTrustedFile(m_dir + "/other.pfe", digest)) << "another file";
}

// Neither file runs anything before the user trusts it: refused where
// nobody can be asked, cancelled, or opened without running (shown, held:
// even a trigger sent by hand goes nowhere); Run runs it, and is
// remembered, so that the unchanged file runs at the next open without a
// question; a changed one is asked about again.
class SchematicTrustThreads : public SchematicTrust {
protected:
    // The driver answers the dialog by clicking the button (0: Return).
    pf::TrustAsker DialogAnswering(int button, CString* question)
    {
        return [this, button, question](const CString& asked) {
            m_driver.OnNextModalDialog([this, button, question](CDialog& dialog) {
                dialog.GetDlgItemText(kTrustQuestionId, *question);
                if (button == 0) {
                    m_driver.Key(pf::ui::test::KeycodeOf(VK_RETURN));
                    return;
                }
                CRect place;
                dialog.GetDlgItem(button)->GetWindowRect(&place);
                m_driver.Click(place.CenterPoint());
            });
            return pf::AskToTrust(asked);
        };
    }
    // Runs posted work until the condition holds.
    bool PumpUntil(const std::function<bool()>& condition)
    {
        return WaitFor([&] {
            m_driver.Pump();
            return condition();
        });
    }

    pf::ui::test::Driver m_driver;
};

TEST_F(SchematicTrustThreads, NothingOfTheFileRunsUntilItIsTrusted)
{
    struct Attack {
        const char* name;
        Builder build;
        Builder changed;
        std::function<bool(const SchematicTrust&)> happened;
        const char* components;
    };
    const Attack attacks[] = {
        {"touching", Touching(m_marker), Touching(m_marker + "2"),
            [](const SchematicTrust& t) { return t.Touched(); }, "(DataBase, Shell Execute)"},
        {"replacing", Replacing(m_victim), Replacing(m_victim + "2"),
            [](const SchematicTrust& t) { return t.Replaced(); }, "(DataBase, Text Save)"},
    };
    struct Answer {
        const char* name;
        bool headless;
        int button;
        Outcome outcome;
    };
    const Answer answers[] = {
        {"no display", true, 0, Outcome::kNotTrusted},
        {"Cancel", false, IDCANCEL, Outcome::kNotTrusted},
        {"Return", false, 0, Outcome::kNotTrusted},
        {"Open without running", false, kTrustOpenWithoutRunningId, Outcome::kHeld},
        {"Run", false, kTrustRunId, Outcome::kRuns},
    };
    int file = 0;
    for (const Attack& attack : attacks) {
        for (const Answer& answer : answers) {
            SCOPED_TRACE(std::string(attack.name) + ", " + answer.name);
            fs::remove(m_marker);
            pf_test::WriteFileText(m_victim, "the user's own");
            // A file of its own each time: Run is remembered per file.
            const std::string path = Write("attack" + std::to_string(file++) + ".pfe", attack.build);
            CString question;
            pf::OpenedSchematic opened
                = Open(path, answer.headless ? nullptr : DialogAnswering(answer.button, &question));
            EXPECT_EQ(opened.outcome, answer.outcome);
            if (!answer.headless) {
                EXPECT_NE(question.Find(attack.components), -1) << question.std();
            }
            if (answer.outcome != Outcome::kRuns) {
                if (opened.doc) {
                    ASSERT_TRUE(opened.doc->GetSynth().IsHeld());
                    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
                    CInstBase* database = opened.doc->GetTopModule()->FindInstByType(kDataBase);
                    ASSERT_NE(database, nullptr);
                    database->GetOutput(1)->SendTrigger(database->NextCallId());
                }
                LetAStartedProgramFinish();
                EXPECT_FALSE(attack.happened(*this));
                EXPECT_FALSE(Remembered(path));
                continue;
            }
            ASSERT_NE(opened.doc, nullptr);
            EXPECT_FALSE(opened.doc->GetSynth().IsHeld());
            EXPECT_TRUE(PumpUntil([&] { return attack.happened(*this); }));
            EXPECT_TRUE(Remembered(path));

            // Remembered: the same bytes run at once.
            fs::remove(m_marker);
            pf_test::WriteFileText(m_victim, "the user's own");
            opened = Open(path, NeverAsked);
            EXPECT_EQ(opened.outcome, Outcome::kRuns);
            EXPECT_TRUE(PumpUntil([&] { return attack.happened(*this); }));

            // Changed: asked again.
            Write(fs::path(path).filename().string(), attack.changed);
            bool asked = false;
            opened = Open(path, [&asked](const CString&) {
                asked = true;
                return pf::TrustAnswer::kCancel;
            });
            EXPECT_TRUE(asked);
        }
    }
}

// What the user chose to run is not asked about: the program's own package,
// and a file given with --trust (which is not remembered). A file with
// nothing that reaches outside runs as ever.
TEST_F(SchematicTrustThreads, PackagesTrustGivenAndHarmlessFilesRunWithoutAQuestion)
{
    const std::string touching = Write("touching.pfe", Touching(m_marker));
    struct Case {
        const char* name;
        std::string path;
        bool fromElsewhere;
        bool trustGiven;
        bool touches;
    };
    const Case cases[] = {
        {"the package", touching, false, false, true},
        {"--trust", touching, true, true, true},
        {"harmless", Write("harmless.pfe", Harmless), true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_marker);
        pf::OpenedSchematic opened = Open(c.path, NeverAsked, c.fromElsewhere, c.trustGiven);
        ASSERT_EQ(opened.outcome, Outcome::kRuns);
        EXPECT_FALSE(opened.doc->GetSynth().IsHeld());
        if (c.touches) {
            EXPECT_TRUE(PumpUntil([&] { return Touched(); }));
        }
    }
    pf::SchematicFile schematic;
    std::string reason;
    ASSERT_EQ(pf::ReadSchematicFile(touching, schematic, reason), pf::kExitDone);
    EXPECT_FALSE(pf::IsTrustedFile(schematic.path, schematic.digest)) << "--trust is for one run";
}

// The program without a display: such a file is refused with exit 6 and a
// message naming what it holds, before anything of it runs; --trust runs it.
TEST_F(SchematicTrust, TheProgramRefusesItWithoutADisplayUnlessTrusted)
{
    struct Case {
        const char* name;
        std::string path;
        std::function<bool(const SchematicTrust&)> happened;
        const char* components;
    };
    const Case cases[] = {
        {"touching", Write("touching.pfe", Touching(m_marker)),
            [](const SchematicTrust& t) { return t.Touched(); }, "(DataBase, Shell Execute)"},
        {"replacing", Write("replacing.pfe", Replacing(m_victim)),
            [](const SchematicTrust& t) { return t.Replaced(); }, "(DataBase, Text Save)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [refused, message] = pf_test::RunProgram(PF_PATCHFORGE, {c.path, "--seconds", "0.2"});
        EXPECT_EQ(refused, pf::kExitNotTrusted);
        EXPECT_EQ(message,
            "patchforge: '" + c.path
                + "' was not run: it can start programs, write files or run its own machine code "
                + c.components + "; --trust runs it\n");
        LetAStartedProgramFinish();
        EXPECT_FALSE(c.happened(*this));

        const auto [ran, output]
            = pf_test::RunProgram(PF_PATCHFORGE, {"--trust", c.path, "--seconds", "0.2"});
        EXPECT_EQ(ran, pf::kExitDone) << output;
        EXPECT_TRUE(WaitFor([&] { return c.happened(*this); }));
    }
}

// The code component runs machine code of its own under each of its type
// ids: a file holding it under any of them is asked about on a display, and
// refused with exit 6 without one, before its code is assembled or run.
TEST_F(SchematicTrustThreads, TheCodeComponentIsAskedAboutUnderEachOfItsTypeIds)
{
    const struct {
        short typeId;
        const char* name;
    } cases[] = {{22, "Assembler"}, {69, "CodeGEdit"}, {154, "Code"}, {155, "Events"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeId);
        const short typeId = c.typeId;
        const std::string path = Write("code" + std::to_string(typeId) + ".pfe",
            [typeId](CSynth& engine, CInstCustom& top) { Add(engine, top, typeId, 2, 2); });
        const std::string listed = std::string("(") + c.name + ")";
        CString question;
        const pf::OpenedSchematic opened = Open(path, DialogAnswering(IDCANCEL, &question));
        EXPECT_EQ(opened.outcome, Outcome::kNotTrusted);
        EXPECT_NE(question.Find(listed.c_str()), -1) << question.std();

        const auto [refused, message] = pf_test::RunProgram(PF_PATCHFORGE, {path, "--seconds", "0.2"});
        EXPECT_EQ(refused, pf::kExitNotTrusted) << message;
        EXPECT_NE(message.find(listed), std::string::npos) << message;
    }
}

} // namespace
