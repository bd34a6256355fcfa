#include "app/ProgramWindows.h"

#include <mutex>

#include "editor/EditorFrame.h"
#include "exe/EXEDoc.h"
#include "exe/EXEView.h"
#include "exe/MainFrame.h"
#include "exe/ProductFlags.h"
#include "platform/win32/Locks.h"

CProgramWindows::CProgramWindows() : m_shell(std::make_unique<CShellWindows>()) {}

CProgramWindows::~CProgramWindows()
{
    Close();
}

bool CProgramWindows::Open(CEXEDoc& doc, const CString& schematicPath)
{
    if (!IsEditMode()) {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        return m_shell->Open(doc);
    }
    doc.NewSchematic();
    m_editor = std::make_unique<CEditorFrame>();
    AfxSetMainWnd(m_editor.get());
    return m_editor->Open(doc, schematicPath);
}

CWnd* CProgramWindows::Frame() const
{
    return m_editor ? static_cast<CWnd*>(m_editor.get()) : static_cast<CWnd*>(m_shell->Frame());
}

void CProgramWindows::Close()
{
    if (m_editor && AfxGetMainWnd() == m_editor.get())
        AfxSetMainWnd(nullptr);
    m_editor.reset();
    m_shell->Close();
}
