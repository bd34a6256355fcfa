// The rules of the staged assembler: one rule per run of rows of the form
// table (StagedForms.h), built from the rows in their order, then the
// declarations, the label and the stage statement.
#include <cstring>

#include <boost/spirit/include/classic_chset.hpp>
#include <boost/spirit/include/classic_core.hpp>

#include "codegen/CommentSkipGrammar.h"
#include "codegen/StagedGrammar.h"

namespace sp = boost::spirit::classic;

namespace {

// Every action gets the sub-match's iterators, whatever the parser's
// attribute: the actions read the matched text.
struct SStagedActionPolicy {
    template <class ActorT, class AttrT, class IteratorT>
    void do_action(const ActorT& actor, AttrT&, const IteratorT& first, const IteratorT& last) const {
        // The stock action policy passes an actor the parser's value where it has one, such as the
        // double of real_p. The actors here take two iterators, so they need this call.
        actor(first, last);
    }
};

using SkipPolicy = sp::skip_parser_iteration_policy<CCommentSkipGrammar>;
using StagedPolicies = sp::scanner_policies<SkipPolicy, sp::match_policy, SStagedActionPolicy>;
using StagedScanner = sp::scanner<const char*, StagedPolicies>;

using RunState = CStagedAsmGrammar::SRunState;

// An operand action: a handler of the run state over the sub-match.
struct SOperandAct {
    RunState* run;
    void (RunState::*handler)(const char*, const char*);
    // Runs as soon as the operand matches, before the rest of the statement is known to fit. The
    // text is the half-open range first to last inside the source, with no terminator at last.
    void operator()(const char* first, const char* last) const { (run->*handler)(first, last); }
};

// A statement action: runs when the whole statement has matched.
struct SStatementAct {
    RunState* run;
    void (RunState::*handler)();
    void operator()(const char*, const char*) const { (run->*handler)(); }
};

// Passes a run of table rows as its first row and its length: rows 12 to 14 arrive as 12 and 3.
struct SInstructionAct {
    RunState* run;
    int firstRow;
    int rowCount;
    void operator()(const char*, const char*) const { run->Instruction(firstRow, rowCount); }
};

// A declaration keyword: sets the connector type code it stands for.
struct SPortTypeAct {
    RunState* run;
    WORD type;
    void operator()(const char*, const char*) const { run->portType = type; }
};

// A test for eps_p. It consumes no text, and a false result fails the sequence it stands in.
struct SCondition {
    const RunState* run;
    bool (RunState::*test)() const;
    bool operator()() const { return (run->*test)(); }
};

// Relies on Int being the last enumerator, since the patterns are indexed by enumerator value.
constexpr int kPatternCount = int(EStagedPattern::Int) + 1;

} // namespace

// Rules are held by reference inside other rules, so they have to be members that live as long as
// the definition. The small parsers local to the constructor are copied into the rules instead.
template <class ScannerT>
struct CStagedAsmGrammar::definition {
    using Rule = sp::rule<ScannerT>;

    Rule program, statement, declaration;
    Rule pattern[kPatternCount];
    Rule instruction[kStagedRuleCount];
    Rule tried[kStagedRuleCount];  // instruction i, else the ones after it
    Rule dest, source, reg1, reg2, name, lane, eaxIndex, digit, integer, hex, table, immediate, andImmediate,
        jumpLabel;
    Rule declName, real, arrayCount, initialiser, floatDecl, arrayDecl, intDecl, inputDecl, outputDecl, label, stage;

