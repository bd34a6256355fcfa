// The colouring pass of "Events" scripts and its grammar.
//
// Only white space is skipped between tokens, as the script splitter does,
// so a comment ends the colouring where it stands. The statement forms are
// tried in the order the interpreter knows them from: a name set to a number
// before a name set to an expression, so a statement like "x = 1 + 2;" keeps
// the colours its number form gave before that form was abandoned.
#include <cstring>

#include <boost/spirit/include/classic_chset.hpp>
#include <boost/spirit/include/classic_core.hpp>

#include "codegen/colouring/ColourPasses.h"
#include "codegen/colouring/ColourPasses_p.h"
#include "codegen/languages/ParserEntry.h"

namespace sp = boost::spirit::classic;

namespace {

using EventsColourPolicies
    = sp::scanner_policies<sp::skipper_iteration_policy<>, sp::match_policy, SColourActionPolicy>;
using EventsColourScanner = sp::scanner<const char*, EventsColourPolicies>;
using EventsColourRule = sp::rule<EventsColourScanner>;

// The rules, built once per program and shared by every pass.
class CEventsColourRules : pf::grammar::CRulesBase {
public:
    CEventsColourRules();

    const EventsColourRule& Program() const { return program; }

private:
    EventsColourRule program, declaration, handler, triggerHandler, midiHandler;
    EventsColourRule statement, setNumber, setExpression, trigger, midi, pause;
    EventsColourRule expression, term, factor, nestedFactor;
    EventsColourRule name, identifier, semi;
};

CEventsColourRules::CEventsColourRules()
{
    const auto paint = [](SColour colour) { return SPaint{colour}; };
    const SPaint magenta = paint(kColourMagenta);
    const SPaint blue = paint(kColourBlue);
    const SPaint green = paint(kColourGreen);
    const sp::chset<char> letter("a-zA-Z");
    const sp::chset<char> nameChar("a-zA-Z0-9_");

    identifier = sp::lexeme_d[letter >> *nameChar];
    name = identifier[blue];
    semi = sp::ch_p(';')[magenta];

    // Declarations: the ";" stays black.
    declaration = (sp::str_p("floatin") | "monoin" | "polyin" | "floatout" | "monoout" | "polyout")[magenta]
        >> name >> ';';

    // Expressions of whole numbers, drawn black.
    factor = sp::lexeme_d[!(sp::ch_p('+') | '-') >> +sp::digit_p] | ('(' >> expression >> ')');
    nestedFactor = Nested(factor);
    term = nestedFactor >> *((sp::ch_p('*') | '/') >> nestedFactor);
    expression = term >> *((sp::ch_p('+') | '-') >> term);

    // Statements.
    setNumber = name >> '=' >> sp::lexeme_d[sp::real_p][paint(kColourCodeOlive)] >> semi;
    setExpression = identifier >> sp::ch_p('=')[magenta] >> expression >> semi;
    trigger = name >> '.' >> sp::str_p("trigger")[green] >> '(' >> ')' >> semi;
    midi = name >> '.' >> sp::str_p("midievent")[green] >> sp::ch_p('(')[magenta]
        >> (sp::str_p("noteon") | "noteoff")[blue] >> sp::ch_p(')')[magenta] >> semi;
    pause = sp::str_p("sleep")[green] >> sp::ch_p('(')[magenta] >> sp::ch_p(')')[magenta] >> semi;
    statement = setNumber | setExpression | trigger | midi | pause;

    // Handler blocks.
    triggerHandler = name >> '.' >> sp::str_p("trigger")[green] >> '(' >> ')' >> '{' >> *statement >> '}';
    midiHandler = name >> '.' >> sp::str_p("midievent")[green] >> '(' >> "status" >> ',' >> "channel" >> ','
        >> "data1" >> ',' >> "data2" >> ')' >> '{' >> *statement >> '}';
    handler = triggerHandler | midiHandler;

    program = *declaration >> *handler;
}

} // namespace

void ColourEvents(const char* text, CColourSpanList& spans)
{
    CColourPass pass(text, spans);
    const char* first = text;
    const EventsColourScanner scan(first, text + std::strlen(text),
        EventsColourPolicies(
            sp::skipper_iteration_policy<>(), sp::match_policy(), SColourActionPolicy(&pass)));
    pf::grammar::SharedRules<CEventsColourRules>().Program().parse(
        scan); // colouring stops silently where the script cannot go on
}

void ColourEventsText(CString text, CColourSpanList& spans)
{
    const CString copy = text;
    ColourEvents(copy.GetString(), spans);
}
