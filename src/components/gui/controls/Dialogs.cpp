/*
 * Components that put up a window when a trigger reaches them: a file chooser, a colour chooser, a
 * message box, a custom view and an HTML page. Settings are pulled from the inputs at the moment
 * of the trigger, not kept from earlier. The first three run modally and turn away a second
 * opening with a flag; the colour and message results are stored before outputs are triggered, so
 * that whatever the trigger reaches can read them. The custom dialog shares pointers with its
 * component and the engine, which have to be withdrawn when either side goes. The HTML window is
 * modeless and is used again by later triggers.
 */
#include "components/gui/controls/Dialogs.h"

#include <algorithm>
#include <string>

#include "components/gui/PaintInputs_p.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "core/graph/SchematicViewBase.h"
#include "files/CmdLinePath.h"
#include "engine/Synth.h"
#include "engine/SynthTables.h"
#include "platform/mfc/Archive.h"
#include "platform/window/dialogs/ColorDialog.h"
#include "platform/window/dialogs/FileDialog.h"
#include "platform/window/Ui.h"

namespace {

// While a component's dialog is up its open flag is set; the flag goes down
// on every way out.
class OpenScope {
public:
    // A modal dialog keeps handling messages, so another trigger can arrive while it is up; the
    // raised flag is what turns that trigger away.
    explicit OpenScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~OpenScope() { m_flag = false; }
    // A copy would lower the flag at its own end, while the dialog is still up.
    OpenScope(const OpenScope&) = delete;
    OpenScope& operator=(const OpenScope&) = delete;

private:
    bool& m_flag;
};

void RedrawEngine(CInstBase& inst)
{
    if (CSynthBase* root = inst.GetRoot())
        root->Redraw(nullptr);
}

CString DefaultFolderOf(CInstBase& inst)
{
    // A root that is no CSynth has no schematic path, and the default folder is then asked for
    // with an empty one.
    const auto* synth = dynamic_cast<CSynth*>(inst.GetRoot());
    return GetDefaultFolder(synth ? synth->m_schematicPath : CString());
}

} // namespace

// ===========================================================================
// CInstFileDialog
// ===========================================================================
CString CInstFileDialog::R2L_GetString(int /*stamp*/, short /*index*/, int /*mode*/)
{
    return m_path;
}

void CInstFileDialog::L2R_TriggerId(int stamp, short index)
{
    if (index == 0 && !m_bOpen)
        Open(stamp);
}

// The first item points to the new path as a CString. It is copied before output 0 is triggered,
// so the caller may pass a local string and receivers of the trigger read the new path.
void CInstFileDialog::OnEditDone(CPtrArray* items)
{
    if (!items || items->empty() || !items->front())
        return;
    m_path = *static_cast<const CString*>(items->front());
    pf::gui::TriggerOutputs(*this, {0});
}

bool CInstFileDialog::TriggerOnNewLink(short /*inIndex*/)
{
    return false;
}

CString CInstFileDialog::StartFolder(int stamp)
{
    const bool linked = pf::gui::IsLinked(*this, 4);
    // The whole text names the folder; read again as a path whose name is
    // empty, a folder without a leading separator is a relative one.
    const CString given = CCmdLinePath(linked ? pf::gui::PullString(*this, 4, stamp) : CString(), true).GetFolder();
    // Without a root there is no schematic to resolve against, so a relative folder is returned as
    // it was given.
    if (!GetRoot())
        return given;
    CString folder = given;
    const CCmdLinePath asPath(given);
    if (asPath.IsRelative())
        folder = CCmdLinePath(asPath.GetAbsolutePath(DefaultFolderOf(*this)), true).GetFolder();
    // A linked input that names no folder means the default folder. With the input unlinked, an
    // empty folder stays empty and Open gives the dialog no initial directory.
    if (folder.IsEmpty() && linked)
        folder = DefaultFolderOf(*this);
    return folder;
}

