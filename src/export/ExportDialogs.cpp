/*
 * Runs the export dialogs from template to stored settings. Constructors register the templates,
 * OnInitDialog fills empty members from the application settings, and the option dialogs' OnOK
 * writes the choices back. In between, members and controls are kept in step by UpdateData through
 * DoDataExchange: TRUE reads the controls into the members, FALSE writes the members out, so a
 * handler that changes one member reads all first, or edits in the other controls would be lost.
 * The progress dialog is driven from outside through its bar object, and its Cancel only raises a
 * flag on the engine root's progress record.
 */
#include "export/ExportDialogs.h"

#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "settings/AppPaths.h"
#include "settings/AppSettings.h"
#include "devices/PluginFolder.h"
#include "engine/Synth.h"
#include "platform/gdiplus/IconFile.h"
#include "platform/mfc/Numbers.h"
#include "platform/win32/Paths.h"
#include "platform/win32/Random.h"
#include "platform/window/dialogs/DataExchange.h"
#include "platform/window/dialogs/FileDialog.h"
#include "platform/window/Ui.h"

namespace {

// For the single-line edits; the multi-line about text spells out its own style.
constexpr DWORD kEdit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;

// The controls of each dialog in tab order. The control after a radio group
// opens a group of its own.
void RegisterVstTemplate()
{
    // Each row ends in x, y, width and height. The right edge is 253, which leaves 7 of the 260 as
    // a margin: the edits reach 70 + 183, Browse 219 + 34, Cancel 203 + 50. DDX_Radio numbers the
    // radio buttons by their place in the group, so swapping Effect and Instrument would swap the
    // meaning of m_nType.
    pf::ui::RegisterDialogResource(kVstExportDialogId,
        {"Export VST Plugin", 260, 162,
            {
                {"STATIC", "Plugin name:", IDC_STATIC, 0, 7, 9, 60, 8},
                {"EDIT", "", kExportNameId, kEdit, 70, 7, 183, 12},
                {"STATIC", "Folder:", IDC_STATIC, 0, 7, 25, 60, 8},
                {"EDIT", "", kExportFolderId, kEdit, 70, 23, 145, 12},
                {"BUTTON", "Browse...", kExportBrowseId, WS_TABSTOP, 219, 22, 34, 14},
                {"STATIC", "Plugin ID:", IDC_STATIC, 0, 7, 41, 60, 8},
                {"EDIT", "", kVstPluginIdId, kEdit, 70, 39, 40, 12},
                {"BUTTON", "Random", kVstRandomIdButtonId, WS_TABSTOP, 114, 38, 40, 14},
                {"STATIC", "Type:", IDC_STATIC, 0, 7, 57, 60, 8},
                {"BUTTON", "Effect", kVstEffectRadioId, WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 70, 56, 50,
                    10},
                {"BUTTON", "Instrument", kVstInstrumentRadioId, BS_AUTORADIOBUTTON, 125, 56, 60, 10},
                {"STATIC", "Vendor:", IDC_STATIC, WS_GROUP, 7, 73, 60, 8},
                {"EDIT", "", kExportVendorId, kEdit, 70, 71, 183, 12},
                {"STATIC", "Version:", IDC_STATIC, 0, 7, 89, 60, 8},
                {"EDIT", "", kExportVersionId, kEdit, 70, 87, 40, 12},
                {"BUTTON", "Save compiled code with the plugin", kExportSaveCodeId,
                    WS_TABSTOP | BS_AUTOCHECKBOX, 70, 104, 183, 10},
                {"msctls_progress32", "", kExportProgressId, 0, 7, 122, 246, 10},
                {"BUTTON", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 149, 141, 50, 14},
                {"BUTTON", "Cancel", IDCANCEL, WS_TABSTOP, 203, 141, 50, 14},
            }});
}

void RegisterExeTemplate()
{
    // ES_WANTRETURN lets Enter start a new line in the about text; without it Enter would press
    // the default button, OK, and close the dialog.
    pf::ui::RegisterDialogResource(kExeExportDialogId,
        {"Export Standalone Application", 260, 226,
            {
                {"STATIC", "Application name:", IDC_STATIC, 0, 7, 9, 62, 8},
                {"EDIT", "", kExportNameId, kEdit, 70, 7, 183, 12},
                {"STATIC", "Folder:", IDC_STATIC, 0, 7, 25, 60, 8},
                {"EDIT", "", kExportFolderId, kEdit, 70, 23, 145, 12},
                {"BUTTON", "Browse...", kExportBrowseId, WS_TABSTOP, 219, 22, 34, 14},
                {"STATIC", "Vendor:", IDC_STATIC, 0, 7, 41, 60, 8},
                {"EDIT", "", kExportVendorId, kEdit, 70, 39, 183, 12},
                {"STATIC", "Version:", IDC_STATIC, 0, 7, 57, 60, 8},
                {"EDIT", "", kExportVersionId, kEdit, 70, 55, 40, 12},
                {"STATIC", "About text:", IDC_STATIC, 0, 7, 73, 60, 8},
                {"EDIT", "", kExeAboutTextId,
                    WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 70, 71,
                    183, 40},
                {"STATIC", "Icon:", IDC_STATIC, 0, 7, 119, 60, 8},
                {"STATIC", "", kExeIconPreviewId, SS_ICON, 70, 117, 24, 20},
                {"BUTTON", "Choose...", kExeChooseIconId, WS_TABSTOP, 100, 117, 50, 14},
                {"BUTTON", "Default", kExeDefaultIconId, WS_TABSTOP, 154, 117, 50, 14},
                {"BUTTON", "Launch the application when done", kExeLaunchId, WS_TABSTOP | BS_AUTOCHECKBOX, 70,
                    145, 183, 10},
                {"BUTTON", "Save compiled code with the application", kExportSaveCodeId,
                    WS_TABSTOP | BS_AUTOCHECKBOX, 70, 159, 183, 10},
                {"msctls_progress32", "", kExportProgressId, 0, 7, 177, 246, 10},
                {"BUTTON", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 149, 205, 50, 14},
                {"BUTTON", "Cancel", IDCANCEL, WS_TABSTOP, 203, 205, 50, 14},
            }});
}

// The Cancel button shows from the start, for every export.
void RegisterProgressTemplate()
{
    pf::ui::RegisterDialogResource(kProgressDialogId,
        {"Exporting", 220, 60,
            {
                {"STATIC", "", kProgressTextId, 0, 7, 7, 206, 10},
                {"msctls_progress32", "", kExportProgressId, 0, 7, 21, 206, 10},
                {"BUTTON", "Cancel", IDCANCEL, WS_TABSTOP | BS_DEFPUSHBUTTON, 163, 39, 50, 14},
            }});
}

void RegisterTemplates()
{
    // One flag serves the three templates, whichever dialog is constructed first. It has no lock
    // and relies on the dialogs being made on the GUI thread.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterVstTemplate();
    RegisterExeTemplate();
    RegisterProgressTemplate();
}

// The folder edit lost the focus or the dialog is about to take its
// values: a folder text that names nothing goes back to the one before.
void KeepExistingFolder(CDialog& dialog, CString& folder)
{
    // The reference is to the dialog's own member, which the next line overwrites with the edit's
    // text, so the old value has to be copied first.
    const CString before = folder;
    dialog.UpdateData(TRUE);
    // An emptied edit counts as naming nothing too. The earlier text comes back without a check of
    // its own, so a default folder not yet on disk stays as it was.
    if (!pf::PathExists(folder)) {
        folder = before;
        dialog.UpdateData(FALSE);
    }
}

void BrowseInto(CDialog& dialog, CString& folder)
{
    // Takes the typed folder as the chooser's starting point, and the other edits along with it,
    // so that the write-back below does not undo them.
    dialog.UpdateData(TRUE);
    CString chosen = folder;
    if (BrowseForFolder(&dialog, chosen)) {
        folder = chosen;
        dialog.UpdateData(FALSE);
    }
}

// The folder edit's EN_KILLFOCUS while the dialog is up (a dialog being
// taken down moves the focus away too, which is no user's doing).
bool IsFolderLeft(CDialog& dialog, WPARAM wParam)
{
    return LOWORD(wParam) == kExportFolderId && HIWORD(wParam) == EN_KILLFOCUS && dialog.IsWindowVisible();
}

// WM_COMMAND carries the control's id in the low word of wParam and the notification code in the
// high word; both must match, as one control sends several codes.
bool IsClick(WPARAM wParam, int id)
{
    return LOWORD(wParam) == id && HIWORD(wParam) == BN_CLICKED;
}

// Turns a version number kept in the settings into edit text. LeadingInteger goes the other way at
// OK, so "2.5" is stored as 2 and offered as "2" the next time.
CString FormatInt(int value)
{
    return CString(pf::FormatC("%d", value));
}

} // namespace

