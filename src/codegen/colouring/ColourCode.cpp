// The colouring pass of "Code" language text and its grammar.
//
// The grammar reads the declarations, then the statements and blocks, with
// the compiler's alternatives in its order, but it knows no declared names:
// any name stands wherever a variable may. Comparison operators of two
// characters are tried before their one-character prefixes, so that "<=" is
// coloured as one operator.
#include <cstring>

#include <boost/spirit/include/classic_chset.hpp>
#include <boost/spirit/include/classic_core.hpp>

#include "codegen/CommentSkipGrammar.h"
#include "codegen/colouring/ColourPasses.h"
#include "codegen/colouring/ColourPasses_p.h"
#include "codegen/languages/ParserEntry.h"

namespace sp = boost::spirit::classic;

namespace {

using SkipPolicy = sp::skip_parser_iteration_policy<CCommentSkipGrammar>;
using CodeColourPolicies = sp::scanner_policies<SkipPolicy, sp::match_policy, SColourActionPolicy>;
using CodeColourScanner = sp::scanner<const char*, CodeColourPolicies>;
using CodeColourRule = sp::rule<CodeColourScanner>;

// The rules, built once per program and shared by every pass.
class CCodeColourRules : pf::grammar::CRulesBase {
public:
    CCodeColourRules();

    const CodeColourRule& Program() const { return program; }

private:
    CodeColourRule program, declaration, portDecl, floatDecl, declarator, arrayDeclarator, scalarDeclarator,
        initialiser;
    CodeColourRule bodyItem, stageBlock, hopBlock, loopBlock, statement, assignment, arrayAssignment;
    CodeColourRule expression, term, factor, nestedFactor, call, element;
    CodeColourRule name, number, whole, semi, comma, equals, open, close, openParen, closeParen, openBrace,
        closeBrace;
};

CCodeColourRules::CCodeColourRules()
{
    const auto paint = [](SColour colour) { return SPaint{colour}; };
    const SPaint magenta = paint(kColourMagenta);
    const SPaint green = paint(kColourGreen);
    const SPaint olive = paint(kColourCodeOlive);
    const sp::chset<char> letter("a-zA-Z");
    const sp::chset<char> nameChar("a-zA-Z0-9_");

    // Tokens.
    name = sp::lexeme_d[letter >> *nameChar][paint(kColourBlue)];
    number = sp::lexeme_d[sp::real_p][olive];
    whole = sp::lexeme_d[!(sp::ch_p('+') | '-') >> +sp::digit_p][olive];
    semi = sp::ch_p(';')[magenta];
    comma = sp::ch_p(',')[magenta];
    equals = sp::ch_p('=')[magenta];
    open = sp::ch_p('[')[magenta];
    close = sp::ch_p(']')[magenta];
    openParen = sp::ch_p('(')[magenta];
    closeParen = sp::ch_p(')')[magenta];
    openBrace = sp::ch_p('{')[magenta];
    closeBrace = sp::ch_p('}')[magenta];

    // Declarations.
    portDecl = (sp::str_p("streamin") | "polyin" | "monoin" | "polyboolin" | "streamboolin" | "streamout"
                   | "polyout" | "monoout" | "polyboolout" | "streamboolout")[magenta]
        >> name >> semi;
    initialiser = (equals >> sp::str_p("rand")[green] >> openParen >> number >> comma >> number >> closeParen)
        | (equals >> number);
    arrayDeclarator = name >> open >> whole >> close >> !initialiser;
    scalarDeclarator = (name >> equals >> number) | name;
    declarator = arrayDeclarator | scalarDeclarator;
    floatDecl = sp::str_p("float")[green] >> declarator >> *(comma >> declarator) >> semi;
    declaration = floatDecl | portDecl;

    // Expressions: "+" and "-" bind less than every other operator.
    const auto infix
        = (sp::str_p("%") | "*" | "/" | "&" | "|" | "<=" | "<" | ">=" | ">" | "==" | "!=")[magenta];
    call = ((sp::str_p("log10") | "rndint" | "int" | "sin1" | "cos1" | "tan1")[green] >> openParen
               >> expression >> closeParen)
        | ((sp::str_p("max") | "min")[green] >> openParen >> expression >> comma >> expression >> closeParen);
    element = name >> open >> expression >> close;
    factor = call | number | element | name | (openParen >> expression >> closeParen);
    nestedFactor = Nested(factor);
    term = nestedFactor >> *(infix >> nestedFactor);
    expression = term >> *((sp::ch_p('+') | '-')[magenta] >> term);

    // Statements and blocks; blocks do not nest.
    assignment = name >> equals >> expression >> semi;
    arrayAssignment = name >> open >> expression >> close >> equals >> expression >> semi;
    statement = assignment | arrayAssignment;
    hopBlock = sp::str_p("hop")[green] >> openParen >> whole >> closeParen >> openBrace >> *statement
        >> closeBrace;
    loopBlock = sp::str_p("loop")[green] >> openParen >> whole >> closeParen >> openBrace >> *statement
        >> closeBrace;
    stageBlock = sp::str_p("stage")[green] >> openParen >> sp::range_p('0', '3')[olive] >> closeParen
        >> openBrace >> *(statement | hopBlock | loopBlock) >> closeBrace;
    bodyItem = stageBlock | statement | hopBlock | loopBlock;

    program = *declaration >> *bodyItem;
}

} // namespace

void ColourCode(const char* text, CColourSpanList& spans)
{
    CColourPass pass(text, spans);
    const CCommentSkipGrammar skipper;
    const char* first = text;
    const CodeColourScanner scan(first, text + std::strlen(text),
        CodeColourPolicies(SkipPolicy(skipper), sp::match_policy(), SColourActionPolicy(&pass)));
    pf::grammar::SharedRules<CCodeColourRules>().Program().parse(
        scan); // colouring stops silently where the program cannot go on
}

void ColourCodeText(CString text, CColourSpanList& spans)
{
    const CString copy = text;
    ColourCode(copy.GetString(), spans);
}
