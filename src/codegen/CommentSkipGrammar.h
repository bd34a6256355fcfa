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
// The skipper runs before every token a parser tries, so it is a primitive
// parser written out by hand: a grammar object would look its definition up
// (a thread-specific lookup and a shared count) at each of those calls. It
// holds no state and may be shared by any number of parses at once.
//
// A driver passes one as the skip parser:
//   parse(first, last, grammar, CCommentSkipGrammar());
#pragma once

#include <cctype>

#include <boost/spirit/include/classic_core.hpp>

class CCommentSkipGrammar : public boost::spirit::classic::parser<CCommentSkipGrammar> {
public:
    using self_t = CCommentSkipGrammar;

    template <class ScannerT>
    typename boost::spirit::classic::parser_result<self_t, ScannerT>::type parse(const ScannerT& scan) const
    {
        const char* const start = scan.first;
        const char* const end = ItemEnd(start, scan.last);
        if (end == start)
            return scan.no_match();
        scan.first = end;
        return scan.create_match(size_t(end - start), boost::spirit::classic::nil_t(), start, end);
    }

    // The end of the item at `first`, or first itself when none starts there.
    static const char* ItemEnd(const char* first, const char* last)
    {
        if (first == last)
            return first;
        if (IsSpace(static_cast<unsigned char>(*first)))
            return first + 1;
        if (*first != '/' || last - first < 2)
            return first;
        if (first[1] == '/')
            return LineCommentEnd(first + 2, last);
        if (first[1] == '*')
            return BlockCommentEnd(first, last);
        return first;
    }

private:
    // isspace of the byte. The six ASCII white-space characters are the same
    // in every locale and are answered here; other bytes ask the library.
    static bool IsSpace(unsigned char c)
    {
        if (c < 0x80)
            return c == ' ' || (c >= '\t' && c <= '\r');
        return std::isspace(c) != 0;
    }

    static const char* LineCommentEnd(const char* p, const char* last)
    {
        while (p != last && *p != '\r' && *p != '\n')
            ++p;
        if (p != last && *p == '\r')
            ++p;
        if (p != last && *p == '\n')
            ++p;
        return p;
    }

    static const char* BlockCommentEnd(const char* first, const char* last)
    {
        for (const char* p = first + 2; last - p >= 2; ++p) {
            if (p[0] == '*' && p[1] == '/')
                return p + 2;
        }
        return first;
    }
};
