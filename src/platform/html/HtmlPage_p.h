// The page of an HTML dialog, behind one interface with two back ends: on
// the display a WebKitGTK web view (webkit/, the HTML module, loaded on first
// use), off-screen a model that keeps the text and knows its element ids.
// A page never runs the script of its markup, never loads anything from
// outside (http, https, ws, wss, ftp and file sub-resources are blocked),
// never navigates away from the text it was given and opens no windows: the
// HTML comes from a schematic, which may be anyone's. Clicks on the bound
// elements are the only thing a page reports. Private to src/platform/html.
//
// Everything here runs on the GUI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pf::html::detail {

class PageListener {
public:
    // The user clicked the bound element (or an element inside it) whose
    // index in the bound list is given. [gui]
    virtual void OnBoundElementClick(size_t index) = 0;

protected:
    ~PageListener() = default;
};

class Page {
public:
    virtual ~Page() = default;
    // Shows the text (UTF-8) in place of the page's document. [gui]
    virtual void Load(const std::string& html) = 0;
    // The toolkit widget that shows the page (a GtkWidget*); null for the
    // model. [gui]
    virtual void* Widget() = 0;
};

// The model: clicks come from ClickElement. [gui]
class ModelPage : public Page {
public:
    ModelPage(PageListener& listener, std::vector<std::string> bound);
    void Load(const std::string& html) override;
    void* Widget() override { return nullptr; }
    // Clicks the element of this id: a bound one reaches the listener. False
    // when the page has no such element. [gui]
    bool ClickElement(const std::string& id);

private:
    PageListener& m_listener;
    std::vector<std::string> m_bound;
    std::vector<std::string> m_ids; // the element ids of the page's text
};

// The HTML module's entry (kWebPageEntry): a web page reporting clicks on
// the bound element ids to the listener, which outlives it; null when WebKit
// cannot make one.
using MakeWebPageFn = Page* (*)(PageListener* listener, const std::vector<std::string>* bound);
inline constexpr char kWebPageEntry[] = "PfMakeWebPage";

// A web page on the display, from the HTML module (loaded on first use);
// null without a display or when the module cannot be loaded (one line on
// stderr). [gui]
std::unique_ptr<Page> MakeWebPage(PageListener& listener, const std::vector<std::string>& bound);

} // namespace pf::html::detail
