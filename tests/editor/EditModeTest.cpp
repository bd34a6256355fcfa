// The program's edit mode off-screen: the start-up patchforge runs on the
// demo schematic with --edit (the editor frame on the top module, the
// product flags clear) and without it (the front panel, as ever), and on no
// file (a new schematic); undo and redo from the keys and the Edit menu;
// saving with the modified state, the question on closing, and "Edit
// Schematic" from the front panel. Real engine, the audio hosts' doubles,
// real files.
#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/ProgramServices.h"
#include "core/graph/InConnector.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "editor/undo/UndoInstActions.h"
#include "editor/undo/UndoLinkActions.h"
#include "shell/EXEView.h"
#include "shell/MainFrame.h"
#include "settings/ProductFlags.h"
#include "shell/ShellResources.h"
#include "engine/Synth.h"
#include "platform/mfc/File.h"
#include "platform/win32/Locks.h"
#include "platform/window/display/TestDriver.h"
#include "support/EditorHost.h"
#include "support/Golden.h"
#include "support/ProgramRun.h"
#include "support/TestEnv.h"

namespace {

// The top module's own save.
std::string TopBytes(CEXEDoc& doc)
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    CMemFile file;
    CArchive archive(&file, CArchive::store);
    doc.GetTopModule()->SaveBin(archive);
    archive.Close();
    return std::string(reinterpret_cast<const char*>(file.GetData()), size_t(file.GetLength()));
}

std::string TitleOf(CWnd& frame)
{
    CString title;
    frame.GetWindowText(title);
    return title.std();
}

class EditMode : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_services = std::make_unique<pf::ProgramServices>(pf::ProgramSources());
        // The front panel's menus, as the program registers them.
        pf::shell::RegisterShellResources();
    }
    static void TearDownTestSuite() { s_services.reset(); }

    // A copy of the demo the test may write over.
    std::string DemoCopy(const std::string& dir)
    {
        const std::string path = dir + "/demo.pfe";
        pf_test::WriteFileText(path, pf_test::ReadFileText(PF_DEMO_SCHEMATIC));
        return path;
    }
    // Ctrl with a key, to the frame that has the keyboard.
    void CtrlKey(UINT vk, bool shift = false)
    {
        m_driver.KeyDown(pf::ui::test::KeycodeOf(VK_CONTROL));
        if (shift)
            m_driver.KeyDown(pf::ui::test::KeycodeOf(VK_SHIFT));
        m_driver.Key(pf::ui::test::KeycodeOf(vk));
        if (shift)
            m_driver.KeyUp(pf::ui::test::KeycodeOf(VK_SHIFT));
        m_driver.KeyUp(pf::ui::test::KeycodeOf(VK_CONTROL));
        m_driver.Pump();
    }
    // The Edit menu after its update pass: (text, enabled) of an item.
    std::pair<std::string, bool> EditItem(CEditorFrame& frame, UINT id)
    {
        CMenu* edit = frame.GetMenu()->GetSubMenu(1);
        frame.OnInitMenuPopup(edit, 1, FALSE);
        CString text;
        edit->GetMenuString(id, text, MF_BYCOMMAND);
        return {text.std(), (edit->GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) == 0};
    }
    // Selects the first component of the shown module and moves it by two
    // squares to the right.
    void MoveFirstByTwoSquares(CSchematicWnd& window)
    {
        CSchematicModifier& modifier = window.GetModifier();
        CInstRef first;
        {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            first = CInstRef(static_cast<CInstCustom*>(modifier.GetShownModule().m_pInst)->GetContentInst(0));
        }
        modifier.SetSelection({first});
        window.ExecuteAction(std::make_unique<CUndoMoveInsts>(&modifier, 2.0f * modifier.GetZoom(), 0.0f));
    }

    pf::ui::test::Driver m_driver;
    static std::unique_ptr<pf::ProgramServices> s_services;
};

std::unique_ptr<pf::ProgramServices> EditMode::s_services;

