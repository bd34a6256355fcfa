// The schematic window explaining itself: the status texts of the selection
// and of what lies under the pointer, the tooltips of components, links and
// the properties button, the action panel's hover and the runs of its
// buttons, and the undoable changes components ask for.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/data/values/StringValue.h"
#include "core/PanelTestSupport.h"
#include "core/module/InstCustom.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/SymbolLibrary.h"
#include "editor/EditTestSupport.h"
#include "editor/undo/UndoInstActions.h"
#include "editor/undo/UndoLinkActions.h"
#include "editor/undo/UndoPanelActions.h"
#include "editor/undo/UndoValueActions.h"
#include "platform/window/display/TestDriver.h"
#include "support/Golden.h"

namespace {

using editor_test::EditWorld;

// The host's status bar: the texts each pane was given, in order.
class RecordingStatusBar : public CStatusTextSink {
public:
    void SetPaneText(int pane, const CString& text) override
    {
        // Texts for panes other than 0 are dropped, so Last() gives the newest text of pane 0 even
        // if another pane was written after it.
        if (pane == 0)
            texts.push_back(text.std());
    }
    // Gives an empty string when nothing has reached pane 0 yet, so a test that expects a text
    // fails on the comparison rather than reading past the front of the vector.
    std::string Last() const { return texts.empty() ? std::string() : texts.back(); }
    std::vector<std::string> texts;
};

// The adjacent literals join into one string with two line breaks, so the tip has three lines: the
// title, the cause and the advice. The comparison is exact, spaces at the joins included.
const char kFrozenLinkTip[] = "Frozen Link\n"
                              "Links shown as dotted red lines have been frozen by the software because "
                              "they form part of an infinite loop.\n"
                              "In most cases you should remove such links from your schematic. If more than "
                              "one link is frozen it may be that only the link that feeds back needs to be "
                              "removed, the others then just need to be replaced";
// Expected for a link under the pointer, both in the pointer cases and for the normal link beside
// a frozen one.
const char kLinkHint[]
    = "Click and drag to bend the link; CTRL + click to delete; SHIFT + click to straighten";

// Modules handed to the exporter, in call order. It stands at file level so that the exporter's
// lambda can append without capturing the fixture; SetUp empties it, which keeps one test's
// entries out of the next. The pointers are only compared and not owned.
std::vector<CInstCustom*> g_exported;

// Tells whether a history entry is of the given action class. A null command gives false, so the
// result of LastDone() can go straight in even when the history is empty. Its address also serves
// as the check in the case tables.
template <class Action> bool Is(CUndoCommand* command)
{
    return dynamic_cast<Action*>(command) != nullptr;
}

// Fixture for a schematic window whose status texts are recorded. Most tests call the window's
// Update... methods directly with client points; those that need real pointer or key handling show
// the frame, focus it and send input through m_driver in screen points.
class EditorStatus : public EditWorld {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the next line already uses m_window.
        EditWorld::SetUp();
        m_window->SetStatusBar(&m_status);
        g_exported.clear();
    }
    void TearDown() override
    {
        // The exporter is set through a free function and not on the fixture's window, so an empty
        // one is put back here; otherwise the callbacks of one test would stay in place for the
        // next.
        pf::SetModuleExporter(pf::ModuleExporter());
        EditWorld::TearDown();
    }

