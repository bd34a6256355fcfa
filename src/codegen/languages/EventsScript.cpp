/*
 * Reads Events scripts with two Spirit grammars. The split pass turns the block's script text into
 * declaration text and handler records; the scan pass turns a declaration text into parallel lists
 * of port names and types. The rule objects are shared and hold no per-call data: each pass keeps
 * a run context on its stack, and the scanner's action policy hands it to the semantic actions.
 * Actions take effect at once, and nothing undoes them if a later token fails to match.
 */
#include "codegen/languages/EventsScript.h"

#include <cstring>
#include <set>
#include <string>

#include "codegen/CommentSkipGrammar.h"
#include "codegen/languages/Code.h"
#include "codegen/languages/EventsGrammar_p.h"
#include "codegen/languages/ParserEntry.h"

namespace sp = boost::spirit::classic;

namespace {

// ---------------------------------------------------------------------------
// The splitter
// ---------------------------------------------------------------------------
struct SSplitRun {
    CCode* block = nullptr;
    CString handlerName;  // the name of the handler being read
    CString handlerEvent; // "trigger" or "midievent"
    int nesting = 0;      // bracket depth of the arithmetic being read

    void Declaration(const char* first, const char* last)
    {
        block->m_declText += CString(first, int(last - first));
    }
    void HandlerName(const char* first, const char* last) { handlerName = CString(first, int(last - first)); }
    void HandlerEvent(const char* first, const char* last)
    {
        handlerEvent = CString(first, int(last - first));
    }
    void Body(const char* first, const char* last)
    {
        // Name and event were stored earlier in the same handler rule, before its "{" matched. A
        // handler without statements still gets here and is recorded with an empty body.
        block->AddHandler(handlerName, handlerEvent, CString(first, int(last - first)));
    }
};

using SplitActions = pf::events::SActionPolicy<SSplitRun>;
using SplitPolicies = sp::scanner_policies<sp::skipper_iteration_policy<>, sp::match_policy, SplitActions>;
using SplitScanner = sp::scanner<const char*, SplitPolicies>;
using SplitRule = sp::rule<SplitScanner>;

struct SSplitAct {
    void (SSplitRun::*handler)(const char*, const char*);
    void operator()(SSplitRun& run, const char* first, const char* last) const
    {
        (run.*handler)(first, last);
    }
};

// The splitter's rules, built once per program and shared by every split.
class CEventsSplitRules : pf::grammar::CRulesBase {
public:
    CEventsSplitRules();

    const SplitRule& Script() const { return script; }

private:
    // Spirit rules refer to one another by reference, so they must live as long as the grammar;
    // locals of the constructor would leave dangling references.
    SplitRule script, declaration, handler, midiHandler, triggerHandler, handlerName, body, statement;
    SplitRule name, identifier, expression, term, factor;
};

CEventsSplitRules::CEventsSplitRules()
{
    const auto act = [](void (SSplitRun::*handler)(const char*, const char*)) { return SSplitAct{handler}; };

    name = sp::lexeme_d[*pf::events::LettersAndDigits()];
    identifier = sp::lexeme_d[pf::events::Letters() >> *pf::events::IdentifierTail()];
    pf::events::DefineWholeNumberArithmetic<SSplitRun>(expression, term, factor);

    declaration = ((((sp::str_p("polyin") | "monoin" | "floatin") >> name >> ';')
        | ((sp::str_p("polyout") | "monoout" | "floatout") >> name >> ';')))[act(&SSplitRun::Declaration)];

    // A failed alternative goes back to the start of the statement. In "x = 2 + 3;" the first form
    // reads 2, finds "+" instead of ";" and gives way to the arithmetic form. "a_b = 2;" needs the
    // second form too, since name stops at the underscore.
    statement = (name >> '=' >> sp::real_p >> ';') | (identifier >> '=' >> expression >> ';')
        | (name >> '.' >> "trigger" >> '(' >> ')' >> ';')
        | (name >> '.' >> "midievent" >> '(' >> (sp::str_p("noteon") | "noteoff") >> ')' >> ';')
        | (sp::str_p("sleep") >> '(' >> ')' >> ';');
    // The star matches zero or more statements and stops after the last one that fits. Text that
    // fits no statement then makes the "}" fail, which ends the script with the earlier statements
    // already recorded.
    body = (*statement)[act(&SSplitRun::Body)];

    handlerName = name[act(&SSplitRun::HandlerName)];
    // For "a.trigger() {}" this rule stores "a" and then fails at "midievent"; triggerHandler
    // reads the name again and overwrites it. Body runs only after the matching form has set both
    // name and event.
    midiHandler = handlerName >> '.' >> sp::str_p("midievent")[act(&SSplitRun::HandlerEvent)] >> '('
        >> "status" >> ',' >> "channel" >> ',' >> "data1" >> ',' >> "data2" >> ')' >> '{' >> body >> '}';
    triggerHandler = handlerName >> '.' >> sp::str_p("trigger")[act(&SSplitRun::HandlerEvent)] >> '(' >> ')'
        >> '{' >> body >> '}';
    handler = midiHandler | triggerHandler;

    script = *declaration >> *handler;
}

// ---------------------------------------------------------------------------
// The declaration scan
// ---------------------------------------------------------------------------

template <size_t N> WORD PortType(const SEventsPortType (&table)[N], const CString& keyword)
{
    // The rules match lower-case keywords while the tables hold upper case: "floatin" becomes
    // "FLOATIN" and yields 2. The 0 is for a keyword outside the table, which the scan's rules do
    // not produce.
    CString upper = keyword;
    upper.MakeUpper();
    for (const SEventsPortType& row : table) {
        if (upper == row.keyword)
            return row.type;
    }
    return 0;
}

struct SScanRun {
    CCode* block = nullptr;
    CString keyword;                // the keyword of the declaration being read
    CString name;                   // its name
    std::set<std::string> declared; // every name declared so far, inputs and outputs

