/*
 * Translates between byte offsets and grid columns of one line. The LineChars constructor fills
 * two parallel ascending vectors, boundaries and their columns; the lookups search them by
 * bisection, and DisplayText walks them. ColumnCount repeats the constructor's column rule without
 * storing anything, so both loops must change together.
 */
#include "platform/textedit/TextColumns_p.h"

#include <algorithm>

#include "platform/mfc/String.h"

namespace pf::textedit::detail {

int ColumnCount(const std::string& line)
{
    const bool utf8 = pf::IsValidUtf8(line.data(), line.size());
    int column = 0;
    for (char c : line) {
        if (utf8 && (static_cast<unsigned char>(c) & 0xC0) == 0x80)
            continue;
        // A tab takes at least one column: from column 5 it reaches 8, and from 4 also 8.
        column = c == '\t' ? (column / kTabSize + 1) * kTabSize : column + 1;
    }
    return column;
}

LineChars::LineChars(const std::string& line)
    : m_line(line), m_utf8(pf::IsValidUtf8(line.data(), line.size()))
{
    const int length = int(line.size());
    int column = 0;
    for (int i = 0; i < length; ++i) {
        if (m_utf8 && (static_cast<unsigned char>(line[size_t(i)]) & 0xC0) == 0x80)
            continue;
        m_starts.push_back(i);
        m_columns.push_back(column);
        column = line[size_t(i)] == '\t' ? (column / kTabSize + 1) * kTabSize : column + 1;
    }
    // The closing entry gives the last character an end; an empty line has just this one, 0 at
    // column 0.
    m_starts.push_back(length);
    m_columns.push_back(column);
}

int LineChars::Next(int index) const
{
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), index);
    return it == m_starts.end() ? m_starts.back() : *it;
}

int LineChars::Previous(int index) const
{
    // From inside a character this finds its own start: with boundaries 0, 1, 3, both 2 and 3 give
    // 1.
    const auto it = std::lower_bound(m_starts.begin(), m_starts.end(), index);
    return it == m_starts.begin() ? 0 : *(it - 1);
}

int LineChars::ColumnOf(int index) const
{
    // The index must not be negative: boundary 0 then always precedes the result, and the
    // subtraction stays in range.
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), index);
    return m_columns[size_t(it - m_starts.begin()) - 1];
}

int LineChars::IndexAtColumn(int column) const
{
    const auto it = std::lower_bound(m_columns.begin(), m_columns.end(), column);
    if (it == m_columns.end())
        return m_starts.back();
    const size_t after = size_t(it - m_columns.begin());
    if (after == 0 || *it == column)
        return m_starts[after];
    // Inside a tab (or past a character's start): the nearer boundary.
    const int before = m_columns[after - 1];
    // For "a", tab, "b" the tab spans columns 1 to 4: column 2 gives index 1, column 3 gives 2. A
    // tie goes to the later boundary.
    return column - before < *it - column ? m_starts[after - 1] : m_starts[after];
}

// "a", tab, "b" becomes "a", three blanks, "b", with offsets 0, 1, 4, 5.
std::string LineChars::DisplayText(std::vector<int>* displayOffsets) const
{
    std::string out;
    out.reserve(m_line.size());
    displayOffsets->assign(m_line.size() + 1, 0);
    for (size_t c = 0; c + 1 < m_starts.size(); ++c) {
        const int start = m_starts[c];
        const int end = m_starts[c + 1];
        for (int i = start; i < end; ++i)
            (*displayOffsets)[size_t(i)] = int(out.size());
        const char first = m_line[size_t(start)];
        if (first == '\t')
            out.append(size_t(m_columns[c + 1] - m_columns[c]), ' ');
        else if (static_cast<unsigned char>(first) < 0x20 || first == 0x7f)
            out += '?'; // control characters have no glyph of their own
        else if (m_utf8)
            out.append(m_line, size_t(start), size_t(end - start));
        else
            out += pf::ToDisplayUtf8(CString(first, 1));
    }
    displayOffsets->back() = int(out.size());
    return out;
}

} // namespace pf::textedit::detail
