// The edit mode's toolbox off-screen, driven as a user drives it: typing in
// the filter field, dragging an item onto the schematic window, Return; a
// module handed over by the selection's "Add to Toolbox" and placed again
// from "My Modules", and asked about first when it came out of a schematic
// opened without running. The program's start-up in edit mode on a new
// schematic (zoom 8, origin (0, 0)); real engine, the audio hosts' doubles.
#include "editor/tools/Toolbox.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/ProgramServices.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/symbol/Symbol.h"
#include "core/wireless/Wireless.h"
#include "components/data/values/StringValue.h"
#include "editor/undo/UndoInstActions.h"
#include "files/DocumentHeader.h"
#include "shell/SchematicTrust.h"
#include "engine/Synth.h"
#include "platform/win32/Locks.h"
#include "platform/window/display/TestDriver.h"
#include "platform/window/Ui.h"
#include "support/EditorHost.h"
#include "support/HeldSchematic.h"
#include "support/TestEnv.h"
#include "support/SchematicFiles.h"

namespace {

using pf::ui::test::KeycodeOf;

class ToolboxWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_services = std::make_unique<pf::ProgramServices>(pf::ProgramSources()); }
    static void TearDownTestSuite() { s_services.reset(); }

    void SetUp() override
    {
        m_host = std::make_unique<pf_test::EditorHost>("", true);
        ASSERT_TRUE(m_host->Opened());
        m_frame = m_host->Windows().EditorFrame();
        m_toolbox = m_frame->GetToolbox();
        m_window = m_host->Schematic();
        m_driver.Focus(m_frame);
        m_driver.Pump();
    }
    void TearDown() override { m_host.reset(); }

    CPoint ToolboxScreen(CPoint client) const
    {
        m_toolbox->ClientToScreen(&client);
        return client;
    }
    CPoint SchematicScreen(CPoint client) const
    {
        m_window->ClientToScreen(&client);
        return client;
    }
    std::vector<std::string> ListedNames() const
    {
        std::vector<std::string> names;
        for (const CToolboxItemWnd::Row& row : m_toolbox->GetRows())
            if (!row.heading)
                names.push_back(row.text.std());
        return names;
    }
    // Filters by the name and drags the item it selects onto the schematic
    // window's client point.
    void DragItem(const CString& name, CPoint schematicClient)
    {
        m_toolbox->SetFilter(name);
        const int row = m_toolbox->GetSelectedRow();
        ASSERT_GE(row, 0) << name.std();
        ASSERT_EQ(m_toolbox->GetRows()[size_t(row)].name, name);
        const CPoint from = ToolboxScreen(m_toolbox->GetRowRect(row).CenterPoint());
        // A drag of its own, not the second press of a double-click.
        m_driver.Advance(GetDoubleClickTime() + 1);
        m_driver.Press(from);
        m_driver.Move(from + CPoint(10, 0));
        m_driver.Move(SchematicScreen(schematicClient));
        m_driver.Release(SchematicScreen(schematicClient));
        m_driver.Pump();
    }
    CInstCustom* Shown() const
    {
        return static_cast<CInstCustom*>(m_window->GetModifier().GetShownModule().m_pInst);
    }
    size_t Recorded() const { return m_window->GetUndoHistory().GetDone().size(); }
    const CUndoCommand* LastRecorded() const { return m_window->GetUndoHistory().GetDone().back().get(); }

    static std::unique_ptr<pf::ProgramServices> s_services;
    pf::ui::test::Driver m_driver;
    std::unique_ptr<pf_test::EditorHost> m_host;
    CEditorFrame* m_frame = nullptr;
    CToolboxItemWnd* m_toolbox = nullptr;
    CSchematicWnd* m_window = nullptr;
};

std::unique_ptr<pf::ProgramServices> ToolboxWindow::s_services;

