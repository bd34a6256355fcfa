// The HTML module (libpf_html_webkit.so): a page in a WebKitGTK 4.1 web view
// on the display module's GTK, which the program has started. The module
// calls nothing of the program; the page reports to its listener through
// virtual calls only (HtmlPage_p.h).
//
// What a page may do is narrowed to showing its text:
// - the markup's script never runs (enable-javascript-markup off: script
//   elements, event attributes and javascript: links are dropped while the
//   document is parsed); only our own user script runs, which reports
//   clicks on the bound elements through a script-message handler;
// - a content filter blocks every http(s), ws(s), ftp and file load, so a
//   page fetches nothing and tells no server it was shown;
// - navigation is allowed only for the loads the program asks for; links,
//   forms and refreshes go nowhere, and no new window is ever opened;
// - the pages share one ephemeral web context: nothing of theirs is stored.
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "platform/html/HtmlPage_p.h"

namespace pf::html::detail {

namespace {

constexpr char kMessageHandler[] = "patchforgeClick";
constexpr char kFilterId[] = "patchforge-outside-loads-1";
// One rule per scheme: the filter's patterns know no alternatives.
constexpr char kFilterRules[] = R"([
  {"trigger": {"url-filter": "^https?:"}, "action": {"type": "block"}},
  {"trigger": {"url-filter": "^wss?:"}, "action": {"type": "block"}},
  {"trigger": {"url-filter": "^ftp:"}, "action": {"type": "block"}},
  {"trigger": {"url-filter": "^file:"}, "action": {"type": "block"}}
])";
constexpr gint64 kFilterCompileLimitUs = 20 * G_USEC_PER_SEC;

// A JavaScript string literal of the text.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 0x20)
            continue;
        out += c;
    }
    return out + "\"";
}

// Reports a click on a bound element, or on anything inside one, with the
// element's index in the bound list.
std::string ClickScript(const std::vector<std::string>& bound)
{
    std::string ids = "[";
    for (size_t i = 0; i < bound.size(); ++i)
        ids += (i ? "," : "") + Quoted(bound[i]);
    ids += "]";
    return "(function () {\n"
           "  var bound = "
        + ids
        + ";\n"
          "  document.addEventListener('click', function (event) {\n"
          "    for (var node = event.target; node; node = node.parentElement) {\n"
          "      var index = node.id ? bound.indexOf(node.id) : -1;\n"
          "      if (index >= 0) {\n"
          "        event.preventDefault();\n"
          "        window.webkit.messageHandlers."
        + std::string(kMessageHandler)
        + ".postMessage(index);\n"
          "        return;\n"
          "      }\n"
          "    }\n"
          "  }, true);\n"
          "})();\n";
}

struct FilterCompile {
    WebKitUserContentFilter* filter = nullptr;
    bool done = false;
};

void OnFilterSaved(GObject* store, GAsyncResult* result, gpointer data)
{
    auto* compile = static_cast<FilterCompile*>(data);
    GError* error = nullptr;
    compile->filter = webkit_user_content_filter_store_save_finish(
        WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
    if (error) {
        std::fprintf(stderr, "Patchforge: the HTML content filter cannot be compiled: %s\n", error->message);
        g_error_free(error);
    }
    compile->done = true;
}

// The content filter, compiled once per process into the user's cache
// folder (WebKit keeps compiled filters in files); null when it cannot be
// had, and then no page is shown at all.
WebKitUserContentFilter* OutsideLoadsFilter()
{
    static WebKitUserContentFilter* const filter = [] {
        gchar* folder = g_build_filename(g_get_user_cache_dir(), "Patchforge", "content-filters", nullptr);
        WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder);
        g_free(folder);
        GBytes* rules = g_bytes_new_static(kFilterRules, sizeof kFilterRules - 1);
        FilterCompile compile;
        webkit_user_content_filter_store_save(store, kFilterId, rules, nullptr, OnFilterSaved, &compile);
        const gint64 end = g_get_monotonic_time() + kFilterCompileLimitUs;
        while (!compile.done && g_get_monotonic_time() < end)
            g_main_context_iteration(nullptr, TRUE);
        g_bytes_unref(rules);
        if (!compile.done)
            std::fprintf(stderr, "Patchforge: the HTML content filter was not compiled in time\n");
        // A late answer still finds its record; the store stays with it.
        return compile.done ? compile.filter : nullptr;
    }();
    return filter;
}

