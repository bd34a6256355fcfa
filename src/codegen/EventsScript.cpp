/*
 * Reads the text of an event script in two separate passes that store their results in a CCode.
 * The splitter cuts the script into its declaration text and its handlers, and the declaration
 * scan turns declarations into port names and types. In both, a grammar built for one call carries
 * a pointer to a run object; its actions fire as soon as their part matches and write through that
 * object, so a later mismatch undoes nothing. The splitter skips white space only, while the scan
 * also skips comments.
 */
#include "codegen/EventsScript.h"

#include <cstring>
#include <set>
#include <string>

#include "codegen/Code.h"
#include "codegen/CommentSkipGrammar.h"
#include "codegen/EventsGrammar_p.h"
#include "codegen/ParserEntry.h"

namespace sp = boost::spirit::classic;
using pf::events::SActionPolicy;

namespace {

// ---------------------------------------------------------------------------
// The splitter
// ---------------------------------------------------------------------------
using SplitPolicies = sp::scanner_policies<sp::skipper_iteration_policy<>, sp::match_policy, SActionPolicy>;
using SplitScanner = sp::scanner<const char*, SplitPolicies>;

// State of one split. Name and event are parked here until Body hands them to the block together;
// a failed attempt leaves them set, and the next handler overwrites them before its own body is
// read.
struct SSplitRun {
    CCode* block = nullptr;
    CString handlerName;   // the name of the handler being read
    CString handlerEvent;  // "trigger" or "midievent"
    int nesting = 0;       // bracket depth of the arithmetic being read

    // Adds each declaration without the white space around it, so "polyin a; monoin b;" is stored
    // as "polyin a;monoin b;".
    void Declaration(const char* first, const char* last) { block->m_declText += CString(first, int(last - first)); }
    void HandlerName(const char* first, const char* last) { handlerName = CString(first, int(last - first)); }
    void HandlerEvent(const char* first, const char* last) { handlerEvent = CString(first, int(last - first)); }
    void Body(const char* first, const char* last) {
        block->AddHandler(handlerName, handlerEvent, CString(first, int(last - first)));
    }
};

// Binds a member function to the run so that Spirit can call it as an action. It holds a bare
// pointer, so the run must outlive the grammar.
struct SSplitAct {
    SSplitRun* run;
    void (SSplitRun::*handler)(const char*, const char*);
    void operator()(const char* first, const char* last) const { (run->*handler)(first, last); }
};

class CEventsSplitGrammar : public sp::grammar<CEventsSplitGrammar> {
public:
    explicit CEventsSplitGrammar(SSplitRun* run) : m_run(run) {}

    template <class ScannerT>
    struct definition {
        using Rule = sp::rule<ScannerT>;
        Rule script, declaration, handler, midiHandler, triggerHandler, handlerName, body, statement;
        Rule name, identifier, expression, term, factor;

        explicit definition(const CEventsSplitGrammar& self) {
            SSplitRun* run = self.m_run;
            const auto act = [run](void (SSplitRun::*handler)(const char*, const char*)) {
                return SSplitAct{run, handler};
            };

            // May match no characters at all, whereas identifier needs a first character from
            // Letters().
            name = sp::lexeme_d[*pf::events::LettersAndDigits()];
            identifier = sp::lexeme_d[pf::events::Letters() >> *pf::events::IdentifierTail()];
            pf::events::DefineWholeNumberArithmetic(expression, term, factor, &run->nesting);

            // The action covers the whole declaration, so text is added only once the ';' has
            // matched.
            declaration = ((((sp::str_p("polyin") | "monoin" | "floatin") >> name >> ';') |
                            ((sp::str_p("polyout") | "monoout" | "floatout") >> name >> ';')))
                [act(&SSplitRun::Declaration)];

            // Alternatives are tried in order from the same start. For "x=1+2;" the first reads 1,
            // meets '+' instead of ';' and fails, and the second starts over at x with expression.
            statement = (name >> '=' >> sp::real_p >> ';') | (identifier >> '=' >> expression >> ';') |
                        (name >> '.' >> "trigger" >> '(' >> ')' >> ';') |
                        (name >> '.' >> "midievent" >> '(' >> (sp::str_p("noteon") | "noteoff") >> ')' >> ';') |
                        (sp::str_p("sleep") >> '(' >> ')' >> ';');
            // Runs when no further statement fits, before '}' is tested. An empty body still adds
            // a handler, and an unreadable statement cuts the body short: the handler is added
            // with the statements before it, then the failed '}' ends the reading.
            body = (*statement)[act(&SSplitRun::Body)];

            handlerName = name[act(&SSplitRun::HandlerName)];
            midiHandler = handlerName >> '.' >> sp::str_p("midievent")[act(&SSplitRun::HandlerEvent)] >> '(' >>
                          "status" >> ',' >> "channel" >> ',' >> "data1" >> ',' >> "data2" >> ')' >> '{' >> body >>
                          '}';
            triggerHandler = handlerName >> '.' >> sp::str_p("trigger")[act(&SSplitRun::HandlerEvent)] >> '(' >>
                             ')' >> '{' >> body >> '}';
            // For a trigger handler the first alternative stores the name and fails at
            // "midievent"; the second then stores the same name again before its body is read.
            handler = midiHandler | triggerHandler;

            // Declarations are read only before the first handler; one that follows a handler ends
            // the reading.
            script = *declaration >> *handler;
        }

