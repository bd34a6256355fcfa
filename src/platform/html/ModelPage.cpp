// The off-screen page: the text it shows and the ids of its elements, read
// from the tags' id attributes (comments skipped), which is all a click by
// id needs.
#include <algorithm>
#include <cctype>

#include "platform/html/HtmlPage_p.h"

namespace pf::html::detail {

namespace {

bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The value of an attribute that starts at `at` (after its name and any
// spaces, at '='); `at` moves past it.
std::string AttributeValue(const std::string& tag, size_t& at)
{
    ++at; // '='
    while (at < tag.size() && IsSpace(tag[at]))
        ++at;
    if (at < tag.size() && (tag[at] == '"' || tag[at] == '\'')) {
        const size_t close = tag.find(tag[at], at + 1);
        const size_t end = close == std::string::npos ? tag.size() : close;
        std::string value = tag.substr(at + 1, end - at - 1);
        at = end + 1;
        return value;
    }
    const size_t start = at;
    while (at < tag.size() && !IsSpace(tag[at]) && tag[at] != '/')
        ++at;
    return tag.substr(start, at - start);
}

// The id attribute of one tag's text (between '<' and '>'); empty for none.
std::string IdOfTag(const std::string& tag)
{
    size_t at = 0;
    while (at < tag.size() && !IsSpace(tag[at])) // the element's name
        ++at;
    while (at < tag.size()) {
        while (at < tag.size() && (IsSpace(tag[at]) || tag[at] == '/'))
            ++at;
        const size_t nameStart = at;
        while (at < tag.size() && !IsSpace(tag[at]) && tag[at] != '=' && tag[at] != '/')
            ++at;
        std::string name = tag.substr(nameStart, at - nameStart);
        std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(std::tolower(c)); });
        while (at < tag.size() && IsSpace(tag[at]))
            ++at;
        const bool valued = at < tag.size() && tag[at] == '=';
        const std::string value = valued ? AttributeValue(tag, at) : std::string();
        if (name == "id")
            return value;
        if (name.empty() && !valued)
            break;
    }
    return std::string();
}

std::vector<std::string> ElementIds(const std::string& html)
{
    std::vector<std::string> ids;
    size_t at = 0;
    while ((at = html.find('<', at)) != std::string::npos) {
        if (html.compare(at, 4, "<!--") == 0) {
            const size_t close = html.find("-->", at + 4);
            at = close == std::string::npos ? html.size() : close + 3;
            continue;
        }
        const size_t close = html.find('>', at);
        const size_t end = close == std::string::npos ? html.size() : close;
        if (std::isalpha(static_cast<unsigned char>(html[at + 1 < html.size() ? at + 1 : at]))) {
            const std::string id = IdOfTag(html.substr(at + 1, end - at - 1));
            if (!id.empty())
                ids.push_back(id);
        }
        at = end;
    }
    return ids;
}

} // namespace

ModelPage::ModelPage(PageListener& listener, std::vector<std::string> bound)
    : m_listener(listener), m_bound(std::move(bound))
{ }

void ModelPage::Load(const std::string& html)
{
    m_ids = ElementIds(html);
}

bool ModelPage::ClickElement(const std::string& id)
{
    if (std::find(m_ids.begin(), m_ids.end(), id) == m_ids.end())
        return false;
    const auto bound = std::find(m_bound.begin(), m_bound.end(), id);
    if (bound != m_bound.end())
        m_listener.OnBoundElementClick(size_t(bound - m_bound.begin()));
    return true;
}

} // namespace pf::html::detail