TEST_F(EditMode, TheDemoOpensInTheEditorOnItsTopModule)
{
    const std::string before = pf_test::ReadFileText(PF_DEMO_SCHEMATIC);
    {
        pf_test::EditorHost host(PF_DEMO_SCHEMATIC, true);
        ASSERT_TRUE(host.Opened());
        m_driver.Pump();
        EXPECT_EQ(g_bExportedProduct, 0);
        EXPECT_EQ(g_bStandaloneApp, 0);
        CSchematicWnd* window = host.Schematic();
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(window->GetModifier().IsExportedBuild());
        EXPECT_TRUE(window->IsEditable());
        EXPECT_EQ(host.Doc().GetSynth().GetShownModule(), host.Doc().GetTopModule());
        EXPECT_EQ(host.Doc().GetSynth().m_schematicPath, PF_DEMO_SCHEMATIC);
        EXPECT_EQ(window->GetModifier().GetZoom(), 8.0f);
        CEditorFrame* frame = host.Windows().EditorFrame();
        EXPECT_EQ(frame->GetNavigator()->GetModifier(), &window->GetModifier());
        EXPECT_EQ(frame->GetZoomControl()->GetModifier(), &window->GetModifier());
        EXPECT_EQ(window->GetStatusBar(), frame->GetStatusBar());
        CString title;
        frame->GetWindowText(title);
        EXPECT_STREQ(title.GetString(), "demo.pfe - Patchforge Editor");
        EXPECT_EQ(host.GraphSummary(),
            "top: 9 components, 8 links\nFloat\nFloat\nFloat to Poly\nFloat to Poly\n"
            "Pitch to Freq\nSine\nStream Multiply\nMono Out\nMono Out\n");
        const std::unique_ptr<Gdiplus::Bitmap> picture = host.Picture();
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(pf_test::MatchesGoldenImage(*picture, "editor/edit-mode-demo"));
    }
    EXPECT_EQ(pf_test::ReadFileText(PF_DEMO_SCHEMATIC), before) << "opening for editing writes nothing";
}

TEST_F(EditMode, WithoutTheEditModeTheDemoRunsItsFrontPanelAsEver)
{
    pf_test::EditorHost host(PF_DEMO_SCHEMATIC, false);
    ASSERT_TRUE(host.Opened());
    EXPECT_EQ(g_bExportedProduct, 1);
    EXPECT_EQ(g_bStandaloneApp, 1);
    EXPECT_EQ(host.Schematic(), nullptr);
    CEXEView* view = host.Windows().Shell().View();
    ASSERT_NE(view, nullptr);
    auto* window = dynamic_cast<CSchematicWnd*>(view->GetSchematicWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsFrontPanelMode());
    EXPECT_FALSE(window->IsEditable());
    EXPECT_EQ(host.Doc().GetSynth().GetShownModule(), host.Doc().GetSynth().GetRootInstCustom());
}

TEST_F(EditMode, NoFileIsANewSchematicWithAnEmptyTopModule)
{
    pf_test::EditorHost host("", true);
    ASSERT_TRUE(host.Opened());
    ASSERT_NE(host.Doc().GetTopModule(), nullptr);
    EXPECT_EQ(host.Doc().GetSynth().GetShownModule(), host.Doc().GetTopModule());
    EXPECT_EQ(host.GraphSummary(), "top: 0 components, 0 links\n");
    CString title;
    host.Windows().EditorFrame()->GetWindowText(title);
    EXPECT_STREQ(title.GetString(), "Untitled - Patchforge Editor");
}

// The program makes the editor's frame while the schematic still loads:
// the frame waits hidden, toolbox filled and without the document's
// windows, and it is that frame which opens on the document, shown.
TEST_F(EditMode, TheFrameMadeBeforeTheLoadStaysHiddenUntilItOpensOnTheDocument)
{
    SetEditMode(true);
    {
        pf_test::CallLog log;
        const pf_test::InstalledHostDoubles hosts(&log);
        CEXEApp app;
        CProgramWindows windows;
        windows.PrepareEditor("");
        CEditorFrame* frame = windows.EditorFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_FALSE(frame->IsWindowVisible());
        EXPECT_EQ(frame->GetSchematicWnd(), nullptr);
        ASSERT_NE(frame->GetToolbox(), nullptr);
        EXPECT_FALSE(frame->GetToolbox()->GetRows().empty());
        EXPECT_EQ(TitleOf(*frame), "Untitled - Patchforge Editor");

        auto doc = std::make_unique<CEXEDoc>();
        ASSERT_TRUE(doc->OnNewDocument());
        ASSERT_TRUE(windows.Open(std::move(doc), ""));
        EXPECT_EQ(windows.EditorFrame(), frame);
        EXPECT_TRUE(frame->IsWindowVisible());
        EXPECT_NE(frame->GetSchematicWnd(), nullptr);
        windows.Close();
        app.ExitInstance();
    }
    SetEditMode(false);
    g_bExportedProduct = 0;
    g_bStandaloneApp = 0;
}