TEST_F(ToolboxWindow, ListsEveryMadeTypeByItsDisplayNameInSortedGroups)
{
    const std::vector<CToolboxItemWnd::Row>& rows = m_toolbox->GetRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(rows.front().heading);
    EXPECT_GE(m_toolbox->FindRow("Float to Poly"), 0) << "the component's name, not its symbol's title";
    EXPECT_GE(m_toolbox->FindRow("Sine"), 0);
    std::vector<std::string> headings;
    for (const CToolboxItemWnd::Row& row : rows)
        if (row.heading)
            headings.push_back(row.text.std());
    EXPECT_TRUE(std::is_sorted(headings.begin(), headings.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }));
    EXPECT_NE(std::find(headings.begin(), headings.end(), "OSC"), headings.end());
    EXPECT_EQ(m_toolbox->GetSelectedRow(), 1) << "the first item is selected";
}

TEST_F(ToolboxWindow, TypingInTheFilterFieldListsOnlyMatchingNames)
{
    m_driver.Click(ToolboxScreen(CPoint(20, CToolboxItemWnd::kFilterHeight / 2)));
    m_driver.Type("sin");
    m_driver.Pump();
    EXPECT_EQ(m_toolbox->GetFilter(), CString("sin"));
    const std::vector<std::string> names = ListedNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Sine"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "Float"), names.end());
    for (const std::string& name : names)
        EXPECT_NE(name.find("in"), std::string::npos) << name;
}

// Every line tells its type by what a user sees: types that share a name
// show their group beside it and, where the group is shared too, the pin
// types only one of them has, else how many inputs or outputs each has;
// never a type number. A name of one type stands alone. The filter and the
// best match still go by the name.
TEST_F(ToolboxWindow, TypesThatShareANameShowWhatDiffersBesideIt)
{
    const std::vector<std::string> all = ListedNames();
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size()) << "no line twice";
    for (const std::string& line : all)
        EXPECT_EQ(line.find("type "), std::string::npos) << line;
    const struct {
        const char* filter;
        std::vector<std::string> listed;
        int bestType;
    } cases[] = {
        {"Mono Out", {"Mono Out (Element)", "Mono Out (External)"}, 76},
        {"Wave Read", {"Wave Read (Other, MemStereo)", "Wave Read (Other, MemMono)", "Wave Read (Wave)",
                          "Wave Read Byte"},
            342},
        {"Stream Multiply", {"Stream Multiply (Maths, Stream)", "Stream Multiply (Maths, Mono)"}, 20},
        {"Pixel to Grid", {"Pixel to Grid (Convert, Float)", "Pixel to Grid (Convert, Area)"}, 424},
        {"Graph Lines", {"Graph Lines (GUI, 4 inputs)", "Graph Lines (GUI, 7 inputs)"}, 163},
        {"Mem to MemArray", {"Mem to MemArray (Wave, 2 inputs, 1 output)", "Mem to MemArray (Wave, 6 inputs, 2 outputs)"},
            362},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        m_toolbox->SetFilter(c.filter);
        EXPECT_EQ(ListedNames(), c.listed);
        const int row = m_toolbox->GetSelectedRow();
        ASSERT_GE(row, 0);
        EXPECT_EQ(m_toolbox->GetRows()[size_t(row)].entry.m_pSymbol->GetTypeId(), c.bestType);
    }
    m_toolbox->SetFilter("");
    const int sine = m_toolbox->FindRow("Sine");
    ASSERT_GE(sine, 0);
    EXPECT_EQ(m_toolbox->GetRows()[size_t(sine)].text, CString("Sine"));
}

// Of the types named "Float" the oldest is chosen, and stands first under
// the filter field.
TEST_F(ToolboxWindow, TheBestMatchIsSelectedAndShownFirst)
{
    m_toolbox->SetFilter("float");
    const int row = m_toolbox->GetSelectedRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(m_toolbox->GetRows()[size_t(row)].text, CString("Float (Element)"));
    EXPECT_EQ(m_toolbox->GetRows()[size_t(row)].entry.m_pSymbol->GetTypeId(), 11);
    EXPECT_EQ(m_toolbox->GetRowRect(row).top, CToolboxItemWnd::kFilterHeight);
    m_toolbox->SetFilter("float to");
    EXPECT_EQ(m_toolbox->GetRows()[size_t(m_toolbox->GetSelectedRow())].text, CString("Float to Area"))
        << "the first name that begins with the text";
}

