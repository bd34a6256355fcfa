// The rules of the staged assembler: one rule per run of rows of the form
// table (StagedForms.h), built from the rows in their order, then the
// declarations, the label and the stage statement. They are built once and
// shared (SharedGrammar_p.h): each run's state reaches the actions through
// the scanner.
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <boost/spirit/include/classic_chset.hpp>
#include <boost/spirit/include/classic_core.hpp>

#include "codegen/CommentSkipGrammar.h"
#include "codegen/SharedGrammar_p.h"
#include "codegen/assemblers/StagedGrammar.h"

namespace sp = boost::spirit::classic;

namespace {

using RunState = CStagedAsmGrammar::SRunState;

using SkipPolicy = sp::skip_parser_iteration_policy<CCommentSkipGrammar>;
using StagedActions = pf::grammar::SContextActionPolicy<RunState>;
using StagedPolicies = sp::scanner_policies<SkipPolicy, sp::match_policy, StagedActions>;
using StagedScanner = sp::scanner<const char*, StagedPolicies>;
using Rule = sp::rule<StagedScanner>;
using KeywordTable = pf::grammar::CKeywordTable<Rule>;

// An operand action: a handler of the run state over the sub-match.
struct SOperandAct {
    void (RunState::*handler)(const char*, const char*);
    void operator()(RunState& run, const char* first, const char* last) const { (run.*handler)(first, last); }
};

// A statement action: runs when the whole statement has matched.
struct SStatementAct {
    void (RunState::*handler)();
    void operator()(RunState& run, const char*, const char*) const { (run.*handler)(); }
};

struct SInstructionAct {
    int firstRow;
    int rowCount;
    void operator()(RunState& run, const char*, const char*) const { run.Instruction(firstRow, rowCount); }
};

// Whether a row of the rule is for the registers the statement named. A
// statement naming others does not match: the rule table has no bytes for
// it, and writing nothing in its place would leave a hole in the code.
struct SRegistersListed {
    int firstRow;
    int rowCount;
    bool operator()(const RunState& run) const
    {
        return SelectStagedForm(firstRow, rowCount, run.reg1, run.reg2) >= 0;
    }
};

// A declaration keyword: sets the connector type code it stands for.
struct SPortTypeAct {
    WORD type;
    void operator()(RunState& run, const char*, const char*) const { run.portType = type; }
};

struct SPort {
    const char* keyword;
    WORD type;
};

// clang-format off
constexpr SPort kInputPorts[] = {
    {"streamin", 39}, {"polyin", 5}, {"monoin", 6}, {"polyboolin", 25}, {"streamboolin", 44}, {"memin", 35},
};
constexpr SPort kOutputPorts[] = {
    {"streamout", 39}, {"polyout", 5}, {"monoout", 6}, {"polyboolout", 25}, {"streamboolout", 44},
};
// clang-format on

constexpr int kPatternCount = int(EStagedPattern::Int) + 1;

// The rules of the language, built once.
class CStagedRules : pf::grammar::CRulesBase {
public:
    CStagedRules();

