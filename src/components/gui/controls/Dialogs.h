// The dialog components: File Dialog (103) the file chooser, Colour Dialog
// (171) the colour chooser, Message Box (18) a box with a result, Custom
// Dialog (285) a modal dialog whose content the front-panel components
// behind its View output draw and operate, DHtml Dialog (371) a modeless
// dialog showing an HTML text, which never runs the text's script nor loads
// anything from outside (platform/html/DHtmlDialog.h).
//
// The modal ones run their dialog inside the trigger that opened them; the
// window layer's modal loop keeps timers and repaints going meanwhile, so an
// open trigger reaching a component whose dialog is up is ignored (a ticker
// would otherwise stack dialogs without bound). Dialogs have no owner
// window; the layer keeps them above the program's main window.
//
// Threads: everything here runs on the GUI thread, under the graph mutex,
// which the layer gives up while a dialog waits for the user.
#pragma once

#include <memory>
#include <vector>

#include "components/gui/GuiComponents.h"
#include "core/graph/InstBase.h"
#include "engine/EngineNeighbours.h"
#include "platform/html/DHtmlDialog.h"
#include "platform/window/dialogs/Dialog.h"

class CSynth;

// ===========================================================================
// CInstFileDialog (103): inputs 0 open, 1 filters, 2 type (0 save), 3 title,
// 4 start folder, 5 default name, 6 default extension; outputs 0 the chosen
// path, 1 OK, 2 Cancel.
// ===========================================================================
class CInstFileDialog : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    CString R2L_GetString(int stamp, short index, int mode) override; // slot 65: the path [any]
    void L2R_TriggerId(int stamp, short index) override;             // slot 91: pin 0 opens [gui]
    // slot 115: the first item, a text, becomes the path; output 0 fires
    // with a new stamp. [gui]
    void OnEditDone(CPtrArray* items) override;
    bool TriggerOnNewLink(short inIndex) override; // slot 138: false [gui]

    // The filter shown when none, or none whole, is given.
    static constexpr const char* kDefaultFilter = "All files (*.*)|*.*||";

    CString m_path;

private:
    void Open(int stamp);
    // The start folder of input 4 (see the .cpp); empty for none.
    CString StartFolder(int stamp);

    bool m_bOpen = false;
};

// ===========================================================================
// CInstColourDialog (171): inputs 0 open, 1 alpha, 2 preset colour; outputs
// 0 the chosen colour, 1 OK, 2 Cancel. Stores the chosen colour as the bytes
// red, green, blue.
// ===========================================================================
class CInstColourDialog : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    void LoadData(CArchive& archive, WORD fileVersion) override; // slot 23 [gui]
    void SaveData(CArchive& archive) override;                  // slot 24 [gui]
    // slot 67: alpha (255, or input 1's low 8 bits with a new stamp when
    // linked) over the chosen colour; rebuilt on every pull. [any]
    Gdiplus::ARGB* R2L_GetColor(int stamp, short index) override;
    // slot 91: pin 2 presets the chooser from input 2; pin 0 does the same,
    // then opens it. [gui]
    void L2R_TriggerId(int stamp, short index) override;

    COLORREF m_chosen = 0;                     // red in bits 0-7
    Gdiplus::ARGB m_output = 0xFF000000;       // what output 0 answers

private:
    void TakePreset(int stamp);
    void Open(int stamp);

    bool m_bOpen = false;
};

// ===========================================================================
// CInstMessageBox (18): inputs 0 open, 1 text, 2 title, 3 icon, 4 type;
// output 0 the result (true for OK and Yes).
// ===========================================================================
class CInstMessageBox : public CInstNamedByGuiTable<CInstBase> {
public:
    using CInstNamedByGuiTable::CInstNamedByGuiTable;

    bool R2L_GetBoolean(int stamp, short index) override; // slot 70 [any]
    void L2R_TriggerId(int stamp, short index) override;  // slot 91: pin 0 shows the box [gui]
    bool TriggerOnNewLink(short inIndex) override;        // slot 138: false [gui]

    // The message box style of the icon and type inputs.
    static UINT BoxStyle(int icon, int type);

    int m_result = 1; // IDOK until a box answered

private:
    bool m_bOpen = false;
};