// A new schematic plays on the default devices once it has an output: the
// first Mono Out placed makes the ASIO Out and is linked to its first input,
// the next to the second; undone, the output leaves its input, and redone it
// is linked once.
TEST_F(EditMode, EachMonoOutputPlacedInANewSchematicIsLinkedToTheDefaultAudioOutput)
{
    pf_test::EditorHost host("", true);
    ASSERT_TRUE(host.Opened());
    CSchematicWnd* window = host.Schematic();
    CSchematicModifier& modifier = window->GetModifier();
    CInstCustom* top = host.Doc().GetTopModule();
    // A machine with one DirectSound device and no ASIO driver.
    host.Hosts().directSound.m_devices.push_back("Speakers");
    const auto placeMonoOut = [&](int y) {
        const CInstRef made = modifier.CreateInstAt(CInstRef(top), 40, y, 76);
        ASSERT_FALSE(made.IsEmpty());
        window->ExecuteAction(std::make_unique<CUndoAddInsts>(&modifier, std::vector<CInstRef>{made}));
    };
    // Each link of the top module's outputs: "output -> device input".
    const auto outerLinks = [&] {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        std::string text;
        for (int j = 0; j < top->GetOutputCount(); ++j)
            for (CLink* link : top->GetOutput(j)->GetLinks()) {
                CInstBase* device = link->GetEnd()->GetOwner();
                int input = 0;
                while (input < device->GetInputCount() && device->GetInput(input) != link->GetEnd())
                    ++input;
                text += std::to_string(j) + " -> " + device->GetTypeName().std() + " " + std::to_string(input) + "\n";
            }
        return text;
    };
    placeMonoOut(40);
    CInstBase* output = host.Doc().m_pDirectSoundOut;
    ASSERT_NE(output, nullptr);
    const std::string device = output->GetTypeName().std();
    EXPECT_EQ(outerLinks(), "0 -> " + device + " 0\n");
    placeMonoOut(80);
    EXPECT_EQ(outerLinks(), "0 -> " + device + " 0\n1 -> " + device + " 1\n");
    ASSERT_TRUE(window->UndoGroup());
    EXPECT_EQ(outerLinks(), "0 -> " + device + " 0\n");
    EXPECT_EQ(output->GetInput(1)->GetLinkCount(), 0);
    ASSERT_TRUE(window->RedoGroup());
    EXPECT_EQ(outerLinks(), "0 -> " + device + " 0\n1 -> " + device + " 1\n");
}