// ---------------------------------------------------------------------------
// Shared helpers

namespace pf {

UtcTimeOfDay CurrentUtcTimeOfDay()
{
    using namespace std::chrono;
    // Seconds and milliseconds come from this one reading; with two, a second could pass in
    // between and the parts would not belong together.
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return {utc.tm_min, utc.tm_sec, int(ms)};
}

uint32_t PluginIdSeed(const UtcTimeOfDay& time)
{
    // The decimal digits line up as minute, second, millisecond: 12 min 34 s 567 ms gives 1234567.
    // The hour is left out, so the same seed returns an hour later.
    return uint32_t((time.minute * 100 + time.second) * 1000 + time.millisecond);
}

CString RandomPluginId(uint32_t seed)
{
    // The product r x f is taken in double precision: in single precision
    // r = 32767 would round to 1.0 and give 125.
    const float f = 1.0f / 32767.0f;
    // One generator serves all four characters; restarting it for each would repeat the first
    // character four times.
    MsvcRand generator(seed);
    CString id;
    for (int i = 0; i < 4; ++i) {
        int code = 0;
        do
            code = int(double(generator.Next()) * double(f) * 93.0 + 32.0);
        // A rejected value is used up and the next one drawn. For example r = 0 gives 32, a space,
        // and is drawn again; r = 16384 gives 78.5, cut to 78, which is "N".
        while (code == ' ' || code == '!' || code == '"' || code == '%' || code == '&' || code == '<'
            || code == '>');
        id += char(code);
    }
    return id;
}

int LeadingInteger(const CString& text)
{
    // Reading stops at the first character that is no digit: "12b" gives 12, "v2" gives 0.
    const long value = std::strtol(text.GetString(), nullptr, 10);
    // These limits matter where long is wider than int: "99999999999" then becomes INT_MAX instead
    // of being cut to its low bits. Where both have the same size, strtol has already stopped at
    // the limit.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

bool PathExists(const CString& path)
{
    struct stat info {};
    // Any failure of stat counts as absent, a link to a missing target or a folder that may not be
    // searched included.
    return !path.IsEmpty() && ::stat(ToNativePath(path.std()).c_str(), &info) == 0;
}

CString DefaultIconPath()
{
    const CString folder = GetInstallFolder();
    // Without the test an empty folder would leave a separator and the file name, a path in the
    // root.
    return folder.IsEmpty() ? CString() : folder + kPathSeparator + "PFicon.ico";
}

void PumpProgressDialog(CLoadProgress& progress)
{
    if (!pf::ui::IsInitialised())
        return;
    // The record may have no bar, or one of another kind; the cast gives null for both.
    auto* bar = dynamic_cast<CProgressDlgBar*>(progress.GetProgressBar());
    CDialog* dialog = bar ? &bar->GetDialog() : nullptr;
    // The dialog object can exist without its window, so the handle is tested as well before input
    // is directed to it.
    pf::ui::PumpProgressMessages(dialog && dialog->m_hWnd ? dialog : nullptr);
}

} // namespace pf

bool BrowseForFolder(CWnd* owner, CString& path)
{
    // Held in a local because the chooser is given a bare pointer into it. A path that is not
    // there becomes a null pointer, not an empty text.
    const std::string start = pf::PathExists(path) ? pf::ToNativePath(path.std()) : std::string();
    CFolderPickerDialog chooser(start.empty() ? nullptr : start.c_str(), 0, owner);
    chooser.m_ofn.lpstrTitle = "Please select a folder and press 'OK'.";
    if (chooser.DoModal() != IDOK || chooser.GetPathName().IsEmpty())
        return false;
    path = chooser.GetPathName();
    return true;
}

// ---------------------------------------------------------------------------
// CVSTDlg

// Without a "Plugins Folder" a plug-in goes where the program looks for
// plug-ins first (~/.vst, or the first folder of VST_PATH), not into the
// file system's root.
CVSTDlg::CVSTDlg(UINT templateId, CWnd* parent)
    : CDialog(templateId, parent),
      m_strFolder(pf::PrimaryPluginFolder()),
      m_bSaveCompiledCode(GetAppSettings().m_bSaveSseWithPlugin ? BST_CHECKED : BST_UNCHECKED)
{
    // The template has to be known before a window can be made from its id, and the constructor
    // runs before that.
    RegisterTemplates();
}

void CVSTDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, kExportNameId, m_strPluginName);
    DDX_Text(pDX, kExportFolderId, m_strFolder);
    DDX_Text(pDX, kVstPluginIdId, m_strPluginId);
    DDX_Control(pDX, kExportProgressId, m_pProgress);
    DDX_Radio(pDX, kVstEffectRadioId, m_nType);
    DDX_Text(pDX, kExportVendorId, m_strVendor);
    DDX_Text(pDX, kExportVersionId, m_strVersion);
    DDX_Check(pDX, kExportSaveCodeId, m_bSaveCompiledCode);
}

