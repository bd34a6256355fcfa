// What the colouring passes' grammars share: the colours, the state of one
// pass and the actions that append spans. The grammars are built once per
// program and shared (SharedGrammar_p.h); a pass's state reaches the actions
// through the scanner.
#pragma once

#include <memory>

#include <boost/spirit/include/classic_core.hpp>

#include "codegen/SharedGrammar_p.h"
#include "codegen/colouring/ColourSpan.h"

struct SColour {
    BYTE red;
    BYTE green;
    BYTE blue;
};

constexpr SColour kColourMagenta{255, 0, 255};
constexpr SColour kColourBlue{0, 0, 255};
constexpr SColour kColourRed{255, 0, 0};
constexpr SColour kColourGreen{0, 128, 0};
constexpr SColour kColourBlack{0, 0, 0};
constexpr SColour kColourMaroon{128, 0, 0};
constexpr SColour kColourAsmOlive{128, 128, 0}; // numbers of the assembler
constexpr SColour kColourCodeOlive{64, 64, 0};  // numbers of "Code" and "Events"

// The state of one pass: where the text starts and the list the spans go to.
class CColourPass {
public:
    CColourPass(const char* text, CColourSpanList& spans) : m_text(text), m_spans(spans) { }

    // Appends the span of the match [first, last).
    void Add(const char* first, const char* last, SColour colour)
    {
        m_spans.push_back(std::make_unique<CColourSpan>(
            int(first - m_text), int(last - m_text), colour.red, colour.green, colour.blue));
    }

    // How deep the grammar is inside nested expressions; see SNestingGuard.
    int& Nesting() { return m_nesting; }

private:
    const char* m_text;
    CColourSpanList& m_spans;
    int m_nesting = 0;
};

// Spirit action policy: every action gets the pass and the match's
// iterators, whatever the parser's attribute, since every action colours the
// matched text.
using SColourActionPolicy = pf::grammar::SContextActionPolicy<CColourPass>;

// The action of a coloured rule.
struct SPaint {
    SColour colour;
    void operator()(CColourPass& pass, const char* first, const char* last) const
    {
        pass.Add(first, last, colour);
    }
};

// Matches its subject only while fewer than kMaxNesting guarded matches are
// under way, so that text nested deeper than any program (a pasted run of
// "(") ends the colouring where the nesting gets too deep instead of
// exhausting the stack of the recursive parse.
template <class SubjectT>
struct SNestingGuard
    : boost::spirit::classic::unary<SubjectT, boost::spirit::classic::parser<SNestingGuard<SubjectT>>> {
    using Base
        = boost::spirit::classic::unary<SubjectT, boost::spirit::classic::parser<SNestingGuard<SubjectT>>>;
    static constexpr int kMaxNesting = 200;

    explicit SNestingGuard(const SubjectT& subject) : Base(subject) { }

    template <class ScannerT>
    typename boost::spirit::classic::parser_result<SNestingGuard, ScannerT>::type parse(
        const ScannerT& scan) const
    {
        int& nesting = pf::grammar::ContextOf<CColourPass>(scan).Nesting();
        if (nesting >= kMaxNesting)
            return scan.no_match();
        ++nesting;
        const auto hit = this->subject().parse(scan);
        --nesting;
        return hit;
    }
};

template <class SubjectT> SNestingGuard<SubjectT> Nested(const SubjectT& subject)
{
    return SNestingGuard<SubjectT>(subject);
}
