/*
 * Builds dialogs from templates registered in code, runs them modally or modeless, and handles
 * their keyboard. CreateFromTemplate makes the window and its controls, WM_INITDIALOG then leads
 * to OnInitDialog, which fills the controls, and OK or Cancel ends in EndDialog. A modal dialog is
 * only hidden there, and DoModal destroys it once its loop has ended; a modeless one is destroyed
 * at once. m_controls owns the control objects, and its order, that of the template, is also the
 * Tab order.
 */
#include "platform/window/dialogs/Dialog.h"

#include <cmath>
#include <map>

#include "platform/window/Layer_p.h"
#include "platform/window/Text_p.h"
#include "platform/window/controls/Controls.h"
#include "platform/window/controls/Edit.h"
#include "platform/window/controls/ListBox.h"
#include "platform/window/dialogs/DataExchange.h"
#include "platform/window/display/TestDriver.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

using namespace pf::ui::detail;

namespace {

std::map<UINT, pf::ui::DialogTemplate>& Templates()
{
    static auto* templates = new std::map<UINT, pf::ui::DialogTemplate>;
    return *templates;
}

// The dialog font's base units: its average character width and its height.
CSize BaseUnits()
{
    // Measured once. The 52 letters' width over 26 is twice the average, and adding 1 before
    // halving rounds it: a width of 338 gives 13, then 14 / 2 = 7.
    static const CSize units = [] {
        const Gdiplus::Font& font = DialogFont();
        const float width = TextWidth(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        return CSize(int((width / 26.0f + 1.0f) / 2.0f), int(std::lround(LineHeight(font))));
    }();
    return units;
}

// Class names are compared without regard to case; a name not listed here becomes a static
// control.
std::unique_ptr<CWnd> MakeControl(const std::string& className)
{
    CString name(className);
    if (name.CompareNoCase("EDIT") == 0)
        return std::make_unique<CEdit>();
    if (name.CompareNoCase("BUTTON") == 0)
        return std::make_unique<CButton>();
    if (name.CompareNoCase("msctls_progress32") == 0)
        return std::make_unique<CProgressCtrl>();
    if (name.CompareNoCase("LISTBOX") == 0)
        return std::make_unique<CListBox>();
    return std::make_unique<CStatic>();
}

bool CanTakeFocus(CWnd* wnd)
{
    // The dialog itself may not show yet (OnInitDialog).
    return (wnd->GetStyle() & (WS_TABSTOP | WS_VISIBLE)) == (WS_TABSTOP | WS_VISIBLE)
        && wnd->IsWindowEnabled();
}

// The radio buttons of the control's group when it is a radio button.
std::vector<CButton*> RadioGroupOf(CWnd* wnd)
{
    auto* button = dynamic_cast<CButton*>(wnd);
    return button && button->IsRadioButton() ? button->GetRadioGroup() : std::vector<CButton*>();
}

// A checked radio button counts as a Tab stop even without WS_TABSTOP, so this asks only for the
// check, the visible style and the enabled state.
bool IsCheckedRadio(CWnd* wnd)
{
    auto* button = dynamic_cast<CButton*>(wnd);
    return button && button->IsRadioButton() && button->GetCheck() == BST_CHECKED
        && (wnd->GetStyle() & WS_VISIBLE) && wnd->IsWindowEnabled();
}

} // namespace

void pf::ui::RegisterDialogResource(UINT resourceId, DialogTemplate dialogTemplate)
{
    Templates()[resourceId] = std::move(dialogTemplate);
}

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent)
{ }

CDialog::~CDialog()
{
    if (m_hWnd)
        DestroyWindow();
}

// Converts dialog units to pixels: four across make one average character width, eight down one
// line height. With base units of 6 by 13, x = 50 becomes 75 and y = 14 becomes 22, the fraction
// dropped.
void CDialog::MapDialogRect(LPRECT rect) const
{
    const CSize units = BaseUnits();
    rect->left = rect->left * units.cx / 4;
    rect->right = rect->right * units.cx / 4;
    rect->top = rect->top * units.cy / 8;
    rect->bottom = rect->bottom * units.cy / 8;
}