BOOL CVSTDlg::OnInitDialog()
{
    // The base goes first, as m_pProgress is tested right after it.
    CDialog::OnInitDialog();
    if (m_pProgress)
        m_pProgress->ShowWindow(SW_HIDE);
    const CAppSettings& settings = GetAppSettings();
    // For each text the order is the value set by the caller, then the last one used, then a fixed
    // or random one where there is such a fallback.
    if (m_strPluginName.IsEmpty())
        m_strPluginName = settings.m_lastPluginName;
    if (m_strPluginName.IsEmpty())
        m_strPluginName = "PatchforgeVST";
    if (m_strPluginId.IsEmpty())
        m_strPluginId = settings.m_lastPluginsId;
    if (m_strPluginId.IsEmpty()) {
        // The random id first takes the controls' values: they must hold
        // the name just chosen, not the empty one they started with.
        UpdateData(FALSE);
        // Vendor and version pass through the controls still empty here, so the tests below find
        // them empty and fill them.
        OnRandomId();
    }
    if (m_strVendor.IsEmpty())
        m_strVendor = settings.m_lastVendorName;
    if (m_strVersion.IsEmpty())
        m_strVersion = FormatInt(settings.m_lastPluginVersion);
    UpdateData(FALSE);
    return TRUE;
}