// The colour of a link is its start's type: a Sine's stream output takes
// the Mono type of the audio output it plays into, and its link to a Mono
// Out is drawn in the Mono colour (blue) at once, not in the unresolved
// stream's grey, both while the patch is built (the output's first link
// makes the default device) and after it is saved and opened again. The
// probe reads the window's picture across the middle of the link.
TEST_F(EditMode, AStreamPlayingIntoAMonoOutputIsDrawnInTheMonoColourBuiltAndLoaded)
{
    const std::string path = pf_test::ScratchDir("edit-mode-link-colour") + "/sine.pfe";
    pf_test::EditorHost host("", true);
    ASSERT_TRUE(host.Opened());
    host.Hosts().directSound.m_devices.push_back("Speakers");
    CEditorFrame* frame = host.Windows().EditorFrame();
    constexpr Gdiplus::ARGB kMonoLink = 0x800000FF;
    // The link into the Mono Out: its colour, and whether the window shows
    // a blue pixel across its middle.
    const auto linkShown = [&](Gdiplus::ARGB& colour) {
        CSchematicWnd* window = host.Schematic();
        m_driver.Pump();
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        const CInstCustom* top = host.Doc().GetTopModule();
        const CLink* link = top->GetContent()->GetLinkCount() == 1 ? top->GetContent()->GetLinks()[0] : nullptr;
        if (!link)
            return false;
        colour = CInstRef(link->GetStart()->GetOwner()).GetOutputLinkColour(
            CInstRef(link->GetStart()->GetOwner()).GetInputCount());
        const float zoom = window->GetModifier().GetZoom();
        CPoint middle(int(float(link->GetStart()->GetX() + link->GetEnd()->GetX()) * zoom / 2),
            int(float(link->GetStart()->GetY() + link->GetEnd()->GetY()) * zoom / 2));
        window->ClientToScreen(&middle);
        frame->ScreenToClient(&middle);
        const std::unique_ptr<Gdiplus::Bitmap> picture = host.Picture();
        for (int dy = -2; dy <= 2; ++dy) {
            Gdiplus::Color pixel;
            picture->GetPixel(middle.x, middle.y + dy, &pixel);
            if (pixel.GetB() > pixel.GetR() + 60 && pixel.GetB() > pixel.GetG() + 60)
                return true;
        }
        return false;
    };
    {
        CSchematicWnd* window = host.Schematic();
        CSchematicModifier& modifier = window->GetModifier();
        const CInstRef top(host.Doc().GetTopModule());
        // A Sine at grid (10, 10) and a Mono Out level with its output.
        const CInstRef sine = modifier.CreateInstAt(top, 80, 80, 33);
        const CInstRef out = modifier.CreateInstAt(top, 240, 72, 76);
        ASSERT_FALSE(sine.IsEmpty());
        ASSERT_FALSE(out.IsEmpty());
        window->ExecuteAction(std::make_unique<CUndoAddInsts>(&modifier, std::vector<CInstRef>{sine, out}));
        window->ExecuteAction(
            std::make_unique<CUndoAddLink>(&modifier, sine, sine.GetInputCount(), out, 0, false));
    }
    Gdiplus::ARGB colour = 0;
    EXPECT_TRUE(linkShown(colour)) << "built";
    EXPECT_EQ(colour, kMonoLink) << "built";
    ASSERT_TRUE(frame->SaveTo(path.c_str()));

    m_driver.AnswerFileDialog(path);
    frame->OnFileOpen();
    ASSERT_EQ(TitleOf(*frame), "sine.pfe - Patchforge Editor");
    colour = 0;
    EXPECT_TRUE(linkShown(colour)) << "loaded";
    EXPECT_EQ(colour, kMonoLink) << "loaded";
}

// The frame is the engine's editor host while open: an edit marks its
// title, undoing it back to the saved state clears the mark, and the top
// module it names is never deleted.
TEST_F(EditMode, TheTitleShowsWhetherTheDocumentDiffersFromItsSavedState)
{
    pf_test::EditorHost host(PF_DEMO_SCHEMATIC, true);
    ASSERT_TRUE(host.Opened());
    CEditorFrame* frame = host.Windows().EditorFrame();
    CSynth& engine = host.Doc().GetSynth();
    ASSERT_EQ(engine.m_pEditorHost, frame);
    EXPECT_EQ(frame->GetTopModule(), host.Doc().GetTopModule());
    CSchematicWnd* window = host.Schematic();
    CSchematicModifier& modifier = window->GetModifier();
    const CInstRef made = modifier.CreateInstAt(CInstRef(host.Doc().GetTopModule()), 40, 40, 1);
    ASSERT_FALSE(made.IsEmpty());
    window->ExecuteAction(std::make_unique<CUndoAddInsts>(&modifier, std::vector<CInstRef>{made}));
    CString title;
    frame->GetWindowText(title);
    EXPECT_STREQ(title.GetString(), "demo.pfe* - Patchforge Editor");
    EXPECT_TRUE(window->UndoGroup());
    frame->GetWindowText(title);
    EXPECT_STREQ(title.GetString(), "demo.pfe - Patchforge Editor");
    frame->Close();
    EXPECT_EQ(engine.m_pEditorHost, nullptr);
}

// Ctrl+Z and Ctrl+Y through the frame's accelerators: the move goes and
// comes back, byte for byte; Ctrl+Shift+Z redoes too.
TEST_F(EditMode, UndoAndRedoKeysTakeAMoveBackAndDoItAgain)
{
    pf_test::EditorHost host(PF_DEMO_SCHEMATIC, true);
    ASSERT_TRUE(host.Opened());
    CEditorFrame* frame = host.Windows().EditorFrame();
    m_driver.Focus(frame);
    const std::string before = TopBytes(host.Doc());
    MoveFirstByTwoSquares(*host.Schematic());
    const std::string moved = TopBytes(host.Doc());
    ASSERT_NE(moved, before);
    CtrlKey('Z');
    EXPECT_EQ(TopBytes(host.Doc()), before);
    CtrlKey('Y');
    EXPECT_EQ(TopBytes(host.Doc()), moved);
    CtrlKey('Z');
    CtrlKey('Z', true);
    EXPECT_EQ(TopBytes(host.Doc()), moved);
}

