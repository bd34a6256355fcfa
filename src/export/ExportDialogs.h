#pragma once

// The dialogs of a module's export: CVSTDlg collects the options of a
// plug-in export, CEXEDlg those of an application export, and CProgressDlg
// shows the progress of the save that follows and lets the user cancel it.
//
// The option dialogs take their defaults from the application settings and
// store the user's choices into them at OK, in memory: they are saved when
// the settings are saved, as any other change. A folder text that names
// nothing on disk is replaced by the previous folder when its edit box loses
// the focus and again at OK. The dialogs show no messages of their own.
//
// Everything here runs on the GUI thread.

#include <cstdint>
#include <memory>

#include "core/format/LoadProgress.h"
#include "platform/gdiplus/Image.h"
#include "platform/mfc/String.h"
#include "platform/window/controls/Controls.h"
#include "platform/window/dialogs/Dialog.h"

class CSynth;
class CProgressDlg;

// Templates.
inline constexpr UINT kVstExportDialogId = 178;
inline constexpr UINT kExeExportDialogId = 179;
inline constexpr UINT kProgressDialogId = 181;

// Controls, with the same id in every dialog that has them.
inline constexpr int kExportNameId = 1000;
inline constexpr int kExportVendorId = 1001;
inline constexpr int kExportVersionId = 1002;
inline constexpr int kExportSaveCodeId = 1005;
inline constexpr int kProgressTextId = 1006;
inline constexpr int kExeIconPreviewId = 1009;
inline constexpr int kExportFolderId = 1037;
inline constexpr int kExportBrowseId = 1038;
inline constexpr int kVstRandomIdButtonId = 1039;
inline constexpr int kExeChooseIconId = 1040;
inline constexpr int kExeAboutTextId = 1041;
inline constexpr int kExeDefaultIconId = 1042;
inline constexpr int kVstPluginIdId = 1047;
inline constexpr int kExportProgressId = 1048;
inline constexpr int kVstEffectRadioId = 1049;
inline constexpr int kVstInstrumentRadioId = 1050;
inline constexpr int kExeLaunchId = 1080;

namespace pf {

// A time of day in UTC, as far as the random plug-in id reads it.
struct UtcTimeOfDay {
    int minute;
    int second;
    int millisecond;
};

// The system's time of day now. [any]
UtcTimeOfDay CurrentUtcTimeOfDay();

// (minute x 100 + second) x 1000 + milliseconds: 0 to 5,959,999.
uint32_t PluginIdSeed(const UtcTimeOfDay& time);

// The four characters drawn from the system's random generator
// (pf::MsvcRand) started at the seed: each is trunc(r x f x 93 + 32) of the
// generator's next value r, f being 1/32767 in single precision, drawn
// again while it is a space, "!", the double quote, "%", "&", "<" or ">".
// One seed gives one id on every system; the characters lie in 32 to 124.
CString RandomPluginId(uint32_t seed);

// The leading integer of a text as C's atoi reads it (blanks and a sign
// first; 0 without digits), held to the range of int.
int LeadingInteger(const CString& text);

// Whether anything exists on disk at the path (a Windows spelling held in
// old settings is translated). [any]
bool PathExists(const CString& path);

// The default icon of applications: "PFicon.ico" in the install folder;
// empty without an install folder.
CString DefaultIconPath();

// The program's progress pump (EngineServices.h): handles the window
// messages that wait while input reaches only the progress dialog whose
// bar the record moves, or no window at all when the record moves no
// dialog's bar. Nothing before the window layer runs. [gui]
void PumpProgressDialog(CLoadProgress& progress);

} // namespace pf

// The folder chooser, titled "Please select a folder and press 'OK'.",
// starting at the folder in `path` when one is there. True, with the chosen
// folder in `path`, when the user chose one; false leaves `path` alone.
bool BrowseForFolder(CWnd* owner, CString& path);

// ---------------------------------------------------------------------------
// CVSTDlg: the options of a plug-in export.
class CVSTDlg : public CDialog {
public:
    CVSTDlg(UINT templateId = kVstExportDialogId, CWnd* parent = nullptr);

