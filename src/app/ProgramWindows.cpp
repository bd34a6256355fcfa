/*
 * Owns one run's document and the windows on it, as either the front-panel shell or the schematic
 * editor. Both opening and replacing put the document in m_doc before a window is given a
 * reference to it, and closing takes the windows down before the document. ReadDocument turns a
 * path into a document, asking for trust on the way, for both ReplaceDocument and SwitchToEditor.
 * The path kept in m_path lets the switch read the same file again.
 */
#include "app/ProgramWindows.h"

#include <mutex>

#include "app/SchematicFile.h"
#include "export/ExportTrust.h"
#include "shell/CommandLine.h"
#include "shell/EXEApp.h"
#include "shell/EXEDoc.h"
#include "shell/EXEView.h"
#include "shell/MainFrame.h"
#include "shell/TrustDialog.h"
#include "settings/ProductFlags.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "platform/window/Ui.h"

CProgramWindows::CProgramWindows() : m_shell(std::make_unique<CShellWindows>()) {}

CProgramWindows::~CProgramWindows()
{
    Close();
    pf::SetExportTrustAsker(nullptr);
}

bool CProgramWindows::Open(std::unique_ptr<CEXEDoc> doc, const CString& schematicPath)
{
    m_doc = std::move(doc);
    m_path = schematicPath;
    if (IsEditMode())
        return OpenEditor(schematicPath);
    // Stays empty for a run of its own package, which is how the shell learns that there is no
    // editor to offer. The posted call captures this object, which must still exist when it runs.
    std::function<void()> editSchematic;
    if (!m_bOwnPackage)
        editSchematic = [this] { pf::ui::PostToGuiThread([this] { SwitchToEditor(); }); };
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    return m_shell->Open(*m_doc, std::move(editSchematic), schematicPath);
}

void CProgramWindows::SetTrustAsker(pf::TrustAsker ask)
{
    m_ask = std::move(ask);
    // The toolbox may not exist yet; OpenEditor hands it m_ask again once the frame has opened.
    if (m_editor && m_editor->GetToolbox())
        m_editor->GetToolbox()->SetTrustAsker(m_ask);
    // The export asks its own question, where the open's can be asked.
    pf::SetExportTrustAsker(m_ask ? pf::ExportTrustAsker(&pf::AskToExport) : nullptr);
}

void CProgramWindows::PrepareEditor(const CString& schematicPath)
{
    if (!IsEditMode() || m_editor)
        return;
    m_editor = std::make_unique<CEditorFrame>();
    m_editor->SetDocumentHost(this);
    // A frame that cannot be made is made again, and fails, when it opens.
    m_editor->Prepare(schematicPath);
}

bool CProgramWindows::OpenEditor(const CString& schematicPath)
{
    m_doc->NewSchematic();
    if (!m_editor) {
        m_editor = std::make_unique<CEditorFrame>();
        m_editor->SetDocumentHost(this);
    }
    const bool opened = m_editor->Open(*m_doc, schematicPath);
    if (m_editor->GetToolbox())
        m_editor->GetToolbox()->SetTrustAsker(m_ask);
    // Once it has a window: closing the main window ends the run.
    AfxSetMainWnd(m_editor.get());
    return opened;
}

CWnd* CProgramWindows::Frame() const
{
    return m_editor ? static_cast<CWnd*>(m_editor.get()) : static_cast<CWnd*>(m_shell->Frame());
}

void CProgramWindows::Close()
{
    // The main window pointer is cleared while the frame still exists, so that it never points to
    // a destroyed window.
    if (m_editor && AfxGetMainWnd() == m_editor.get())
        AfxSetMainWnd(nullptr);
    m_editor.reset();
    m_shell->Close();
    m_doc.reset();
}

std::unique_ptr<CEXEDoc> CProgramWindows::ReadDocument(const CString& path, const std::string& trustedDigest)
{
    if (path.IsEmpty()) {
        CEXEApp::UseSchematicFile(nullptr);
        auto doc = std::make_unique<CEXEDoc>();
        doc->OnNewDocument();
        return doc;
    }
    pf::SchematicFile schematic;
    std::string reason;
    CString message;
    // Both failures fill the message and fall through to the box at the end. On success, release()
    // passes the memory file's ownership to the application.
    if (pf::ReadSchematicFile(path.std(), schematic, reason) != pf::kExitDone) {
        message.Format("Cannot open \"%s\":\n%s", path.GetString(), reason.c_str());
    } else if (!CEXEApp::UseSchematicFile(schematic.file.release())) {
        message.Format("\"%s\" is not a readable schematic: its header cannot be read", path.GetString());
    } else {
        pf::SchematicOrigin origin;
        origin.fromElsewhere = true;
        origin.path = schematic.path;
        origin.digest = schematic.digest;
        // An empty digest never counts as trust, so ReplaceDocument, which passes one, gives none
        // in advance. The digest is of the bytes just read, so a file changed since the run no
        // longer matches.
        origin.trustGiven = !trustedDigest.empty() && trustedDigest == schematic.digest;
        pf::OpenedSchematic opened = pf::OpenSchematicDocument(origin, m_ask);
        switch (opened.outcome) {
        case pf::OpenedSchematic::Outcome::kRuns:
        case pf::OpenedSchematic::Outcome::kHeld:
            return std::move(opened.doc);
        case pf::OpenedSchematic::Outcome::kNotTrusted:
            message.Format("\"%s\" was not opened: it can start programs, write files or run its own machine code",
                           path.GetString());
            break;
        case pf::OpenedSchematic::Outcome::kNotReadable:
            // The load showed its message.
            return nullptr;
        }
    }
    AfxMessageBox(message.GetString(), MB_ICONEXCLAMATION);
    return nullptr;
}

bool CProgramWindows::ReplaceDocument(const CString& path)
{
    if (!m_editor)
        return false;
    // Read before anything is detached: when this fails or trust is refused, the editor keeps its
    // present document.
    std::unique_ptr<CEXEDoc> next = ReadDocument(path, std::string());
    if (!next)
        return false;
    // The frame must let go first, because the assignment to m_doc destroys the old document.
    m_editor->DetachDocument();
    m_doc = std::move(next);
    m_path = path;
    m_doc->NewSchematic();
    return m_editor->AttachDocument(*m_doc, path);
}

void CProgramWindows::SwitchToEditor()
{
    // A second posted switch finds the editor made and does nothing.
    if (m_editor || IsEditMode())
        return;
    // A schematic that ran is trusted again while its file is unchanged.
    const std::string trusted = m_doc && !m_doc->GetSynth().IsHeld() ? m_runningDigest : std::string();
    // The front panel and its engine go first: the editor's engine takes
    // the devices over.
    m_shell->Close();
    m_doc.reset();
    SetEditMode(true);
    m_doc = ReadDocument(m_path, trusted);
    if (!m_doc) {
        // Nothing was edited yet: a new schematic instead.
        m_path.Empty();
        // With the path empty, ReadDocument takes its new-document branch, which does not return
        // null, so OpenEditor has a document to work on.
        m_doc = ReadDocument(m_path, std::string());
    }
    OpenEditor(m_path);
}
