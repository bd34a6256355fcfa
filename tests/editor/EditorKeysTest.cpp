// The editor's keys and its link and wireless commands in the program's edit
// mode, off-screen through the driver: a new schematic whose top module A
// holds a module B, a real engine, keys pressed on the schematic window.
//
// One table of rows: the scene, the strokes (keys with the modifiers held
// around them, or commands sent to the window), the effect and the kinds of
// actions recorded. The same table runs once more with the window's editing
// flag clear, as the exported application runs it: then every key goes to
// the engine only (a Key Down and a Key Up listener record it) and the
// graph, the view and the history stay as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/ProgramServices.h"
#include "components/io/midi/MidiDevices.h"
#include "core/graph/Link.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/SymbolLibrary.h"
#include "core/wireless/Wireless.h"
#include "editor/EditorMouseTestSupport.h"
#include "editor/window/EditorResources.h"
#include "editor/window/SchematicWnd.h"
#include "settings/AppSettings.h"
#include "engine/Synth.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "platform/win32/Locks.h"
#include "platform/window/controls/Menu.h"
#include "platform/window/display/TestDriver.h"
#include "support/EditorHost.h"
#include "support/EngineDoubles.h"

namespace {

using Lines = std::vector<std::string>;
using pf::ui::test::KeycodeOf;
using GraphLock = std::lock_guard<pf::RankedRecursiveMutex>;

constexpr short kModule = 1;
constexpr short kFloat = 11;
constexpr short kModuleGui = 16;
constexpr short kGuiObject = 146;
constexpr short kMidiIn = 144;
constexpr short kCode = 154;
constexpr short kWirelessOutput = 401;
constexpr short kWirelessInput = 402;

// Modifiers held around a key.
constexpr UINT kShift = 1;
constexpr UINT kCtrl = 2;

// A key with the modifiers held around it, or (vk 0) a command sent to the
// window.
struct Stroke {
    UINT vk;
    UINT held;
    UINT command;
};
Stroke Key(UINT vk, UINT held = 0)
{
    return {vk, held, 0};
}
Stroke Command(UINT id)
{
    return {0, 0, id};
}

// A component of the suite's own symbol: it records every MIDI message
// reaching its input ("status channel data1") and answers an area.
class SuiteInst : public CInstBase {
public:
    SuiteInst(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE x, BYTE y)
        : CInstBase(root, parent, symbol, x, y)
    { }
    void L2R_MidiEvent(int, int status, int channel, int data1, int, short) override
    {
        notes.push_back(std::to_string(status) + " " + std::to_string(channel) + " " + std::to_string(data1));
    }
    Gdiplus::RectF* R2L_GetArea(int, short) override { return &area; }
    Lines notes;
    Gdiplus::RectF area{0.0f, 0.0f, 4.0f, 2.0f};
};

// The mouse suites' world (a new schematic in the edit mode) with a module B
// in the top module A, A shown at zoom 8, the keyboard on the window, and a
// Key Down and a Key Up listener in the root module. The rows' scenes and
// checks use the helpers: they are public.
class EditorKeys : public editor_test::EditorMouseWorld {
public:
    void SetUp() override
    {
        EditorMouseWorld::SetUp();
        ASSERT_NE(m_window, nullptr);
        GetAppSettings().m_defaultZoom = 8.0f;
        GetAppSettings().m_pgupOutOfModule = 0;
        GraphLock graph(pf::GraphMutex());
        m_a = Top();
        m_b = static_cast<CInstCustom*>(Place(kModule, 30, 30));
        Listen();
        Modifier().SetZoom(8.0f);
        m_driver.Focus(m_host->Windows().Frame());
        m_window->SetFocus();
        m_driver.Pump();
    }
    // Before the members go: the host's components log into m_calls.
    void TearDown() override { EditorMouseWorld::TearDown(); }

    using EditorMouseWorld::m_driver;
    using EditorMouseWorld::m_window;
    using EditorMouseWorld::Modifier;
    using EditorMouseWorld::Place;
    using EditorMouseWorld::Selection;

