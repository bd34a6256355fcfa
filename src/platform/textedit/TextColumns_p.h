// Characters and columns of one line of a text view, private to the kit.
//
// A line that is valid UTF-8 has one character per code point, any other
// line one per byte (read as Windows-1252). Each character takes one column
// of the monospaced grid, except a tab, which reaches the next multiple of
// kTabSize.
#pragma once

#include <string>
#include <vector>

namespace pf::textedit::detail {

constexpr int kTabSize = 4;

// The columns a line takes, without building its boundaries.
int ColumnCount(const std::string& line);

// The character boundaries of a line: index 0, the start of every
// character, and the line's length.
class LineChars {
public:
    // Reads `line`, which must outlive it.
    explicit LineChars(const std::string& line);

    // The boundary after / before `index` (staying at the ends).
    int Next(int index) const;
    int Previous(int index) const;
    // The column where the character at boundary `index` starts.
    int ColumnOf(int index) const;
    // The boundary nearest to `column` (a column inside a tab goes to the
    // nearer side).
    int IndexAtColumn(int column) const;
    int Columns() const { return m_columns.back(); }
    // The line as UTF-8 with tabs expanded to blanks and control characters
    // shown as "?"; displayOffsets[i] is
    // where the character starting at byte i begins in it (bytes inside a
    // character map to their character's start), for i up to the length.
    std::string DisplayText(std::vector<int>* displayOffsets) const;

private:
    const std::string& m_line;
    bool m_utf8;
    std::vector<int> m_starts;  // boundaries, ascending; the last is the length
    std::vector<int> m_columns; // column of each boundary
};

} // namespace pf::textedit::detail
