// CCommentSkipGrammar: the skipper between tokens of the staged assembler,
// the "Code" compiler, the "Events" interpreter and the colouring passes.
// Texts may carry white space, "//" line comments and "/*" ... "*/" block
// comments anywhere between tokens. (The one-pass assembler skips white space
// only.)
//
// One application consumes one item: a white-space character (isspace), a
// line comment up to and including its line end (CR LF, lone CR or lone LF)
// or the end of the text, or a block comment up to the first "*/". Block
// comments do not nest; a "/*" with no "*/" after it is no comment and stays
// for the parser, which then stops there.
//
// A driver constructs one for a parse and passes it as the skip parser:
//   parse(first, last, grammar, CCommentSkipGrammar());
#pragma once

#include <boost/spirit/include/classic_core.hpp>

class CCommentSkipGrammar : public boost::spirit::classic::grammar<CCommentSkipGrammar> {
public:
    template <class ScannerT>
    struct definition {
        boost::spirit::classic::rule<ScannerT> item;

        explicit definition(const CCommentSkipGrammar&) {
            namespace sp = boost::spirit::classic;
            item = sp::space_p | (sp::str_p("//") >> *(sp::anychar_p - sp::eol_p) >> (sp::eol_p | sp::end_p)) |
                   (sp::str_p("/*") >> *(sp::anychar_p - "*/") >> "*/");
        }

        const boost::spirit::classic::rule<ScannerT>& start() const { return item; }
    };
};