    explicit definition(const CStagedAsmGrammar& self) {
        // The actions keep this pointer and write through it during a read. Nothing undoes their
        // writes when an alternative fails: on "xmm1,foo" the XmmXmm pattern runs Dest and then
        // fails, and XmmVar runs Dest again.
        RunState* run = &self.m_run;
        const auto act = [run](void (RunState::*handler)(const char*, const char*)) { return SOperandAct{run, handler}; };
        const auto done = [run](void (RunState::*handler)()) { return SStatementAct{run, handler}; };
        const auto port = [run](const char* keyword, WORD type) { return sp::str_p(keyword)[SPortTypeAct{run, type}]; };
        const auto when = [run](bool (RunState::*test)() const) { return sp::eps_p(SCondition{run, test}); };

        // Names are a letter and any letters and digits (no underscore);
        // an xmm register is "xmm" and a digit 0..7 without a gap.
        const sp::chset<char> letter("a-zA-Z");
        const sp::chset<char> letterOrDigit("a-zA-Z0-9");
        const sp::chset<char> hexDigit("0-9a-fA-F");
        const auto signedDigits = !(sp::ch_p('+') | '-') >> +sp::range_p('0', '9');
        const auto registerWord = sp::str_p("eax") | "ebx" | "ecx" | "edx" | "ebp";

        // The action stands outside lexeme_d, so blanks are skipped before the sub-match begins
        // and the handler gets just the register's text. dest and source match the same words and
        // differ in the handler they run.
        dest = sp::lexeme_d[sp::str_p("xmm") >> sp::range_p('0', '7')][act(&RunState::Dest)];
        source = sp::lexeme_d[sp::str_p("xmm") >> sp::range_p('0', '7')][act(&RunState::Source)];
        reg1 = registerWord[act(&RunState::Register1)];
        reg2 = registerWord[act(&RunState::Register2)];
        // A register word also fits here: "xmm1" can be read as a name. Where a mnemonic has rows
        // for both, their order in the table decides.
        name = sp::lexeme_d[letter >> *letterOrDigit][act(&RunState::Name)];
        lane = '[' >> sp::range_p('0', '3')[act(&RunState::Lane)] >> ']';
        // Has no action, since the pattern itself tells that eax is the index.
        eaxIndex = sp::ch_p('[') >> "eax" >> ']';
        digit = sp::range_p('0', '7')[act(&RunState::Digit)];
        integer = sp::lexeme_d[signedDigits][act(&RunState::Integer)];
        hex = sp::lexeme_d[sp::str_p("0x") >> +hexDigit][act(&RunState::Hex)];
        table = (sp::str_p("sine") | "sawtooth" | "triangle")[act(&RunState::Table)];
        immediate = table | integer;
        // hex has to come before integer: on "0x1F" integer would take the "0" and succeed, the
        // statement would then fail at "x", and the alternative is not tried again.
        andImmediate = hex | table | integer;
        jumpLabel = sp::lexeme_d[letter >> *letterOrDigit][act(&RunState::JumpLabel)];

        using P = EStagedPattern;
        // Each pattern is stored under its enumerator, so the order of these lines is free. An
        // entry left unassigned would never match.
        pattern[int(P::XmmXmm)] = dest >> ',' >> source;
        pattern[int(P::XmmVar)] = dest >> ',' >> name;
        pattern[int(P::VarXmm)] = name >> ',' >> source;
        // XmmVar matches the front of this form too, but on "xmm0,a[eax];" it stops at "[" where
        // the instruction rule wants ";", so the shorter pattern cannot take the statement.
        pattern[int(P::XmmVarEax)] = dest >> ',' >> name >> eaxIndex;
        pattern[int(P::VarEaxXmm)] = name >> eaxIndex >> ',' >> source;
        pattern[int(P::VarEax)] = name >> eaxIndex;
        pattern[int(P::XmmInd)] = dest >> ',' >> '[' >> reg1 >> ']';
        pattern[int(P::IndXmm)] = sp::ch_p('[') >> reg1 >> ']' >> ',' >> source;
        pattern[int(P::XmmXmmPred)] = dest >> ',' >> source >> ',' >> digit;
        pattern[int(P::XmmVarPred)] = dest >> ',' >> name >> ',' >> digit;
        pattern[int(P::XmmXmmInt)] = dest >> ',' >> source >> ',' >> integer;
        pattern[int(P::XmmInt)] = dest >> ',' >> integer;
        pattern[int(P::RegXmm)] = reg1 >> ',' >> source;
        pattern[int(P::VarLane)] = name >> lane;
        pattern[int(P::Ind)] = sp::ch_p('[') >> reg1 >> ']';
        pattern[int(P::None)] = sp::eps_p;
        pattern[int(P::StackReg)] = sp::str_p("st") >> '(' >> digit >> ')';
        pattern[int(P::RegVarLane)] = reg1 >> ',' >> name >> lane;
        pattern[int(P::VarLaneReg)] = name >> lane >> ',' >> reg1;
        // "[ebp+" is one literal and allows no blanks inside. The integer may bring its own sign,
        // as in "[ebp+-16]".
        pattern[int(P::RegEbpDisp)] = reg1 >> ',' >> "[ebp+" >> integer >> ']';
        pattern[int(P::RegImm)] = reg1 >> ',' >> immediate;
        pattern[int(P::IndImm)] = sp::ch_p('[') >> reg1 >> ']' >> ',' >> immediate;
        pattern[int(P::RegAndImm)] = reg1 >> ',' >> andImmediate;
        pattern[int(P::RegInt)] = reg1 >> ',' >> integer;
        pattern[int(P::RegReg)] = reg1 >> ',' >> reg2;
        pattern[int(P::RegInd)] = reg1 >> ',' >> '[' >> reg2 >> ']';
        pattern[int(P::IndReg)] = sp::ch_p('[') >> reg1 >> ']' >> ',' >> reg2;
        pattern[int(P::Reg)] = reg1;
        pattern[int(P::Label)] = jumpLabel;
        pattern[int(P::Int)] = integer;

        // One rule per run of rows with the same mnemonic and pattern.
        int rule = 0;
        // Only neighbouring rows merge: rows A, A, B give rule 0 with rows 0 and 1, and rule 1
        // with row 2. The number of runs must equal kStagedRuleCount, the size of the rule arrays.
        for (int row = 0; row < kStagedFormCount; ++rule) {
            int count = 1;
            while (row + count < kStagedFormCount && SameStagedRule(kStagedForms[row], kStagedForms[row + count])) ++count;
            const SStagedForm& form = kStagedForms[row];
            // The action covers the ";" as well, so Instruction runs after the operand handlers.
            // The mnemonic needs no word end, so a short one can match the front of a longer one;
            // the operands and ";" then decide.
            instruction[rule] = (sp::str_p(form.mnemonic) >> pattern[int(form.pattern)] >>
                                 ';')[SInstructionAct{run, row, count}];
            row += count;
        }
        // Chains the rules from the last to the first, because the count is too large to write as
        // one expression. With three rules, tried[0] tries 0, then 1, then 2; the first match
        // wins, in table order.
        tried[kStagedRuleCount - 1] = instruction[kStagedRuleCount - 1];
        for (int i = kStagedRuleCount - 2; i >= 0; --i) tried[i] = instruction[i] | tried[i + 1];

        // Declarations.
        declName = sp::lexeme_d[letter >> *letterOrDigit][act(&RunState::DeclName)];
        real = sp::lexeme_d[sp::real_p][act(&RunState::Real)];
        // The count is stored before ValidCount tests it, so these two must keep their order.
        arrayCount = sp::lexeme_d[signedDigits][act(&RunState::ArrayCount)] >> when(&RunState::ValidCount);
        initialiser = sp::ch_p('=') >>
                      ((sp::str_p("rand") >> '(' >> sp::lexeme_d[sp::real_p][act(&RunState::RandLow)] >> ',' >>
                        sp::lexeme_d[sp::real_p][act(&RunState::RandHigh)] >> ')') |
                       sp::lexeme_d[sp::real_p][act(&RunState::InitValue)]);
        // Shares its start with arrayDecl. "float a[4];" fails here at "[", and arrayDecl reads it
        // again from "float", running DeclName a second time.
        floatDecl = (sp::str_p("float") >> declName >> '=' >> real >> ';')[done(&RunState::DeclareFloat)];
        arrayDecl = (sp::str_p("float") >> declName >> '[' >> arrayCount >> ']' >> !initialiser >>
                     ';')[done(&RunState::DeclareArray)];
        intDecl = (sp::str_p("int") >> declName >> '=' >> immediate >> ';')[done(&RunState::DeclareInt)];
        // The type code does not tell the direction: streamin and streamout both set 39, and the
        // closing handler makes it an input or an output.
        inputDecl = ((port("streamin", 39) | port("polyin", 5) | port("monoin", 6) | port("polyboolin", 25) |
                      port("streamboolin", 44) | port("memin", 35)) >>
                     declName >> ';')[done(&RunState::DeclareInput)];
        outputDecl = ((port("streamout", 39) | port("polyout", 5) | port("monoout", 6) | port("polyboolout", 25) |
                       port("streamboolout", 44)) >>
                      declName >> ';')[done(&RunState::DeclareOutput)];
        declaration = floatDecl | arrayDecl | intDecl | inputDecl | outputDecl;

        // A label is any letters and digits, even none, and ":".
        label = (sp::lexeme_d[*letterOrDigit][act(&RunState::LabelName)] >> ':')[done(&RunState::Label)];
        // StageNumber has to run before ValidStage tests what it stored.
        stage = (sp::str_p("stage") >> sp::lexeme_d[signedDigits][act(&RunState::StageNumber)] >>
                 when(&RunState::ValidStage) >> ';')[done(&RunState::Stage)];

        // A statement that reaches a limit is not read: the reading stops
        // before it.
        statement = when(&RunState::CanGoOn) >> (tried[0] | declaration | label | stage) >> when(&RunState::CanGoOn);
        // Stops at the first statement that fails and leaves the position before it. If the
        // closing CanGoOn fails, that statement's actions have already run although its text
        // counts as unread.
        program = *statement;
    }

    const Rule& start() const { return program; }
};

// Returns the offset in text where reading stopped; the length of text means that all of it was
// read. The text must be a terminated string, not null.
int CStagedAsmGrammar::Read(const char* text) {
    const char* first = text;
    const char* const last = text + std::strlen(text);
    CCommentSkipGrammar skipper;
    // The scanner holds first by reference, so parsing moves this local variable. The skipper is
    // held by reference too and must outlive the scanner.
    StagedScanner scan(first, last, StagedPolicies(SkipPolicy(skipper)));
    // Called directly because the sp::parse helpers build a scanner with the stock action policy.
    // The result tells nothing, as a repetition matches even with no statements.
    parse(scan);  // reading stops silently where no statement fits

    // The statement not read starts after the comments and blanks before it.
    const sp::parse_info<const char*> skipped = sp::parse(first, last, *skipper);
    // If reading stops at offset 10 and two blanks follow, this gives 12.
    return int(skipped.stop - text);
}