// A label too long for the 200-pixel list wraps, and its line grows to hold
// every text line: in the picture each run of text rows lies inside one
// line's rectangle, the two long "VST Parameter" labels take two text lines
// and no line reaches into the next. Clicks, the keyboard and scrolling go by
// the same lines.
TEST_F(ToolboxWindow, LinesGrowToHoldTheirWrappedLabels)
{
    m_toolbox->SetFilter("");
    std::vector<int> wrapped;
    for (size_t i = 0; i < m_toolbox->GetRows().size(); ++i)
        if (m_toolbox->GetRows()[i].text.std().rfind("VST Parameter (", 0) == 0)
            wrapped.push_back(int(i));
    ASSERT_EQ(wrapped.size(), 2u);
    const int after = wrapped.back() + 1;
    ASSERT_LT(after, int(m_toolbox->GetRows().size()));
    // Shows the long lines and the one after them, nothing selected, so
    // that every line is black text on white or grey.
    m_toolbox->SelectRow(after);
    m_toolbox->SelectRow(-1);
    m_driver.Pump();
    for (int row = 0; row + 1 < int(m_toolbox->GetRows().size()); ++row)
        ASSERT_EQ(m_toolbox->GetRowRect(row).bottom, m_toolbox->GetRowRect(row + 1).top) << row;
    for (const int row : wrapped)
        EXPECT_GE(m_toolbox->GetRowRect(row).Height(), 2 * CToolboxItemWnd::kRowHeight - 8) << row;

    const std::unique_ptr<Gdiplus::Bitmap> picture = m_host->Picture();
    ASSERT_NE(picture, nullptr);
    CPoint origin(0, 0);
    m_toolbox->ClientToScreen(&origin);
    CPoint frameOrigin(0, 0);
    m_frame->ClientToScreen(&frameOrigin);
    origin -= frameOrigin;
    CRect client;
    m_toolbox->GetClientRect(&client);
    // The text rows of the list: runs of pixel rows that hold dark pixels.
    const auto dark = [&](int x, int y) {
        Gdiplus::Color c;
        picture->GetPixel(origin.x + x, origin.y + y, &c);
        return c.GetR() < 128 && c.GetG() < 128 && c.GetB() < 128;
    };
    std::vector<std::pair<int, int>> runs;
    for (int y = CToolboxItemWnd::kFilterHeight; y < client.bottom; ++y) {
        bool ink = false;
        for (int x = 2; x < client.right - 2 && !ink; ++x)
            ink = dark(x, y);
        if (!ink)
            continue;
        if (!runs.empty() && runs.back().second == y)
            runs.back().second = y + 1;
        else
            runs.push_back({y, y + 1});
    }
    ASSERT_FALSE(runs.empty());
    const auto rowOf = [&](int y) { return m_toolbox->RowAt(CPoint(20, y)); };
    std::vector<int> textRows(m_toolbox->GetRows().size());
    for (const auto& [top, bottom] : runs) {
        const int row = rowOf(top);
        EXPECT_EQ(rowOf(bottom - 1), row)
            << "the text at " << top << "-" << bottom << " crosses a line's edge";
        // A run cut by the list's bottom edge belongs to a line shown in part.
        if (row >= 0 && bottom < client.bottom)
            ++textRows[size_t(row)];
    }
    for (const int row : wrapped) {
        const CRect rect = m_toolbox->GetRowRect(row);
        ASSERT_GE(rect.top, CToolboxItemWnd::kFilterHeight);
        ASSERT_LE(rect.bottom, client.bottom);
        EXPECT_EQ(textRows[size_t(row)], 2) << m_toolbox->GetRows()[size_t(row)].text.std();
    }
    EXPECT_EQ(textRows[size_t(after)], 1);

    // A click on the line after a long one, at its top, selects that line;
    // a click on the long one's second text line selects the long one.
    const CRect next = m_toolbox->GetRowRect(after);
    m_driver.Advance(GetDoubleClickTime() + 1);
    m_driver.Click(ToolboxScreen(CPoint(40, next.top + 1)));
    m_driver.Pump();
    EXPECT_EQ(m_toolbox->GetSelectedRow(), after);
    const CRect last = m_toolbox->GetRowRect(wrapped.back());
    m_driver.Advance(GetDoubleClickTime() + 1);
    m_driver.Click(ToolboxScreen(CPoint(40, last.bottom - 2)));
    m_driver.Pump();
    EXPECT_EQ(m_toolbox->GetSelectedRow(), wrapped.back());
    m_driver.Key(KeycodeOf(VK_DOWN));
    m_driver.Pump();
    EXPECT_EQ(m_toolbox->GetSelectedRow(), after);

    // Scrolled to its end, the list's last line ends at the window's bottom.
    for (int turn = 0; turn < 400; ++turn)
        m_driver.Wheel(ToolboxScreen(CPoint(40, client.bottom / 2)), -WHEEL_DELTA);
    m_driver.Pump();
    const int lastRow = int(m_toolbox->GetRows().size()) - 1;
    EXPECT_EQ(m_toolbox->GetRowRect(lastRow).bottom, client.bottom);
    EXPECT_EQ(m_toolbox->RowAt(CPoint(20, client.bottom - 1)), lastRow);
}