TEST_F(EditMode, TheEditMenuNamesWhatUndoAndRedoWouldMoveAndGreysThemWithNothingToMove)
{
    pf_test::EditorHost host(PF_DEMO_SCHEMATIC, true);
    ASSERT_TRUE(host.Opened());
    CEditorFrame* frame = host.Windows().EditorFrame();
    m_driver.Focus(frame);
    const std::string before = TopBytes(host.Doc());
    CtrlKey('Z');
    EXPECT_EQ(TopBytes(host.Doc()), before) << "nothing to undo";
    EXPECT_EQ(EditItem(*frame, CEditorFrame::kEditUndo), std::make_pair(std::string("&Undo\tCtrl+Z"), false));
    EXPECT_EQ(EditItem(*frame, CEditorFrame::kEditRedo), std::make_pair(std::string("&Redo\tCtrl+Y"), false));

    CSchematicWnd* window = host.Schematic();
    CSchematicModifier& modifier = window->GetModifier();
    MoveFirstByTwoSquares(*window);
    window->ExecuteAction(std::make_unique<CUndoDeleteInsts>(&modifier));
    EXPECT_EQ(
        EditItem(*frame, CEditorFrame::kEditUndo), std::make_pair(std::string("&Undo Delete\tCtrl+Z"), true));
    window->UndoGroup();
    EXPECT_EQ(
        EditItem(*frame, CEditorFrame::kEditUndo), std::make_pair(std::string("&Undo Move\tCtrl+Z"), true));
    EXPECT_EQ(
        EditItem(*frame, CEditorFrame::kEditRedo), std::make_pair(std::string("&Redo Delete\tCtrl+Y"), true));
}

// The title follows the history's position against the saved one.
TEST_F(EditMode, SavingMakesTheCurrentPositionTheSavedState)
{
    const std::string dir = pf_test::ScratchDir("edit-mode-save");
    const std::string path = DemoCopy(dir);
    pf_test::EditorHost host(path, true);
    ASSERT_TRUE(host.Opened());
    CEditorFrame* frame = host.Windows().EditorFrame();
    m_driver.Focus(frame);
    EXPECT_EQ(TitleOf(*frame), "demo.pfe - Patchforge Editor");
    MoveFirstByTwoSquares(*host.Schematic());
    EXPECT_EQ(TitleOf(*frame), "demo.pfe* - Patchforge Editor");
    CtrlKey('S');
    EXPECT_EQ(TitleOf(*frame), "demo.pfe - Patchforge Editor");
    EXPECT_NE(pf_test::ReadFileText(path), pf_test::ReadFileText(PF_DEMO_SCHEMATIC)) << "the move is saved";
    CtrlKey('Z');
    EXPECT_EQ(TitleOf(*frame), "demo.pfe* - Patchforge Editor");
    CtrlKey('Y');
    EXPECT_EQ(TitleOf(*frame), "demo.pfe - Patchforge Editor");
    EXPECT_EQ(pf_test::FolderEntries(dir), std::vector<std::string>{"demo.pfe"}) << "no temporary file left";
}

// A save that cannot write says which file and why, and leaves the old file
// and the modified state; where it can write, the file is replaced. The
// refused save runs with another file-system user than the super-user,
// whose rights pass over a folder's permissions (setfsuid: this thread
// only, the rights come back with user 0).
TEST_F(EditMode, AFailedSaveKeepsTheOldFileAndTheModifiedState)
{
    const std::string dir = pf_test::ScratchDir("edit-mode-save-refused");
    const std::string folder = dir + "/locked";
    const std::string path = folder + "/demo.pfe";
    pf_test::WriteFileText(path, pf_test::ReadFileText(PF_DEMO_SCHEMATIC));
    pf_test::EditorHost host(path, true);
    ASSERT_TRUE(host.Opened());
    CEditorFrame* frame = host.Windows().EditorFrame();
    MoveFirstByTwoSquares(*host.Schematic());
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const uid_t user = ::geteuid();
    if (user == 0)
        ::setfsuid(65534);
    const bool saved = frame->Save();
    if (user == 0)
        ::setfsuid(0);
    EXPECT_FALSE(saved);
    ASSERT_FALSE(m_driver.ShownBoxes().empty());
    EXPECT_EQ(m_driver.ShownBoxes().back().text,
        "The schematic could not be saved to \"" + path + "\":\nPermission denied");
    EXPECT_EQ(TitleOf(*frame), "demo.pfe* - Patchforge Editor");
    EXPECT_EQ(pf_test::ReadFileText(path), pf_test::ReadFileText(PF_DEMO_SCHEMATIC));
    EXPECT_EQ(pf_test::FolderEntries(folder), std::vector<std::string>{"demo.pfe"});

    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_TRUE(frame->Save());
    EXPECT_NE(pf_test::ReadFileText(path), pf_test::ReadFileText(PF_DEMO_SCHEMATIC));
    EXPECT_EQ(TitleOf(*frame), "demo.pfe - Patchforge Editor");
    EXPECT_EQ(pf_test::FolderEntries(folder), std::vector<std::string>{"demo.pfe"});
}