    // Hides the progress bar; fills an empty name, id, vendor and version
    // from the settings ("PatchforgeVST" and a random id when those are
    // empty too). [gui]
    BOOL OnInitDialog() override;
    // Stores the choices into the settings and ends the dialog with IDOK. [gui]
    void OnOK() override;
    // A new random id from the time of day (m_pUtcNow). [gui]
    void OnRandomId();
    // The folder edit lost the focus: a folder that names nothing goes back
    // to the one before. [gui]
    void OnKillFocusFolder();
    // The Browse button: the folder chooser. [gui]
    void OnBrowseFolder();

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnDestroy() override;

    CString m_strPluginName;               // edit 1000
    CString m_strFolder;                   // edit 1037; pf::PrimaryPluginFolder() at first
    CString m_strPluginId;                 // edit 1047
    CProgressCtrl* m_pProgress = nullptr;  // 1048, while the dialog is up
    int m_nType = 0;                       // radio group 1049: 0 effect, 1 instrument
    CString m_strVendor;                   // edit 1001
    CString m_strVersion;                  // edit 1002
    int m_bSaveCompiledCode;               // check box 1005; "Save SSE with plugin" at first
    BYTE m_bAccepted = 0;                  // 1 after OK

    // The clock of the random id.
    pf::UtcTimeOfDay (*m_pUtcNow)() = &pf::CurrentUtcTimeOfDay;
};

// ---------------------------------------------------------------------------
// CEXEDlg: the options of an application export.
class CEXEDlg : public CDialog {
public:
    CEXEDlg(UINT templateId = kExeExportDialogId, CWnd* parent = nullptr);

    // Hides the progress bar; fills empty members from the settings
    // ("Patchforge Application" when the name stays empty), shows the
    // chosen or the default icon and sets the launch box from the
    // settings. [gui]
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnKillFocusFolder();
    void OnBrowseFolder();
    // The icon chooser: an icon file that can be read becomes the icon;
    // anything else changes nothing. [gui]
    void OnChooseIcon();
    // Back to the default icon: the icon path is emptied. [gui]
    void OnDefaultIcon();

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* pDX) override;
    // The preview lets go of the icon, which is freed. [gui]
    void OnDestroy() override;

    CString m_strAppName;                     // edit 1000
    CString m_strFolder;                      // edit 1037; the "Exe Folder" setting at first
    CProgressCtrl* m_pProgress = nullptr;     // 1048, while the dialog is up
    CStatic* m_pIconPreview = nullptr;        // static 1009, while the dialog is up
    CString m_strVendor;                      // edit 1001
    CString m_strVersion;                     // edit 1002
    CString m_strAboutText;                   // edit 1041
    CString m_strIconPath;                    // the chosen .ico file; empty: the default icon
    int m_bLaunchWhenDone = 0;                // check box 1080
    int m_bSaveCompiledCode;                  // check box 1005; "Save SSE with plugin" at first
    std::unique_ptr<Gdiplus::Bitmap> m_pIcon; // shown in 1009; freed when replaced and with the window
    BYTE m_bAccepted = 0;                     // 1 after OK

private:
    // Shows the first image of the icon file (nothing when it cannot be
    // read) in place of the icon shown before, which is freed.
    void ShowIcon(const CString& path);
};

// ---------------------------------------------------------------------------
// The progress dialog's bar as a progress record moves it: the dialog's
// control 1048 while it exists, nothing after.
class CProgressDlgBar : public CProgressBarBase {
public:
    explicit CProgressDlgBar(CProgressDlg& dialog) : m_dialog(dialog) { }
    void SetRange(int lower, int upper) override; // [gui]
    void SetPos(int position) override;           // [gui]
    CProgressDlg& GetDialog() const { return m_dialog; }

private:
    CProgressDlg& m_dialog;
};

// CProgressDlg: made modeless from template 181 while a module is saved.
class CProgressDlg : public CDialog {
public:
    CProgressDlg(CSynth* root, CWnd* parent = nullptr);

    // Cancels the engine root's current progress record, then ends the
    // dialog (the Cancel button, Escape, closing). [gui]
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnDestroy() override;

    // What CLoadProgress::AttachProgressBar takes.
    CProgressBarBase* GetProgressBar() { return &m_bar; }

    CProgressCtrl* m_pProgress = nullptr; // 1048, while the dialog is up
    CString m_strMessage;                 // static 1006
    CSynth* m_pRoot;

private:
    CProgressDlgBar m_bar{*this};
};