// The list is laid out anew whenever it is filled, filtered or sized, and
// the editor's start fills the toolbox before its window has its size. A
// line is laid out when it is asked for (the first paint asks for the lines
// on view), and each label is measured once in each width the list has: a
// width it had before finds its labels measured. The lines stay as a first
// layout in that width puts them: the long "VST Parameter" labels take two
// text lines in the frame's width and one in twice that.
TEST_F(ToolboxWindow, EachLabelIsLaidOutOnceInEachWidth)
{
    ASSERT_EQ(m_toolbox->GetFilter(), CString(""));
    std::set<std::pair<bool, std::string>> distinct;
    for (const CToolboxItemWnd::Row& row : m_toolbox->GetRows())
        distinct.insert({row.heading, row.text.std()});
    const size_t labels = distinct.size();
    // Asks for every line.
    const auto heights = [&] {
        std::vector<int> all;
        for (int row = 0; row < int(m_toolbox->GetRows().size()); ++row)
            all.push_back(m_toolbox->GetRowRect(row).Height());
        return all;
    };
    const auto longLabels = [&] {
        std::vector<int> rows;
        for (size_t i = 0; i < m_toolbox->GetRows().size(); ++i)
            if (m_toolbox->GetRows()[i].text.std().rfind("VST Parameter (", 0) == 0)
                rows.push_back(m_toolbox->GetRowRect(int(i)).Height());
        return rows;
    };
    const auto measured = [&] { return m_toolbox->GetLabelLayoutCount(); };
    CRect client;
    m_toolbox->GetClientRect(&client);
    ASSERT_EQ(client.Width(), CToolboxItemWnd::kListWidth);
    const int onView = m_toolbox->RowAt(CPoint(0, client.bottom - 1)) + 1;
    ASSERT_GT(onView, 0);
    EXPECT_GT(measured(), 0u);
    EXPECT_LE(measured(), size_t(onView)) << "the editor's start measures the lines on view only";
    const std::vector<int> framed = heights();
    EXPECT_EQ(measured(), labels) << "each label is measured once";
    ASSERT_EQ(longLabels().size(), 2u);
    for (const int height : longLabels())
        EXPECT_GT(height, CToolboxItemWnd::kRowHeight);

    m_toolbox->Populate();
    m_toolbox->SetFilter("mono");
    m_toolbox->SetFilter("");
    m_toolbox->MoveWindow(0, 0, client.Width(), client.Height() / 2);
    EXPECT_EQ(heights(), framed);
    EXPECT_EQ(measured(), labels) << "a fill, a filter and a new height measure nothing";

    m_toolbox->MoveWindow(0, 0, 2 * client.Width(), client.Height());
    const std::vector<int> wide = heights();
    EXPECT_EQ(measured(), 2 * labels) << "a new width measures each label once";
    EXPECT_EQ(longLabels(), std::vector<int>(2, CToolboxItemWnd::kRowHeight));
    m_toolbox->SetFilter("vst");
    m_toolbox->SetFilter("");
    m_toolbox->MoveWindow(0, 0, 2 * client.Width(), client.Height() / 2);
    EXPECT_EQ(heights(), wide);
    EXPECT_EQ(measured(), 2 * labels);

    m_toolbox->MoveWindow(0, 0, client.Width(), client.Height());
    EXPECT_EQ(heights(), framed);
    EXPECT_EQ(measured(), 2 * labels) << "the frame's width keeps what it measured";
}