void CVSTDlg::OnRandomId()
{
    // Keeps what was typed in the other controls, which the second UpdateData writes back. With a
    // fixed clock in m_pUtcNow the id is fixed as well.
    UpdateData(TRUE);
    m_strPluginId = pf::RandomPluginId(pf::PluginIdSeed(m_pUtcNow()));
    UpdateData(FALSE);
}

void CVSTDlg::OnKillFocusFolder()
{
    KeepExistingFolder(*this, m_strFolder);
}

void CVSTDlg::OnBrowseFolder()
{
    BrowseInto(*this, m_strFolder);
}

void CVSTDlg::OnOK()
{
    // Enter presses OK without moving the focus, so the folder edit may not have sent its
    // EN_KILLFOCUS yet.
    OnKillFocusFolder();
    UpdateData(TRUE);
    CAppSettings& settings = GetAppSettings();
    settings.m_lastPluginName = m_strPluginName;
    settings.m_pluginsFolder = m_strFolder;
    settings.m_lastPluginsId = m_strPluginId;
    settings.m_lastVendorName = m_strVendor;
    // The settings hold the version as a number, while m_strVersion keeps the full text. The
    // effect or instrument choice is not stored and stays in m_nType alone.
    settings.m_lastPluginVersion = pf::LeadingInteger(m_strVersion);
    settings.m_bSaveSseWithPlugin = m_bSaveCompiledCode == BST_CHECKED;
    m_bAccepted = 1;
    CDialog::OnOK();
}