BOOL CDialog::CreateFromTemplate(CWnd* owner)
{
    auto it = Templates().find(m_nIDTemplate);
    static const pf::ui::DialogTemplate kEmpty{"", 200, 100, {}};
    // An unregistered id gives an empty dialog of 200 by 100 units instead of a failure.
    const pf::ui::DialogTemplate& t = it == Templates().end() ? kEmpty : it->second;
    CRect size(0, 0, t.cx, t.cy);
    MapDialogRect(&size);
    const LPCTSTR cls
        = AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW), CreateSolidBrush(kDialogColour));
    if (!CreateEx(WS_EX_DLGMODALFRAME, cls, t.caption.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0,
            size.Width(), size.Height(), owner ? owner->m_hWnd : nullptr, nullptr))
        return FALSE;
    m_controls.clear();
    for (const pf::ui::DialogItem& item : t.items) {
        CRect r(item.x, item.y, item.x + item.cx, item.y + item.cy);
        MapDialogRect(&r);
        std::unique_ptr<CWnd> control = MakeControl(item.className);
        // A control whose window cannot be made is dropped and the rest of the dialog still opens;
        // GetDlgItem then does not find that id.
        if (control->Create(item.className.c_str(), item.text.c_str(), item.style | WS_CHILD | WS_VISIBLE, r,
                this, UINT(item.id))) {
            control->SetWindowText(item.text.c_str());
            m_controls.push_back(std::move(control));
        }
    }
    CenterWindow(owner);
    return TRUE;
}

INT_PTR CDialog::DoModal()
{
    PF_ASSERT_GUI();
    CWnd* owner = m_pParentWnd ? m_pParentWnd->GetTopLevelParent() : AfxGetMainWnd();
    if (!CreateFromTemplate(owner))
        return -1;
    // Handlers run from here on may destroy the dialog or its owner, so both are looked up by
    // handle before each later use.
    const HWND hwnd = m_hWnd;
    const HWND ownerHandle = owner ? owner->m_hWnd : nullptr;
    // Remembered so that an owner that was already disabled, for instance by an outer modal
    // dialog, is not enabled at the end.
    const bool ownerWasEnabled = owner && owner->IsWindowEnabled();
    if (ownerWasEnabled)
        owner->EnableWindow(FALSE);
    m_modal = true;
    m_ended = false;
    m_nModalResult = -1;

    // A nonzero answer from OnInitDialog asks for the focus to go to the first stop; zero means
    // the handler has placed it itself.
    if (SendMessage(WM_INITDIALOG, 0, 0) && Wnd(hwnd) == this)
        FocusControl(MoveFocus(true));
    // OnInitDialog may already have ended or destroyed the dialog, which is then never shown.
    if (Wnd(hwnd) == this && !m_ended) {
        ShowWindow(SW_SHOW);
        if (pf::ui::CanRunModalLoop())
            pf::ui::RunModalLoop([&] { return !m_ended && Wnd(hwnd) == this; });
        else
            pf::ui::test::RunModalDialogAction(*this);
    }
    // The loop ended without EndDialog, for instance because the window was destroyed; that counts
    // as a cancel.
    if (!m_ended)
        m_nModalResult = IDCANCEL;
    m_modal = false;

    // The owner is enabled before the dialog's window goes, as a disabled window could not take
    // over the activation and the focus.
    if (CWnd* o = Wnd(ownerHandle)) {
        if (ownerWasEnabled)
            o->EnableWindow(TRUE);
    }
    if (Wnd(hwnd) == this)
        DestroyWindow();
    if (CWnd* o = Wnd(ownerHandle); o && o->IsWindowVisible())
        o->SetFocus();
    return m_nModalResult;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    m_nIDTemplate = templateId;
    m_pParentWnd = parent;
    CWnd* owner = parent ? parent->GetTopLevelParent() : AfxGetMainWnd();
    if (!CreateFromTemplate(owner))
        return FALSE;
    const HWND hwnd = m_hWnd;
    const bool focusFirst = SendMessage(WM_INITDIALOG, 0, 0) != 0;
    // OnInitDialog may have ended the dialog, and a modeless one is destroyed at once by that.
    if (Wnd(hwnd) != this)
        return FALSE;
    ShowWindow(SW_SHOW);
    if (focusFirst)
        FocusControl(MoveFocus(true));
    return TRUE;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    // The exchange object lives only for this call, so DoDataExchange must not keep the pointer.
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*)
{ }

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

// The result is stored before anything else, so it stands even when there is no window. For a
// modal dialog m_ended stops the loop, and the window is only hidden because DoModal still needs
// it.
void CDialog::EndDialog(int result)
{
    m_nModalResult = result;
    m_ended = true;
    if (!m_hWnd)
        return;
    if (m_modal)
        ShowWindow(SW_HIDE);
    else
        DestroyWindow();
}

void CDialog::SetDlgItemText(int id, LPCTSTR text)
{
    if (CWnd* item = GetDlgItem(id))
        item->SetWindowText(text);
}

UINT CDialog::GetDlgItemText(int id, CString& text) const
{
    // Emptied first, so a missing control gives an empty text and 0.
    text.Empty();
    if (CWnd* item = GetDlgItem(id))
        item->GetWindowText(text);
    return UINT(text.GetLength());
}