// Pulls the settings from inputs 1 to 6, runs the chooser, then triggers output 1 after a choice
// or output 2 after a cancel. Output 0 belongs to OnEditDone, which without a view is called
// directly and so fires before output 1.
void CInstFileDialog::Open(int stamp)
{
    OpenScope open(m_bOpen);
    CString filter = kDefaultFilter;
    // Tells a filter from the input apart from the default one, whose extension is not added to
    // the suggested name.
    bool supplied = false;
    if (pf::gui::IsLinked(*this, 1)) {
        const CString given = pf::gui::PullString(*this, 1, stamp);
        // A text without one whole pair would leave the chooser without a
        // filter to show.
        if (!given.IsEmpty() && !pf::ui::ParseFileFilter(given.std()).empty()) {
            filter = given;
            supplied = true;
        }
    }
    // Only a linked input with the value 0 gives a save dialog: unlinked opens, 0 saves, 5 opens.
    const bool openKind = !(pf::gui::IsLinked(*this, 2) && pf::gui::PullInt(*this, 2, stamp) == 0);
    CString title = "Choose File";
    if (pf::gui::IsLinked(*this, 3)) {
        const CString given = pf::gui::PullString(*this, 3, stamp);
        if (!given.IsEmpty())
            title = given;
    }
    const CString folder = StartFolder(stamp);
    // The extension of the first filter, as four characters from its dot.
    CString name = "filename";
    // The filter "Wave (*.wav)|*.wav||" has its first dot before "wav", so the name becomes
    // "filename.wav".
    if (supplied && filter.Find('.') >= 0)
        name += filter.Mid(filter.Find('.'), 4);
    // A linked input replaces the whole suggestion, extension included, even when its text is
    // empty; the start is then the folder alone.
    if (pf::gui::IsLinked(*this, 5))
        name = pf::gui::PullString(*this, 5, stamp);
    const CString ext = pf::gui::IsLinked(*this, 6) ? pf::gui::PullString(*this, 6, stamp) : CString();
    // Folder "C:\Songs" and name "a.wav" give "C:\Songs\a.wav". If one of them is empty the other
    // stands alone, and if both are, the dialog gets no start path.
    const CString start = folder.IsEmpty() || name.IsEmpty() ? (name.IsEmpty() ? folder : name)
                                                             : AddTrailingSeparator(folder) + name;

    CFileDialog dialog(openKind ? TRUE : FALSE, ext.IsEmpty() ? nullptr : ext.GetString(),
                       start.IsEmpty() ? nullptr : start.GetString(),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.GetString(), nullptr);
    // The dialog structure holds plain pointers into these strings, so title and folder have to
    // live until DoModal has returned.
    dialog.m_ofn.lpstrTitle = title.GetString();
    dialog.m_ofn.lpstrInitialDir = folder.IsEmpty() ? nullptr : folder.GetString();
    if (dialog.DoModal() == IDOK) {
        const CString chosen = dialog.GetPathName();
        CSynthBase* root = GetRoot();
        // The view receives both the old and the new text; this branch does not assign the path
        // itself.
        if (CSchematicViewBase* view = root ? root->GetSchematicView() : nullptr) {
            view->DoStringChange(this, m_path, chosen, 1);
        } else {
            // Without a window there is no undo to record, but the choice
            // is still the user's.
            CString text = chosen;
            CPtrArray items{&text};
            OnEditDone(&items);
        }
        pf::gui::TriggerOutputs(*this, {1});
    } else {
        pf::gui::TriggerOutputs(*this, {2});
    }
    RedrawEngine(*this);
}

// ===========================================================================
// CInstColourDialog
// ===========================================================================
void CInstColourDialog::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    // Three single bytes in the order SaveData writes them; changing one side alone would swap the
    // colours of stored schematics. No alpha is stored, since it comes from input 1.
    const BYTE red = archive.ReadByte();
    const BYTE green = archive.ReadByte();
    const BYTE blue = archive.ReadByte();
    m_chosen = RGB(red, green, blue);
}

