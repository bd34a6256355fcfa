#pragma once
// Schematics that edit and join texts with the String functions, written as
// files the program opens: a Text Load reads a file once the schematic is
// loaded (After Load), String Finds, Splits, Adds and Replaces make a text of
// it, a Text Save writes that text when the load is done, and two String
// Lengths read it, each into an audio output of its own as a fraction of a
// scale. The test of the program's texts and the text benchmark build their
// shapes here. [gui]
#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "core/graph/InConnector.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "components/data/values/ScalarValues.h"
#include "components/data/values/StringValue.h"

namespace pf_test {

// A text file of lines "word000000\n", "word000001\n" ... cut at `bytes`.
inline std::string WordLines(long bytes)
{
    std::string text;
    text.reserve(size_t(bytes) + 16);
    char line[] = "word000000\n";
    for (long i = 0; long(text.size()) < bytes; ++i) {
        long n = i;
        for (int digit = 9; digit >= 4; --digit, n /= 10)
            line[digit] = char('0' + n % 10);
        text += line;
    }
    text.resize(size_t(bytes));
    return text;
}

// What TextShapeWriter::InsertLines makes of a text, computed plainly.
inline std::string InsertedLines(std::string text, int edits)
{
    for (int i = 0; i < edits; ++i) {
        const size_t at = text.find('\n');
        const long p = at == std::string::npos ? -1 : long(at);
        const std::string left = p < 1 ? std::string() : text.substr(0, size_t(p));
        const size_t q = size_t(std::max(p, 0L));
        text = left + "inserted line\n" + (q >= text.size() ? std::string() : text.substr(q));
    }
    return text;
}

// What TextShapeWriter::ReplaceWords makes of a text, computed plainly.
inline std::string ReplacedWords(std::string text, int edits)
{
    const std::string word = "WORD";
    const auto sameLetter = [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    };
    for (int i = 0; i < edits; ++i) {
        const auto at = std::search(text.begin(), text.end(), word.begin(), word.end(), sameLetter);
        if (at != text.end())
            std::copy(word.begin(), word.end(), at);
    }
    return text;
}

// An output of a component, or none (`inst` null).
struct TextPort {
    CInstBase* inst = nullptr;
    int output = 0;
};

class TextShapeWriter {
public:
    enum : short {
        kFloat = 11,
        kFloatDivide = 66,
        kMonoOut = 76,
        kString = 88,
        kStringAdd = 128,
        kAfterLoad = 258,
        kTextSave = 287,
        kTextLoad = 288,
        kStringLength = 434,
        kStringFind = 435,
        kStringSplit = 436,
        kStringReplace = 437,
    };

    explicit TextShapeWriter(CInstCustom& top) : m_top(top) {}

    // False once a component could not be made or linked.
    bool Complete() const { return m_complete; }

    // A component of the type at the next free place of the module.
    CInstBase* Add(short type)
    {
        const int at = m_placed++;
        CInstBase* inst = CreateInst(m_top.GetRoot(), &m_top, type, 2 + 5 * (at % 48), 2 + 5 * (at / 48));
        if (inst)
            m_top.AddContentInst(inst);
        m_complete = m_complete && inst;
        return inst;
    }

    void Link(TextPort from, CInstBase* to, int input)
    {
        CLink* link = from.inst && to ? m_top.CreateLink(from.inst, to, from.output, input) : nullptr;
        if (!link) {
            m_complete = false;
            return;
        }
        link->GetStart()->LinksChanged();
        link->GetEnd()->OnLinksChanged();
    }

    TextPort String(const std::string& text)
    {
        auto* inst = dynamic_cast<CInstString*>(Add(kString));
        if (inst)
            inst->SetValue(CString(text));
        m_complete = m_complete && inst;
        return {inst, 0};
    }

    TextPort Float(float value)
    {
        auto* inst = dynamic_cast<CInstFloat*>(Add(kFloat));
        if (inst)
            inst->SetValue(value);
        m_complete = m_complete && inst;
        return {inst, 0};
    }

    // The text of the file at `path`, read once the schematic is loaded.
    TextPort Load(const std::string& path)
    {
        CInstBase* load = Add(kTextLoad);
        Link({Add(kAfterLoad), 0}, load, 1);
        Link(String(path), load, 0);
        m_loaded = {load, 1};
        return {load, 0};
    }