// The README's plug-in steps name each component to place as the toolbox
// names it; where several of the toolbox's lines share that name, the step
// names the line to drag ("Mono Out (Element)"), and the toolbox lists that
// line under the name.
TEST_F(ToolboxWindow, TheReadmesPluginStepNamesTheLineOfEveryNameLinesShare)
{
    const std::string section = pf_test::ReadmeSection("**Make it a plug-in.**");
    const size_t from = section.find("1. Place these");
    ASSERT_NE(from, std::string::npos) << "the README has no plug-in step that places components";
    const std::string step = section.substr(from, section.find(" 2. ", from) - from);
    // "a `NAME`" and what the step says of it, up to the next component.
    const std::regex component("a `([^`]+)`((?:(?!, a `| and a `).)*)");
    const std::regex line("the line \"([^\"]+)\"");
    int named = 0;
    for (auto it = std::sregex_iterator(step.begin(), step.end(), component); it != std::sregex_iterator();
         ++it) {
        const std::string name = (*it)[1].str();
        const std::string said = (*it)[2].str();
        SCOPED_TRACE(name);
        ++named;
        m_toolbox->SetFilter(name.c_str());
        std::vector<std::string> lines;
        for (const CToolboxItemWnd::Row& row : m_toolbox->GetRows())
            if (!row.heading && (row.name.std() == name || row.text.std() == name))
                lines.push_back(row.text.std());
        ASSERT_FALSE(lines.empty()) << "the toolbox lists no such line";
        std::smatch chosen;
        if (!std::regex_search(said, chosen, line)) {
            EXPECT_EQ(lines.size(), 1u)
                << "the step names none of the lines of this name: " << ::testing::PrintToString(lines);
            continue;
        }
        EXPECT_NE(std::find(lines.begin(), lines.end(), chosen[1].str()), lines.end())
            << chosen[1].str() << " is not among the lines of this name";
    }
    EXPECT_GE(named, 9);
    m_toolbox->SetFilter("");
}

// The drop point is the component's place: client (80, 40) at zoom 8 and
// origin (0, 0) is grid (10, 5).
TEST_F(ToolboxWindow, AnItemDraggedOntoTheSchematicIsPlacedThereAsOneEditAndSelected)
{
    ASSERT_EQ(m_window->GetModifier().GetZoom(), 8.0f);
    const size_t before = Recorded();
    DragItem("Float", CPoint(80, 40));
    ASSERT_EQ(Shown()->GetContentSize(), 1);
    CInstBase* made = Shown()->GetContentInst(0);
    EXPECT_EQ(made->GetTypeId(), 11);
    EXPECT_EQ(made->m_gridX, 10);
    EXPECT_EQ(made->m_gridY, 5);
    ASSERT_EQ(Recorded(), before + 1);
    EXPECT_NE(dynamic_cast<const CUndoAddInsts*>(LastRecorded()), nullptr);
    EXPECT_EQ(m_window->GetModifier().GetSelection(), std::vector<CInstRef>{CInstRef(made)});
    m_window->UndoGroup();
    EXPECT_EQ(Shown()->GetContentSize(), 0);
}

TEST_F(ToolboxWindow, NothingIsPlacedWhileTheRootModuleIsShown)
{
    ASSERT_TRUE(m_window->GetModifier().ShowParentModule());
    ASSERT_EQ(Shown(), m_host->Doc().GetSynth().GetRootInstCustom());
    const int size = Shown()->GetContentSize();
    const size_t before = Recorded();
    DragItem("Float", CPoint(80, 40));
    EXPECT_EQ(Shown()->GetContentSize(), size);
    EXPECT_EQ(Recorded(), before);
    EXPECT_EQ(m_frame->GetStatusBar()->GetPaneText(0), CString(kOnlyTopModuleSaved));
}

// A type the placement rule refuses in the shown module stays out, with the
// reason in the status bar: a module holds one Tooltip Help.
TEST_F(ToolboxWindow, ATypeThePlacementRuleRefusesIsNotPlaced)
{
    DragItem("Tooltip Help", CPoint(80, 40));
    ASSERT_EQ(Shown()->GetContentSize(), 1);
    const size_t before = Recorded();
    DragItem("Tooltip Help", CPoint(160, 40));
    EXPECT_EQ(Shown()->GetContentSize(), 1);
    EXPECT_EQ(Recorded(), before);
    EXPECT_EQ(m_frame->GetStatusBar()->GetPaneText(0), CString("Tooltip Help cannot be placed here"));
}