void CInstColourDialog::SaveData(CArchive& archive)
{
    archive << GetRValue(m_chosen) << GetGValue(m_chosen) << GetBValue(m_chosen);
}

// Returns a pointer to a member, so the value is overwritten by the next call and goes with the
// component.
Gdiplus::ARGB* CInstColourDialog::R2L_GetColor(int /*stamp*/, short /*index*/)
{
    // Only the low eight bits count: 256 gives alpha 0 and -1 gives 255.
    const uint32_t alpha = pf::gui::IsLinked(*this, 1) ? uint32_t(pf::gui::PullInt(*this, 1, NextCallId())) & 0xFF
                                                       : 0xFF;
    // Alpha 255 with a chosen colour of red 16, green 32 and blue 48 gives 0xFF102030.
    m_output = (alpha << 24) | (uint32_t(GetRValue(m_chosen)) << 16) | (uint32_t(GetGValue(m_chosen)) << 8) |
               GetBValue(m_chosen);
    return &m_output;
}

void CInstColourDialog::L2R_TriggerId(int stamp, short index)
{
    // The preset is taken even while the dialog is up; only opening depends on the flag.
    if (index == 2)
        TakePreset(stamp);
    else if (index == 0 && !m_bOpen)
        Open(stamp);
}

void CInstColourDialog::TakePreset(int stamp)
{
    if (const std::optional<Gdiplus::ARGB> colour = pf::gui::PullColour(*this, 2, stamp))
        m_output = *colour;
}

void CInstColourDialog::Open(int stamp)
{
    OpenScope open(m_bOpen);
    // Must come before the dialog is made, which starts from m_output: the colour of input 2 if it
    // has one, otherwise the value already there.
    TakePreset(stamp);
    CColorDialog dialog(RGB(BYTE(m_output >> 16), BYTE(m_output >> 8), BYTE(m_output)), CC_FULLOPEN | CC_RGBINIT);
    // A cancel leaves the chosen colour as it was and skips the redraw.
    if (dialog.DoModal() != IDOK) {
        pf::gui::TriggerOutputs(*this, {2}, stamp);
        return;
    }
    // Stored before the triggers, because R2L_GetColor builds its answer from this value.
    m_chosen = dialog.GetColor();
    pf::gui::TriggerOutputs(*this, {0, 1}, stamp);
    RedrawEngine(*this);
}

// ===========================================================================
// CInstMessageBox
// ===========================================================================
bool CInstMessageBox::R2L_GetBoolean(int /*stamp*/, short /*index*/)
{
    // OK and Yes count as true; Cancel and No give false.
    return m_result == IDOK || m_result == IDYES;
}

bool CInstMessageBox::TriggerOnNewLink(short /*inIndex*/)
{
    return false;
}

// Icon 3 with type 1 gives a warning sign with OK and Cancel. An icon outside 0 to 4 shows none,
// and a type other than 1 or 2 gives a single OK button.
UINT CInstMessageBox::BoxStyle(int icon, int type)
{
    static constexpr UINT kIcons[] = {0, MB_ICONINFORMATION, MB_ICONQUESTION, MB_ICONWARNING, MB_ICONERROR};
    const UINT buttons = type == 1 ? MB_OKCANCEL : type == 2 ? MB_YESNO : MB_OK;
    return buttons | (icon >= 0 && icon <= 4 ? kIcons[icon] : 0);
}

void CInstMessageBox::L2R_TriggerId(int stamp, short index)
{
    if (index != 0 || m_bOpen)
        return;
    OpenScope open(m_bOpen);
    const CString text = pf::gui::PullString(*this, 1, NextCallId());
    CString title = pf::gui::PullString(*this, 2, NextCallId());
    const int icon = pf::gui::PullInt(*this, 3, NextCallId());
    const int type = pf::gui::PullInt(*this, 4, NextCallId());
    // The default title is for an unlinked input only; an empty title that arrives over a link is
    // kept.
    if (title.IsEmpty() && !pf::gui::IsLinked(*this, 2))
        title = "Patchforge";
    m_result = AfxMessageBox(text.GetString(), title.GetString(), BoxStyle(icon, type));
    pf::gui::TriggerOutputs(*this, {0}, stamp);
}

