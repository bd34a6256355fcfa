/*
 * Holds two ways of choosing from a comma-separated list. The popup list keeps the chosen text and
 * works out its index on each pull; the drop list keeps the index and looks up the text. Both
 * split their list input into m_options and rebuild it on a trigger, and a choice by the user is
 * stored first and then announced on the outputs. The drop list's menu runs with the graph mutex
 * released, so its component may be destroyed meanwhile and is reached again only through a
 * liveness watch.
 */
#include "components/gui/controls/ListControls.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "components/gui/controls/ControlText.h"
#include "components/gui/PaintInputs_p.h"
#include "core/graph/InConnector.h"
#include "core/graph/SchematicViewBase.h"
#include "components/shared/CommaList.h"
#include "engine/Synth.h"
#include "platform/mfc/Archive.h"
#include "platform/win32/Locks.h"
#include "platform/window/controls/Menu.h"
#include "platform/window/Ui.h"

namespace {

// The options of a list input split at its commas.
std::vector<CString> SplitOptions(CInstBase& inst, int input)
{
    std::vector<CString> options;
    SplitCommaList(pf::gui::PullString(inst, input, inst.NextCallId()), options, ",");
    return options;
}

int IndexOf(const std::vector<CString>& options, const CString& text)
{
    // The first match counts: in "A,B,A" the text "A" has index 0. The comparison is exact,
    // including case.
    const auto found = std::find(options.begin(), options.end(), text);
    return found == options.end() ? -1 : int(found - options.begin());
}

bool InRange(const std::vector<CString>& options, int index)
{
    return index >= 0 && index < int(options.size());
}

} // namespace

// ===========================================================================
// CInstPopupListControl
// ===========================================================================

namespace {

constexpr int kPopupBackInput = 4;
constexpr int kPopupListInput = 5;
constexpr int kPopupRowsInput = 6;
constexpr int kPopupSetInput = 7;
constexpr int kPopupTextOutput = 1;
constexpr int kPopupIndexOutput = 2;
constexpr int kDefaultRows = 8;

} // namespace

CInstPopupListControl::CInstPopupListControl(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstTextControl(root, parent, symbol, gridX, gridY)
{ }

void CInstPopupListControl::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    archive >> m_text;
}

void CInstPopupListControl::SaveData(CArchive& archive)
{
    archive << m_text;
}

void CInstPopupListControl::OnAfterLoad()
{
    // The options are not stored, only the text is. Running the list trigger fills them and keeps
    // the loaded text if it is still among them.
    L2R_TriggerId(1, kPopupListInput);
}

int CInstPopupListControl::R2L_GetInt(int /*stamp*/, short index)
{
    // A text that is not among the options gives -1 from IndexOf and is answered as 0, the same as
    // the first option.
    return index == kPopupIndexOutput ? std::max(0, IndexOf(m_options, m_text)) : 0;
}

CString CInstPopupListControl::R2L_GetString(int /*stamp*/, short index, int /*mode*/)
{
    return index == kPopupTextOutput ? m_text : CString();
}

void CInstPopupListControl::L2R_TriggerId(int /*stamp*/, short index)
{
    if (index == kPopupListInput)
        RebuildOptions();
    else if (index == kPopupSetInput && pf::gui::IsLinked(*this, kPopupSetInput))
        SelectFromInput();
}

void CInstPopupListControl::RebuildOptions()
{
    m_options = SplitOptions(*this, kPopupListInput);
    // The popup has its own list of items, which must match m_options for SelectByText and the
    // indices set in SelectFromInput to fit.
    m_popup.m_items = m_options;
    // The choice follows its text, not its place: with "B" chosen, a change from "A,B" to "B,C"
    // keeps "B", while a change to "C,D" moves to "C".
    if (IndexOf(m_options, m_text) < 0)
        m_text = m_options.empty() ? CString() : m_options.front();
}

