// CProgramWindows: the windows of a run of the program on its document:
// the stand-alone application's frame and view (CShellWindows), or in
// edit mode (IsEditMode) the schematic editor frame on a new schematic
// when the document holds none. [gui]
#pragma once

#include <memory>

#include "platform/mfc/String.h"

class CEditorFrame;
class CEXEDoc;
class CShellWindows;
class CWnd;

class CProgramWindows {
public:
    CProgramWindows();
    ~CProgramWindows();
    CProgramWindows(const CProgramWindows&) = delete;
    CProgramWindows& operator=(const CProgramWindows&) = delete;

    // The editor frame opens on schematicPath (CSynth::m_schematicPath,
    // the title); the main window is the frame made. False when a window
    // cannot be made.
    bool Open(CEXEDoc& doc, const CString& schematicPath);
    // The main window (the frame); null before Open.
    CWnd* Frame() const;
    CEditorFrame* EditorFrame() const { return m_editor.get(); }
    CShellWindows& Shell() { return *m_shell; }
    // The windows go, before the document does.
    void Close();

private:
    std::unique_ptr<CShellWindows> m_shell;
    std::unique_ptr<CEditorFrame> m_editor;
};