        const Rule& start() const { return script; }
    };

private:
    SSplitRun* m_run;
};

// ---------------------------------------------------------------------------
// The declaration scan
// ---------------------------------------------------------------------------
using ScanSkip = sp::skip_parser_iteration_policy<CCommentSkipGrammar>;
using ScanPolicies = sp::scanner_policies<ScanSkip, sp::match_policy, SActionPolicy>;
using ScanScanner = sp::scanner<const char*, ScanPolicies>;

// Compares the keyword in capitals, "polyin" as "POLYIN", so a row is found only if the table
// spells it that way. Returns 0 when no row fits.
template <size_t N>
WORD PortType(const SEventsPortType (&table)[N], const CString& keyword) {
    CString upper = keyword;
    upper.MakeUpper();
    for (const SEventsPortType& row : table) {
        if (upper == row.keyword) return row.type;
    }
    return 0;
}

// State of one declaration scan. Keyword and Name record what was just read, and Input or Output
// files it once the ';' has matched. Names and types are pushed in pairs, so equal indexes in the
// two lists belong together.
struct SScanRun {
    CCode* block = nullptr;
    CString keyword;                 // the keyword of the declaration being read
    CString name;                    // its name
    std::set<std::string> declared;  // every name declared so far, inputs and outputs

    void Keyword(const char* first, const char* last) { keyword = CString(first, int(last - first)); }
    void Name(const char* first, const char* last) { name = CString(first, int(last - first)); }
    // Compares exact bytes, so "a" and "A" are different names. Name must have run for the current
    // declaration first.
    bool IsNew() const { return declared.count(name.std()) == 0; }
    void Input() {
        declared.insert(name.std());
        block->m_inNames.push_back(name);
        block->m_inTypes.push_back(PortType(kEventsInputTypes, keyword));
    }
    void Output() {
        declared.insert(name.std());
        block->m_outNames.push_back(name);
        block->m_outTypes.push_back(PortType(kEventsOutputTypes, keyword));
    }
};

struct SScanAct {
    SScanRun* run;
    void (SScanRun::*handler)(const char*, const char*);
    void operator()(const char* first, const char* last) const { (run->*handler)(first, last); }
};

// Drops the matched range, since Input and Output work from the fields stored earlier.
struct SScanDone {
    SScanRun* run;
    void (SScanRun::*handler)();
    void operator()(const char*, const char*) const { (run->*handler)(); }
};

struct SNewName {
    const SScanRun* run;
    bool operator()() const { return run->IsNew(); }
};

class CEventsDeclGrammar : public sp::grammar<CEventsDeclGrammar> {
public:
    explicit CEventsDeclGrammar(SScanRun* run) : m_run(run) {}

    template <class ScannerT>
    struct definition {
        using Rule = sp::rule<ScannerT>;
        Rule declarations, inputDecl, outputDecl, newName;

        explicit definition(const CEventsDeclGrammar& self) {
            SScanRun* run = self.m_run;
            const auto keyword = [run](const char* word) { return sp::str_p(word)[SScanAct{run, &SScanRun::Keyword}]; };

            // The action has to come before the eps_p test, which reads the name it stores. A
            // repeated name fails the declaration and so ends the scan: in "polyin a; polyout a;
            // monoin b;" only the first is recorded.
            newName = sp::lexeme_d[pf::events::Letters() >> *pf::events::IdentifierTail()][SScanAct{run, &SScanRun::Name}] >>
                      sp::eps_p(SNewName{run});
            inputDecl = (((keyword("polyin") | keyword("monoin") | keyword("floatin")) >> newName >> ';'))
                [SScanDone{run, &SScanRun::Input}];
            outputDecl = (((keyword("polyout") | keyword("monoout") | keyword("floatout")) >> newName >> ';'))
                [SScanDone{run, &SScanRun::Output}];
            declarations = *(inputDecl | outputDecl);
        }

        const Rule& start() const { return declarations; }
    };

private:
    SScanRun* m_run;
};

} // namespace

void SplitEventsScript(CCode* block) {
    if (block == nullptr) return;
    block->ClearHandlers();
    const CString text = block->m_scriptText;  // the block's text may change while handlers are added
    SSplitRun run;
    run.block = block;
    // The rules are built with this run's pointer inside them, so each call needs a grammar of its
    // own.
    CEventsSplitGrammar grammar(&run);
    const char* first = text.GetString();
    SplitScanner scan(first, first + std::strlen(first));
    grammar.parse(scan);  // reading stops silently where no rule fits
}

// A null text or block returns before the lists are touched; otherwise all four are emptied first,
// so a text without declarations leaves none.
void ScanEventsDeclarations(const char* text, CCode* block) {
    if (block == nullptr || text == nullptr) return;
    block->m_inNames.clear();
    block->m_inTypes.clear();
    block->m_outNames.clear();
    block->m_outTypes.clear();
    SScanRun run;
    run.block = block;
    CEventsDeclGrammar grammar(&run);
    const char* first = text;
    // The skip policy keeps only a reference to the skipper, so it is a named object that lives
    // until the parse ends.
    CCommentSkipGrammar skipper;
    ScanScanner scan(first, text + std::strlen(text), ScanPolicies(ScanSkip(skipper)));
    grammar.parse(scan);  // reading stops silently where no declaration fits
}

void SplitEventsText(CCode* block) {
    SplitEventsScript(block);
}

void ScanEventsText(CString text, CCode* block) {
    const CString copy = text;
    ScanEventsDeclarations(copy.GetString(), block);
}