void CInstPopupListControl::SelectFromInput()
{
    const int index = pf::gui::PullInt(*this, kPopupSetInput, NextCallId());
    // An index outside the list leaves the earlier choice as it was.
    if (!InRange(m_options, index))
        return;
    m_popup.m_selected = index;
    m_text = m_options[size_t(index)];
}

void CInstPopupListControl::SetEditText(const CString& text)
{
    // The text need not be one of the options. Until the next rebuild replaces such a text with
    // the first option, output 2 answers 0.
    m_text = text;
}

// ----- The list -----------------------------------------------------------------------------

void CInstPopupListControl::OpenControl()
{
    auto* engine = dynamic_cast<CSynth*>(GetRoot());
    if (!engine || m_popup.IsOpen())
        return;
    const std::optional<Gdiplus::RectF> area = pf::gui::PullControlArea(*this, NextCallId());
    CInConnector* view = GetInput(0);
    if (!area || !view)
        return;
    float x = area->X, y = area->Y, width = area->Width, height = area->Height;
    if (!view->GetWndArea(NextCallId(), x, y, width, height))
        return;
    const pf::gui::ControlFace face = pf::gui::PullControlFace(*this, pf::gui::kControlFontInput);
    m_popup.m_textColour = pf::gui::PullControlRgb(*this, pf::gui::kControlTextColourInput, RGB(0, 0, 0));
    m_popup.m_backColour = pf::gui::PullControlRgb(*this, kPopupBackInput, RGB(255, 255, 255));
    int rows = kDefaultRows;
    if (pf::gui::IsLinked(*this, kPopupRowsInput)) {
        rows = pf::gui::PullInt(*this, kPopupRowsInput, NextCallId());
        // Linked values of 1, 0 and below all mean one row; 2 and above are taken as they are. The
        // default of 8 applies only without a link.
        if (rows < 2)
            rows = 1;
    }
    m_popup.m_maxRows = rows;
    // Selected by text at each opening, since SetEditText and a rebuild change m_text without
    // moving the popup's own selection.
    m_popup.SelectByText(m_text);
    // The list's box: half a pixel in at the bottom, the top a pixel and a
    // half down, one pixel out at the right.
    m_popup.ShowPopup(engine->GetEditBoxParent(), int(x), int(y + 1.5f), int(x + width + 1.0f),
        int(y + height - 0.5f), face.face, face.style);
}

void CInstPopupListControl::OnItemSelected()
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    if (!m_popup.HasSelection())
        return;
    // Stored before the triggers, because both outputs are answered from m_text when the
    // components behind them pull.
    m_text = m_popup.GetSelectedText();
    pf::gui::TriggerOutputs(*this, {kPopupTextOutput, kPopupIndexOutput});
    if (CSynthBase* root = GetRoot()) {
        if (CSchematicViewBase* window = root->GetSchematicView())
            window->RefreshNavigator(false);
        root->Redraw(nullptr);
    }
}

// ===========================================================================
// CInstDropListControl
// ===========================================================================

namespace {

constexpr int kDropXInput = 1;
constexpr int kDropYInput = 2;
constexpr int kDropListInput = 3;
constexpr int kDropOpenInput = 4;
constexpr int kDropCheckInput = 5;
constexpr int kDropStyleInput = 6;
constexpr int kDropTextOutput = 0;
constexpr int kDropIndexOutput = 1;
constexpr int kDropCountOutput = 2;
// Menu commands are 16-bit: options past this many cannot be offered.
constexpr int kMostMenuItems = 0xFFFF - int(CSchematicViewBase::kPopupMenuFirstId) + 1;

} // namespace

CInstDropListControl::CInstDropListControl(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstNamedByGuiTable(root, parent, symbol, gridX, gridY)
{ }

CInstDropListControl::~CInstDropListControl()
{
    // Ends the menu loop that OpenMenu is still waiting in. That call then finds its watch false
    // and leaves the members of this object alone.
    if (m_menuOpen)
        CMenu::EndMenu();
}

void CInstDropListControl::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    archive >> m_selected;
}