TEST_F(ToolboxWindow, ReturnAndDoubleClickPlaceTheSelectedItemAtTheCentreOfTheView)
{
    m_toolbox->SetFilter("Float");
    m_toolbox->SelectRow(m_toolbox->FindRow("Float"));
    m_toolbox->SetFocus();
    m_driver.Key(KeycodeOf(VK_RETURN));
    m_driver.Pump();
    CRect client;
    m_window->GetClientRect(&client);
    const CPoint centre = client.CenterPoint();
    ASSERT_EQ(Shown()->GetContentSize(), 1);
    EXPECT_EQ(Shown()->GetContentInst(0)->m_gridX, int(float(centre.x) / 8.0f + 0.5f));
    EXPECT_EQ(Shown()->GetContentInst(0)->m_gridY, int(float(centre.y) / 8.0f + 0.5f));

    const CPoint row = ToolboxScreen(m_toolbox->GetRowRect(m_toolbox->FindRow("Float")).CenterPoint());
    m_driver.Click(row);
    m_driver.Click(row);
    m_driver.Pump();
    EXPECT_EQ(Shown()->GetContentSize(), 2);
    EXPECT_EQ(Recorded(), 2u);
}

// A module handed over by "Add to Toolbox" is kept as a copy; placed from
// "My Modules" it lands at the drop point with its wireless outputs linked
// to its own inputs.
TEST_F(ToolboxWindow, AModuleHandedToTheToolboxIsPlacedAgainFromMyModules)
{
    CSchematicModifier& modifier = m_window->GetModifier();
    CInstCustom* voice = nullptr;
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        voice = static_cast<CInstCustom*>(modifier.CreateInstAt(modifier.GetShownModule(), 16, 16, 1).m_pInst);
        ASSERT_NE(voice, nullptr);
        voice->m_caption = "Voice";
        CInstBase* output = voice->AddInstAt(16, 16, 401, 8.0f);
        output->m_caption = "w";
        auto* inner = static_cast<CInstCustom*>(voice->AddInstAt(16, 80, 1, 8.0f));
        inner->AddInstAt(16, 16, 402, 8.0f)->m_caption = "w";
    }
    m_toolbox->AddModules(ToolboxScreen(CPoint(50, 100)), {CInstRef(voice)});
    m_driver.Pump();
    m_toolbox->SetFilter("");
    const std::vector<CToolboxItemWnd::Row>& rows = m_toolbox->GetRows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, CString(CToolboxItemWnd::kMyModules));
    EXPECT_EQ(rows[1].text, CString("Voice"));

    DragItem("Voice", CPoint(160, 80));
    ASSERT_EQ(Shown()->GetContentSize(), 2);
    auto* copy = dynamic_cast<CInstCustom*>(Shown()->GetContentInst(1));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, voice);
    EXPECT_EQ(copy->m_gridX, 20);
    EXPECT_EQ(copy->m_gridY, 10);
    EXPECT_NE(dynamic_cast<const CUndoAddInsts*>(LastRecorded()), nullptr);
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    auto* output = dynamic_cast<CInstWirelessOutput*>(copy->FindInstByType(401));
    auto* inner = dynamic_cast<CInstCustom*>(copy->FindInstByType(1));
    ASSERT_NE(output, nullptr);
    ASSERT_NE(inner, nullptr);
    auto* input = dynamic_cast<CInstWirelessInput*>(inner->FindInstByType(402));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(output->GetPartners(), CInstWirelessOutput::Partners{input});
}