    // ----- The scene
    CSynth& Engine() { return m_host->Doc().GetSynth(); }
    CInstCustom* Root() { return Engine().GetRootInstCustom(); }
    // A component of A of the suite's own: its box is the symbol's extent.
    SuiteInst* Suite(const CSymbol* symbol, int gridX, int gridY)
    {
        auto* inst = new SuiteInst(&Engine(), m_a, symbol, BYTE(gridX), BYTE(gridY));
        m_a->AddContentInst(inst);
        return inst;
    }
    // A component that is no module, 5 x 3 at grid (x, y).
    CInstBase* Box(int gridX, int gridY) { return Suite(SuiteSymbol({}, {}, 5.0f, 3.0f), gridX, gridY); }
    void Select(const std::vector<CInstBase*>& insts)
    {
        std::vector<CInstRef> refs;
        for (CInstBase* inst : insts)
            refs.emplace_back(inst);
        Modifier().SetSelection(refs);
    }
    // The navigator's path root, A, B, showing A with B selected.
    void PathToB()
    {
        ASSERT_TRUE(Modifier().ShowInside(CInstRef(m_b)));
        ASSERT_TRUE(Modifier().ShowParentModule());
        ASSERT_EQ(Modifier().GetModulePath().size(), 3u);
    }
    // A MIDI In taking the PC keyboard, a probe on its output.
    void KeyboardMidi()
    {
        GetAppSettings().m_pcKeybdMidiChannel = 1;
        auto* midiIn = dynamic_cast<CInstMidiIn*>(Place(kMidiIn, 2, 40));
        ASSERT_NE(midiIn, nullptr);
        ASSERT_EQ(midiIn->SelectItem(0), 0);
        ASSERT_TRUE(Engine().HasPcKeyboardMidi());
        m_probe = Suite(SuiteSymbol({pf::conn::Midi}), 40, 40);
        ASSERT_NE(m_a->CreateLink(midiIn, m_probe, 0, 0), nullptr);
    }
    // A MIDI In not taking the keyboard.
    void IdleMidiIn() { Place(kMidiIn, 2, 40); }
    // A Float link from (10, 10) to (30, 10) in A; its bend points at the
    // grid points given.
    CLink* FloatLink(const std::vector<Gdiplus::PointF>& bends)
    {
        CInstBase* from = Place(kFloat, 10, 10);
        CInstBase* to = Place(kFloat, 30, 10);
        CLink* link = m_a->CreateLink(from, to, 0, 0);
        std::vector<Gdiplus::PointF> pixels;
        for (const Gdiplus::PointF& bend : bends)
            pixels.emplace_back(bend.X * Zoom(), bend.Y * Zoom());
        CLinkRef(link).SetBendPoints(pixels, Zoom());
        m_link = link;
        return link;
    }
    // The pointer on a link, halfway along its drawn curve.
    void PointOnLink(CLink* link)
    {
        const std::vector<Gdiplus::PointF> curve = CLinkRef(link).GetPolyline(Zoom());
        const Gdiplus::PointF a = curve[curve.size() / 2 - 1];
        const Gdiplus::PointF b = curve[curve.size() / 2];
        PointAt(ClientOf(Gdiplus::PointF((a.X + b.X) / 2.0f, (a.Y + b.Y) / 2.0f)));
    }
    // The pointer a third of a square right of and below the middle of a
    // straight link: on it, off the grid. Its grid square.
    Gdiplus::PointF PointNearMiddle(CLink* link)
    {
        const float zoom = Zoom();
        const CLinkRef ref(link);
        const Gdiplus::PointF a = ref.GetStartPoint(zoom);
        const Gdiplus::PointF b = ref.GetEndPoint(zoom);
        const Gdiplus::PointF at((a.X + b.X) / 2.0f + zoom / 3.0f, (a.Y + b.Y) / 2.0f + zoom / 3.0f);
        PointAt(ClientOf(at));
        return Gdiplus::PointF(std::floor(at.X / zoom + 0.5f), std::floor(at.Y / zoom + 0.5f));
    }
    int LinkCount() { return m_a->GetContent()->GetLinkCount(); }
    // A's module P with a Module GUI showing one GUI Object, its panel open
    // for editing with that item selected; zoom 10.
    void OpenPanel()
    {
        auto* module = static_cast<CInstCustom*>(Place(kModule, 40, 10));
        CInstBase* gui = Place(kModuleGui, 2, 2, module);
        m_panelItem = Place(kGuiObject, 8, 2, module);
        auto* area = new SuiteInst(&Engine(), module, SuiteSymbol({}, {pf::conn::Area}), 2, 10);
        module->AddContentInst(area);
        for (CLink* link :
            {module->CreateLink(gui, m_panelItem, 0, 0), module->CreateLink(area, m_panelItem, 0, 1)}) {
            ASSERT_NE(link, nullptr);
            link->GetStart()->LinksChanged();
            link->GetEnd()->OnLinksChanged();
        }
        Modifier().SetZoom(10.0f);
        Select({module});
        CInstRef(module).TogglePanelEdit();
        ASSERT_FALSE(CInstRef(module).IsPanelLive());
        CEditPanel& panel = m_window->GetEditPanel();
        panel.Attach(CInstRef(module));
        panel.SelectItems({m_panelItem}, false);
        ASSERT_EQ(panel.GetSelection(), std::vector<CInstBase*>{m_panelItem});
        m_panelArea = CEditPanel::GetItemArea(m_panelItem);
    }
    // How far the panel item moved, grid squares.
    float PanelItemMoved() const { return CEditPanel::GetItemArea(m_panelItem).X - m_panelArea.X; }
    std::vector<Gdiplus::PointF> Bends() { return CLinkRef(m_link).GetBendPoints(1.0f); }
    CPoint ClientOf(const Gdiplus::PointF& view)
    {
        const Gdiplus::PointF client = Modifier().ViewToClient(view);
        return CPoint(int(client.X + 0.5f), int(client.Y + 0.5f));
    }
    // A View wireless output of the label in B with partners, each a child
    // module's wireless input; the partner at `index` is the edit panel's
    // chosen child panel.
    void ChildPanels(int count, int index, const char* label = "panel")
    {
        auto* output = dynamic_cast<CInstWirelessOutput*>(Place(kWirelessOutput, 2, 2, m_b));
        ASSERT_NE(output, nullptr);
        CInstRef(output).SetLabelText(label);
        output->SetInType(0, pf::conn::View);
        for (int i = 0; i < count; ++i) {
            auto* child = static_cast<CInstCustom*>(Place(kModule, 10, 4 + 6 * i, m_b));
            auto* input = dynamic_cast<CInstWirelessInput*>(Place(kWirelessInput, 2, 2, child));
            CInstRef(input).SetLabelText(label);
            input->GetOutput(0)->SetType(pf::conn::View);
        }
        output->Relink();
        ASSERT_EQ(output->GetPartnerCount(), count);
        m_item = output->GetPartners()[size_t(index)];
        m_window->GetEditPanel().SelectSubPanel(CSubPanelRef(m_item, output));
    }

