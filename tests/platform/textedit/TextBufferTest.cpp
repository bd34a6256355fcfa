// The text buffer: lines and their breaks, positions, replacing, grouped
// undo and the edit-operation callback.
#include "platform/textedit/TextBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pf::textedit::TextAction;
using pf::textedit::TextBuffer;
using pf::textedit::TextPos;

// Checks the text buffer without any window: SetText fills it, Replace, Insert and Delete change
// it, and the results are read back as text, lines and positions. A position is a line and a byte
// index in that line, the break not counted. Changes collect in undo groups that Undo and Redo
// move through, and SetText empties that history. An edit callback is told of operations and may
// itself change the buffer while an edit is under way.
std::vector<std::string> LinesOf(const TextBuffer& buffer)
{
    std::vector<std::string> lines;
    for (int i = 0; i < buffer.GetLineCount(); ++i)
        lines.push_back(buffer.GetLine(i));
    return lines;
}

TEST(TextBufferTest, TextComesBackByteForByteAndSplitsAtEveryKindOfBreak)
{
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // CR LF, a lone LF and a lone CR each end a line, so n breaks give n + 1 lines: "\n\r" is two
    // breaks and three empty lines, and an empty text is one empty line. Bytes that are not valid
    // UTF-8 come back unchanged.
    const Case cases[] = {
        {"a\r\nb\r\n", {"a", "b", ""}},
        {"", {""}},
        {"one line", {"one line"}},
        {"\r\n", {"", ""}},
        {"lf\nlone cr\rcr lf\r\nend", {"lf", "lone cr", "cr lf", "end"}},
        {"\n\r", {"", "", ""}},
        {"caf\xc3\xa9\r\n\xe9t\xe9", {"caf\xc3\xa9", "\xe9t\xe9"}},
    };
    for (const Case& c : cases) {
        TextBuffer buffer;
        buffer.SetText(c.text);
        EXPECT_EQ(buffer.GetText(), c.text);
        EXPECT_EQ(LinesOf(buffer), c.lines) << c.text;
    }
}

TEST(TextBufferTest, PositionsStepOverWholeCharactersAndLineBreaks)
{
    TextBuffer buffer;
    // A UTF-8 line, a Windows-1252 line (each byte one character), a CR LF
    // and a lone LF.
    buffer.SetText("a\xc3\xa9"
                   "b\r\n\xe9\xe8\nz");
    struct Step {
        TextPos from;
        TextPos next;
        TextPos previous;
    };
    const Step steps[] = {
        {{0, 0}, {0, 1}, {0, 0}},
        {{0, 1}, {0, 3}, {0, 0}},
        {{0, 3}, {0, 4}, {0, 1}},
        {{0, 4}, {1, 0}, {0, 3}},
        {{1, 0}, {1, 1}, {0, 4}},
        {{1, 1}, {1, 2}, {1, 0}},
        {{1, 2}, {2, 0}, {1, 1}},
        {{2, 1}, {2, 1}, {2, 0}},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(buffer.Next(s.from), s.next) << s.from.line << ":" << s.from.index;
        EXPECT_EQ(buffer.Previous(s.from), s.previous) << s.from.line << ":" << s.from.index;
    }
    // Clamping keeps positions inside the text and off the middle of a
    // character.
    EXPECT_EQ(buffer.Clamp({0, 2}), (TextPos{0, 1}));
    // A line before the text gives its very start, whatever the index; a line after it gives the
    // very end. On a real line just the index is cut back, from 99 to 2.
    EXPECT_EQ(buffer.Clamp({-3, 7}), (TextPos{0, 0}));
    EXPECT_EQ(buffer.Clamp({9, 9}), (TextPos{2, 1}));
    EXPECT_EQ(buffer.Clamp({1, 99}), (TextPos{1, 2}));
    // The two ends may come in either order, and the breaks inside the range come out as they are
    // in the text.
    EXPECT_EQ(buffer.GetTextRange({2, 1}, {0, 3}), "b\r\n\xe9\xe8\nz");
}

TEST(TextBufferTest, ReplacingKeepsTheBreaksAroundTheChange)
{
    struct Case {
        const char* what;
        std::string text;
        TextPos from, to;
        std::string inserted;
        std::string result;
        TextPos end;
    };
    const Case cases[] = {
        {"insert within a line", "abc", {0, 1}, {0, 1}, "XY", "aXYbc", {0, 3}},
        {"insert lines", "ab", {0, 1}, {0, 1}, "1\r\n2\n3", "a1\r\n2\n3b", {2, 1}},
        {"join lines of other breaks", "a\nb\rc\r\nd", {0, 1}, {2, 0}, "", "ac\r\nd", {0, 1}},
        {"the last line's break stays", "ab\ncd\r\n", {0, 1}, {1, 1}, "-", "a-d\r\n", {0, 2}},
        {"replace everything", "x\r\ny", {0, 0}, {1, 1}, "z", "z", {0, 1}},
        {"either order", "abc", {0, 2}, {0, 1}, "", "ac", {0, 1}},
    };
    for (const Case& c : cases) {
        TextBuffer buffer;
        buffer.SetText(c.text);
        EXPECT_EQ(buffer.Replace(c.from, c.to, c.inserted, TextAction::Replace), c.end) << c.what;
        EXPECT_EQ(buffer.GetText(), c.result) << c.what;
        TextPos caret;
        // Undo has to bring back the original breaks as well, so the whole text is compared. Redo
        // then puts the caret where Replace had returned it.
        ASSERT_TRUE(buffer.Undo(&caret)) << c.what;
        EXPECT_EQ(buffer.GetText(), c.text) << c.what;
        ASSERT_TRUE(buffer.Redo(&caret)) << c.what;
        EXPECT_EQ(buffer.GetText(), c.result) << c.what;
        EXPECT_EQ(caret, c.end) << c.what;
    }
}