WebKitWebContext* SharedContext()
{
    static WebKitWebContext* const context = [] {
        WebKitWebContext* made = webkit_web_context_new_ephemeral();
        webkit_web_context_set_cache_model(made, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        return made;
    }();
    return context;
}

class WebKitPage : public Page {
public:
    WebKitPage(
        PageListener& listener, const std::vector<std::string>& bound, WebKitUserContentFilter* filter);
    ~WebKitPage() override;
    WebKitPage(const WebKitPage&) = delete;
    WebKitPage& operator=(const WebKitPage&) = delete;

    void Load(const std::string& html) override;
    void* Widget() override { return m_view; }

private:
    static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static gboolean OnDecidePolicy(
        WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self);
    static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

    PageListener& m_listener;
    size_t m_boundCount;
    WebKitUserContentManager* m_content;
    GtkWidget* m_view;
    int m_loadsAsked = 0; // navigations of our own still to come
};

WebKitPage::WebKitPage(
    PageListener& listener, const std::vector<std::string>& bound, WebKitUserContentFilter* filter)
    : m_listener(listener), m_boundCount(bound.size()), m_content(webkit_user_content_manager_new())
{
    webkit_user_content_manager_add_filter(m_content, filter);
    WebKitUserScript* script = webkit_user_script_new(ClickScript(bound).c_str(),
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(m_content, script);
    webkit_user_script_unref(script);
    const std::string signal = std::string("script-message-received::") + kMessageHandler;
    g_signal_connect(m_content, signal.c_str(), G_CALLBACK(OnScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler(m_content, kMessageHandler);

    WebKitSettings* settings = webkit_settings_new_with_settings("enable-javascript-markup", FALSE,
        "javascript-can-open-windows-automatically", FALSE, "enable-developer-extras", FALSE, "enable-webgl",
        FALSE, "enable-webaudio", FALSE, "enable-media", FALSE, "enable-page-cache", FALSE,
        "enable-html5-database", FALSE, "enable-html5-local-storage", FALSE,
        "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE,
        "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
    m_view = GTK_WIDGET(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", SharedContext(),
        "user-content-manager", m_content, "settings", settings, nullptr)));
    g_object_unref(settings);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(m_view, "create", G_CALLBACK(OnCreate), this);
}

WebKitPage::~WebKitPage()
{
    g_signal_handlers_disconnect_by_data(m_view, this);
    g_signal_handlers_disconnect_by_data(m_content, this);
    webkit_user_content_manager_unregister_script_message_handler(m_content, kMessageHandler);
    webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(m_view));
    g_object_unref(m_view);
    g_object_unref(m_content);
}

void WebKitPage::Load(const std::string& html)
{
    ++m_loadsAsked;
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(m_view), html.c_str(), "about:blank");
}

void WebKitPage::OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self)
{
    auto* page = static_cast<WebKitPage*>(self);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_number(value))
        return;
    const double index = jsc_value_to_double(value);
    if (index >= 0 && index < double(page->m_boundCount))
        page->m_listener.OnBoundElementClick(size_t(index));
}

gboolean WebKitPage::OnDecidePolicy(
    WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self)
{
    auto* page = static_cast<WebKitPage*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE; // what was allowed to load may show
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (page->m_loadsAsked > 0 && uri && g_strcmp0(uri, "about:blank") == 0
            && !webkit_navigation_action_is_user_gesture(action)) {
            --page->m_loadsAsked;
            webkit_policy_decision_use(decision);
            return TRUE;
        }
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

} // namespace

} // namespace pf::html::detail

// The module's one entry (kWebPageEntry).
extern "C" __attribute__((visibility("default"))) pf::html::detail::Page* PfMakeWebPage(
    pf::html::detail::PageListener* listener, const std::vector<std::string>* bound)
{
    WebKitUserContentFilter* filter = pf::html::detail::OutsideLoadsFilter();
    if (!listener || !bound || !filter)
        return nullptr;
    return new pf::html::detail::WebKitPage(*listener, *bound, filter);
}