// ===========================================================================
// CInstCustomDialog
// ===========================================================================
CInstCustomDialog::CInstCustomDialog(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                     BYTE gridX, BYTE gridY)
    : CInstNamedByGuiTable(root, parent, symbol, gridX, gridY)
{ }

// The dialog is a local of Show, which is still running if the pointer is set. It is therefore not
// deleted here but told to forget its owner and close.
CInstCustomDialog::~CInstCustomDialog()
{
    if (m_pDialog)
        m_pDialog->Abandon();
}

// Despite its name this forwards presses, moves and releases alike; the kind in the record tells
// them apart.
void CInstCustomDialog::OnLButtonDown(CMouseEvent* event)
{
    event->m_pTarget = this;
    if (COutConnector* output = GetOutput(0))
        output->MouseEvent(NextCallId(), event);
}

// Answers whether something behind output 0 is hit at this point. The dialog asks it for presses
// and for the hover cursor, not for double clicks.
bool CInstCustomDialog::OnLButtonDblClk(float x, float y)
{
    COutConnector* output = GetOutput(0);
    return output && output->HitTest(1, NextCallId(), x, y);
}

void CInstCustomDialog::R2L_Invalidate(int /*stamp*/, short /*index*/)
{
    if (m_pDialog)
        m_pDialog->InvalidateDialog();
}

// The region is ignored and the whole window is painted again.
void CInstCustomDialog::R2L_InvalidateRegion(int /*stamp*/, Gdiplus::Region* /*region*/, short /*index*/)
{
    if (m_pDialog)
        m_pDialog->InvalidateDialog();
}

// Input 3 opens and input 4 closes, each ignored in the wrong state. Closing only ends the modal
// loop; the pointer is cleared when Show resumes.
void CInstCustomDialog::L2R_TriggerId(int stamp, short index)
{
    if (index == 3 && !m_pDialog)
        Show(stamp);
    else if (index == 4 && m_pDialog)
        m_pDialog->EndDialog(IDCANCEL);
}

// Turns grid squares into dialog pixels in place. No offset is needed, as OnPaint draws the view
// from the window's corner.
bool CInstCustomDialog::R2L_GetWndArea(int /*stamp*/, float& x, float& y, float& width, float& height,
                                       short /*index*/)
{
    x *= kZoom;
    y *= kZoom;
    width *= kZoom;
    height *= kZoom;
    return true;
}

CSize CInstCustomDialog::ClientSize(int stamp)
{
    // One linked side is not enough: both are needed, or both defaults apply.
    if (!pf::gui::IsLinked(*this, 0) || !pf::gui::IsLinked(*this, 1))
        return CSize(kDefaultWidth, kDefaultHeight);
    const float width = pf::gui::PullFloat(*this, 0, stamp) * kZoom;
    const float height = pf::gui::PullFloat(*this, 1, stamp) * kZoom;
    // A size beyond any screen is no size the user asked for.
    constexpr float kLargest = 16384.0f;
    // Written as a negated test so that a NaN, which fails every comparison, also ends in the
    // default. It also keeps values too large for an int away from the conversion below.
    if (!(width > 0.0f && height > 0.0f && width <= kLargest && height <= kLargest))
        return CSize(kDefaultWidth, kDefaultHeight);
    // A width of 0.4 pixels would be cut to 0, so one pixel is the least.
    return CSize(std::max(1, int(width)), std::max(1, int(height)));
}

