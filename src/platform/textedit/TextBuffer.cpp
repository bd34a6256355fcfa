/*
 * Holds a text as lines, each with its own line break, and edits it by swapping a range for new
 * text. Replace clamps its positions, keeps the removed text, makes the change, records it as an
 * undo step and then tells the callback. Undo and Redo replay the steps through the same swap
 * without clamping, so a step fits only the text state it was recorded on; SetText therefore drops
 * both histories. At least one line exists at any time, which End relies on.
 */
#include "platform/textedit/TextBuffer.h"

#include <algorithm>
#include <utility>

#include "platform/textedit/TextColumns_p.h"

namespace pf::textedit {

using detail::LineChars;

TextBuffer::TextBuffer() : m_lines(1)
{ }

// ---------------------------------------------------------------------------
// The whole text

std::vector<TextBuffer::Line> TextBuffer::SplitLines(const std::string& text)
{
    // Starts with one line and adds one after each break: "" gives one empty line, and "a\n" gives
    // "a" and an empty line.
    std::vector<Line> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            lines.back().text += c;
            continue;
        }
        // CR LF is one break, so its LF is skipped; otherwise it would add an empty line.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            lines.back().end = Break::CrLf;
            ++i;
        } else {
            lines.back().end = c == '\r' ? Break::Cr : Break::Lf;
        }
        lines.emplace_back();
    }
    return lines;
}

TextPos TextBuffer::EndOf(TextPos from, const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            ++from.index;
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        from = {from.line + 1, 0};
    }
    return from;
}

const char* TextBuffer::BreakBytes(Break end)
{
    switch (end) {
    case Break::CrLf:
        return "\r\n";
    case Break::Lf:
        return "\n";
    case Break::Cr:
        return "\r";
    default:
        return "";
    }
}

void TextBuffer::SetText(const std::string& text)
{
    m_lines = SplitLines(text);
    m_undo.clear();
    m_redo.clear();
    ++m_version;
}

std::string TextBuffer::GetText() const
{
    return GetTextRange(TextPos{}, End());
}

// ---------------------------------------------------------------------------
// Positions

TextPos TextBuffer::Clamp(TextPos pos) const
{
    if (pos.line < 0)
        return TextPos{};
    if (pos.line >= GetLineCount())
        return End();
    const std::string& line = GetLine(pos.line);
    pos.index = std::clamp(pos.index, 0, int(line.size()));
    const LineChars chars(line);
    // If a step back and forward again does not return to the index, it lies inside a character
    // and moves to that character's start.
    if (chars.Next(chars.Previous(pos.index)) != pos.index)
        pos.index = chars.Previous(pos.index);
    return pos;
}

TextPos TextBuffer::End() const
{
    return {GetLineCount() - 1, GetLineLength(GetLineCount() - 1)};
}

TextPos TextBuffer::Next(TextPos pos) const
{
    pos = Clamp(pos);
    if (pos.index < GetLineLength(pos.line))
        return {pos.line, LineChars(GetLine(pos.line)).Next(pos.index)};
    // A line break counts as one step, CR LF included; at the end of the text the position stays.
    return pos.line + 1 < GetLineCount() ? TextPos{pos.line + 1, 0} : pos;
}

TextPos TextBuffer::Previous(TextPos pos) const
{
    pos = Clamp(pos);
    if (pos.index > 0)
        return {pos.line, LineChars(GetLine(pos.line)).Previous(pos.index)};
    return pos.line > 0 ? TextPos{pos.line - 1, GetLineLength(pos.line - 1)} : pos;
}

std::string TextBuffer::GetTextRange(TextPos a, TextPos b) const
{
    // The two positions may come in either order.
    TextPos from = Clamp(std::min(a, b));
    const TextPos to = Clamp(std::max(a, b));
    std::string out;
    for (; from.line < to.line; from = {from.line + 1, 0}) {
        const Line& line = m_lines[size_t(from.line)];
        out.append(line.text, size_t(from.index), std::string::npos);
        out += BreakBytes(line.end);
    }
    // Both positions are on the same line now. The last line's break is left out: from "ab" CR LF
    // "cd", index 1 to index 1 of the next line gives "b\r\nc".
    out.append(GetLine(to.line), size_t(from.index), size_t(to.index - from.index));
    return out;
}

// ---------------------------------------------------------------------------
// Editing

