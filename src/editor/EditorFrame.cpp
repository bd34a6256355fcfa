/*
 * Builds and tears down the editor's window: a navigator strip on top, the schematic in the
 * middle, and a status bar with the zoom control at its right end. Open ties the frame to a
 * document and its engine, creates the children, and then connects them through the schematic's
 * modifier. Those links are plain pointers to objects the frame owns, so Close undoes them before
 * it destroys anything. The title follows the stored path and the modified flag.
 */
#include "editor/EditorFrame.h"

#include <mutex>

#include "core/module/InstCustom.h"
#include "editor/EditorResources.h"
#include "exe/EXEDoc.h"
#include "exe/Synth.h"
#include "platform/win32/Locks.h"

namespace {

// "/home/me/Filter.pf" gives "Filter.pf"; a path without a slash comes back whole, and one ending
// in a slash gives an empty name.
CString BaseNameOf(const CString& path)
{
    const std::string text = path.GetString();
    const size_t slash = text.find_last_of('/');
    return CString(slash == std::string::npos ? text.c_str() : text.c_str() + slash + 1);
}

} // namespace

// With the modified flag set, "/tmp/Filter.pf" becomes "Filter.pf* - Patchforge Editor"; an empty
// path shows as "Untitled".
CString EditorTitleOf(const CString& schematicPath, bool modified)
{
    const CString name = schematicPath.IsEmpty() ? CString("Untitled") : BaseNameOf(schematicPath);
    return name + (modified ? "* - Patchforge Editor" : " - Patchforge Editor");
}

CEditorFrame::CEditorFrame() = default;

CEditorFrame::~CEditorFrame()
{
    Close();
}

bool CEditorFrame::Open(CEXEDoc& doc, const CString& schematicPath)
{
    RegisterEditorResources();
    m_name = schematicPath;
    m_pDoc = &doc;
    m_bModified = false;
    if (!Create(nullptr, EditorTitleOf(schematicPath).GetString(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                CRect(0, 0, kClientWidth, kClientHeight)))
        return false;
    // Held until Open returns, so the engine's fields, the children and the first view are set up
    // as one step for whoever takes the graph lock.
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    CSynth& engine = doc.GetSynth();
    engine.m_schematicPath = schematicPath;
    // The engine now points back at this frame. A failure further down leaves that link in place,
    // and Close, which the destructor also calls, removes it.
    engine.m_pEditorHost = this;
    m_schematic = std::make_unique<CSchematicWnd>();
    // The engine first: the window's mode decides the buffers its first
    // size takes.
    m_schematic->AttachSynth(&engine);
    if (!CreateChildren())
        return false;
    CSchematicModifier& modifier = m_schematic->GetModifier();
    modifier.AttachNavigator(m_navigator.get());
    modifier.AttachZoomControl(m_zoom.get());
    m_schematic->SetStatusBar(m_status.get());
    if (CInstCustom* top = doc.GetTopModule())
        modifier.ShowInside(CInstRef(top));
    m_schematic->PlaceComponentWindows();
    m_schematic->RedrawAll();
    OnUpdateFrameTitle(TRUE);
    ActivateFrame(SW_SHOW);
    m_schematic->SetFocus();
    return true;
}

bool CEditorFrame::CreateChildren()
{
    m_navigator = std::make_unique<CSchematicNavigator>();
    m_status = std::make_unique<CEditorStatusBar>();
    // Keeps the bar's own content clear of the zoom control, which RecalcLayout lays over its
    // right end.
    m_status->SetRightReserve(kZoomControlWidth);
    m_zoom = std::make_unique<CZoomControl>();
    // The children start with empty rectangles; RecalcLayout gives them their real sizes once all
    // four exist.
    const CRect none(0, 0, 0, 0);
    if (!m_navigator->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, none, this, kNavigatorId) ||
        !m_schematic->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, none, this, kSchematicWindowId) ||
        !m_status->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, none, this, kStatusBarId) ||
        !m_zoom->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, none, this, kZoomControlId))
        return false;
    RecalcLayout();
    return true;
}

void CEditorFrame::RecalcLayout(BOOL)
{
    // The navigator is created first and the zoom control last, so when both have windows the two
    // children between them do too. Layout requests during creation or after Close return here.
    if (!m_navigator || !m_navigator->GetSafeHwnd() || !m_zoom || !m_zoom->GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    const int width = client.Width();
    // The strip and the bar have fixed heights, and the schematic takes whatever lies between
    // them.
    const int statusTop = client.Height() - CEditorStatusBar::kHeight;
    m_navigator->MoveWindow(0, 0, width, kNavigatorHeight);
    m_schematic->MoveWindow(0, kNavigatorHeight, width, statusTop - kNavigatorHeight);
    m_status->MoveWindow(0, statusTop, width, CEditorStatusBar::kHeight);
    m_zoom->MoveWindow(width - kZoomControlWidth, statusTop, kZoomControlWidth, CEditorStatusBar::kHeight);
}

void CEditorFrame::OnUpdateFrameTitle(BOOL)
{
    SetWindowText(EditorTitleOf(m_name, m_bModified).GetString());
}

void CEditorFrame::SetModified(bool modified)
{
    if (modified == m_bModified)
        return;
    m_bModified = modified;
    // The flag is kept even without a window; only the title update needs one.
    if (GetSafeHwnd())
        OnUpdateFrameTitle(TRUE);
}

CInstBase* CEditorFrame::GetTopModule() const
{
    return m_pDoc ? m_pDoc->GetTopModule() : nullptr;
}

void CEditorFrame::Close()
{
    // Clears the link only if it still names this frame, so an editor that has since taken over
    // the engine keeps its own.
    if (m_pDoc && m_pDoc->GetSynth().m_pEditorHost == this)
        m_pDoc->GetSynth().m_pEditorHost = nullptr;
    m_pDoc = nullptr;
    // The strip and the control leave the editing object before it goes
    // with the window; the window leaves the engine.
    if (m_schematic) {
        m_schematic->GetModifier().AttachNavigator(nullptr);
        m_schematic->GetModifier().AttachZoomControl(nullptr);
        m_schematic->SetStatusBar(nullptr);
    }
    // Windows go in the reverse of their creation order, while the C++ objects behind them still
    // exist; the resets follow. After that the pointers are null, so a second Close, such as the
    // destructor's, finds nothing left to do.
    for (CWnd* child : {static_cast<CWnd*>(m_zoom.get()), static_cast<CWnd*>(m_status.get()),
                        static_cast<CWnd*>(m_schematic.get()), static_cast<CWnd*>(m_navigator.get())})
        if (child && child->GetSafeHwnd())
            child->DestroyWindow();
    m_zoom.reset();
    m_status.reset();
    m_schematic.reset();
    m_navigator.reset();
    if (GetSafeHwnd())
        DestroyWindow();
}