// Finds the next stop in template order, wrapping round, without moving the focus; null when there
// is none.
CWnd* CDialog::MoveFocus(bool forward)
{
    std::vector<CWnd*> controls;
    for (const auto& control : m_controls)
        if (control->m_hWnd)
            controls.push_back(control.get());
    const size_t count = controls.size();
    // From the focused control (which need not be a stop itself: a radio
    // button reached with the arrow keys), else from before the first.
    const auto focused = std::find(controls.begin(), controls.end(), CWnd::GetFocus());
    // With nothing focused the start is chosen so that the first step lands on an end: of three
    // controls, forward starts at 2 and reaches (2 + 1) % 3 = 0, backward starts at 0 and reaches
    // (0 + 3 - 1) % 3 = 2.
    const size_t start
        = focused == controls.end() ? (forward ? count - 1 : 0) : size_t(focused - controls.begin());
    const std::vector<CButton*> currentGroup
        = focused == controls.end() ? std::vector<CButton*>() : RadioGroupOf(*focused);
    for (size_t step = 1; step <= count; ++step) {
        CWnd* next = controls[forward ? (start + step) % count : (start + count - step) % count];
        if (!CanTakeFocus(next) && !IsCheckedRadio(next))
            continue;
        const std::vector<CButton*> group = RadioGroupOf(next);
        if (group.empty())
            return next;
        // Tab leaves the radio group that has the focus; moving within it is not Tab's task.
        if (group == currentGroup)
            continue;
        // A radio group is one stop: its checked button, else the stop found.
        for (CButton* radio : group)
            if (radio->GetCheck() == BST_CHECKED && radio->IsWindowEnabled() && radio->IsWindowVisible())
                return radio;
        if (CanTakeFocus(next))
            return next;
    }
    return nullptr;
}

// Focuses the control and, if it reports DLGC_HASSETSEL, selects its whole text so that typing
// replaces it.
void CDialog::FocusControl(CWnd* control)
{
    if (!control)
        return;
    control->SetFocus();
    // Not a multi-line box: a long text would go with the first key typed.
    if (control->m_hWnd && !(control->GetStyle() & ES_MULTILINE)
        && (control->SendMessage(WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL))
        control->SendMessage(EM_SETSEL, 0, LPARAM(-1));
}

void CDialog::NextDlgCtrl()
{
    FocusControl(MoveFocus(true));
}

void CDialog::PrevDlgCtrl()
{
    FocusControl(MoveFocus(false));
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_INITDIALOG) {
        *result = OnInitDialog();
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    if (msg->message != WM_KEYDOWN && msg->message != WM_CHAR)
        return FALSE;
    CWnd* target = Wnd(msg->hwnd);
    // Keys meant for windows outside this dialog pass through untouched.
    if (!target || (target != this && !IsChild(target)))
        return FALSE;
    const UINT key = UINT(msg->wParam);
    const bool dialogKey = msg->message == WM_KEYDOWN
        ? (key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE)
        : (key == 9 || key == 13 || key == 27);
    if (!dialogKey)
        return FALSE;
    // The control is asked first, so one that wants all keys, or Tab for itself, receives them as
    // normal input.
    const UINT code = UINT(target->SendMessage(WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)));
    if (code & DLGC_WANTALLKEYS)
        return FALSE;
    if (msg->message == WM_CHAR)
        return TRUE; // the key-down did the work
    if (key == VK_TAB) {
        if (code & DLGC_WANTTAB)
            return FALSE;
        if (GetKeyState(VK_SHIFT) < 0)
            PrevDlgCtrl();
        else
            NextDlgCtrl();
        return TRUE;
    }
    if (key == VK_ESCAPE) {
        // Sent as a command and not as a direct call, so Escape takes the same path through
        // OnCommand as a click on Cancel.
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return TRUE;
    }
    // Return: the focused push button, else the default one, else IDOK.
    if (auto* button = dynamic_cast<CButton*>(target); button && button->IsPushButton()) {
        button->Click();
        return TRUE;
    }
    for (const auto& control : m_controls)
        if (auto* button = dynamic_cast<CButton*>(control.get());
            button && button->m_hWnd && button->IsDefault()) {
            button->Click();
            return TRUE;
        }
    SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return TRUE;
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT code = HIWORD(wParam);
    // Code 1 is what an accelerator sends, so a shortcut for IDOK or IDCANCEL works like the
    // button.
    if (code == BN_CLICKED || code == 1) {
        switch (LOWORD(wParam)) {
        case IDOK:
            OnOK();
            return TRUE;
        case IDCANCEL:
            OnCancel();
            return TRUE;
        default:
            break;
        }
    }
    return CWnd::OnCommand(wParam, lParam);
}

void CDialog::OnClose()
{
    // Closing by the title bar goes through OnCancel, so an override there covers both ways out.
    OnCancel();
}

void CDialog::PostNcDestroy()
{
    // The controls' windows are gone already.
    m_controls.clear();
}