TextPos TextBuffer::ReplaceRaw(TextPos from, TextPos to, const std::string& text)
{
    // The line's head before `from` and its tail after `to` frame the new
    // lines; the tail keeps the break of the last line replaced.
    Line& first = m_lines[size_t(from.line)];
    const Line& last = m_lines[size_t(to.line)];
    // Head and tail are copies, as the lines they come from are erased below.
    const std::string head = first.text.substr(0, size_t(from.index));
    Line tail{last.text.substr(size_t(to.index)), last.end};
    std::vector<Line> inserted = SplitLines(text);
    inserted.front().text.insert(0, head);
    // Taken before the tail is added, so it marks the end of the new text. Replacing index 1 to 3
    // of "hello" with "XY" gives "hXY", end 3, then "hXYlo".
    const TextPos end{from.line + int(inserted.size()) - 1, int(inserted.back().text.size())};
    inserted.back().text += tail.text;
    inserted.back().end = tail.end;
    m_lines.erase(m_lines.begin() + from.line, m_lines.begin() + to.line + 1);
    m_lines.insert(m_lines.begin() + from.line, std::make_move_iterator(inserted.begin()),
        std::make_move_iterator(inserted.end()));
    ++m_version;
    return end;
}

TextPos TextBuffer::Replace(TextPos a, TextPos b, const std::string& text, TextAction action)
{
    const TextPos from = Clamp(std::min(a, b));
    const TextPos to = Clamp(std::max(a, b));
    // An edit that changes nothing makes no undo step, keeps the redo history and does not call
    // back.
    if (from == to && text.empty())
        return from;
    // The removed text has to be read before ReplaceRaw overwrites it; the step's end is filled in
    // afterwards.
    Step step{from, from, GetTextRange(from, to), text};
    step.end = ReplaceRaw(from, to, text);
    const TextPos end = step.end;
    Record(action, std::move(step));
    // Comes last, so the callback finds the text and the undo history already up to date.
    Notify(action, text);
    return end;
}

void TextBuffer::ReportOperation(TextAction action, const std::string& text)
{
    Notify(action, text);
}

void TextBuffer::Notify(TextAction action, const std::string& text)
{
    if (m_callback)
        m_callback(action, text);
}

// ---------------------------------------------------------------------------
// Undo

// Typing joins typing that ended where it starts; a deletion joins a
// deletion it touches (Backspace before it, Delete at its place).
bool TextBuffer::JoinsLastGroup(TextAction action, const Step& step) const
{
    if (m_undo.empty() || !m_undo.back().open || m_undo.back().action != action)
        return false;
    const Step& last = m_undo.back().steps.back();
    if (action == TextAction::Typing)
        return step.removed.empty() && step.from == last.end;
    // After index 4 was deleted, Backspace removes index 3, whose removed text ended at 4; Delete
    // removes index 4 again. Both join the group.
    if (action == TextAction::Delete)
        return step.inserted.empty()
            && (EndOf(step.from, step.removed) == last.from || step.from == last.from);
    return false;
}

void TextBuffer::Record(TextAction action, Step step)
{
    // A new edit changes the text the undone steps were recorded on, so they can no longer be
    // redone.
    m_redo.clear();
    if (JoinsLastGroup(action, step)) {
        m_undo.back().steps.push_back(std::move(step));
        return;
    }
    SealUndoGroup();
    m_undo.push_back(Group{action, {std::move(step)}, true});
}

void TextBuffer::SealUndoGroup()
{
    // Closes the newest group, so the next edit starts one of its own even if it would fit.
    if (!m_undo.empty())
        m_undo.back().open = false;
}

bool TextBuffer::Undo(TextPos* caret)
{
    if (m_undo.empty())
        return false;
    Group group = std::move(m_undo.back());
    m_undo.pop_back();
    TextPos at;
    // Steps are undone from last to first, since each one's positions hold only once the later
    // ones are reversed. The caret ends up behind the text restored last.
    for (auto step = group.steps.rbegin(); step != group.steps.rend(); ++step)
        at = ReplaceRaw(step->from, step->end, step->removed);
    // Closed for good, so typing after a later Redo does not join this group.
    group.open = false;
    m_redo.push_back(std::move(group));
    if (caret)
        *caret = at;
    Notify(TextAction::Undo, std::string());
    return true;
}

bool TextBuffer::Redo(TextPos* caret)
{
    if (m_redo.empty())
        return false;
    Group group = std::move(m_redo.back());
    m_redo.pop_back();
    TextPos at;
    // Redo goes in recorded order. The removed text is back in place, so the range to replace is
    // worked out from it; the stored end belongs to the inserted text.
    for (const Step& step : group.steps)
        at = ReplaceRaw(step.from, EndOf(step.from, step.removed), step.inserted);
    m_undo.push_back(std::move(group));
    if (caret)
        *caret = at;
    Notify(TextAction::Redo, std::string());
    return true;
}

} // namespace pf::textedit