    // Writes the text to `path` when the load is done, or once the
    // schematic is loaded where nothing is.
    void Save(TextPort text, const std::string& path)
    {
        CInstBase* save = Add(kTextSave);
        Link(text, save, 0);
        Link(String(path), save, 1);
        Link(m_loaded.inst ? m_loaded : TextPort{Add(kAfterLoad), 0}, save, 2);
    }

    // The position of the first `sub` in `text`, letter case ignored.
    TextPort Find(TextPort text, TextPort sub)
    {
        CInstBase* find = Add(kStringFind);
        Link(text, find, 0);
        Link(sub, find, 1);
        return {find, 0};
    }

    // The parts of `text` before and from `position`.
    std::pair<TextPort, TextPort> Split(TextPort text, TextPort position)
    {
        CInstBase* split = Add(kStringSplit);
        Link(text, split, 0);
        Link(position, split, 1);
        return {{split, 0}, {split, 1}};
    }

    // `first` followed by `second`; a String Add fed on its first input
    // alone where `second` is none.
    TextPort Join(TextPort first, TextPort second = {})
    {
        CInstBase* add = Add(kStringAdd);
        Link(first, add, 0);
        if (second.inst)
            Link(second, add, 1);
        return {add, 0};
    }

    // `text` overwritten from `position` on by `replacement`.
    TextPort Replace(TextPort text, TextPort position, TextPort replacement)
    {
        CInstBase* replace = Add(kStringReplace);
        Link(text, replace, 0);
        Link(position, replace, 1);
        Link(replacement, replace, 2);
        return {replace, 0};
    }

    // The length of `text` over `scale`, read by two String Lengths, each
    // into an audio output of its own (the left output first) as a value
    // bound into its code, so that a text made after the start reaches it.
    void LengthToOutputs(TextPort text, float scale)
    {
        const TextPort divisor = Float(scale);
        for (int side = 0; side < 2; ++side) {
            CInstBase* length = Add(kStringLength);
            CInstBase* divide = Add(kFloatDivide);
            CInstBase* out = Add(kMonoOut);
            Link(text, length, 0);
            Link({length, 0}, divide, 0);
            Link(divisor, divide, 1);
            Link({divide, 0}, out, 0);
        }
    }

    // ----- Shapes

    // `edits` times a line inserted after the first line end: the text
    // split at its first "\n", its left part, "inserted line\n", then its
    // right part.
    TextPort InsertLines(TextPort text, int edits)
    {
        const TextPort lineEnd = String("\n");
        const TextPort line = String("inserted line\n");
        for (int i = 0; i < edits; ++i) {
            const auto [left, right] = Split(text, Find(text, lineEnd));
            text = Join(Join(left, line), right);
        }
        return text;
    }

    // `edits` times the first "word" (letter case ignored) overwritten with
    // "WORD".
    TextPort ReplaceWords(TextPort text, int edits)
    {
        const TextPort word = String("word");
        const TextPort upper = String("WORD");
        for (int i = 0; i < edits; ++i)
            text = Replace(text, Find(text, word), upper);
        return text;
    }

    // The text through `count` String Adds, each fed on its first input
    // alone by the one before.
    TextPort PassOn(TextPort text, int count)
    {
        for (int i = 0; i < count; ++i)
            text = Join(text);
        return text;
    }

    // The text through `stages` String Adds, each fed on both inputs by the
    // one before: doubled at every stage.
    TextPort Double(TextPort text, int stages)
    {
        for (int i = 0; i < stages; ++i)
            text = Join(text, text);
        return text;
    }

    // A String Add fed by `text` and by its own output, on its first input
    // (`loopFirst`) or its second.
    TextPort FedByItself(TextPort text, bool loopFirst)
    {
        CInstBase* add = Add(kStringAdd);
        Link(text, add, loopFirst ? 1 : 0);
        Link({add, 0}, add, loopFirst ? 0 : 1);
        return {add, 0};
    }

private:
    CInstCustom& m_top;
    int m_placed = 0;
    TextPort m_loaded;
    bool m_complete = true;
};

} // namespace pf_test