// Saving over a read-only file asks first: No keeps the file and the
// modified state, Yes replaces it and the file stays read-only. Where
// nobody can be asked, the document's save refuses with the reason.
TEST_F(EditMode, SavingOverAReadOnlyFileAsksAndRefusesWithoutAnAnswer)
{
    const std::string dir = pf_test::ScratchDir("edit-mode-save-read-only");
    const std::string path = DemoCopy(dir);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    pf_test::EditorHost host(path, true);
    ASSERT_TRUE(host.Opened());
    CEditorFrame* frame = host.Windows().EditorFrame();
    MoveFirstByTwoSquares(*host.Schematic());

    EXPECT_EQ(host.Doc().SaveSchematic(path.c_str()), CEXEDoc::kReadOnlyReason);
    m_driver.AnswerMessageBoxes(IDNO);
    const size_t boxes = m_driver.ShownBoxes().size();
    EXPECT_FALSE(frame->Save());
    ASSERT_EQ(m_driver.ShownBoxes().size(), boxes + 1);
    EXPECT_EQ(m_driver.ShownBoxes().back().text, "\"" + path + "\" is read-only.\nReplace it anyway?");
    EXPECT_EQ(TitleOf(*frame), "demo.pfe* - Patchforge Editor");
    EXPECT_EQ(pf_test::ReadFileText(path), pf_test::ReadFileText(PF_DEMO_SCHEMATIC));

    m_driver.AnswerMessageBoxes(IDYES);
    EXPECT_TRUE(frame->Save());
    EXPECT_EQ(TitleOf(*frame), "demo.pfe - Patchforge Editor");
    EXPECT_NE(pf_test::ReadFileText(path), pf_test::ReadFileText(PF_DEMO_SCHEMATIC));
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
}

// Save As of the demo as loaded: loaded again, its top module saves the
// same bytes once its zoom and view origin (which the editor's view set)
// are the demo's, and it renders the same samples.
TEST_F(EditMode, SaveAsOfTheUneditedDemoKeepsItsModuleAndItsSound)
{
    const std::string dir = pf_test::ScratchDir("edit-mode-save-as");
    const std::string saved = dir + "/saved.pfe";
    {
        pf_test::EditorHost host(PF_DEMO_SCHEMATIC, true);
        ASSERT_TRUE(host.Opened());
        m_driver.AnswerFileDialog(saved);
        EXPECT_TRUE(host.Windows().EditorFrame()->SaveAs());
        ASSERT_EQ(m_driver.FileDialogs().size(), 1u);
        EXPECT_FALSE(m_driver.FileDialogs()[0].open);
        EXPECT_EQ(m_driver.FileDialogs()[0].filters.size(), 2u);
        EXPECT_EQ(TitleOf(*host.Windows().EditorFrame()), "saved.pfe - Patchforge Editor");
    }
    std::string demoBytes;
    float zoom = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    {
        pf_test::EditorHost demo(PF_DEMO_SCHEMATIC, false);
        ASSERT_TRUE(demo.Opened());
        demoBytes = TopBytes(demo.Doc());
        zoom = demo.Doc().GetTopModule()->GetZoom();
        demo.Doc().GetTopModule()->GetViewOrigin(x, y);
    }
    {
        pf_test::EditorHost again(saved, false);
        ASSERT_TRUE(again.Opened());
        CInstCustom* top = again.Doc().GetTopModule();
        top->StoreZoom(zoom);
        top->SetViewOrigin(x, y);
        EXPECT_EQ(TopBytes(again.Doc()), demoBytes);
    }
    const std::string wavDemo = dir + "/demo.wav";
    const std::string wavSaved = dir + "/saved.wav";
    for (const auto& [schematic, wav] :
        {std::make_pair(std::string(PF_DEMO_SCHEMATIC), wavDemo), std::make_pair(saved, wavSaved)}) {
        const auto [code, output] = pf_test::RunProgram(
            PF_PATCHFORGE, {"--headless", "--render-to", wav, "--seconds", "2", schematic});
        ASSERT_EQ(code, 0) << output;
    }
    const std::string samples = pf_test::ReadFileText(wavDemo);
    EXPECT_GT(samples.size(), 2u * 44100u * 2u * 2u);
    EXPECT_EQ(pf_test::ReadFileText(wavSaved), samples);
}