    const Rule& Program() const { return program; }

private:
    Rule program, statement;
    Rule pattern[kPatternCount];
    Rule instruction[kStagedRuleCount];
    Rule dest, source, reg1, reg2, name, lane, eaxIndex, digit, integer, hex, table, immediate, andImmediate,
        jumpLabel;
    Rule declName, real, arrayCount, initialiser, floatDecl, arrayDecl, intDecl, inputDecl, outputDecl, label,
        stage;
    // The instructions in row order, then the declarations, by their first
    // word.
    KeywordTable keywordStatements;
};

template <size_t N> std::vector<std::string> Keywords(const SPort (&ports)[N])
{
    std::vector<std::string> keywords;
    for (const SPort& port : ports)
        keywords.push_back(port.keyword);
    return keywords;
}

CStagedRules::CStagedRules()
{
    const auto act = [](void (RunState::*handler)(const char*, const char*)) { return SOperandAct{handler}; };
    const auto done = [](void (RunState::*handler)()) { return SStatementAct{handler}; };
    const auto when = [](bool (RunState::*test)() const) { return pf::grammar::When<RunState>(test); };
    const auto port = [](const SPort& port) { return sp::str_p(port.keyword)[SPortTypeAct{port.type}]; };

    // Names are a letter and any letters and digits (no underscore);
    // an xmm register is "xmm" and a digit 0..7 without a gap.
    const sp::chset<char> letter("a-zA-Z");
    const sp::chset<char> letterOrDigit("a-zA-Z0-9");
    const sp::chset<char> hexDigit("0-9a-fA-F");
    const auto signedDigits = !(sp::ch_p('+') | '-') >> +sp::range_p('0', '9');
    const auto registerWord = sp::str_p("eax") | "ebx" | "ecx" | "edx" | "ebp";

    dest = sp::lexeme_d[sp::str_p("xmm") >> sp::range_p('0', '7')][act(&RunState::Dest)];
    source = sp::lexeme_d[sp::str_p("xmm") >> sp::range_p('0', '7')][act(&RunState::Source)];
    reg1 = registerWord[act(&RunState::Register1)];
    reg2 = registerWord[act(&RunState::Register2)];
    name = sp::lexeme_d[letter >> *letterOrDigit][act(&RunState::Name)];
    lane = '[' >> sp::range_p('0', '3')[act(&RunState::Lane)] >> ']';
    eaxIndex = sp::ch_p('[') >> "eax" >> ']';
    digit = sp::range_p('0', '7')[act(&RunState::Digit)];
    integer = sp::lexeme_d[signedDigits][act(&RunState::Integer)];
    hex = sp::lexeme_d[sp::str_p("0x") >> +hexDigit][act(&RunState::Hex)];
    table = (sp::str_p("sine") | "sawtooth" | "triangle")[act(&RunState::Table)];
    immediate = table | integer;
    andImmediate = hex | table | integer;
    jumpLabel = sp::lexeme_d[letter >> *letterOrDigit][act(&RunState::JumpLabel)];

    using P = EStagedPattern;
    pattern[int(P::XmmXmm)] = dest >> ',' >> source;
    pattern[int(P::XmmVar)] = dest >> ',' >> name;
    pattern[int(P::VarXmm)] = name >> ',' >> source;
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

    // One rule per run of rows with the same mnemonic and pattern, tried in
    // row order.
    std::vector<KeywordTable::SEntry> byKeyword;
    int rule = 0;
    for (int row = 0; row < kStagedFormCount; ++rule) {
        int count = 1;
        while (row + count < kStagedFormCount && SameStagedRule(kStagedForms[row], kStagedForms[row + count]))
            ++count;
        const SStagedForm& form = kStagedForms[row];
        instruction[rule] = (sp::str_p(form.mnemonic) >> pattern[int(form.pattern)]
            >> pf::grammar::When<RunState>(SRegistersListed{row, count}) >> ';')[SInstructionAct{row, count}];
        byKeyword.push_back({{form.mnemonic}, &instruction[rule]});
        row += count;
    }

    // Declarations.
    declName = sp::lexeme_d[letter >> *letterOrDigit][act(&RunState::DeclName)];
    real = sp::lexeme_d[sp::real_p][act(&RunState::Real)];
    arrayCount = sp::lexeme_d[signedDigits][act(&RunState::ArrayCount)] >> when(&RunState::ValidCount);
    initialiser
        = sp::ch_p('=') >> ((sp::str_p("rand") >> '(' >> sp::lexeme_d[sp::real_p][act(&RunState::RandLow)]
                                >> ',' >> sp::lexeme_d[sp::real_p][act(&RunState::RandHigh)] >> ')')
              | sp::lexeme_d[sp::real_p][act(&RunState::InitValue)]);
    floatDecl = (sp::str_p("float") >> declName >> '=' >> real >> ';')[done(&RunState::DeclareFloat)];
    arrayDecl = (sp::str_p("float") >> declName >> '[' >> arrayCount >> ']' >> !initialiser
        >> ';')[done(&RunState::DeclareArray)];
    intDecl = (sp::str_p("int") >> declName >> '=' >> immediate >> ';')[done(&RunState::DeclareInt)];
    static_assert(
        std::size(kInputPorts) == 6 && std::size(kOutputPorts) == 5, "one alternative per port below");
    inputDecl = ((port(kInputPorts[0]) | port(kInputPorts[1]) | port(kInputPorts[2]) | port(kInputPorts[3])
                     | port(kInputPorts[4]) | port(kInputPorts[5]))
        >> declName >> ';')[done(&RunState::DeclareInput)];
    outputDecl = ((port(kOutputPorts[0]) | port(kOutputPorts[1]) | port(kOutputPorts[2])
                      | port(kOutputPorts[3]) | port(kOutputPorts[4]))
        >> declName >> ';')[done(&RunState::DeclareOutput)];
    byKeyword.push_back({{"float"}, &floatDecl});
    byKeyword.push_back({{"float"}, &arrayDecl});
    byKeyword.push_back({{"int"}, &intDecl});
    byKeyword.push_back({Keywords(kInputPorts), &inputDecl});
    byKeyword.push_back({Keywords(kOutputPorts), &outputDecl});
    keywordStatements = KeywordTable(byKeyword);

    // A label is any letters and digits, even none, and ":".
    label = (sp::lexeme_d[*letterOrDigit][act(&RunState::LabelName)] >> ':')[done(&RunState::Label)];
    stage = (sp::str_p("stage") >> sp::lexeme_d[signedDigits][act(&RunState::StageNumber)]
        >> when(&RunState::ValidStage) >> ';')[done(&RunState::Stage)];

    // A statement that reaches a limit is not read: the reading stops
    // before it.
    statement = when(&RunState::CanGoOn) >> (pf::grammar::KeywordChoice(keywordStatements) | label | stage)
        >> when(&RunState::CanGoOn);
    program = *statement;
}

} // namespace

int CStagedAsmGrammar::Read(const char* text)
{
    const char* first = text;
    const char* const last = text + std::strlen(text);
    const CCommentSkipGrammar skipper;
    const StagedScanner scan(
        first, last, StagedPolicies(SkipPolicy(skipper), sp::match_policy(), StagedActions(&m_run)));
    pf::grammar::SharedRules<CStagedRules>().Program().parse(
        scan); // reading stops silently where no statement fits

    // The statement not read starts after the comments and blanks before it.
    for (const char* next = CCommentSkipGrammar::ItemEnd(first, last); next != first;
         next = CCommentSkipGrammar::ItemEnd(first, last)) {
        first = next;
    }
    return int(first - text);
}