void CInstDropListControl::SaveData(CArchive& archive)
{
    archive << m_selected;
}

void CInstDropListControl::OnAfterLoad()
{
    // Saved first because the rebuild overwrites m_selected from the check input. A link on that
    // input wins over the stored index; without one the stored index returns if it fits. With
    // three options a stored 2 is restored, while a stored 5 leaves the rebuilt selection.
    const int stored = m_selected;
    RebuildOptions(true);
    if (!pf::gui::IsLinked(*this, kDropCheckInput) && InRange(m_options, stored))
        m_selected = stored;
}

int CInstDropListControl::R2L_GetInt(int /*stamp*/, short index)
{
    // Built on demand, for a pull that comes before any list trigger. The selection is left alone
    // so that reading an output does not change it. While the list stays empty, each pull asks the
    // input again.
    if (m_options.empty())
        RebuildOptions(false);
    if (index == kDropIndexOutput)
        return m_selected;
    return index == kDropCountOutput ? int(m_options.size()) : 0;
}

CString CInstDropListControl::R2L_GetString(int /*stamp*/, short index, int /*mode*/)
{
    if (m_options.empty())
        RebuildOptions(false);
    if (index != kDropTextOutput || !InRange(m_options, m_selected))
        return CString();
    return m_options[size_t(m_selected)];
}

void CInstDropListControl::L2R_TriggerId(int /*stamp*/, short index)
{
    if (index == kDropListInput) {
        RebuildOptions(true);
    } else if (index == kDropOpenInput) {
        OpenMenu();
    } else if (index == kDropCheckInput && pf::gui::IsLinked(*this, kDropCheckInput)) {
        const int chosen = pf::gui::PullInt(*this, kDropCheckInput, NextCallId());
        // An index outside the list is ignored here, whereas RebuildOptions falls back to 0 for
        // one.
        if (InRange(m_options, chosen))
            m_selected = chosen;
    }
}

void CInstDropListControl::RebuildOptions(bool withSelection)
{
    m_options = SplitOptions(*this, kDropListInput);
    if (!withSelection)
        return;
    m_selected = pf::gui::PullInt(*this, kDropCheckInput, NextCallId());
    if (!InRange(m_options, m_selected))
        m_selected = 0;
}

int CInstDropListControl::ItemsPerColumn(int count, int itemHeight, int areaHeight, const CString& style)
{
    // Zero means no column breaks. The list must fit with one spare row: at 20 pixels an item and
    // 1040 of height, 50 items need 1020 and stay in one column, while 60 need 1220 and break
    // every 1040 / 20 - 1 = 51 items. The check on itemHeight also guards the division.
    int perColumn = 0;
    if (itemHeight > 0 && areaHeight < itemHeight * (count + 1))
        perColumn = std::max(1, areaHeight / itemHeight - 1);
    if (style == "Scroll")
        return 0;
    if (style == "AutoCol" || style.IsEmpty())
        return perColumn;
    // A positive number in the style sets the column length, so "10" breaks after ten items. Text
    // that is no number reads as 0 and, like a negative one, falls back to the automatic length.
    const int given = std::atoi(style.GetString());
    return given > 0 ? given : perColumn;
}