    // ----- Input
    void PointAt(CPoint client)
    {
        m_lastPointer = client;
        CRect area;
        m_window->GetClientRect(&area);
        if (area.PtInRect(client)) {
            m_window->ClientToScreen(&client);
            m_driver.Move(client);
        } else {
            // Beyond the window: as a capture would report it.
            m_window->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(WORD(client.x), WORD(client.y)));
        }
        m_driver.Pump();
    }
    void Hold(UINT held, bool down)
    {
        const UINT keys[] = {VK_SHIFT, VK_CONTROL};
        for (UINT i = 0; i < 2; ++i)
            if (held & (1u << i))
                down ? m_driver.KeyDown(KeycodeOf(keys[i])) : m_driver.KeyUp(KeycodeOf(keys[i]));
    }
    void Play(const Stroke& stroke)
    {
        if (stroke.command) {
            m_window->SendMessage(WM_COMMAND, stroke.command, 0);
        } else {
            Hold(stroke.held, true);
            m_driver.Key(KeycodeOf(stroke.vk));
            Hold(stroke.held, false);
        }
        m_driver.Pump();
    }
    // The key calls the engine's listeners should see for the strokes.
    static Lines KeyCalls(const std::vector<Stroke>& strokes)
    {
        Lines calls;
        const auto add
            = [&](const char* list, UINT vk) { calls.push_back(std::string(list) + std::to_string(vk)); };
        for (const Stroke& stroke : strokes) {
            if (stroke.command)
                continue;
            if (stroke.held & kShift)
                add("down ", VK_SHIFT);
            if (stroke.held & kCtrl)
                add("down ", VK_CONTROL);
            add("down ", stroke.vk);
            add("up ", stroke.vk);
            if (stroke.held & kShift)
                add("up ", VK_SHIFT);
            if (stroke.held & kCtrl)
                add("up ", VK_CONTROL);
        }
        return calls;
    }
    // The listeners' calls as "down CODE" / "up CODE".
    Lines HeardKeys() const
    {
        Lines heard;
        for (const std::string& line : m_calls.Starting("")) {
            const size_t key = line.find(".OnKey ");
            if (key != std::string::npos)
                heard.push_back(
                    line.substr(0, key) + " " + line.substr(key + 7, line.find(' ', key + 7) - key - 7));
        }
        return heard;
    }
    // Whether the last menu offered each command enabled, in order.
    std::vector<bool> Offered(const std::vector<UINT>& ids) const
    {
        std::vector<bool> enabled;
        for (UINT id : ids)
            for (const pf::ui::test::MenuItemSeen& item : m_driver.LastMenu())
                if (item.id == id)
                    enabled.push_back(item.enabled);
        return enabled;
    }
    // A right click at the pointer, never a double-click; its menu, if any,
    // is dismissed.
    void RightClick()
    {
        m_driver.Advance(1000);
        CPoint at = m_lastPointer;
        m_window->ClientToScreen(&at);
        m_driver.ChooseMenuItem(0);
        m_driver.Click(at, pf::ui::test::Button::Right);
        m_driver.Pump();
    }
    // A sub-menu of the context menu opened over the window, dismissed.
    void OpenSubMenu(int subMenu)
    {
        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(kSchematicContextMenuId));
        CPoint at(10, 10);
        m_window->ClientToScreen(&at);
        m_driver.ChooseMenuItem(0);
        menu.GetSubMenu(subMenu)->TrackPopupMenu(TPM_LEFTALIGN, at.x, at.y, m_window);
    }
    // ----- State
    float Zoom() { return Modifier().GetZoom(); }
    CInstBase* Shown() { return Engine().GetShownModule(); }
    // The shown module's components made after the scene was set.
    std::vector<CInstBase*> Made()
    {
        auto* shown = static_cast<CInstCustom*>(Shown());
        std::vector<CInstBase*> made;
        for (int i = m_sceneSize; i < shown->GetContentSize(); ++i)
            made.push_back(shown->GetContentInst(i));
        return made;
    }
    CInstBase* MadeOne()
    {
        const std::vector<CInstBase*> made = Made();
        EXPECT_EQ(made.size(), 1u);
        return made.empty() ? nullptr : made.front();
    }
    // What no key may change with the editing flag clear.
    struct Snapshot {
        std::vector<BYTE> graph;
        CInstBase* shown;
        float zoom;
        Gdiplus::PointF origin;
        std::vector<CInstBase*> selection;
        bool keyboardMidi;
        int hotKey;
    };
    Snapshot Take()
    {
        GraphLock graph(pf::GraphMutex());
        return {editor_test::SavedBytes(*Root()), Shown(), Zoom(), Modifier().GetViewOrigin(), Selection(),
            Engine().HasPcKeyboardMidi(), Modifier().GetModuleHotKeyNumber(CInstRef(m_a))};
    }

    // Outlive the host: TearDown ends it.
    pf_test::CallLog m_calls;
    CInstCustom* m_a = nullptr;
    CInstCustom* m_b = nullptr;
    SuiteInst* m_probe = nullptr;
    CInstWirelessInput* m_item = nullptr;
    CLink* m_link = nullptr;
    CInstBase* m_panelItem = nullptr;
    CInstBase* m_value = nullptr;
    Gdiplus::RectF m_panelArea;
    Gdiplus::PointF m_square;
    CPoint m_lastPointer;
    int m_sceneSize = 0;