TEST(TextBufferTest, TypingAndDeletingJoinTheirGroupsUntilSealed)
{
    TextBuffer buffer;
    buffer.SetText("x");
    TextPos at{0, 1};
    // Each character goes in at the position the one before returned. That adjacency is what keeps
    // the typing in one group, and the line break joins it too.
    for (char c : std::string("abc"))
        at = buffer.Replace(at, at, std::string(1, c), TextAction::Typing);
    at = buffer.Replace(at, at, "\r\n", TextAction::Typing);
    EXPECT_EQ(buffer.GetText(), "xabc\r\n");
    TextPos caret;
    ASSERT_TRUE(buffer.Undo(&caret));
    EXPECT_EQ(buffer.GetText(), "x");
    EXPECT_EQ(caret, (TextPos{0, 1}));
    EXPECT_FALSE(buffer.CanUndo());
    ASSERT_TRUE(buffer.Redo(&caret));
    EXPECT_EQ(buffer.GetText(), "xabc\r\n");
    EXPECT_EQ(caret, (TextPos{1, 0}));

    // Backspaces join, and so do Deletes at one place; a sealed group and
    // typing elsewhere start new groups.
    buffer.SetText("0123456789");
    // Trace: 4 goes, then 3 before it, then 5, which has moved up to index 3. The last call gives
    // its ends in reverse order.
    buffer.Delete({0, 4}, {0, 5}, TextAction::Delete);
    buffer.Delete({0, 3}, {0, 4}, TextAction::Delete);
    buffer.Delete({0, 4}, {0, 3}, TextAction::Delete);
    EXPECT_EQ(buffer.GetText(), "0126789");
    buffer.SealUndoGroup();
    // Three groups follow: 0 is removed, a goes in at index 5 and b at index 1, away from where
    // the a ended. With the sealed group that makes four undo steps, listed below from the newest
    // back.
    buffer.Delete({0, 0}, {0, 1}, TextAction::Delete);
    buffer.Insert({0, 5}, "a", TextAction::Typing);
    buffer.Insert({0, 1}, "b", TextAction::Typing);
    EXPECT_EQ(buffer.GetText(), "1b2678a9");
    const char* const undone[] = {"12678a9", "126789", "0126789", "0123456789"};
    for (const char* text : undone) {
        ASSERT_TRUE(buffer.Undo(&caret));
        EXPECT_EQ(buffer.GetText(), text);
    }
    EXPECT_EQ(caret, (TextPos{0, 5})) << "after what the group's first change removed";
    EXPECT_FALSE(buffer.Undo(&caret));

    // A new change drops what could be redone; setting the text drops the
    // whole history.
    buffer.Redo(&caret);
    // The Redo before this leaves three more groups that could be redone; the paste drops them.
    buffer.Replace({0, 0}, {0, 0}, "new", TextAction::Paste);
    EXPECT_FALSE(buffer.CanRedo());
    buffer.SetText("other");
    EXPECT_FALSE(buffer.CanUndo());
    EXPECT_FALSE(buffer.CanRedo());
}

TEST(TextBufferTest, TheCallbackHearsOfEachOperationOnce)
{
    TextBuffer buffer;
    std::vector<std::string> heard;
    // Each report is kept as the action's number and the text, so one comparison covers what was
    // reported, in which order and how often.
    buffer.SetEditCallback([&](TextAction action, const std::string& text) {
        heard.push_back(std::to_string(int(action)) + ":" + text);
    });
    buffer.SetText("ab");
    EXPECT_TRUE(heard.empty()) << "setting the text is no edit operation";
    buffer.Replace({0, 0}, {0, 2}, "x\r\ny", TextAction::Paste);
    // Nothing replaced by nothing is no operation and is not reported.
    buffer.Replace({0, 0}, {0, 0}, "", TextAction::Typing);
    buffer.ReportOperation(TextAction::Copy, "y");
    TextPos caret;
    buffer.Undo(&caret);
    buffer.Redo(&caret);
    // The second Redo finds nothing left to redo, so it stays silent; the expected list has a
    // single Redo.
    buffer.Redo(&caret);
    const std::vector<std::string> expected{
        std::to_string(int(TextAction::Paste)) + ":x\r\ny",
        std::to_string(int(TextAction::Copy)) + ":y",
        std::to_string(int(TextAction::Undo)) + ":",
        std::to_string(int(TextAction::Redo)) + ":",
    };
    EXPECT_EQ(heard, expected);
}

TEST(TextBufferTest, ACallbackMayReplaceTheWholeText)
{
    TextBuffer buffer;
    buffer.SetText("abc");
    // The callback runs before Replace returns. It can call SetText without being called again,
    // because setting the text is not reported.
    buffer.SetEditCallback([&](TextAction, const std::string&) { buffer.SetText("z"); });
    const TextPos end = buffer.Replace({0, 3}, {0, 3}, "\r\nmore", TextAction::Typing);
    EXPECT_EQ(buffer.GetText(), "z");
    // The returned position may belong to the text that is gone, so it has to be clamped before
    // use.
    EXPECT_EQ(buffer.Clamp(end), (TextPos{0, 1}));
    EXPECT_FALSE(buffer.CanUndo());
}

} // namespace