    static CPoint Centre(const Gdiplus::RectF& rect)
    {
        // The casts cut off the fraction: a rectangle at 10 with width 25 has its centre at 22.5,
        // which gives 22.
        return CPoint(int(rect.X + rect.Width / 2.0f), int(rect.Y + rect.Height / 2.0f));
    }
    // The modifier's rectangles are in view coordinates while the window's hover methods take
    // client points, so the rectangle is converted before its centre is taken.
    CPoint ClientCentre(const Gdiplus::RectF& view) { return Centre(Modifier().ViewToClientRect(view)); }
    // The middle of button i of the selection's action panel.
    CPoint Button(int index) { return ClientCentre(Modifier().GetSelectionButtonRect(index)); }
    // Finds the button by searching the valid actions of the current selection. The index is a
    // position in that list, so it holds only until the selection or its valid actions change. It
    // is -1 when the action is not offered.
    int ButtonOf(int action)
    {
        const std::vector<short> actions = Modifier().GetValidActions();
        for (size_t i = 0; i < actions.size(); ++i)
            if (actions[i] == action)
                return int(i);
        return -1;
    }
    // A point on the link halfway along its drawn line.
    CPoint OnLink(CLink* link)
    {
        const std::vector<Gdiplus::PointF> line = CLinkRef(link).GetPolyline(kZoom);
        // Picks the middle segment, then its midpoint. With four points the size halved is 2, so
        // the segment runs from point 1 to point 2; with two points it is the whole line. The line
        // must have at least two points.
        const Gdiplus::PointF& a = line[line.size() / 2 - 1];
        const Gdiplus::PointF& b = line[line.size() / 2];
        return CPoint(int((a.X + b.X) / 2.0f), int((a.Y + b.Y) / 2.0f));
    }
    // The label rectangle is available for a component without a caption too, which the Ctrl tests
    // use.
    CPoint OnLabel(CInstBase* inst) { return ClientCentre(CInstRef(inst).GetLabelRect(kZoom)); }
    // A point on no component, link or label.
    static CPoint Nowhere() { return CPoint(290, 190); }
    // A module showing a front panel; with properties it has a properties
    // panel too.
    CInstCustom* ModuleWithPanel(int x, int y, bool properties = false)
    {
        // What gives the module a front panel is the PanelGui placed inside it. A module straight
        // from Module() has none, and the status text test uses that difference.
        CInstCustom* module = Module(x, y);
        module->AddContentInst(new pf_test::PanelGui(m_engine.get(), module, ::GetSymbol(16), 1, 1));
        if (properties)
            module->AddContentInst(new pf_test::PanelGui(m_engine.get(), module, ::GetSymbol(400), 1, 1));
        return module;
    }
    // The last action the history did.
    CUndoCommand* LastDone()
    {
        // Null when nothing has been done. The history keeps ownership, so the pointer is good
        // only as long as the entry stays there.
        return History().GetDone().empty() ? nullptr : History().GetDone().back().get();
    }
    CPFToolTipCtrl& Tip() { return m_window->GetToolTip(); }
    std::string TipText() { return Tip().GetText().std(); }

    RecordingStatusBar m_status;
};

// ===========================================================================
// Status texts
// ===========================================================================

TEST_F(EditorStatus, TheSelectionNamesItselfInTheStatusBar)
{
    CInstCustom* panelled = ModuleWithPanel(2, 2);
    // The expected text reports this 160 x 90 pixel panel as 16 x 9 squares, that is ten pixels to
    // a grid square at this zoom.
    CInstRef(panelled).SetPanelRect(0.0f, 0.0f, 160.0f, 90.0f, kZoom);
    CInstCustom* bare = Module(12, 2);
    CInstBase* a = Float(2, 10);
    CInstBase* b = Float(10, 10);
    const struct {
        std::vector<CInstBase*> selection;
        const char* text;
    } cases[] = {
        {{panelled}, "1 Module Selected, front panel: 160 x 90 pixels (16 x 9 grid squares)"},
        {{bare}, "1 Module Selected"},
        {{a}, "1 Component Selected"},
        {{a, b, bare}, "3 Components Selected"},
        {{}, "Ready"},
    };
    // The point is on nothing, so the text comes from the selection alone. A module among several
    // components is counted as a component, hence 3 for two floats and a module, and an empty
    // selection reads "Ready".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Select(c.selection);
        m_window->UpdateStatusText(Nowhere());
        EXPECT_EQ(m_status.Last(), c.text);
    }
}