private:
    // A symbol of the suite's own: no type of the program, the inputs given.
    const CSymbol* SuiteSymbol(const std::vector<int>& inputs, const std::vector<int>& outputs = {},
        float width = 4.0f, float height = 4.0f)
    {
        std::unique_ptr<CSymbol> symbol = pf::GetSymbolLibrary()->NewSymbol(900);
        symbol->SetExtent(0, 0, width, height);
        for (size_t i = 0; i < inputs.size(); ++i)
            symbol->AddInput(inputs[i], 0.0f, 1.0f + float(i), "");
        for (size_t i = 0; i < outputs.size(); ++i)
            symbol->AddOutput(outputs[i], width, 1.0f + float(i), "");
        m_symbols.push_back(std::move(symbol));
        return m_symbols.back().get();
    }
    // A Key Down and a Key Up listener in the root module.
    void Listen()
    {
        for (const char* name : {"down", "up"}) {
            auto* listener = new pf_test::KeyListenerDouble(&Engine(), SuiteSymbol({}), &m_calls, name);
            Root()->AddContentInst(listener);
            if (name[0] == 'd')
                Engine().AddKeyDownInst(listener);
            else
                Engine().AddKeyUpInst(listener);
        }
    }

    std::vector<std::unique_ptr<CSymbol>> m_symbols;
};

// ---------------------------------------------------------------------------
// The table

struct Row {
    std::string name;
    // The scene, built with the graph mutex held; A shown at zoom 8.
    std::function<void(EditorKeys&)> scene;
    std::vector<Stroke> strokes;
    // The effect with the editing flag set.
    std::function<void(EditorKeys&)> effect;
    Lines recorded;
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

class EditorKeysTable : public EditorKeys, public ::testing::WithParamInterface<std::tuple<Row, bool>> { };

TEST_P(EditorKeysTable, ActsWithTheEditingFlagAndOnlyReachesTheEngineWithout)
{
    const auto& [row, editing] = GetParam();
    {
        GraphLock graph(pf::GraphMutex());
        if (row.scene)
            row.scene(*this);
        m_sceneSize = static_cast<CInstCustom*>(Shown())->GetContentSize();
    }
    m_window->SetEditable(editing);
    const Snapshot before = Take();
    m_calls.Clear();
    for (const Stroke& stroke : row.strokes)
        Play(stroke);
    if (editing) {
        GraphLock graph(pf::GraphMutex());
        row.effect(*this);
        EXPECT_EQ(History(), row.recorded);
        // Every edit undoes to the bytes before it and redoes to those after
        // (the view and the PC keyboard change no edit: the view goes back
        // as it was before the bytes are compared).
        if (row.recorded.empty())
            return;
        Modifier().SetZoom(before.zoom);
        Modifier().SetViewOrigin(before.origin.X, before.origin.Y);
        const std::vector<BYTE> after = editor_test::SavedBytes(*Root());
        for (size_t i = 0; i < row.recorded.size(); ++i)
            ASSERT_TRUE(m_window->UndoGroup());
        EXPECT_EQ(editor_test::SavedBytes(*Root()), before.graph) << "undone";
        for (size_t i = 0; i < row.recorded.size(); ++i)
            ASSERT_TRUE(m_window->RedoGroup());
        EXPECT_EQ(editor_test::SavedBytes(*Root()), after) << "redone";
        return;
    }
    EXPECT_EQ(HeardKeys(), KeyCalls(row.strokes));
    EXPECT_EQ(History(), Lines{});
    const Snapshot after = Take();
    EXPECT_EQ(after.graph, before.graph);
    EXPECT_EQ(after.shown, before.shown);
    EXPECT_EQ(after.zoom, before.zoom);
    EXPECT_EQ(after.origin.X, before.origin.X);
    EXPECT_EQ(after.origin.Y, before.origin.Y);
    EXPECT_EQ(after.selection, before.selection);
    EXPECT_EQ(after.keyboardMidi, before.keyboardMidi);
    EXPECT_EQ(after.hotKey, before.hotKey);
}

const Lines kAdded{"AddInsts"};

// The letters with their type ids, and whether the root module refuses them.
struct Letter {
    char key;
    short typeId;
    bool refusedInRoot;
};
const Letter kLetters[] = {
    {'A', 236, false},
    {'B', 406, false},
    {'C', 154, false},
    {'D', 29, false},
    {'F', 11, false},
    {'G', 16, true},
    {'I', 138, true},
    {'M', 1, false},
    {'O', 139, true},
    {'P', 400, true},
    {'R', 402, false},
    {'S', 88, false},
    {'T', 401, false},
};

// Nothing selected, the pointer at client (80, 40), zoom 8, origin 0, in A
// or in the root module.
std::vector<Row> LetterRows()
{
    std::vector<Row> rows;
    for (const Letter& letter : kLetters) {
        for (bool root : {false, true}) {
            const bool refused = root && letter.refusedInRoot;
            rows.push_back({std::string("letter_") + letter.key + (root ? "_in_root" : "_in_a"),
                [root](EditorKeys& w) {
                    if (root) {
                        ASSERT_TRUE(w.Modifier().ShowParentModule());
                    }
                    w.Modifier().ClearSelection(false);
                    w.Modifier().SetZoom(8.0f);
                    w.Modifier().SetViewOrigin(0.0f, 0.0f);
                    w.PointAt(CPoint(80, 40));
                },
                {Key(UINT(letter.key))},
                [letter, refused](EditorKeys& w) {
                    if (refused) {
                        EXPECT_EQ(w.Made(), std::vector<CInstBase*>{});
                        return;
                    }
                    CInstBase* made = w.MadeOne();
                    ASSERT_NE(made, nullptr);
                    EXPECT_EQ(made->GetTypeId(), letter.typeId);
                    EXPECT_EQ(made->m_gridX, 10);
                    EXPECT_EQ(made->m_gridY, 5);
                    EXPECT_EQ(w.Selection(), std::vector<CInstBase*>{made});
                },
                refused ? Lines{} : kAdded});
        }
    }
    return rows;
}

// One component that is no module selected at grid (4, 6), 5 x 3.
void OneSelectedBelow(EditorKeys& w)
{
    CInstBase* box = w.Box(4, 6);
    ASSERT_EQ(CInstRef(box).GetGridRect().Height, 3);
    w.Select({box});
}

Row BelowRow(char key, short typeId, int x)
{
    return {std::string("below_selection_") + key, OneSelectedBelow, {Key(UINT(key))},
        [typeId, x](EditorKeys& w) {
            CInstBase* made = w.MadeOne();
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->GetTypeId(), typeId);
            EXPECT_EQ(made->m_gridX, x);
            EXPECT_EQ(made->m_gridY, 10);
            EXPECT_EQ(w.Selection(), std::vector<CInstBase*>{made});
        },
        kAdded};
}

