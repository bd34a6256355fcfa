// TextBuffer: the text of a text view, held as lines, with grouped undo and
// redo and a callback after every edit operation.
//
// Text is 8-bit: a line that is valid UTF-8 is read as UTF-8 (a character
// is one code point), any other line as Windows-1252 (a character is one
// byte). Positions are (line, byte offset within the line) and always fall
// on a character boundary.
//
// Line breaks: a break typed or inserted as CR LF is kept as CR LF, and so
// are lone LF and lone CR breaks of a text set or pasted: GetText gives back
// the bytes SetText took. New lines the view makes (Return) end in CR LF.
//
// Undo: every Replace is one undo group, except that typing at the end of
// the previous typing, and deleting next to the previous deletion, join the
// group before them until SealUndoGroup (the view seals it whenever the
// caret moves by other means). Undo and Redo take back or make again one
// group each. SetText starts a new history.
//
// Everything here runs on the GUI thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pf::textedit {

struct TextPos {
    int line = 0;
    int index = 0; // byte offset within the line

    friend bool operator==(const TextPos& a, const TextPos& b)
    {
        return a.line == b.line && a.index == b.index;
    }
    friend bool operator!=(const TextPos& a, const TextPos& b) { return !(a == b); }
    friend bool operator<(const TextPos& a, const TextPos& b)
    {
        return a.line < b.line || (a.line == b.line && a.index < b.index);
    }
};

// What an edit operation was, as the edit-operation callback hears it.
enum class TextAction {
    Typing, // characters, Return and Tab typed (replacing the selection)
    Delete, // Backspace and Delete
    Cut,
    Paste,
    Copy, // reported though the text did not change
    Undo,
    Redo,
    Replace, // a replacement made through the view's interface
};

class TextBuffer {
public:
    // Called once after each edit operation with what the operation put in
    // (typed or pasted characters, the copied text; empty otherwise). It may
    // read the buffer and even replace its text. [gui]
    using EditCallback = std::function<void(TextAction action, const std::string& text)>;

    TextBuffer();
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    // --- the whole text -----------------------------------------------------------
    // Replaces the text and empties the undo history; no callback. [gui]
    void SetText(const std::string& text);
    // The lines joined by their own breaks. [gui]
    std::string GetText() const;

    // --- lines ------------------------------------------------------------------
    // At least 1: an empty text is one empty line, and a text ending in a
    // break has an empty last line. [gui]
    int GetLineCount() const { return int(m_lines.size()); }
    // The line's characters, without its break. [gui]
    const std::string& GetLine(int line) const { return m_lines[size_t(line)].text; }
    int GetLineLength(int line) const { return int(GetLine(line).size()); }
    // Increases with every change of the text (for caches of its layout).
    unsigned GetVersion() const { return m_version; }

    // --- positions -----------------------------------------------------------------
    // The position inside the text nearest to pos: the start for a line
    // before the first, the end for one after the last, else the character
    // boundary at or before pos within its line. [gui]
    TextPos Clamp(TextPos pos) const;
    TextPos End() const;
    // The position one character on or back; a line break is one character.
    // Stays put at the ends of the text. [gui]
    TextPos Next(TextPos pos) const;
    TextPos Previous(TextPos pos) const;
    // The text between two positions (either order), breaks included. [gui]
    std::string GetTextRange(TextPos a, TextPos b) const;

    // --- editing -----------------------------------------------------------------------
    // Replaces the text between two positions (either order) with `text` as
    // one edit operation and answers the position after the inserted text.
    // Nothing happens, and the callback is not called, when the range is
    // empty and `text` too. [gui]
    TextPos Replace(TextPos a, TextPos b, const std::string& text, TextAction action);
    TextPos Insert(TextPos at, const std::string& text, TextAction action)
    {
        return Replace(at, at, text, action);
    }
    TextPos Delete(TextPos a, TextPos b, TextAction action) { return Replace(a, b, std::string(), action); }
    // Tells the callback of an operation that changed nothing (Copy). [gui]
    void ReportOperation(TextAction action, const std::string& text);

    // --- undo ---------------------------------------------------------------------------
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    // Takes back the last group; *caret gets the position after what the
    // group's first change had removed (where typing started, where a run of
    // Backspaces started). False (no callback) when there is nothing to
    // undo. [gui]
    bool Undo(TextPos* caret);
    // Makes the last undone group again; *caret gets the position after
    // its last change. [gui]
    bool Redo(TextPos* caret);
    // The next operation starts a group of its own. [gui]
    void SealUndoGroup();

    void SetEditCallback(EditCallback callback) { m_callback = std::move(callback); }

private:
    enum class Break { None, CrLf, Lf, Cr };
    struct Line {
        std::string text;
        Break end = Break::None; // None only on the last line
    };
    // One replacement: `removed` stood at `from`, `inserted` stands there now
    // and ends at `end`.
    struct Step {
        TextPos from;
        TextPos end;
        std::string removed;
        std::string inserted;
    };
    struct Group {
        TextAction action;
        std::vector<Step> steps;
        bool open = true;
    };

    static std::vector<Line> SplitLines(const std::string& text);
    static const char* BreakBytes(Break end);
    // Where `text` ends when it stands at `from`.
    static TextPos EndOf(TextPos from, const std::string& text);
    // The replacement itself, without undo records or callback.
    TextPos ReplaceRaw(TextPos from, TextPos to, const std::string& text);
    bool JoinsLastGroup(TextAction action, const Step& step) const;
    void Record(TextAction action, Step step);
    void Notify(TextAction action, const std::string& text);

    std::vector<Line> m_lines;
    std::vector<Group> m_undo;
    std::vector<Group> m_redo;
    EditCallback m_callback;
    unsigned m_version = 0;
};

} // namespace pf::textedit