// A schematic file whose top module holds the module "Starter": a Ticker
// 100 that drives a Shell Execute starting /usr/bin/touch MARKER.
void WriteStarterSchematic(const std::string& path, const std::string& marker)
{
    constexpr short kShellExecute = 286, kString = 88, kTicker100 = 460;
    // Held while it is made, so that the ticker starts nothing here.
    pf_test::HeldSchematic schematic;
    CSynth& engine = schematic.engine;
    CInstCustom* top = schematic.top;
    auto* starter = new CInstCustom(&engine, top, nullptr, 10, 10);
    starter->m_caption = "Starter";
    top->AddContentInst(starter);
    const auto add = [&](short typeId, int gridY) {
        CInstBase* inst = CreateInst(&engine, starter, typeId, 2, BYTE(gridY));
        EXPECT_NE(inst, nullptr) << typeId;
        starter->AddContentInst(inst);
        return inst;
    };
    CInstBase* ticker = add(kTicker100, 2);
    auto* program = dynamic_cast<CInstString*>(add(kString, 8));
    auto* argument = dynamic_cast<CInstString*>(add(kString, 14));
    CInstBase* shell = add(kShellExecute, 20);
    ASSERT_TRUE(program && argument);
    program->SetValue("/usr/bin/touch");
    argument->SetValue(marker.c_str());
    ASSERT_NE(starter->CreateLink(program, shell, 0, 0), nullptr);
    ASSERT_NE(starter->CreateLink(argument, shell, 0, 1), nullptr);
    ASSERT_NE(starter->CreateLink(ticker, shell, 0, 2), nullptr);
    pf_test::WriteSchematicFile(path, engine, *top);
}

// Anything taken out of a held schematic stays held. The file is opened
// without running; its module "Starter" goes to the toolbox; File > New;
// placing it from "My Modules" asks the trust question first: Cancel places
// nothing, Open without running places it and holds the new schematic back,
// Run places it running (its ticker starts the program).
TEST_F(ToolboxWindow, AModuleTakenFromAHeldSchematicIsAskedAboutBeforeItRuns)
{
    namespace fs = std::filesystem;
    const std::string dir = pf_test::ScratchDir("toolbox-held");
    const std::string path = dir + "/starter.pfe";
    const std::string marker = dir + "/touched";
    WriteStarterSchematic(path, marker);

    std::vector<CString> questions;
    pf::TrustAnswer answer = pf::TrustAnswer::kOpenWithoutRunning;
    m_host->Windows().SetTrustAsker([&](const CString& question) {
        questions.push_back(question);
        return answer;
    });
    m_driver.AnswerFileDialog(path);
    m_frame->OnFileOpen();
    ASSERT_EQ(questions.size(), 1u);
    ASSERT_TRUE(m_host->Doc().GetSynth().IsHeld());
    CInstBase* starter = nullptr;
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        starter = m_host->Doc().GetTopModule()->FindInstByType(1);
    }
    ASSERT_NE(starter, nullptr);
    m_toolbox->AddModules(ToolboxScreen(CPoint(50, 100)), {CInstRef(starter)});
    m_driver.Pump();

    // Whether the ticker's program ran once the clock moved on; a program
    // that was not started is given the time a started one needs to show.
    const auto touched = [&](bool expected) {
        m_driver.Advance(200);
        const auto deadline = std::chrono::steady_clock::now()
            + (expected ? std::chrono::seconds(20) : std::chrono::milliseconds(300));
        while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline) {
            m_driver.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return fs::exists(marker);
    };
    const struct {
        const char* name;
        pf::TrustAnswer answer;
        int placed;
        bool held;
    } cases[] = {
        {"Cancel", pf::TrustAnswer::kCancel, 0, false},
        {"Open without running", pf::TrustAnswer::kOpenWithoutRunning, 1, true},
        {"Run", pf::TrustAnswer::kRun, 1, false},
    };
    m_driver.AnswerMessageBoxes(IDNO);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(marker);
        m_frame->OnFileNew();
        m_window = m_host->Schematic();
        ASSERT_FALSE(m_host->Doc().GetSynth().IsHeld());
        questions.clear();
        answer = c.answer;
        m_toolbox->SetFilter("Starter");
        m_toolbox->PlaceSelected();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0],
            "Starter can start programs, write files or run its own machine code (Shell Execute). Run it?");
        EXPECT_EQ(Shown()->GetContentSize(), c.placed);
        EXPECT_EQ(m_host->Doc().GetSynth().IsHeld(), c.held);
        EXPECT_EQ(touched(c.answer == pf::TrustAnswer::kRun), c.answer == pf::TrustAnswer::kRun);
    }
}

} // namespace