// An arrow with the modifiers on a selected item of an open edit panel:
// the item moves, in grid squares.
Row PanelRow(const char* name, UINT held, float moved)
{
    return {name, [](EditorKeys& w) { w.OpenPanel(); }, {Key(VK_RIGHT, held)},
        [moved](EditorKeys& w) { EXPECT_NEAR(w.PanelItemMoved(), moved, 1e-5f); }, {"MovePanelItems"}};
}

// The wireless item of the edit panel, second of three partners, moved.
Row WirelessRow(const char* name, UINT command, int order)
{
    return {name, [](EditorKeys& w) { w.ChildPanels(3, 1); }, {Command(command)},
        [order](EditorKeys& w) { EXPECT_EQ(w.m_item->m_order, order); }, {"WirelessOrder"}};
}

std::vector<Row> CommandRows()
{
    const Lines pointsChanged{"LinkPoints"};
    return {
        {"delete_the_link_under_the_pointer", [](EditorKeys& w) { w.PointOnLink(w.FloatLink({})); },
            {Command(kCmdDeleteLink)}, [](EditorKeys& w) { EXPECT_EQ(w.LinkCount(), 0); }, {"DeleteLink"}},
        {"add_a_bend_point_at_the_grid_square_under_the_pointer",
            [](EditorKeys& w) { w.m_square = w.PointNearMiddle(w.FloatLink({})); },
            {Command(kCmdAddBendPoint)},
            [](EditorKeys& w) {
                ASSERT_EQ(w.Bends().size(), 1u);
                EXPECT_EQ(w.Bends()[0].X, w.m_square.X);
                EXPECT_EQ(w.Bends()[0].Y, w.m_square.Y);
            },
            pointsChanged},
        {"remove_the_bend_point_under_the_pointer", [](EditorKeys& w) { w.PointNearMiddle(w.FloatLink({})); },
            {Command(kCmdAddBendPoint), Command(kCmdRemoveBendPoint)},
            [](EditorKeys& w) { EXPECT_EQ(w.Bends().size(), 0u); }, {"LinkPoints", "LinkPoints"}},
        {"straighten_a_link_with_two_bend_points",
            [](EditorKeys& w) {
                w.PointOnLink(w.FloatLink({{16.0f, 4.0f}, {24.0f, 16.0f}}));
            },
            {Command(kCmdStraightenLink)}, [](EditorKeys& w) { EXPECT_EQ(w.Bends().size(), 0u); },
            pointsChanged},
        WirelessRow("wireless_item_to_the_last", kCmdWirelessLast, 2),
        WirelessRow("wireless_item_to_the_first", kCmdWirelessFirst, 0),
        WirelessRow("wireless_item_forward", kCmdWirelessLater, 2),
        WirelessRow("wireless_item_backward", kCmdWirelessEarlier, 0),
    };
}

