#pragma once

// The dialogs of the components that host plug-ins. CDlgVstSelect lets the
// user pick a plug-in file of the plug-in folder; CDlgVstGui holds a loaded
// plug-in's own editor window and takes pictures of it for the front panel.
// Everything here runs on the GUI thread.

#include "platform/gdiplus/Image.h"
#include "platform/mfc/String.h"
#include "platform/window/dialogs/Dialog.h"
#include "platform/window/controls/ListBox.h"

#include <memory>
#include <vector>

class CVstPluginHost;

// Template and control ids.
inline constexpr UINT kVstSelectDialogId = 173;
inline constexpr int kVstSelectListId = 1043;
inline constexpr int kVstSelectButtonId = 1044;
inline constexpr UINT kVstGuiDialogId = 130;

// What the editor dialog needs of the component that shows it.
class CVstEditorOwner {
public:
    // The host of the loaded plug-in; null while none is loaded. [gui]
    virtual CVstPluginHost* GetPluginHost() const = 0;

protected:
    ~CVstEditorOwner() = default;
};

class CDlgVstSelect : public CDialog {
public:
    // Lists `folder`, or the plug-in folders (PluginFolder.h) when it is
    // empty (the tool-built plug-ins live in a folder of their own).
    explicit CDlgVstSelect(CWnd* parent = nullptr, const CString& folder = CString());

    // Fills the list with the plug-in files of the folders: their regular
    // ".so" files, each name once, sorted ignoring case. [gui]
    BOOL OnInitDialog() override;
    // The list's selection changed: keeps the selected index and text. [gui]
    void OnSelChangeList();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The list (control 1043); null while the dialog is not up.
    CListBox* GetList() const;

    // The last selection, read by the owner after DoModal answers IDOK.
    int m_nSelected = -1;
    CString m_strSelected;

private:
    std::vector<CString> m_folders;
};

class CDlgVstGui : public CDialog {
public:
    CDlgVstGui();
    // Deletes the snapshot (the window, when still up, goes first).
    ~CDlgVstGui() override;

    // Opens the owner's plug-in editor inside the dialog's client area and
    // fits the dialog to it, centred on the desktop; the editor then idles
    // from a timer. Nothing opens without an owner, a loaded plug-in with an
    // editor, or a display (off-screen there is no window to hold it). [gui]
    BOOL OnInitDialog() override;
    // While the editor is open nothing paints the background over it. [gui]
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;
    // Closes the editor while its window still exists. [gui]
    void OnDestroy() override;
    // Closing the dialog hides it; the editor stays open for the next show. [gui]
    void OnOK() override;
    void OnCancel() override;

    // Takes a picture of the editor: the window's size into m_nWidth and
    // m_nHeight, and (width - 6) x (height - 32) of the client area copied
    // to (3, 0) of a new bitmap of that size. [gui]
    void SnapshotEditor();

    BYTE m_bEditorOpen = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::unique_ptr<Gdiplus::Bitmap> m_pSnapshot;
    // Set by the owner after construction; the owner destroys the dialog
    // before it unloads its plug-in.
    CVstEditorOwner* m_pOwner = nullptr;

private:
    CVstPluginHost* LoadedHost() const;
    void FitToEditor(int editorWidth, int editorHeight);
};

namespace pf {

// The dialog's window rectangle around an editor of `editor` size: centred
// on the desktop (each half rounded toward zero), the window's frame
// (window size less client size) added so the client area equals the editor.
CRect EditorDialogRect(CSize editor, CSize desktop, CSize frame);

// Registers the dialogs' templates (173 and 130); the constructors call it. [gui]
void RegisterVstDialogTemplates();

} // namespace pf