// Runs the dialog from this stack frame and publishes its address to the component and the engine
// for that time. Each of those pointers has to be withdrawn before the function returns.
void CInstCustomDialog::Show(int stamp)
{
    auto* engine = dynamic_cast<CSynth*>(GetRoot());
    CPFCustomDlg dialog(this, ClientSize(stamp));
    m_pDialog = &dialog;
    if (engine) {
        engine->m_pCustomDialog = &dialog;
        engine->m_pAltParentWnd = &dialog;
    }
    dialog.DoModal();
    // The component may have gone while the dialog ran (its destructor
    // abandoned the dialog); the engine outlives its components.
    if (engine) {
        // Cleared only if it is still this dialog, since another one opened in the meantime may
        // have put itself there.
        if (engine->m_pCustomDialog == &dialog)
            engine->m_pCustomDialog = nullptr;
        if (engine->m_pAltParentWnd == &dialog)
            engine->m_pAltParentWnd = nullptr;
    }
    // The dialog is asked, not a member: once it has been abandoned the component may be
    // destroyed, and writing m_pDialog would touch freed memory.
    if (dialog.GetOwner())
        m_pDialog = nullptr;
}

// ===========================================================================
// CPFCustomDlg
// ===========================================================================
CPFCustomDlg::CPFCustomDlg(CInstCustomDialog* owner, CSize clientSize)
    : CDialog(kTemplateId, nullptr), m_pOwner(owner), m_clientSize(clientSize)
{
    // The template has to be registered before DoModal looks it up. Its size is only a start, as
    // OnInitDialog sets the real one.
    pf::ui::RegisterDialogResource(kTemplateId, pf::ui::DialogTemplate{"Custom Dialog", 200, 150, {}});
}

BOOL CPFCustomDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Sizing comes before centring, which depends on the final size. The zeros for the position
    // are ignored because of SWP_NOMOVE.
    SetWindowPos(nullptr, 0, 0, m_clientSize.cx, m_clientSize.cy, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    return TRUE;
}

void CPFCustomDlg::InvalidateDialog()
{
    // The component can hold this pointer before the window is created, so there may be nothing to
    // repaint yet.
    if (m_hWnd)
        Invalidate(TRUE);
}

void CPFCustomDlg::Abandon()
{
    // The owner goes first, so that paint or mouse messages handled during closing no longer reach
    // the component.
    m_pOwner = nullptr;
    if (m_hWnd)
        EndDialog(IDCANCEL);
}

BOOL CPFCustomDlg::OnEraseBkgnd(CDC* /*dc*/)
{
    // Tells Windows that the background is dealt with, so it is not filled before OnPaint draws.
    return TRUE;
}

void CPFCustomDlg::OnPaint(CPaintDC& dc)
{
    Gdiplus::Graphics& graphics = dc.GetGraphics();
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    COutConnector* output = m_pOwner ? m_pOwner->GetOutput(0) : nullptr;
    // Zoom and origin match those SendMouse uses, so a point on the screen and the drawing under
    // it agree.
    if (output)
        output->DrawView(m_pOwner->NextCallId(), &graphics, 0.0f, 0.0f, CInstCustomDialog::kZoom, nullptr,
                         nullptr);
}

// Passes a mouse action to the component as one record. The callers use kind 0 for a press, 1 for
// a release, 2 for a release after a press that hit something, 3 for a move and 4 for a move
// during such a press. The record points to locals, so it is good only during the call.
void CPFCustomDlg::SendMouse(int kind, CPoint point)
{
    if (!m_pOwner)
        return;
    CClientDC dc(this);
    Gdiplus::Point pixel(point.x, point.y);
    CMouseEvent event;
    event.m_pGraphics = &dc.GetGraphics();
    event.m_x = event.m_x2 = float(point.x) / CInstCustomDialog::kZoom;
    event.m_y = event.m_y2 = float(point.y) / CInstCustomDialog::kZoom;
    event.m_zoom = CInstCustomDialog::kZoom;
    event.m_pPixel = &pixel;
    event.kind = kind;
    // The pressed state is set only when the press hits something, but the record is sent on
    // either way.
    if (kind == 0 && m_pOwner->OnLButtonDblClk(event.m_x, event.m_y))
        m_bPressed = true;
    if (kind == 3 && m_pOwner->OnLButtonDblClk(event.m_x, event.m_y))
        ::SetCursor(LoadCursor(AfxGetInstanceHandle(), MAKEINTRESOURCE(kCursorId)));
    m_pOwner->OnLButtonDown(&event);
}