std::vector<Row> Rows()
{
    std::vector<Row> rows = {
        BelowRow('C', kCode, 5),
        BelowRow('M', kModule, 6),
        BelowRow('I', 138, 4),
        BelowRow('R', kWirelessInput, 4),
        {"float_pulled_back_inside_the_canvas", [](EditorKeys& w) { w.PointAt(CPoint(3000, 3000)); },
            {Key('F')},
            [](EditorKeys& w) {
                CInstBase* made = w.MadeOne();
                ASSERT_NE(made, nullptr);
                const Gdiplus::Rect box = CInstRef(made).GetGridRect();
                EXPECT_EQ(box.X + box.Width, 255);
                EXPECT_EQ(box.Y + box.Height, 255);
            },
            kAdded},
        {"pc_keyboard_plays_instead_of_shortcuts",
            [](EditorKeys& w) {
                w.KeyboardMidi();
                w.PathToB();
                w.PointAt(CPoint(80, 40));
            },
            {Key('1'), Key('C')},
            [](EditorKeys& w) {
                EXPECT_EQ(w.Shown(), w.m_a);
                EXPECT_EQ(w.Made(), std::vector<CInstBase*>{});
                EXPECT_EQ(w.m_probe->notes, (Lines{"144 1 52", "128 1 52"}));
            },
            {}},
        {"arrows_move_the_selection",
            [](EditorKeys& w) {
                w.Modifier().SetZoom(10.0f);
                w.Select({w.Place(kFloat, 10, 10)});
            },
            {Key(VK_RIGHT), Key(VK_DOWN)},
            [](EditorKeys& w) {
                const Gdiplus::Rect box = w.Modifier().GetSelection().front().GetGridRect();
                EXPECT_EQ(box.X, 11);
                EXPECT_EQ(box.Y, 11);
            },
            {"Move", "Move"}},
        {"an_arrow_scrolls_at_the_client_edge",
            [](EditorKeys& w) {
                w.Modifier().SetZoom(10.0f);
                CRect client;
                w.m_window->GetClientRect(&client);
                CInstBase* box = w.Place(kFloat, 0, 10);
                const int width = CInstRef(box).GetGridRect().Width;
                box->m_gridX = BYTE(box->m_gridX + client.Width() / 10 - width);
                ASSERT_LE((CInstRef(box).GetGridRect().X + width) * 10, client.Width());
                w.Select({box});
            },
            {Key(VK_RIGHT)}, [](EditorKeys& w) { EXPECT_EQ(w.Modifier().GetViewOrigin().X, 15.0f); },
            {"Move"}},
        {"an_arrow_stops_at_the_canvas_edge",
            [](EditorKeys& w) {
                CInstBase* box = w.Place(kFloat, 0, 10);
                const int width = CInstRef(box).GetGridRect().Width;
                w.Select({w.Place(kFloat, 255 - width, 10)});
            },
            {Key(VK_RIGHT)},
            [](EditorKeys& w) {
                const Gdiplus::Rect box = w.Modifier().GetSelection().front().GetGridRect();
                EXPECT_EQ(box.X + box.Width, 255);
            },
            {}},
        PanelRow("panel_item_one_square_snapped", 0, 1.0f),
        PanelRow("panel_item_with_ctrl_unsnapped", kCtrl, 0.125f),
        PanelRow("panel_item_with_ctrl_shift_one_pixel", kCtrl | kShift, 0.1f),
        {"tab_edits_the_first_value_box", [](EditorKeys& w) { w.m_value = w.Place(kFloat, 10, 10); },
            {Key(VK_TAB)},
            [](EditorKeys& w) {
                EXPECT_EQ(w.Selection(), std::vector<CInstBase*>{w.m_value});
                CWnd* focus = CWnd::GetFocus();
                EXPECT_TRUE(focus && w.m_window->IsChild(focus)) << "its in-place edit has the keyboard";
            },
            {}},
        {"ctrl_f_makes_nothing", [](EditorKeys& w) { w.PointAt(CPoint(80, 40)); }, {Key('F', kCtrl)},
            [](EditorKeys& w) { EXPECT_EQ(w.Made(), std::vector<CInstBase*>{}); }, {}},
        {"delete_removes_the_selection",
            [](EditorKeys& w) {
                w.Select({w.Place(kFloat, 10, 10), w.Place(kFloat, 20, 10)});
            },
            {Key(VK_DELETE)},
            [](EditorKeys& w) {
                EXPECT_EQ(w.m_a->GetContentSize(), w.m_sceneSize - 2);
                EXPECT_EQ(w.Selection(), std::vector<CInstBase*>{});
            },
            {"DeleteInsts"}},
        {"escape_clears_the_selection", [](EditorKeys& w) { w.Select({w.Place(kFloat, 10, 10)}); },
            {Key(VK_ESCAPE)}, [](EditorKeys& w) { EXPECT_EQ(w.Selection(), std::vector<CInstBase*>{}); }, {}},
        {"shift_escape_toggles_the_pc_keyboard", [](EditorKeys& w) { w.IdleMidiIn(); },
            {Key(VK_ESCAPE, kShift)}, [](EditorKeys& w) { EXPECT_TRUE(w.Engine().HasPcKeyboardMidi()); }, {}},
        {"return_toggles_the_pc_keyboard", [](EditorKeys& w) { w.IdleMidiIn(); }, {Key(VK_RETURN)},
            [](EditorKeys& w) { EXPECT_TRUE(w.Engine().HasPcKeyboardMidi()); }, {}},
        {"return_twice_toggles_it_back", [](EditorKeys& w) { w.IdleMidiIn(); },
            {Key(VK_RETURN), Key(VK_RETURN)},
            [](EditorKeys& w) { EXPECT_FALSE(w.Engine().HasPcKeyboardMidi()); }, {}},
        {"home_resets_the_zoom",
            [](EditorKeys& w) {
                w.Modifier().SetZoom(20.0f);
                w.Modifier().SetViewOrigin(50.0f, 30.0f);
            },
            {Key(VK_HOME)},
            [](EditorKeys& w) {
                EXPECT_EQ(w.Zoom(), 8.0f);
                EXPECT_EQ(w.Modifier().GetViewOrigin().X, 0.0f);
                EXPECT_EQ(w.Modifier().GetViewOrigin().Y, 0.0f);
            },
            {}},
        {"page_down_enters_the_selected_module", [](EditorKeys& w) { w.PathToB(); }, {Key(VK_NEXT)},
            [](EditorKeys& w) { EXPECT_EQ(w.Shown(), w.m_b); }, {}},
        {"page_down_steps_forward_on_the_path",
            [](EditorKeys& w) {
                w.PathToB();
                w.Modifier().ClearSelection(false);
            },
            {Key(VK_NEXT)}, [](EditorKeys& w) { EXPECT_EQ(w.Shown(), w.m_b); }, {}},
        {"page_up_shows_the_parent", [](EditorKeys& w) { w.PathToB(); }, {Key(VK_NEXT), Key(VK_PRIOR)},
            [](EditorKeys& w) {
                EXPECT_EQ(w.Shown(), w.m_a);
                EXPECT_EQ(w.Selection(), std::vector<CInstBase*>{w.m_b});
            },
            {}},
        {"pgup_out_of_module_swaps_page_up",
            [](EditorKeys& w) {
                GetAppSettings().m_pgupOutOfModule = 1;
                w.PathToB();
            },
            {Key(VK_PRIOR)}, [](EditorKeys& w) { EXPECT_EQ(w.Shown(), w.m_b); }, {}},
        {"pgup_out_of_module_swaps_page_down",
            [](EditorKeys& w) {
                GetAppSettings().m_pgupOutOfModule = 1;
                w.PathToB();
            },
            {Key(VK_PRIOR), Key(VK_NEXT)},
            [](EditorKeys& w) {
                EXPECT_EQ(w.Shown(), w.m_a);
                EXPECT_EQ(w.Selection(), std::vector<CInstBase*>{w.m_b});
            },
            {}},
        {"digit_1_shows_the_root", [](EditorKeys& w) { w.PathToB(); }, {Key('1')},
            [](EditorKeys& w) { EXPECT_EQ(w.Shown(), w.Root()); }, {}},
        {"digit_3_shows_b", [](EditorKeys& w) { w.PathToB(); }, {Key('3')},
            [](EditorKeys& w) { EXPECT_EQ(w.Shown(), w.m_b); }, {}},
        {"digit_9_is_clamped_to_b", [](EditorKeys& w) { w.PathToB(); }, {Key('9')},
            [](EditorKeys& w) { EXPECT_EQ(w.Shown(), w.m_b); }, {}},
        {"shift_f2_binds_the_shown_module", nullptr, {Key(VK_F1 + 1, kShift)},
            [](EditorKeys& w) { EXPECT_EQ(w.Modifier().GetModuleHotKeyNumber(CInstRef(w.m_a)), 2); }, {}},
        {"f2_shows_the_bound_module", [](EditorKeys& w) { w.PathToB(); },
            {Key(VK_F1 + 1, kShift), Key(VK_NEXT), Key(VK_F1 + 1)},
            [](EditorKeys& w) { EXPECT_EQ(w.Shown(), w.m_a); }, {}},
        {"plus_zooms_in", [](EditorKeys& w) { w.Modifier().SetZoom(10.0f); }, {Key(VK_OEM_PLUS)},
            [](EditorKeys& w) { EXPECT_EQ(w.Zoom(), 11.0f); }, {}},
        {"minus_stops_at_1", [](EditorKeys& w) { w.Modifier().SetZoom(1.5f); }, {Key(VK_OEM_MINUS)},
            [](EditorKeys& w) { EXPECT_EQ(w.Zoom(), 1.0f); }, {}},
        {"plus_stops_at_200", [](EditorKeys& w) { w.Modifier().SetZoom(200.0f); }, {Key(VK_OEM_PLUS)},
            [](EditorKeys& w) { EXPECT_EQ(w.Zoom(), 200.0f); }, {}},
    };
    for (Row& row : CommandRows())
        rows.push_back(std::move(row));
    for (Row& row : LetterRows())
        rows.push_back(std::move(row));
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Keys, EditorKeysTable,
    ::testing::Combine(::testing::ValuesIn(Rows()), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<Row, bool>>& info) {
        return std::get<0>(info.param).name + (std::get<1>(info.param) ? "_editing" : "_exported");
    });

