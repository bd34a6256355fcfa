/*
 * Keeps a table of HTML texts by resource id and runs a dialog that shows one of them.
 * OnInitDialog picks a web page or the model, then sends the registered text through the
 * document's Write and Close, which end in ShowDocument and the page's Load. Clicks travel the
 * other way: page, Listener, posted message, OnWndMsg, RunClick, handler. Page, listener and
 * document are made in OnInitDialog and released in PostNcDestroy.
 */
#include "platform/html/DHtmlDialog.h"

#include <map>

#include "platform/html/HtmlPage_p.h"
#include "platform/window/Ui.h"
#include "platform/window/display/TestDriver.h"

IMPLEMENT_DYNAMIC(CDHtmlDialog, CDialog)

using namespace pf::html::detail;

namespace {

// A click of the page, posted to the dialog: wParam the index in the click
// map.
constexpr UINT WM_PF_HTMLCLICK = WM_APP - 0xFF;

std::map<UINT, std::string>& Resources()
{
    // Allocated on first use and never freed, so registration works during static initialization,
    // whatever the order of the files.
    static auto* resources = new std::map<UINT, std::string>;
    return *resources;
}

} // namespace

void pf::html::RegisterHtmlResource(UINT resourceId, std::string html)
{
    Resources()[resourceId] = std::move(html);
}

// ===========================================================================
// CHtmlDocument
// ===========================================================================
void CHtmlDocument::Write(const CString& text)
{
    if (!m_open) {
        m_written.Empty();
        m_open = true;
    }
    m_written += text;
}

void CHtmlDocument::Close()
{
    // Without a Write since the last Close the page stays as it is; writing an empty text still
    // counts and blanks it.
    if (!m_open)
        return;
    m_open = false;
    m_shown = m_written;
    m_written.Empty();
    m_dialog.ShowDocument(m_shown);
}

// ===========================================================================
// CDHtmlDialog
// ===========================================================================

// A click reported by the page runs from the loop: the page is inside its
// own signal then, and a handler may close the dialog, which frees the page.
// A dialog gone by then gets nothing.
class CDHtmlDialog::Listener final : public PageListener {
public:
    explicit Listener(CDHtmlDialog& dialog) : m_dialog(dialog) { }
    void OnBoundElementClick(size_t index) override
    {
        if (m_dialog.m_hWnd)
            ::PostMessage(m_dialog.m_hWnd, WM_PF_HTMLCLICK, WPARAM(index), 0);
    }

private:
    CDHtmlDialog& m_dialog;
};

CDHtmlDialog::CDHtmlDialog(UINT templateId, UINT htmlResourceId, CWnd* parent)
    : CDialog(templateId, parent), m_nHtmlResID(htmlResourceId)
{ }

CDHtmlDialog::~CDHtmlDialog()
{
    // While the page still has its listener and the window its widget.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CDHtmlDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Ids keep the click map's order, because a click comes back as an index: for the second entry
    // the page reports 1, and RunClick calls map[1].
    std::vector<std::string> bound;
    for (const ClickEntry& entry : GetClickMap())
        bound.emplace_back(entry.id);
    m_listener = std::make_unique<Listener>(*this);
    // Kept in a local because making the page can run other events, which may destroy the window
    // and clear m_hWnd.
    const HWND hwnd = m_hWnd;
    std::unique_ptr<Page> page = MakeWebPage(*m_listener, bound);
    if (CWnd::FromHandle(hwnd) != this) // closed while the page was made
        return FALSE;
    m_page = std::move(page);
    if (m_page && !EmbedToolkitWidget(m_page->Widget()))
        m_page.reset();
    if (!m_page) {
        auto model = std::make_unique<ModelPage>(*m_listener, bound);
        // ClickElement is not part of Page, so a second, non-owning pointer is kept.
        m_model = model.get();
        m_page = std::move(model);
    }
    m_document = std::make_unique<CHtmlDocument>(*this);
    const auto resource = Resources().find(m_nHtmlResID);
    m_document->Write(resource == Resources().end() ? CString() : CString(resource->second));
    m_document->Close();
    return TRUE;
}

CHtmlDocument* CDHtmlDialog::GetDHtmlDocument()
{
    return m_hWnd ? m_document.get() : nullptr;
}

void CDHtmlDialog::ShowDocument(const CString& text)
{
    if (m_page)
        m_page->Load(pf::ToDisplayUtf8(text));
}

void CDHtmlDialog::RunClick(size_t index)
{
    // The map is fetched afresh, so GetClickMap must return the same order each time; an index
    // past its end or a null handler is ignored.
    const std::vector<ClickEntry> map = GetClickMap();
    if (index < map.size() && map[index].handler)
        (this->*map[index].handler)();
}

BOOL CDHtmlDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_PF_HTMLCLICK) {
        RunClick(size_t(wParam));
        *result = 0;
        return TRUE;
    }
    // The result is 1 when the model has the element, bound or not; a bound one's handler runs
    // later, from the posted message.
    if (message == pf::ui::test::WM_PF_CLICKHTMLELEMENT) {
        *result = m_model && lParam && m_model->ClickElement(reinterpret_cast<const char*>(lParam));
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

void CDHtmlDialog::PostNcDestroy()
{
    CDialog::PostNcDestroy();
    m_document.reset();
    // Points into m_page, so it is cleared before the page goes; the listener goes last because
    // the page refers to it.
    m_model = nullptr;
    m_page.reset();
    m_listener.reset();
}