// ===========================================================================
// CInstCustomDialog (285): inputs 0 Width, 1 Height, 2 Step (no effect), 3
// Show, 4 Hide; output 0 View. While its dialog is up the component heads
// the view chain behind output 0 at zoom 8, from (0, 0): one grid square is
// eight pixels.
// ===========================================================================
class CPFCustomDlg;

class CInstCustomDialog : public CInstNamedByGuiTable<CInstBase> {
public:
    CInstCustomDialog(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                      BYTE gridY);
    ~CInstCustomDialog() override;

    // slot 21: the record's source becomes this component; on down output
    // 0 with a new stamp. [gui]
    void OnLButtonDown(CMouseEvent* event) override;
    // slot 22: output 0's hit test (flag 1, new stamp). [gui]
    bool OnLButtonDblClk(float x, float y) override;
    // slots 86, 87: the whole open dialog is repainted; nothing while it is
    // closed. [gui]
    void R2L_Invalidate(int stamp, short index) override;
    void R2L_InvalidateRegion(int stamp, Gdiplus::Region* region, short index) override;
    // slot 91: pin 3 shows the dialog modally, pin 4 ends it. [gui]
    void L2R_TriggerId(int stamp, short index) override;
    // slot 140: the four values times 8; true. [gui]
    bool R2L_GetWndArea(int stamp, float& x, float& y, float& width, float& height, short index) override;

    static constexpr float kZoom = 8.0f;
    // The dialog's client size without a Width and Height above 0.
    static constexpr int kDefaultWidth = 400;
    static constexpr int kDefaultHeight = 300;

    // The open dialog; null while closed.
    CPFCustomDlg* GetDialog() const { return m_pDialog; }

private:
    void Show(int stamp);
    // The dialog's client size in pixels.
    CSize ClientSize(int stamp);

    CPFCustomDlg* m_pDialog = nullptr;
};

// The dialog of a Custom Dialog while it is shown: the engine's current
// custom dialog, and the alternative parent window of the front panel's edit
// boxes.
class CPFCustomDlg : public CDialog, public CCustomDialogBase {
public:
    static constexpr UINT kTemplateId = 179;
    static constexpr int kCursorId = 104;

    CPFCustomDlg(CInstCustomDialog* owner, CSize clientSize);

    BOOL OnInitDialog() override;
    void InvalidateDialog() override; // [gui]
    // The component goes: the dialog forgets it and ends. [gui]
    void Abandon();
    // The component that opened the dialog; null once it went.
    CInstCustomDialog* GetOwner() const { return m_pOwner; }

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint(CPaintDC& dc) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;

private:
    // A record of the kind at the pixel point handed to the component.
    void SendMouse(int kind, CPoint point);

    CInstCustomDialog* m_pOwner;
    CSize m_clientSize;
    bool m_bPressed = false;
};

// ===========================================================================
// CInstDHtmlDialog (371): input 0 the HTML text, input 1 shows it. The
// dialog is made on the first show, and again after the user closed it.
// ===========================================================================
class CPFDHtmlDialog;

class CInstDHtmlDialog : public CInstNamedByGuiTable<CInstBase> {
public:
    CInstDHtmlDialog(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    // The dialog is closed and freed. [gui]
    ~CInstDHtmlDialog() override;

    // slot 91: pin 1 shows the dialog with input 0's text (new stamp). [gui]
    void L2R_TriggerId(int stamp, short index) override;

    // The dialog, null until first shown; it has no window once the user
    // closed it.
    CPFDHtmlDialog* GetDialog() const { return m_pDialog.get(); }

private:
    std::unique_ptr<CPFDHtmlDialog> m_pDialog;
};

// The modeless HTML dialog: "ButtonOK" and "ButtonCancel" on its page close
// it, as its window's close box does.
class CPFDHtmlDialog : public CDHtmlDialog {
public:
    static constexpr UINT kTemplateId = 105;
    static constexpr UINT kHtmlId = 106;

    CPFDHtmlDialog();

    // Shows the HTML text in place of the page's document; without a
    // document (no window) says so. [gui]
    void SetText(const CString& text);

protected:
    std::vector<ClickEntry> GetClickMap() const override;
};