// Closing with changes asks first: Cancel keeps the frame, No closes it
// unsaved, Yes on a new schematic offers Save As, then closes.
TEST_F(EditMode, ClosingWithChangesAsksWhetherToSaveThem)
{
    const std::string dir = pf_test::ScratchDir("edit-mode-close");
    const std::string path = DemoCopy(dir);
    struct Case {
        const char* file;
        int answer;
        bool closes;
        bool saveAsOffered;
    };
    for (const Case& c : {Case{"demo", IDCANCEL, false, false}, Case{"demo", IDNO, true, false},
             Case{"", IDYES, true, true}}) {
        SCOPED_TRACE(c.answer);
        const std::string file = *c.file ? path : std::string();
        pf_test::EditorHost host(file, true);
        ASSERT_TRUE(host.Opened());
        CEditorFrame* frame = host.Windows().EditorFrame();
        CSchematicModifier& modifier = host.Schematic()->GetModifier();
        const CInstRef made = modifier.CreateInstAt(modifier.GetShownModule(), 40, 40, 11);
        host.Schematic()->ExecuteAction(
            std::make_unique<CUndoAddInsts>(&modifier, std::vector<CInstRef>{made}));
        const size_t boxes = m_driver.ShownBoxes().size();
        m_driver.AnswerMessageBoxes(c.answer);
        if (c.saveAsOffered)
            m_driver.AnswerFileDialog(dir + "/new.pfe");
        const size_t dialogs = m_driver.FileDialogs().size();
        frame->SendMessage(WM_CLOSE);
        m_driver.Pump();
        ASSERT_EQ(m_driver.ShownBoxes().size(), boxes + 1);
        EXPECT_EQ(m_driver.ShownBoxes().back().text,
            std::string("Save changes to ") + (*c.file ? "demo.pfe" : "Untitled") + "?");
        EXPECT_EQ(frame->GetSafeHwnd() == nullptr, c.closes);
        EXPECT_EQ(m_driver.FileDialogs().size(), dialogs + (c.saveAsOffered ? 1 : 0));
        m_driver.AnswerMessageBoxes(0);
    }
    EXPECT_EQ(pf_test::ReadFileText(path), pf_test::ReadFileText(PF_DEMO_SCHEMATIC)) << "No saved nothing";
    pf_test::EditorHost saved(dir + "/new.pfe", true);
    ASSERT_TRUE(saved.Opened());
    EXPECT_EQ(saved.GraphSummary(), "top: 1 components, 0 links\nFloat\n");
}