// ---------------------------------------------------------------------------
// The enabling of the link and wireless sub-menus

using Enabled = std::vector<bool>;
const std::vector<UINT> kLinkCommands{
    kCmdDeleteLink, kCmdRemoveBendPoint, kCmdStraightenLink, kCmdAddBendPoint};
const std::vector<UINT> kWirelessCommands{
    kCmdWirelessLast, kCmdWirelessFirst, kCmdWirelessLater, kCmdWirelessEarlier};

// Sub-menu 4 as a right click over a link opens it.
TEST_F(EditorKeys, TheLinkItemsFollowTheBendPointUnderThePointer)
{
    CLink* link = nullptr;
    {
        GraphLock graph(pf::GraphMutex());
        link = FloatLink({});
        PointNearMiddle(link);
    }
    RightClick();
    EXPECT_EQ(Offered(kLinkCommands), (Enabled{true, false, false, true})) << "a straight link";
    Play(Command(kCmdAddBendPoint));
    RightClick();
    EXPECT_EQ(Offered(kLinkCommands), (Enabled{true, true, true, false})) << "on its new bend point";
    m_window->SetEditable(false);
    OpenSubMenu(kLinkMenu);
    EXPECT_EQ(Offered(kLinkCommands), (Enabled{false, false, false, false})) << "editing flag clear";
}

