// CProgramWindows: the windows of a run of the program and the document they
// show: the stand-alone application's frame and view (CShellWindows), or in
// edit mode (IsEditMode) the schematic editor frame, on a new schematic when
// the document holds none.
//
// The editor's New and Open replace the document (CEditorDocumentHost); the
// front-panel run's "Edit Schematic" continues in the edit mode in this
// process: the schematic is read again from its file with both product
// flags clear (the front panel's load left its links without bend points,
// which a save would lose), or a new schematic when the run showed the start
// picture. A program that runs its own package never offers it. [gui]
#pragma once

#include <memory>
#include <string>

#include "editor/tools/EditorFrame.h"
#include "shell/SchematicTrust.h"
#include "platform/mfc/String.h"

class CEXEDoc;
class CShellWindows;
class CWnd;

class CProgramWindows : public CEditorDocumentHost {
public:
    CProgramWindows();
    ~CProgramWindows() override;
    CProgramWindows(const CProgramWindows&) = delete;
    CProgramWindows& operator=(const CProgramWindows&) = delete;

    // Who answers whether a file whose components reach outside the
    // program may run, when the editor opens one; none: such a file is
    // not opened; also asked before the editor's toolbox places a module
    // that must be trusted. Where it is given, a module of a held schematic
    // is asked about before it is exported, in the export's own dialog
    // (pf::AskToExport through pf::SetExportTrustAsker, until these windows
    // go).
    void SetTrustAsker(pf::TrustAsker ask);
    // The run shows its own package: no "Edit Schematic".
    void SetRunsOwnPackage(bool ownPackage) { m_bOwnPackage = ownPackage; }
    // The SHA-256 of the schematic file the run opened: "Edit Schematic"
    // reads it again without asking while the file is unchanged and its
    // schematic ran.
    void SetRunningDigest(const std::string& digest) { m_runningDigest = digest; }

    // In the edit mode: the editor frame made, not shown, while the
    // document is still to be read (Open shows it on the document);
    // nothing otherwise.
    void PrepareEditor(const CString& schematicPath);
    // Takes the document and opens the windows on it: the editor frame
    // (schematicPath is CSynth::m_schematicPath and names the title) or the
    // front panel's; the main window is the frame made. False when a window
    // cannot be made.
    bool Open(std::unique_ptr<CEXEDoc> doc, const CString& schematicPath);
    // The main window (the frame); null before Open.
    CWnd* Frame() const;
    CEditorFrame* EditorFrame() const { return m_editor.get(); }
    CShellWindows& Shell() { return *m_shell; }
    // The document shown; null before Open.
    CEXEDoc* Doc() const { return m_doc.get(); }
    // The windows go, then the document.
    void Close();

    // ----- CEditorDocumentHost
    // The file read and its trust asked first; then the frame leaves the
    // old document, which goes (its devices with it), and opens on the new
    // one. A file that cannot be loaded after all leaves a new schematic.
    bool ReplaceDocument(const CString& path) override;

    // The front-panel run goes on in the edit mode on its schematic file
    // (none: a new schematic); nothing in the edit mode. Posted by "Edit
    // Schematic", so that the frame whose command it was is left first.
    void SwitchToEditor();

private:
    // The editor frame on the document, the main window.
    bool OpenEditor(const CString& schematicPath);
    // A document for the editor on the file (empty: a new schematic); null,
    // with the reason shown, when the file cannot be opened or is not
    // trusted. A file with that digest needs no trust question.
    std::unique_ptr<CEXEDoc> ReadDocument(const CString& path, const std::string& trustedDigest);

    std::unique_ptr<CShellWindows> m_shell;
    std::unique_ptr<CEditorFrame> m_editor;
    std::unique_ptr<CEXEDoc> m_doc;
    CString m_path;
    pf::TrustAsker m_ask;
    std::string m_runningDigest;
    bool m_bOwnPackage = false;
};