// "Edit Schematic" in the front panel's right-click menu goes on in the
// edit mode on the same file; a program running its own package offers it
// in neither menu.
TEST_F(EditMode, EditSchematicTurnsTheFrontPanelRunIntoTheEditor)
{
    {
        pf_test::EditorHost host(PF_DEMO_SCHEMATIC, false);
        ASSERT_TRUE(host.Opened());
        std::vector<std::string> popups;
        for (const auto& item : pf::ui::MenuItems(host.Windows().Shell().Frame()->GetMenu()->m_hMenu))
            popups.push_back(item.text);
        EXPECT_NE(std::find(popups.begin(), popups.end(), "&Edit"), popups.end());
        CEXEView* view = host.Windows().Shell().View();
        CRect client;
        view->GetClientRect(&client);
        view->ClientToScreen(&client);
        m_driver.ChooseMenuItem(pf::shell::kEditSchematic);
        m_driver.Click(CPoint(client.left + 20, client.top + 20), pf::ui::test::Button::Right);
        m_driver.Pump();
        CEditorFrame* frame = host.Windows().EditorFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(g_bExportedProduct, 0);
        EXPECT_EQ(g_bStandaloneApp, 0);
        EXPECT_EQ(host.Doc().GetSynth().GetShownModule(), host.Doc().GetTopModule());
        EXPECT_EQ(frame->GetSchematicPath(), CString(PF_DEMO_SCHEMATIC));
        EXPECT_EQ(host.Windows().Frame(), frame);
        EXPECT_EQ(TitleOf(*frame), "demo.pfe - Patchforge Editor");
        EXPECT_EQ(host.GraphSummary(),
            "top: 9 components, 8 links\nFloat\nFloat\nFloat to Poly\nFloat to Poly\n"
            "Pitch to Freq\nSine\nStream Multiply\nMono Out\nMono Out\n");
    }
    pf_test::EditorHost package(PF_DEMO_SCHEMATIC, false, true);
    ASSERT_TRUE(package.Opened());
    CMainFrame* main = package.Windows().Shell().Frame();
    for (const auto& item : pf::ui::MenuItems(main->GetMenu()->m_hMenu))
        EXPECT_NE(item.text, "&Edit");
    m_driver.ChooseMenuItem(0);
    CRect client;
    package.Windows().Shell().View()->GetClientRect(&client);
    package.Windows().Shell().View()->ClientToScreen(&client);
    m_driver.Click(CPoint(client.left + 20, client.top + 20), pf::ui::test::Button::Right);
    ASSERT_FALSE(m_driver.LastMenu().empty());
    for (const auto& item : m_driver.LastMenu())
        EXPECT_NE(item.id, pf::shell::kEditSchematic);
    m_driver.Focus(main);
    CtrlKey('E');
    EXPECT_EQ(package.Windows().EditorFrame(), nullptr);
}

// New and Open ask about unsaved changes, then replace the document; a
// file that cannot be opened leaves the document as it was.
TEST_F(EditMode, NewAndOpenReplaceTheDocumentAfterAsking)
{
    const std::string dir = pf_test::ScratchDir("edit-mode-new-open");
    const std::string path = DemoCopy(dir);
    const std::string other = dir + "/other.pfe";
    pf_test::WriteFileText(other, pf_test::ReadFileText(PF_DEMO_SCHEMATIC));
    pf_test::EditorHost host("", true);
    ASSERT_TRUE(host.Opened());
    CEditorFrame* frame = host.Windows().EditorFrame();
    CSchematicModifier& modifier = host.Schematic()->GetModifier();
    const CInstRef made = modifier.CreateInstAt(modifier.GetShownModule(), 40, 40, 11);
    host.Schematic()->ExecuteAction(std::make_unique<CUndoAddInsts>(&modifier, std::vector<CInstRef>{made}));

    const size_t boxes = m_driver.ShownBoxes().size();
    m_driver.AnswerMessageBoxes(IDNO);
    m_driver.AnswerFileDialog(other);
    frame->OnFileOpen();
    ASSERT_EQ(m_driver.ShownBoxes().size(), boxes + 1);
    EXPECT_EQ(m_driver.ShownBoxes().back().text, "Save changes to Untitled?");
    EXPECT_TRUE(m_driver.FileDialogs().back().open);
    EXPECT_EQ(TitleOf(*frame), "other.pfe - Patchforge Editor");
    EXPECT_EQ(host.Doc().GetSynth().m_pEditorHost, frame);
    EXPECT_EQ(host.GraphSummary(),
        "top: 9 components, 8 links\nFloat\nFloat\nFloat to Poly\nFloat to Poly\n"
        "Pitch to Freq\nSine\nStream Multiply\nMono Out\nMono Out\n");
    EXPECT_FALSE(host.Schematic()->GetUndoHistory().CanUndo());

    m_driver.AnswerFileDialog(dir + "/missing.pfe");
    frame->OnFileOpen();
    ASSERT_EQ(m_driver.ShownBoxes().size(), boxes + 2) << "nothing to save: only the failure is told";
    EXPECT_EQ(m_driver.ShownBoxes().back().text.rfind("Cannot open \"" + dir + "/missing.pfe\"", 0), 0u)
        << m_driver.ShownBoxes().back().text;
    EXPECT_EQ(TitleOf(*frame), "other.pfe - Patchforge Editor");

    frame->OnFileNew();
    EXPECT_EQ(TitleOf(*frame), "Untitled - Patchforge Editor");
    EXPECT_EQ(host.GraphSummary(), "top: 0 components, 0 links\n");
    m_driver.AnswerMessageBoxes(0);
    EXPECT_EQ(pf_test::ReadFileText(path), pf_test::ReadFileText(PF_DEMO_SCHEMATIC));
}

} // namespace
