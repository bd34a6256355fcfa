#include "codegen/languages/EventsInterpreter.h"

#include <cstring>
#include <string>

#include "codegen/CommentSkipGrammar.h"
#include "codegen/languages/Code.h"
#include "codegen/languages/EventsGrammar_p.h"
#include "codegen/languages/ParserEntry.h"
#include "platform/mfc/Numbers.h"
#include "platform/win32/Clock.h"

namespace sp = boost::spirit::classic;

namespace {

constexpr int kNoteOnStatus = 144;
constexpr int kNoteOffStatus = 128;

// The runs of one thread: how deeply they nest, and whether the nesting
// reached its bound (then every run of the thread stops before its next
// statement, and the flag clears when the outermost run ends).
struct SThreadRuns {
    int depth = 0;
    bool runaway = false;
};
thread_local SThreadRuns t_runs;

// The state of one run, on the stack of RunEventsCode.
struct SEventsRun {
    CCode* block = nullptr;
    CString assignName;  // the name of the set statement being read
    CString outputName;  // the output of the trigger or MIDI statement being read
    float number = 0.0f; // the number last read
    int noteStatus = 0;  // the status chosen by the last "noteon" or "noteoff"
    int nesting = 0;     // bracket depth of the arithmetic being read

    void AssignName(const char* first, const char* last) { assignName = CString(first, int(last - first)); }
    void OutputName(const char* first, const char* last) { outputName = CString(first, int(last - first)); }
    void Number(const char* first, const char* last)
    {
        number = float(pf::AtofC(std::string(first, size_t(last - first)).c_str()));
    }
    void NoteOn(const char*, const char*) { noteStatus = kNoteOnStatus; }
    void NoteOff(const char*, const char*) { noteStatus = kNoteOffStatus; }

    void Pause() { Sleep(kEventsPauseMilliseconds); }
    void Set() { block->SetEventsVar(assignName, number); }
    void Trigger() { block->FireTrigger(outputName); }
    void Midi()
    {
        if (block->GetMidiStatus() == kNoteOnStatus)
            block->FireMidi(outputName, noteStatus);
    }
};

using RunSkip = sp::skip_parser_iteration_policy<CCommentSkipGrammar>;
using RunActions = pf::events::SActionPolicy<SEventsRun>;
using RunPolicies = sp::scanner_policies<RunSkip, sp::match_policy, RunActions>;
using RunScanner = sp::scanner<const char*, RunPolicies>;
using RunRule = sp::rule<RunScanner>;

struct SRunAct {
    void (SEventsRun::*handler)(const char*, const char*);
    void operator()(SEventsRun& run, const char* first, const char* last) const
    {
        (run.*handler)(first, last);
    }
};

struct SStatementAct {
    void (SEventsRun::*handler)();
    void operator()(SEventsRun& run, const char*, const char*) const { (run.*handler)(); }
};

struct SGoingOn {
    bool operator()() const { return !t_runs.runaway; }
};

// The interpreter's rules, built once per program and shared by every run,
// nested runs included.
class CEventsRunRules : pf::grammar::CRulesBase {
public:
    CEventsRunRules();

    const RunRule& Body() const { return body; }

private:
    RunRule body, statement, pause, set, computedSet, trigger, midi, name, identifier, expression, term,
        factor;
};

CEventsRunRules::CEventsRunRules()
{
    const auto act = [](void (SEventsRun::*handler)(const char*, const char*)) { return SRunAct{handler}; };
    const auto done = [](void (SEventsRun::*handler)()) { return SStatementAct{handler}; };

    name = sp::lexeme_d[*pf::events::LettersAndDigits()];
    identifier = sp::lexeme_d[pf::events::Letters() >> *pf::events::IdentifierTail()];
    pf::events::DefineWholeNumberArithmetic<SEventsRun>(expression, term, factor);

    pause = (sp::str_p("sleep") >> '(' >> ')' >> ';')[done(&SEventsRun::Pause)];
    set = (name[act(&SEventsRun::AssignName)] >> '=' >> sp::real_p[act(&SEventsRun::Number)]
        >> ';')[done(&SEventsRun::Set)];
    computedSet = identifier >> '=' >> expression >> ';';
    trigger = (name[act(&SEventsRun::OutputName)] >> '.' >> "trigger" >> '(' >> ')'
        >> ';')[done(&SEventsRun::Trigger)];
    midi = (name[act(&SEventsRun::OutputName)] >> '.' >> "midievent" >> '('
        >> (sp::str_p("noteon")[act(&SEventsRun::NoteOn)] | sp::str_p("noteoff")[act(&SEventsRun::NoteOff)])
        >> ')' >> ';')[done(&SEventsRun::Midi)];

    // A run whose thread reached the nesting bound reads no further.
    statement = sp::eps_p(SGoingOn{}) >> (pause | set | computedSet | trigger | midi);
    body = *statement;
}

// Counts a run in its thread's nesting for its lifetime.
class CRunDepth {
public:
    CRunDepth() { ++t_runs.depth; }
    ~CRunDepth()
    {
        if (--t_runs.depth == 0)
            t_runs.runaway = false;
    }
    CRunDepth(const CRunDepth&) = delete;
    CRunDepth& operator=(const CRunDepth&) = delete;
};

} // namespace

void RunEventsCode(const char* body, CCode* block)
{
    if (block == nullptr || body == nullptr)
        return;
    if (t_runs.depth >= kMaxEventsRunDepth) {
        t_runs.runaway = true;
        return;
    }
    CRunDepth depth;
    SEventsRun run;
    run.block = block;
    const char* first = body;
    const CCommentSkipGrammar skipper;
    const RunScanner scan(
        first, body + std::strlen(body), RunPolicies(RunSkip(skipper), sp::match_policy(), RunActions(&run)));
    pf::grammar::SharedRules<CEventsRunRules>().Body().parse(
        scan); // reading stops silently where no statement fits
}

void RunEventsText(CString text, CCode* block)
{
    const CString copy = text;
    RunEventsCode(copy.GetString(), block);
}
