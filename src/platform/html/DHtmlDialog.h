// CDHtmlDialog: a dialog whose client area shows an HTML page: on the display
// a WebKitGTK web view, off-screen a model of the page (HtmlPage_p.h). The
// page shows the dialog's HTML resource once the dialog exists; its
// document can then be written again (CHtmlDocument). The elements of the
// dialog's click map call its handlers when clicked; nothing else on the
// page does anything: its own script never runs and it loads nothing from
// outside, so any HTML may be shown.
//
// The page lives with the dialog's window: a dialog without a window has no
// document. The test driver clicks elements of an off-screen page by id
// (pf::ui::test::Driver::ClickHtmlElement).
//
// Everything here runs on the GUI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/window/dialogs/Dialog.h"

namespace pf::html {

// Registers (or replaces) the HTML text (UTF-8) of a resource id.
void RegisterHtmlResource(UINT resourceId, std::string html);

namespace detail {
class Page;
class ModelPage;
class PageListener;
} // namespace detail

} // namespace pf::html

class CDHtmlDialog;

// The document of a dialog's page, written as a stream: Write appends (the
// first Write after Close starts a new document), Close shows what was
// written in place of the page's document.
class CHtmlDocument {
public:
    explicit CHtmlDocument(CDHtmlDialog& dialog) : m_dialog(dialog) { }
    // [gui]
    void Write(const CString& text);
    void Close();
    // The text of the document the page shows. [gui]
    const CString& GetText() const { return m_shown; }

private:
    CDHtmlDialog& m_dialog;
    CString m_written;
    CString m_shown;
    bool m_open = false;
};

class CDHtmlDialog : public CDialog {
    DECLARE_DYNAMIC(CDHtmlDialog)
public:
    using ClickHandler = void (CDHtmlDialog::*)();
    struct ClickEntry {
        const char* id;
        ClickHandler handler;
    };

    CDHtmlDialog(UINT templateId, UINT htmlResourceId, CWnd* parent = nullptr);
    ~CDHtmlDialog() override;

    // Makes the page in the client area and shows the HTML resource; TRUE.
    // [gui]
    BOOL OnInitDialog() override;
    // The document of the page; null while the dialog has no window. [gui]
    CHtmlDocument* GetDHtmlDocument();

    // Posted clicks of the page, and the driver's clicks by id.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // The page and its document go with the window.
    void PostNcDestroy() override;

protected:
    // The elements whose clicks call a handler, by id. [gui]
    virtual std::vector<ClickEntry> GetClickMap() const { return {}; }

private:
    friend class CHtmlDocument;
    class Listener;

    void ShowDocument(const CString& text);
    void RunClick(size_t index);

    UINT m_nHtmlResID;
    std::unique_ptr<Listener> m_listener;
    std::unique_ptr<pf::html::detail::Page> m_page;
    pf::html::detail::ModelPage* m_model = nullptr; // m_page off-screen
    std::unique_ptr<CHtmlDocument> m_document;
};
