// EditorHost: the program's start-up on a schematic file, as patchforge
// runs it (CEXEApp, the editor's frame made, the document's load with its
// default devices, the windows opened on it), with or without its edit
// mode; the audio hosts are the recording doubles. The program's services
// (pf::ProgramServices) must be installed, and the window layer running
// (off-screen or on a display).
#pragma once

#include <memory>
#include <string>

#include "app/ProgramWindows.h"
#include "editor/tools/EditorFrame.h"
#include "shell/EXEApp.h"
#include "shell/EXEDoc.h"
#include "platform/gdiplus/Image.h"
#include "support/EngineDoubles.h"

namespace pf_test {

class EditorHost {
public:
    // An empty path: a new schematic (edit mode only). Opened() tells
    // whether the file loaded and the windows were made. ownPackage: the
    // file stands for the program's own package.
    EditorHost(const std::string& path, bool edit, bool ownPackage = false);
    ~EditorHost();
    EditorHost(const EditorHost&) = delete;
    EditorHost& operator=(const EditorHost&) = delete;

    bool Opened() const { return m_opened; }
    // The document shown (the windows hold it once opened; New, Open and
    // "Edit Schematic" replace it).
    CEXEDoc& Doc();
    CProgramWindows& Windows() { return m_windows; }
    // The editor's schematic window; null outside edit mode.
    CSchematicWnd* Schematic() const;
    // "NAME: N components, M links" of the shown module, then one line per
    // component of it: its type name.
    std::string GraphSummary();
    // The main window as composited on the screen.
    std::unique_ptr<Gdiplus::Bitmap> Picture() const;

    // The audio hosts' doubles, for what they list.
    InstalledHostDoubles& Hosts() { return m_hosts; }

    CallLog m_log;

private:
    // The program's mode is chosen before its application object exists.
    static bool EnterMode(bool edit);

    InstalledHostDoubles m_hosts{&m_log};
    bool m_edit;
    CEXEApp m_app;
    std::unique_ptr<CEXEDoc> m_doc;
    CProgramWindows m_windows;
    bool m_opened = false;
};

} // namespace pf_test