TEST_F(EditorKeys, TheWirelessItemsFollowTheItemsPlace)
{
    {
        GraphLock graph(pf::GraphMutex());
        ChildPanels(3, 1);
    }
    OpenSubMenu(kWirelessItemMenu);
    EXPECT_EQ(Offered(kWirelessCommands), (Enabled{true, true, true, true})) << "second of three";
    {
        GraphLock graph(pf::GraphMutex());
        ChildPanels(1, 0, "alone");
    }
    OpenSubMenu(kWirelessItemMenu);
    EXPECT_EQ(Offered(kWirelessCommands), (Enabled{false, false, false, false})) << "the last, at order 0";
    m_window->GetEditPanel().SelectSubPanel(CSubPanelRef());
    OpenSubMenu(kWirelessItemMenu);
    EXPECT_EQ(Offered(kWirelessCommands), (Enabled{false, false, false, false})) << "no item";
}

// A right press inside an open edit panel asks about the child panel under
// the point: the panel here has none, so nothing can be reordered.
TEST_F(EditorKeys, ARightPressInAnOpenEditPanelOffersTheWirelessItems)
{
    CPoint inside;
    {
        GraphLock graph(pf::GraphMutex());
        OpenPanel();
        const CPoint view = m_window->GetEditPanel().PanelToWindow(2, 2, Zoom());
        inside = ClientOf(Gdiplus::PointF(float(view.x), float(view.y)));
    }
    PointAt(inside);
    RightClick();
    EXPECT_EQ(Offered(kWirelessCommands), (Enabled{false, false, false, false}));
    EXPECT_EQ(m_window->GetEditPanel().GetSelectedSubPanel().GetInput(), nullptr);
}

// Paints wait while an arrow moves panel items, until its key-up; when the
// focus moves to another window of the program first, the key-up goes
// there, and the paints wait no more.
TEST_F(EditorKeys, PaintsWaitForAnArrowsKeyUpOnlyWhileTheWindowHasTheFocus)
{
    {
        GraphLock graph(pf::GraphMutex());
        OpenPanel();
    }
    m_driver.KeyDown(KeycodeOf(VK_RIGHT));
    m_driver.Pump();
    EXPECT_FALSE(m_window->NeedsBackgroundErase()) << "paints wait";
    m_driver.KeyUp(KeycodeOf(VK_RIGHT));
    EXPECT_TRUE(m_window->NeedsBackgroundErase());

    m_driver.KeyDown(KeycodeOf(VK_RIGHT));
    m_driver.Pump();
    m_host->Windows().Frame()->SetFocus();
    m_driver.Pump();
    m_window->Invalidate(FALSE);
    m_driver.Pump();
    EXPECT_TRUE(m_window->NeedsBackgroundErase()) << "the forced paint done, paints go on";
    m_driver.KeyUp(KeycodeOf(VK_RIGHT));
}

// While an arrow moves panel items, the pointer resting on another component
// shows no tooltip; after the key-up it does.
TEST_F(EditorKeys, ComponentTooltipsWaitWhileAnArrowMovesPanelItems)
{
    CInstBase* other = nullptr;
    {
        GraphLock graph(pf::GraphMutex());
        OpenPanel();
        other = Place(kModule, 10, 30);
    }
    const Gdiplus::RectF box = Modifier().ViewToClientRect(CInstRef(other).GetPixelRect(Modifier().GetZoom()));
    const CPoint onOther(int(box.X + box.Width / 2.0f), int(box.Y + box.Height / 2.0f));
    CPFToolTipCtrl& tip = m_window->GetToolTip();

    m_driver.KeyDown(KeycodeOf(VK_RIGHT));
    m_driver.Pump();
    m_window->UpdateComponentTooltip(onOther);
    EXPECT_EQ(tip.GetText(), "");
    m_driver.KeyUp(KeycodeOf(VK_RIGHT));
    m_window->UpdateComponentTooltip(onOther);
    EXPECT_EQ(tip.GetText(), CInstRef(other).GetTooltipText());
    EXPECT_NE(tip.GetText(), "");
}

// The tooltip goes before the key acts, and the paints it leaves are done:
// the key's component is drawn on a clean window.
TEST_F(EditorKeys, AKeyHidesTheTooltip)
{
    CPFToolTipCtrl& tip = m_window->GetToolTip();
    PointAt(CPoint(80, 40));
    // The pointer rests in the tool's rectangle.
    tip.ShowText("tip", CRect(0, 0, 200, 200));
    MSG rest{};
    rest.hwnd = m_window->GetSafeHwnd();
    rest.message = WM_MOUSEMOVE;
    tip.RelayEvent(&rest);
    m_driver.Advance(CPFToolTipCtrl::kShowDelay + 100);
    ASSERT_TRUE(tip.IsWindowVisible());
    m_sceneSize = m_a->GetContentSize();
    Play(Key('F'));
    EXPECT_FALSE(tip.IsActive());
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_EQ(tip.GetState(), 0);
    GraphLock graph(pf::GraphMutex());
    EXPECT_EQ(Made().size(), 1u) << "the key acted";
}

} // namespace