// TRUE marks a command as handled; whatever matches no branch, OK and Cancel included, is left to
// the base class.
BOOL CVSTDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (IsClick(wParam, kExportBrowseId))
        OnBrowseFolder();
    else if (IsClick(wParam, kVstRandomIdButtonId))
        OnRandomId();
    else if (IsFolderLeft(*this, wParam))
        OnKillFocusFolder();
    else
        return CDialog::OnCommand(wParam, lParam);
    return TRUE;
}

void CVSTDlg::OnDestroy()
{
    // The control goes with the window, so the pointer must not outlive it.
    m_pProgress = nullptr;
    CDialog::OnDestroy();
}

// ---------------------------------------------------------------------------
// CEXEDlg

CEXEDlg::CEXEDlg(UINT templateId, CWnd* parent)
    : CDialog(templateId, parent),
      m_strFolder(GetAppSettings().m_exeFolder),
      m_bSaveCompiledCode(GetAppSettings().m_bSaveSseWithPlugin ? BST_CHECKED : BST_UNCHECKED)
{
    RegisterTemplates();
}

// The icon path has no control, so UpdateData never touches m_strIconPath; the icon handlers
// change it directly.
void CEXEDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, kExportNameId, m_strAppName);
    DDX_Text(pDX, kExportFolderId, m_strFolder);
    DDX_Control(pDX, kExportProgressId, m_pProgress);
    DDX_Control(pDX, kExeIconPreviewId, m_pIconPreview);
    DDX_Text(pDX, kExportVendorId, m_strVendor);
    DDX_Text(pDX, kExportVersionId, m_strVersion);
    DDX_Text(pDX, kExeAboutTextId, m_strAboutText);
    DDX_Check(pDX, kExeLaunchId, m_bLaunchWhenDone);
    DDX_Check(pDX, kExportSaveCodeId, m_bSaveCompiledCode);
}

BOOL CEXEDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_pProgress)
        m_pProgress->ShowWindow(SW_HIDE);
    const CAppSettings& settings = GetAppSettings();
    if (m_strAppName.IsEmpty())
        m_strAppName = settings.m_lastExeName;
    if (m_strAppName.IsEmpty())
        m_strAppName = "Patchforge Application";
    if (m_strVendor.IsEmpty())
        m_strVendor = settings.m_lastVendorName;
    if (m_strVersion.IsEmpty())
        m_strVersion = FormatInt(settings.m_lastExeVersion);
    if (m_strAboutText.IsEmpty())
        m_strAboutText = settings.m_aboutText;
    if (m_strIconPath.IsEmpty())
        m_strIconPath = settings.m_iconPath;
    // m_strIconPath stays empty when the default is shown, so OK stores an empty path and not the
    // default icon's location.
    ShowIcon(m_strIconPath.IsEmpty() ? pf::DefaultIconPath() : m_strIconPath);
    // Unlike the texts above, this replaces whatever the caller had set.
    m_bLaunchWhenDone = settings.m_bLaunchExeOnCompletion ? BST_CHECKED : BST_UNCHECKED;
    UpdateData(FALSE);
    return TRUE;
}

void CEXEDlg::ShowIcon(const CString& path)
{
    std::unique_ptr<Gdiplus::Bitmap> icon = pf::LoadIconImage(pf::ToNativePath(path.std()));
    // The preview lets go of the old icon before it is freed.
    if (m_pIconPreview)
        m_pIconPreview->SetIcon(icon.get());
    // The preview was given a bare pointer, so m_pIcon has to own the bitmap for as long as it is
    // shown. This assignment frees the previous one.
    m_pIcon = std::move(icon);
}