TEST_F(EditorStatus, WhatLiesUnderThePointerIsExplained)
{
    CInstBase* a = Float(2, 2);
    CInstBase* b = Float(24, 2);
    CLink* link = Link(a, 0, b, 0);
    b->m_caption = "Gain";
    // Selecting a brings up the action panel that the first case points at, and supplies the text
    // that the last case falls back to when nothing is under the pointer.
    Select({a});
    const struct {
        const char* name;
        CPoint point;
        std::string text;
    } cases[] = {
        {"the Delete button", Button(0), "Delete the selected components"},
        {"a link", OnLink(link), kLinkHint},
        {"a name label", OnLabel(b),
            "Click to set or change the name for the component. You can then tab between name fields"},
        {"nothing", Nowhere(), "1 Component Selected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_window->UpdateStatusText(c.point);
        EXPECT_EQ(m_status.Last(), c.text);
    }
}

TEST_F(EditorStatus, CommandHintsShowTheirFirstLine)
{
    // A hint holds two lines: the long text for the status bar, then the short name. Only the part
    // before the line break goes to the status bar; the short name is what the button's tooltip
    // shows.
    EXPECT_EQ(CSchematicWnd::LoadCommandHint(32781).std(), "Delete the selected components\nDelete");
    m_window->ShowCommandHint(32781);
    EXPECT_EQ(m_status.Last(), "Delete the selected components");
    m_window->ShowCommandHint(40000);
    EXPECT_EQ(m_status.Last(), "Ready") << "an id without a hint";
    // Every action of the panel has a hint.
    for (int action = 0; action <= 14; ++action)
        EXPECT_FALSE(CSchematicWnd::LoadCommandHint(CSchematicWnd::ActionHintId(action)).IsEmpty()) << action;

    // Without a sink the text has to be dropped quietly. The recorder still holds "Ready" from
    // before, which shows that nothing reached it after it was detached.
    m_window->SetStatusBar(nullptr);
    m_window->ShowStatusText("dropped");
    EXPECT_EQ(m_status.Last(), "Ready");
}

// ===========================================================================
// Tooltips and hover marks
// ===========================================================================

TEST_F(EditorStatus, AFrozenLinkExplainsItselfAndANormalOneOnlyHighlights)
{
    CInstBase* a = Float(2, 2);
    CInstBase* b = Float(24, 2);
    CInstBase* c = Float(2, 10);
    CInstBase* d = Float(24, 10);
    CLink* frozen = Link(a, 0, b, 0);
    CLink* normal = Link(c, 0, d, 0);
    // The flag is set by hand, so the test needs no real loop; the two links join separate pairs
    // of components and differ only in this flag.
    frozen->SetFeedbackFlag(true);

    const CPoint onFrozen = OnLink(frozen);
    m_window->UpdateLinkHover(onFrozen);
    EXPECT_EQ(m_window->GetGestures().hotLink, CLinkRef(frozen));
    EXPECT_EQ(TipText(), kFrozenLinkTip);
    // The tip belongs to a box of six pixels a side around the pointer: a pointer at 100 gives 97
    // to 103.
    EXPECT_EQ(Tip().GetToolRect(), CRect(onFrozen.x - 3, onFrozen.y - 3, onFrozen.x + 3, onFrozen.y + 3));
    // The component tooltip leaves the frozen-link notice up.
    m_window->UpdateComponentTooltip(onFrozen);
    EXPECT_EQ(TipText(), kFrozenLinkTip);

    const CPoint onNormal = OnLink(normal);
    m_window->UpdateLinkHover(onNormal);
    // Run after the link hover, as for the frozen link, but here there is no notice to keep: the
    // link is still highlighted while the tip ends up empty.
    m_window->UpdateComponentTooltip(onNormal);
    EXPECT_EQ(m_window->GetGestures().hotLink, CLinkRef(normal));
    EXPECT_EQ(TipText(), "");
    m_window->UpdateStatusText(onNormal);
    EXPECT_EQ(m_status.Last(), kLinkHint);

    // Leaving the links has to clear the hot link, or the highlight would stay on a link the
    // pointer has left.
    m_window->UpdateLinkHover(Nowhere());
    EXPECT_TRUE(m_window->GetGestures().hotLink.IsEmpty());
}

TEST_F(EditorStatus, TheFrozenLinkNoticeAsItShows)
{
    // The notice has to appear through real pointer handling here, so the frame is shown and
    // focused before any input is sent.
    m_frame.ShowWindow(SW_SHOW);
    m_driver.Focus(&m_frame);
    CLink* frozen = Link(Float(2, 2), 0, Float(24, 2), 0);
    frozen->SetFeedbackFlag(true);
    CPoint point = OnLink(frozen);
    CPoint screen = point;
    // The driver's moves are given in screen points, while OnLink gives a client point.
    m_window->ClientToScreen(&screen);
    // The pointer rests on the link: the notice shows after the delay.
    m_driver.Move(screen + CPoint(1, 0));
    m_driver.Move(screen);
    EXPECT_EQ(m_window->GetGestures().hotLink, CLinkRef(frozen));
    // The tooltip's own delay constant is used, so the test follows along if the delay is changed.
    m_driver.Advance(CPFToolTipCtrl::kShowDelay);
    ASSERT_TRUE(Tip().IsWindowVisible());
    m_driver.Pump();
    const std::unique_ptr<Gdiplus::Bitmap> shot = pf::ui::test::Screenshot(&Tip());
    // Checked with ASSERT because the bitmap is dereferenced in the next step.
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(pf_test::MatchesGoldenImage(*shot, "editor/tooltip-frozen-link", pf_test::kTextPixelShare));
}

TEST_F(EditorStatus, ComponentsAndThePropertiesButtonShowTheirTooltips)
{
    CInstCustom* helped = Module(2, 2);
    CInstBase* help = MakeIn(helped, 170, 3, 3);
    auto* string = dynamic_cast<CInstString*>(MakeIn(helped, 88, 3, 9));
    // MakeIn may give null and the cast gives null for another class; both pointers are used
    // below, so the test stops here in that case.
    ASSERT_TRUE(help && string);
    // The value holds a backslash followed by the letter n, not a line break. The tooltip has to
    // turn the pair into a real line break, as the expected text shows.
    string->SetValue("Volume\\nTurn it up");
    helped->CreateLink(string, help, 0, 0);
    m_window->UpdateComponentTooltip(ClientCentre(CInstRef(helped).GetPixelRect(kZoom)));
    EXPECT_EQ(TipText(), "Volume\nTurn it up");

    CInstCustom* module = ModuleWithPanel(14, 2, true);
    const Gdiplus::RectF box = CInstRef(module).GetPixelRect(kZoom);
    // Two grid squares in from the right edge and one up from the bottom. At ten pixels to a
    // square this is the centre of the 20 x 20 tool rectangle checked below, which starts three
    // squares in and two up.
    const CPoint button(int(box.GetRight() - 2.0f * kZoom), int(box.GetBottom() - kZoom));
    m_window->UpdateComponentTooltip(button);
    EXPECT_EQ(TipText(), "Show Module Properties");
    // UpdateComponentTooltip writes the status text for this button itself; UpdateStatusText is
    // not called in this test.
    EXPECT_EQ(m_status.Last(), "Click to show the module properties, CTRL + click to pin properties open");
    EXPECT_EQ(Tip().GetToolRect(),
        CSchematicModifier::RoundRect(Modifier().ViewToClientRect(
            Gdiplus::RectF(box.GetRight() - 3.0f * kZoom, box.GetBottom() - 2.0f * kZoom, 20, 20))));

    // The same point is used again after the toggle, so only the state of the properties panel can
    // account for the changed texts.
    CInstRef(module).TogglePanelView();
    m_window->UpdateComponentTooltip(button);
    EXPECT_EQ(TipText(), "Hide Module Properties");
    EXPECT_EQ(m_status.Last(), "Click to hide the module properties");

    m_window->UpdateComponentTooltip(Nowhere());
    EXPECT_EQ(TipText(), "");
}

TEST_F(EditorStatus, ANameLabelUnderThePointerShowsItsBox)
{
    CInstBase* named = Float(2, 4);
    CInstBase* unnamed = Float(24, 4);
    named->m_caption = "Gain";
    // The first argument carries the mouse key flags. With 0 a label is marked only if it has a
    // caption; with MK_CONTROL an empty one is marked too.
    m_window->UpdateLabelHover(0, OnLabel(named));
    EXPECT_EQ(m_window->GetGestures().labelInst, CInstRef(named));
    m_window->UpdateLabelHover(0, OnLabel(unnamed));
    EXPECT_TRUE(m_window->GetGestures().labelInst.IsEmpty()) << "no caption, no Ctrl";
    m_window->UpdateLabelHover(MK_CONTROL, OnLabel(unnamed));
    EXPECT_EQ(m_window->GetGestures().labelInst, CInstRef(unnamed));
    m_window->UpdateLabelHover(0, Nowhere());
    EXPECT_TRUE(m_window->GetGestures().labelInst.IsEmpty());
}

TEST_F(EditorStatus, CtrlShowsTheEmptyLabelUnderThePointer)
{
    m_frame.ShowWindow(SW_SHOW);
    m_driver.Focus(&m_frame);
    // The Ctrl key events below have to reach the schematic window, so it takes the focus itself
    // and not just the frame.
    m_window->SetFocus();
    CInstBase* unnamed = Float(4, 6);
    CPoint label = OnLabel(unnamed);
    m_window->ClientToScreen(&label);
    m_driver.Move(label);
    EXPECT_TRUE(m_window->GetGestures().labelInst.IsEmpty());
    // The pointer stays where it is: the key alone has to make the window look again at what lies
    // under it, and letting go has to take the mark away.
    m_driver.KeyDown(pf::ui::test::KeycodeOf(VK_CONTROL));
    EXPECT_EQ(m_window->GetGestures().labelInst, CInstRef(unnamed));
    m_driver.KeyUp(pf::ui::test::KeycodeOf(VK_CONTROL));
    EXPECT_TRUE(m_window->GetGestures().labelInst.IsEmpty());
}

// ===========================================================================
// The action panel
// ===========================================================================

TEST_F(EditorStatus, HoveringAButtonHighlightsItAndNamesIt)
{
    CInstBase* a = Float(2, 2);
    Select({a});
    m_window->UpdateActionHover(0, Button(0));
    // A reference to the window's live state, so the checks after the second hover see the new
    // values without fetching it again.
    const CSchematicWnd::GestureState& g = m_window->GetGestures();
    EXPECT_EQ(g.hotAction, 0);
    // Both rectangles are in floating point, so they are rounded to whole pixels before they are
    // compared.
    EXPECT_EQ(CSchematicModifier::RoundRect(g.actionHighlight),
        CSchematicModifier::RoundRect(Modifier().ViewToClientRect(Modifier().GetSelectionButtonRect(0))));
    EXPECT_EQ(TipText(), "Delete");

    // Leaving the panel has to reset three things together: the hot button, its highlight and the
    // tip.
    m_window->UpdateActionHover(0, Nowhere());
    EXPECT_EQ(g.hotAction, -1);
    EXPECT_TRUE(g.actionHighlight.IsEmptyArea());
    EXPECT_EQ(TipText(), "");
}

TEST_F(EditorStatus, LinkSelectedPreviewsItsPlannedLinks)
{
    CInstBase* a = Float(2, 2);
    CInstBase* b = Float(20, 2);
    CInstBase* c = Float(38, 2);
    Select({a, b, c});
    // The steps below address the button by its number, so the test stops if Link Selected is not
    // the third button for this selection.
    ASSERT_EQ(Modifier().GetValidAction(2), CSchematicModifier::kLinkSelected);
    m_window->UpdateActionHover(0, Button(2));
    const CSchematicWnd::GestureState& g = m_window->GetGestures();
    EXPECT_EQ(TipText(), "Link Selected");
    // Three components in a row need two links to join them.
    ASSERT_EQ(g.autoLinkCandidates.size(), 2u);
    const std::vector<CLinkEnds> planned = Modifier().PlanLinkSelected();
    for (size_t i = 0; i < planned.size(); ++i)
        EXPECT_EQ(g.autoLinkCandidates[i].m_end.m_pInst, planned[i].m_end.m_pInst);
    // They blink: the render alternates on the ticks.
    const int ticks = g.autoLinkTicks;
    m_driver.Advance(CSchematicWnd::kAutoLinkBlinkMs);
    // One tick for each blink interval, counted from the value read just before, so the test does
    // not depend on where the count starts.
    EXPECT_EQ(g.autoLinkTicks, ticks + 1);
    m_driver.Advance(CSchematicWnd::kAutoLinkBlinkMs);
    EXPECT_EQ(g.autoLinkTicks, ticks + 2);
    // Another button ends the preview.
    m_window->UpdateActionHover(0, Button(1));
    EXPECT_TRUE(g.autoLinkCandidates.empty());
    // The preview is started again so that leaving the panel altogether can be tested as a second
    // way to end it.
    m_window->UpdateActionHover(0, Button(2));
    m_window->UpdateActionHover(0, Nowhere());
    EXPECT_TRUE(g.autoLinkCandidates.empty());
    // The count is read after the preview ended; four more intervals must leave it unchanged,
    // which shows that the timer no longer runs the preview.
    const int stopped = g.autoLinkTicks;
    m_driver.Advance(4 * CSchematicWnd::kAutoLinkBlinkMs);
    EXPECT_EQ(g.autoLinkTicks, stopped) << "no blinking without the preview";
}

TEST_F(EditorStatus, LinkSelectedMakesThePlannedLinksAfterThreeBlinks)
{
    CInstBase* a = Float(2, 2);
    CInstBase* b = Float(20, 2);
    CInstBase* c = Float(38, 2);
    Select({a, b, c});
    const std::vector<BYTE> before = RootBytes();
    // The hover comes first, as with a real click: it fills the candidates and starts the
    // blinking, and RunAction then leaves the making of the links to that timer.
    m_window->UpdateActionHover(0, Button(2));
    m_window->RunAction(2);
    EXPECT_FALSE(m_window->GetGestures().actionHighlight.IsEmptyArea()) << "kept while candidates blink";
    EXPECT_TRUE(History().GetDone().empty()) << "made by the timer";
    // The boundary is tested on both sides: after three intervals the history is still empty, and
    // the fourth makes the links and ends the preview.
    m_driver.Advance(3 * CSchematicWnd::kAutoLinkBlinkMs);
    EXPECT_TRUE(History().GetDone().empty());
    m_driver.Advance(CSchematicWnd::kAutoLinkBlinkMs);
    ASSERT_EQ(History().GetDone().size(), 2u);
    EXPECT_TRUE(Is<CUndoAddLink>(History().GetDone()[0].get()));
    // The second command is marked as belonging with the first, so the single UndoGroup below
    // takes back both links and the bytes match the start again.
    EXPECT_TRUE(History().GetDone()[1]->IsGrouped()) << "one step";
    EXPECT_TRUE(m_window->GetGestures().autoLinkCandidates.empty());
    ASSERT_TRUE(m_window->UndoGroup());
    EXPECT_EQ(RootBytes(), before);
}

TEST_F(EditorStatus, TheTogglesKeepTheirHighlightOthersClearIt)
{
    CInstCustom* module = ModuleWithPanel(2, 2);
    Select({module});
    const CSchematicWnd::GestureState& g = m_window->GetGestures();
    for (int action : {CSchematicModifier::kToggleEditPanel, CSchematicModifier::kToggleShowInParent}) {
        SCOPED_TRACE(action);
        // Looked up afresh in the loop, since the first toggle may change which actions are valid
        // and so move the buttons.
        const int button = ButtonOf(action);
        ASSERT_GE(button, 0);
        m_window->UpdateActionHover(0, Button(button));
        m_window->RunAction(button);
        EXPECT_EQ(g.hotAction, button);
        EXPECT_FALSE(g.actionHighlight.IsEmptyArea());
    }
    // Both toggles must have taken effect, or a highlight that stays would prove nothing.
    EXPECT_FALSE(CInstRef(module).IsPanelLive()) << "the panel is being edited";
    EXPECT_FALSE(CInstRef(module).IsShownInParent());
    EXPECT_TRUE(History().GetDone().empty()) << "neither toggle is an edit";

    // The contrast to the toggles: after this action has run, neither the hot button nor its
    // highlight remains.
    m_window->UpdateActionHover(0, Button(0));
    m_window->RunAction(0);
    EXPECT_EQ(g.hotAction, -1);
    EXPECT_TRUE(g.actionHighlight.IsEmptyArea());
}

TEST_F(EditorStatus, AClickOnAButtonRunsItsAction)
{
    m_frame.ShowWindow(SW_SHOW);
    m_driver.Focus(&m_frame);
    CInstBase* a = Float(2, 2);
    Select({a});
    CPoint button = Button(0);
    m_window->ClientToScreen(&button);
    m_driver.Move(button);
    EXPECT_EQ(m_window->GetGestures().hotAction, 0);
    EXPECT_EQ(TipText(), "Delete");
    m_driver.Press(button);
    EXPECT_TRUE(History().GetDone().empty()) << "the press only records the button";
    m_driver.Release(button);
    ASSERT_EQ(History().GetDone().size(), 1u);
    // The action runs on the release, with the button that the press recorded, and the hover is
    // cleared afterwards.
    EXPECT_TRUE(Is<CUndoDeleteInsts>(LastDone()));
    EXPECT_EQ(m_window->GetGestures().hotAction, -1);

    // A press on a button released elsewhere runs nothing.
    CInstBase* b = Float(2, 2);
    Select({b});
    // The first component and its panel are gone, so the button's place is worked out again from
    // the new selection.
    button = Button(0);
    m_window->ClientToScreen(&button);
    CPoint away = Nowhere();
    m_window->ClientToScreen(&away);
    m_driver.Press(button);
    m_driver.Release(away);
    // Still the one deletion from the first half; the press and the release elsewhere added
    // nothing.
    EXPECT_EQ(History().GetDone().size(), 1u);
}

TEST_F(EditorStatus, EachButtonRunsItsActionOnAFittingSelection)
{
    using M = CSchematicModifier;
    // One row of the table. A null recorded means that the action must leave the history as it is;
    // a null effect means that there is nothing to check beyond the history. The components come
    // from a function, so they are created when their row is reached and not all at once.
    struct Case {
        const char* name;
        std::function<std::vector<CInstBase*>()> make;
        int action;
        std::function<bool(CUndoCommand*)> recorded;
        std::function<bool()> effect;
    };
    // Taken before any case runs, to compare with after Move Into Module. That case stands last
    // because it leaves another module shown for whatever would follow.
    CInstCustom* shownBefore = Root();
    const Case cases[] = {
        {"Delete", [&] { return std::vector<CInstBase*>{Float(2, 2)}; }, M::kDelete, &Is<CUndoDeleteInsts>,
            nullptr},
        {"Set Name", [&] { return std::vector<CInstBase*>{Float(2, 2)}; }, M::kSetName, nullptr,
            [&] { return m_window->GetLabelEdit().GetSafeHwnd() != nullptr; }},
        {"Make Module",
            [&] {
                return std::vector<CInstBase*>{Float(2, 2), Float(14, 2)};
            },
            M::kMakeModule, &Is<CUndoMakeModule>, nullptr},
        {"Properties", [&] { return std::vector<CInstBase*>{Module(2, 2)}; }, M::kProperties,
            &Is<CUndoToggleProperties>, nullptr},
        {"Toggle Front Panel", [&] { return std::vector<CInstBase*>{Module(2, 2)}; }, M::kToggleFrontPanel,
            &Is<CUndoToggleFrontPanel>, nullptr},
        {"Toggle Minimize", [&] { return std::vector<CInstBase*>{ModuleWithPanel(2, 2)}; },
            M::kToggleMinimize, nullptr,
            [&] { return !CInstRef(Modifier().GetSelection().front()).HasPanel(); }},
        {"Move Into Module", [&] { return std::vector<CInstBase*>{Module(2, 2)}; }, M::kMoveIntoModule,
            nullptr, [&] { return m_engine->GetShownModule() != shownBefore; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Modifier().ClearSelection(false);
        Select(c.make());
        // Counted after the selection has been made, so that only what RunAction adds is measured.
        const size_t done = History().GetDone().size();
        const int button = ButtonOf(c.action);
        ASSERT_GE(button, 0);
        m_window->RunAction(button);
        if (c.recorded) {
            EXPECT_EQ(History().GetDone().size(), done + 1);
            EXPECT_TRUE(c.recorded(LastDone()));
        } else {
            EXPECT_EQ(History().GetDone().size(), done) << "nothing recorded";
        }
        if (c.effect) {
            EXPECT_TRUE(c.effect());
        }
        // Set Name leaves the label editor open; it is closed here so that it cannot affect the
        // next case. The call is made after the other cases too, where no editor was asked for.
        m_window->GetLabelEdit().Abandon();
    }
}

TEST_F(EditorStatus, CreateStandaloneHandsTheModuleToTheExporter)
{
    pf::ModuleExporter exporter;
    // Stores the address of the module it is given, so the check below can tell that the very
    // module was passed, and exactly once.
    exporter.exportExe = [](CInstCustom& module) { g_exported.push_back(&module); };
    exporter.exportVstPlugin = [](CInstCustom&) {};
    pf::SetModuleExporter(exporter);
    CInstCustom* module = Module(2, 2);
    Select({module});
    m_window->RunAction(ButtonOf(CSchematicModifier::kCreateStandalone));
    EXPECT_EQ(g_exported, std::vector<CInstCustom*>{module});
}

TEST_F(EditorStatus, AButtonWhoseSelectionChangedSincePressDoesNothing)
{
    CInstCustom* module = Module(2, 2);
    Select({module});
    // The index is remembered while the module is selected and becomes stale once the selection is
    // cleared. RunAction has to judge it by the selection at the time of the call.
    const int properties = ButtonOf(CSchematicModifier::kProperties);
    ASSERT_GE(properties, 0);
    const std::vector<BYTE> before = RootBytes();
    Modifier().ClearSelection(false);
    m_window->RunAction(properties);
    EXPECT_TRUE(History().GetDone().empty());
    // The bytes are compared as well as the history, since a change made without an undo entry
    // would not show in the history.
    EXPECT_EQ(RootBytes(), before);
}

// ===========================================================================
// Changes components ask for
// ===========================================================================

TEST_F(EditorStatus, StringColourAndConnectorTypeChangesAreOneEditEach)
{
    CInstBase* value = Float(2, 2);
    CInstBase* colour = Make(403, 30, 2);
    uint32_t oldColour = 0x102030u;
    CPtrArray items{&oldColour};
    // Gives the component the starting colour that is later passed as the old value. If the two
    // differed, undo would bring back another colour than the one in the bytes taken before the
    // change.
    colour->OnEditDone(&items);
    CInstCustom* module = Module(5, 10);
    // The port starts as Template, so the change to Float below is a real change of type.
    CInstBase* port
        = MakeIn(module, ::GetModuleInputSymbol(ConnectorTypeToNameIndex(pf::conn::Template))->GetTypeId());
    module->ArrangeConnectors();

    const struct {
        const char* name;
        std::function<void()> change;
        std::function<bool(CUndoCommand*)> kind;
    } cases[] = {
        {"string", [&] { m_window->DoStringChange(value, "0", "2", 1); }, &Is<CUndoSetString>},
        {"colour", [&] { m_window->DoColourChange(colour, oldColour, 0x405060u, 0); }, &Is<CUndoSetColour>},
        {"connector type", [&] { m_window->DoConnectorTypeChange(CInstRef(port), 0, pf::conn::Float); },
            &Is<CUndoSetConnectorType>},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, because the changes of the earlier cases have been redone and
        // remain in the module.
        const std::vector<BYTE> s0 = RootBytes();
        const size_t done = History().GetDone().size();
        c.change();
        ASSERT_EQ(History().GetDone().size(), done + 1);
        EXPECT_TRUE(c.kind(LastDone()));
        const std::vector<BYTE> s1 = RootBytes();
        // Guards the undo check: if the change altered nothing, the bytes after undo would match
        // without undo having done anything.
        EXPECT_NE(s0, s1);
        ASSERT_TRUE(m_window->UndoGroup());
        EXPECT_EQ(RootBytes(), s0);
        // Redo has to give exactly the bytes of the first run, not merely some changed state.
        ASSERT_TRUE(m_window->RedoGroup());
        EXPECT_EQ(RootBytes(), s1);
    }
}

} // namespace