void CPFCustomDlg::OnLButtonDown(UINT flags, CPoint point)
{
    SendMouse(0, point);
    CDialog::OnLButtonDown(flags, point);
}

void CPFCustomDlg::OnLButtonUp(UINT flags, CPoint point)
{
    // The state is copied and cleared before sending, so code reached by the release already finds
    // the button up.
    const bool pressed = m_bPressed;
    m_bPressed = false;
    SendMouse(pressed ? 2 : 1, point);
    CDialog::OnLButtonUp(flags, point);
}

void CPFCustomDlg::OnMouseMove(UINT flags, CPoint point)
{
    SendMouse(m_bPressed ? 4 : 3, point);
    CDialog::OnMouseMove(flags, point);
}

// ===========================================================================
// CInstDHtmlDialog
// ===========================================================================

CInstDHtmlDialog::CInstDHtmlDialog(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                                   BYTE gridY)
    : CInstNamedByGuiTable(root, parent, symbol, gridX, gridY)
{ }

CInstDHtmlDialog::~CInstDHtmlDialog() = default;

// Shows the page without waiting for the user, so the component can be triggered again while the
// window is open; that replaces the text in the same window.
void CInstDHtmlDialog::L2R_TriggerId(int /*stamp*/, short index)
{
    if (index != 1)
        return;
    const CString text = pf::gui::PullString(*this, 0, NextCallId());
    // Made when first shown rather than with the component: components are
    // made wherever a schematic loads, and a load (or a render without a
    // display) opens no window and starts no web view.
    if (!m_pDialog)
        m_pDialog = std::make_unique<CPFDHtmlDialog>();
    // The object may be there without a window, so the handle decides whether to create one. If
    // creation fails, the object is kept and the next trigger tries again.
    if (!m_pDialog->GetSafeHwnd() && !m_pDialog->Create(CPFDHtmlDialog::kTemplateId, nullptr))
        return;
    m_pDialog->ShowWindow(SW_SHOW);
    m_pDialog->SetText(text);
}

// ===========================================================================
// CPFDHtmlDialog
// ===========================================================================
namespace {

// The page the window starts with, until a text is written. Its button ids have to match those in
// GetClickMap.
constexpr char kDHtmlPage[] = R"(<!DOCTYPE html>
<html>
<head><meta charset="utf-8"><title>DHtml Dialog</title></head>
<body style="font-family: sans-serif">
<p>Connect an HTML text to the DHtml Dialog's String input.</p>
<p style="text-align: right">
<button id="ButtonOK" type="button">OK</button>
<button id="ButtonCancel" type="button">Cancel</button>
</p>
</body>
</html>
)";

} // namespace

CPFDHtmlDialog::CPFDHtmlDialog() : CDHtmlDialog(kTemplateId, kHtmlId, nullptr)
{
    // Both resources are registered here, ahead of Create, which needs them to build the window
    // and load the first page.
    pf::ui::RegisterDialogResource(kTemplateId, pf::ui::DialogTemplate{"DHtml Dialog", 320, 200, {}});
    pf::html::RegisterHtmlResource(kHtmlId, kDHtmlPage);
}

std::vector<CDHtmlDialog::ClickEntry> CPFDHtmlDialog::GetClickMap() const
{
    // The names are element ids of the page; a click on one runs the dialog's usual OK or Cancel
    // handling.
    return {{"ButtonOK", &CDHtmlDialog::OnOK}, {"ButtonCancel", &CDHtmlDialog::OnCancel}};
}

void CPFDHtmlDialog::SetText(const CString& text)
{
    CHtmlDocument* document = GetDHtmlDocument();
    if (!document) {
        ReportMessage("CPFDHtmlDialog::SetText> pDoc==NULL");
        return;
    }
    document->Write(text);
    // Ends the writing, so that the next text starts a new page instead of being added to this
    // one.
    document->Close();
    Invalidate();
}