void CEXEDlg::OnChooseIcon()
{
    CFileDialog chooser(TRUE, "ico", "myicon.ico", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
        "Icon Files (*.ico)|*.ico||", this);
    chooser.m_ofn.lpstrTitle = "Select an icon for your application";
    if (chooser.DoModal() != IDOK)
        return;
    const CString path = chooser.GetPathName();
    // The file is loaded once just as a test, before any member changes, so a bad choice leaves
    // both path and preview as they were.
    if (!pf::PathExists(path) || !pf::LoadIconImage(pf::ToNativePath(path.std())))
        return;
    m_strIconPath = path;
    ShowIcon(path);
}

void CEXEDlg::OnDefaultIcon()
{
    // Empty stands for the default, whose path is looked up again whenever it is needed.
    m_strIconPath.Empty();
    ShowIcon(pf::DefaultIconPath());
}

void CEXEDlg::OnKillFocusFolder()
{
    KeepExistingFolder(*this, m_strFolder);
}

void CEXEDlg::OnBrowseFolder()
{
    BrowseInto(*this, m_strFolder);
}

void CEXEDlg::OnOK()
{
    OnKillFocusFolder();
    UpdateData(TRUE);
    CAppSettings& settings = GetAppSettings();
    settings.m_lastExeName = m_strAppName;
    settings.m_exeFolder = m_strFolder;
    // The vendor and the compiled code choice share their settings with CVSTDlg, so the last
    // dialog accepted sets the default for both; name, folder and version are kept apart.
    settings.m_lastVendorName = m_strVendor;
    settings.m_lastExeVersion = pf::LeadingInteger(m_strVersion);
    settings.m_bLaunchExeOnCompletion = m_bLaunchWhenDone == BST_CHECKED;
    settings.m_bSaveSseWithPlugin = m_bSaveCompiledCode == BST_CHECKED;
    settings.m_iconPath = m_strIconPath;
    settings.m_aboutText = m_strAboutText;
    m_bAccepted = 1;
    CDialog::OnOK();
}

BOOL CEXEDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (IsClick(wParam, kExportBrowseId))
        OnBrowseFolder();
    else if (IsClick(wParam, kExeChooseIconId))
        OnChooseIcon();
    else if (IsClick(wParam, kExeDefaultIconId))
        OnDefaultIcon();
    else if (IsFolderLeft(*this, wParam))
        OnKillFocusFolder();
    else
        return CDialog::OnCommand(wParam, lParam);
    return TRUE;
}

void CEXEDlg::OnDestroy()
{
    // The order matters: the preview drops its pointer first, then the bitmap is freed, then the
    // control pointers are cleared.
    if (m_pIconPreview)
        m_pIconPreview->SetIcon(nullptr);
    m_pIcon.reset();
    m_pIconPreview = nullptr;
    m_pProgress = nullptr;
    CDialog::OnDestroy();
}

// ---------------------------------------------------------------------------
// CProgressDlg

void CProgressDlgBar::SetRange(int lower, int upper)
{
    // Progress can still be reported before the window exists or after it is gone; such calls do
    // nothing.
    if (m_dialog.m_pProgress)
        m_dialog.m_pProgress->SetRange32(lower, upper);
}

void CProgressDlgBar::SetPos(int position)
{
    if (m_dialog.m_pProgress)
        m_dialog.m_pProgress->SetPos(position);
}

CProgressDlg::CProgressDlg(CSynth* root, CWnd* parent) : CDialog(kProgressDialogId, parent), m_pRoot(root)
{
    RegisterTemplates();
}

// A changed m_strMessage shows only after UpdateData(FALSE), while the bar is moved directly
// through m_pProgress.
void CProgressDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, kExportProgressId, m_pProgress);
    DDX_Text(pDX, kProgressTextId, m_strMessage);
}

void CProgressDlg::OnCancel()
{
    // Without a root or a current record there is nothing to cancel and just the dialog ends. The
    // flag is all that is set here; the work itself is not stopped by this call.
    if (CLoadProgressBase* progress = m_pRoot ? m_pRoot->GetLoadProgress() : nullptr)
        progress->m_cancelled = 1;
    CDialog::OnCancel();
}

void CProgressDlg::OnDestroy()
{
    // From here on the bar object ignores SetRange and SetPos, but it stays valid as long as the
    // dialog object it belongs to.
    m_pProgress = nullptr;
    CDialog::OnDestroy();
}