    void Keyword(const char* first, const char* last) { keyword = CString(first, int(last - first)); }
    void Name(const char* first, const char* last) { name = CString(first, int(last - first)); }
    bool IsNew() const { return declared.count(name.std()) == 0; }
    void Input()
    {
        // Runs after the ";" has matched, so an unfinished declaration adds nothing. Name and type
        // are pushed together to keep equal indexes on the same port.
        declared.insert(name.std());
        block->m_inNames.push_back(name);
        block->m_inTypes.push_back(PortType(kEventsInputTypes, keyword));
    }
    void Output()
    {
        declared.insert(name.std());
        block->m_outNames.push_back(name);
        block->m_outTypes.push_back(PortType(kEventsOutputTypes, keyword));
    }
};

using ScanSkip = sp::skip_parser_iteration_policy<CCommentSkipGrammar>;
using ScanActions = pf::events::SActionPolicy<SScanRun>;
using ScanPolicies = sp::scanner_policies<ScanSkip, sp::match_policy, ScanActions>;
using ScanScanner = sp::scanner<const char*, ScanPolicies>;
using ScanRule = sp::rule<ScanScanner>;

struct SScanAct {
    void (SScanRun::*handler)(const char*, const char*);
    void operator()(SScanRun& run, const char* first, const char* last) const { (run.*handler)(first, last); }
};

struct SScanDone {
    void (SScanRun::*handler)();
    void operator()(SScanRun& run, const char*, const char*) const { (run.*handler)(); }
};

// The declaration scan's rules, built once per program and shared.
class CEventsDeclRules : pf::grammar::CRulesBase {
public:
    CEventsDeclRules();

    const ScanRule& Declarations() const { return declarations; }

private:
    ScanRule declarations, inputDecl, outputDecl, newName;
};

CEventsDeclRules::CEventsDeclRules()
{
    const auto keyword = [](const char* word) { return sp::str_p(word)[SScanAct{&SScanRun::Keyword}]; };

    // The name must be stored before IsNew looks it up. A repeated name fails its declaration and
    // ends the scan: "polyin a;monoout a;floatin b;" leaves only the input a.
    newName = sp::lexeme_d[pf::events::Letters() >> *pf::events::IdentifierTail()][SScanAct{&SScanRun::Name}]
        >> pf::grammar::When<SScanRun>(&SScanRun::IsNew);
    inputDecl = (((keyword("polyin") | keyword("monoin") | keyword("floatin")) >> newName
        >> ';'))[SScanDone{&SScanRun::Input}];
    outputDecl = (((keyword("polyout") | keyword("monoout") | keyword("floatout")) >> newName
        >> ';'))[SScanDone{&SScanRun::Output}];
    declarations = *(inputDecl | outputDecl);
}

} // namespace

void SplitEventsScript(CCode* block)
{
    if (block == nullptr)
        return;
    block->ClearHandlers();
    const CString text = block->m_scriptText; // the block's text may change while handlers are added
    SSplitRun run;
    run.block = block;
    const char* first = text.GetString();
    const SplitScanner scan(first, first + std::strlen(first),
        SplitPolicies(sp::skipper_iteration_policy<>(), sp::match_policy(), SplitActions(&run)));
    pf::grammar::SharedRules<CEventsSplitRules>().Script().parse(
        scan); // reading stops silently where no rule fits
}

void ScanEventsDeclarations(const char* text, CCode* block)
{
    if (block == nullptr || text == nullptr)
        return;
    // Clearing first keeps a repeated scan from doubling the ports. A null argument has already
    // returned and leaves the old lists as they were.
    block->m_inNames.clear();
    block->m_inTypes.clear();
    block->m_outNames.clear();
    block->m_outTypes.clear();
    SScanRun run;
    run.block = block;
    const char* first = text;
    // The iteration policy keeps a reference to the skipper, so it must be a named object that
    // outlives the parse.
    const CCommentSkipGrammar skipper;
    const ScanScanner scan(first, text + std::strlen(text),
        ScanPolicies(ScanSkip(skipper), sp::match_policy(), ScanActions(&run)));
    pf::grammar::SharedRules<CEventsDeclRules>().Declarations().parse(
        scan); // reading stops silently where no declaration fits
}

void SplitEventsText(CCode* block)
{
    SplitEventsScript(block);
}

void ScanEventsText(CString text, CCode* block)
{
    const CString copy = text;
    ScanEventsDeclarations(copy.GetString(), block);
}
