// Loading the HTML module (webkit/, libpf_html_webkit.so) when the first
// page on the display needs it. Its bytes are part of this library
// (HtmlModuleBytes.S, made by the build; EmbeddedModule.h), so WebKit and
// the libraries only it needs are never loaded by a program that shows no
// HTML dialog on a display. The module calls nothing of the program: it
// reaches the page's listener through its virtual calls only.
#include "platform/html/HtmlPage_p.h"
#include "platform/win32/Locks.h"
#include "platform/window/Ui.h"
#include "platform/window/display/EmbeddedModule.h"

extern "C" const unsigned char pf_html_module_begin[];
extern "C" const unsigned char pf_html_module_end[];

namespace pf::html::detail {

std::unique_ptr<Page> MakeWebPage(PageListener& listener, const std::vector<std::string>& bound)
{
    if (pf::ui::CurrentBackend() != pf::ui::BackendKind::Display)
        return nullptr;
    static const auto entry = reinterpret_cast<MakeWebPageFn>(pf::ui::LoadEmbeddedModule(
        "pf-html-webkit", "HTML module", pf_html_module_begin, pf_html_module_end, kWebPageEntry));
    if (!entry)
        return nullptr;
    // The first page compiles the content filter, waiting in the display's
    // loop: other events may run meanwhile, as in a modal loop.
    pf::GraphMutexReleaseScope release;
    return std::unique_ptr<Page>(entry(&listener, &bound));
}

} // namespace pf::html::detail