void CInstDropListControl::OpenMenu()
{
    auto* engine = dynamic_cast<CSynth*>(GetRoot());
    if (!engine || m_menuOpen)
        return;
    float x = pf::gui::PullFloat(*this, kDropXInput, NextCallId());
    float y = pf::gui::PullFloat(*this, kDropYInput, NextCallId());
    CSchematicViewBase* view = engine->GetSchematicView();
    auto* window = dynamic_cast<CWnd*>(view);
    CInConnector* chain = GetInput(0);
    if (!window || !window->GetSafeHwnd() || !chain)
        return;
    // Only the position is wanted; the size is there because GetWndArea converts a whole area.
    float width = 1.0f, height = 1.0f;
    if (!chain->GetWndArea(NextCallId(), x, y, width, height))
        return;
    const bool checks = pf::gui::IsLinked(*this, kDropCheckInput);
    // Without a link there is no tick, as -1 matches no item.
    const int checked = checks ? pf::gui::PullInt(*this, kDropCheckInput, NextCallId()) : -1;
    RebuildOptions(true);

    CRect windowRect;
    window->GetWindowRect(&windowRect);
    const int perColumn = ItemsPerColumn(int(m_options.size()), GetSystemMetrics(SM_CYMENU),
        pf::ui::MonitorAreaAt(windowRect.CenterPoint()).workArea.Height(),
        pf::gui::PullString(*this, kDropStyleInput, NextCallId()));
    CMenu bar;
    CMenu popup;
    if (!bar.CreateMenu() || !popup.CreatePopupMenu())
        return;
    const int count = std::min(int(m_options.size()), kMostMenuItems);
    for (int i = 0; i < count; ++i) {
        UINT flags = MF_STRING;
        // With ten per column the breaks fall before items 10 and 20. Item 0 also divides evenly
        // and is excluded, so the menu does not begin with a break.
        if (perColumn > 0 && i >= 1 && i % perColumn == 0)
            flags |= MF_MENUBARBREAK;
        if (i == checked)
            flags |= MF_CHECKED;
        popup.AppendMenu(
            flags, CSchematicViewBase::kPopupMenuFirstId + UINT(i), m_options[size_t(i)].GetString());
    }
    // The popup hangs under a menu-bar entry that is never shown; the bar
    // owns it from here.
    bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.Detach()), "Dummy");

    // A local copy, because it must stay readable after this object is gone. The handler carries
    // its own copy, for a command that arrives once the component has been destroyed.
    const pf::data::LivenessToken::Watch watch = m_liveness.GetWatch();
    view->SetPopupMenuHandler([this, watch](int index) { MenuCommandCallback(this, watch, index); });
    // Adding 0.5 before the cast rounds positive coordinates to the nearest pixel. They are
    // relative to the edit box parent when there is one, and the menu needs screen coordinates.
    CPoint at(int(x + 0.5f), int(y + 0.5f));
    CWnd* parent = engine->GetEditBoxParent();
    (parent ? parent : window)->ClientToScreen(&at);
    // Set before the loop starts, so an open trigger arriving while the menu is up returns at the
    // top instead of stacking a second one.
    m_menuOpen = true;
    // Taken now because the window may not survive the loop. Afterwards FromHandle only compares
    // pointers, so view is used only if the same window still stands behind the handle.
    const HWND windowHandle = window->GetSafeHwnd();
    // The menu's loop runs with the graph mutex released: this component
    // may be gone when it returns, and the window too.
    const BOOL chosen = bar.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, window);
    // Members may be touched only if the component survived the loop.
    if (*watch)
        m_menuOpen = false;
    // Dismissed: no later command may reach the handler.
    if (!chosen && CWnd::FromHandle(windowHandle) == window)
        view->SetPopupMenuHandler(nullptr);
}

void CInstDropListControl::SelectItem(int index)
{
    // Checked again because the options may have been rebuilt, and become fewer, while the menu
    // was up.
    if (!InRange(m_options, index))
        return;
    m_selected = index;
    pf::gui::TriggerOutputs(*this, {kDropTextOutput, kDropIndexOutput});
    if (CSynthBase* root = GetRoot())
        if (CSchematicViewBase* window = root->GetSchematicView())
            window->RedrawAll();
}

void CInstDropListControl::MenuCommandCallback(
    CInstDropListControl* object, const pf::data::LivenessToken::Watch& watch, int index)
{
    // The lock comes before the watch is read, so the check and the selection happen under one
    // hold of the mutex. Until the watch has answered true, object may point to a destroyed
    // component and must not be used.
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    if (object && watch && *watch)
        object->SelectItem(index);
}
