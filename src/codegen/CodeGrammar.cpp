/*
 * Parses a program, declarations first and then assignments and stage, hop and loop blocks, and
 * drives the compiler while it reads. Tokens are matched in the raw text against name tables that
 * the declarator actions extend during the same parse, so a name can be used only after its
 * declarator. Operands reach the compiler before the operation that takes them, as in postfix
 * notation. An action that has run is not undone when its rule fails later. Once the compiler has
 * stopped, the actions do nothing and the canGoOn conditions end the parse.
 */
#include "codegen/CodeGrammar.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <boost/spirit/include/classic_core.hpp>

#include "codegen/CodeCompiler.h"
#include "codegen/CommentSkipGrammar.h"
#include "codegen/Var.h"
#include "platform/mfc/Numbers.h"

namespace sp = boost::spirit::classic;

namespace {

using SNameTables = CCodeGrammar::SNameTables;

// Every action gets the sub-match's iterators: names and numbers are read
// from their text.
struct SCodeActionPolicy {
    template <class ActorT, class AttrT, class IteratorT>
    void do_action(const ActorT& actor, AttrT&, const IteratorT& first, const IteratorT& last) const {
        // The attribute is dropped, so range_p in the stage rule hands over the digit's position
        // instead of its char, which is what SStageDigitAct reads.
        actor(first, last);
    }
};

using SkipPolicy = sp::skip_parser_iteration_policy<CCommentSkipGrammar>;
using CodePolicies = sp::scanner_policies<SkipPolicy, sp::match_policy, SCodeActionPolicy>;
using CodeScanner = sp::scanner<const char*, CodePolicies>;

// ---------------------------------------------------------------------------
// Tokens
// ---------------------------------------------------------------------------
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Fixed ASCII ranges: the result depends on no locale, and a negative char is simply not a digit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// compare clamps the length to the text, so a text shorter than the prefix is just unequal.
bool StartsWith(const std::string& text, const char* prefix) { return text.compare(0, std::strlen(prefix), prefix) == 0; }

// The kinds differ in what they occupy: an array also reserves its name with "max" appended.
enum class ENameKind { Scalar, Array };

// Whether a new name may be declared (see CodeCompiler.h for why each is
// refused).
bool NameIsAllowed(const std::string& name, ENameKind kind, const SNameTables& names) {
    if (name.find('_') != std::string::npos) return false;
    if (StartsWith(name, "xmm") || StartsWith(name, "pfIntVar")) return false;
    // After "buf[4]" the name "bufmax" is refused for both kinds.
    if (names.maxNames.count(name) != 0) return false;
    if (kind == ENameKind::Scalar) return names.arrays.count(name) == 0;
    const std::string maxName = name + "max";
    // The reverse case of the reserved name: with a scalar "bufmax" in the tables, an array "buf"
    // is refused.
    return names.scalars.count(name) == 0 && names.scalars.count(maxName) == 0 && names.arrays.count(maxName) == 0;
}

// A letter and any letters, digits and underscores.
struct SNewNameMatch {
    // A pointer and not a copy: the tables grow while the parse runs, and each match has to see
    // the names declared so far.
    const SNameTables* names;
    ENameKind kind;
    const char* operator()(const char* first, const char* last) const {
        if (first == last || !IsLetter(*first)) return nullptr;
        const char* end = first + 1;
        while (end != last && (IsLetter(*end) || IsDigit(*end) || *end == '_')) ++end;
        // The underscore is read as part of the name so that "a_b" is refused as a whole; stopping
        // before it would declare "a" and leave "_b" behind.
        return NameIsAllowed(std::string(first, end), kind, *names) ? end : nullptr;
    }
};

struct SScalarNameMatch {
    const SNameTables* names;
    const char* operator()(const char* first, const char* last) const {
        const size_t length = names->ScalarMatch(first, last);
        return length ? first + length : nullptr;
    }
};

struct SArrayNameMatch {
    const SNameTables* names;
    const char* operator()(const char* first, const char* last) const {
        const size_t length = names->ArrayMatch(first, last);
        return length ? first + length : nullptr;
    }
};

// An array name where no scalar name reaches as far.
struct SArrayElementMatch {
    const SNameTables* names;
    const char* operator()(const char* first, const char* last) const {
        const size_t length = names->ArrayMatch(first, last);
        // With an array "a" and a scalar "ab", the text "ab+1" gives lengths 1 and 2, so this
        // fails and the factor goes on to the scalar. Where neither table matches, 0 > 0 is false
        // as well.
        return length > names->ScalarMatch(first, last) ? first + length : nullptr;
    }
};

// The standard real form; its value must fit a 32-bit float, since the
// assembler cannot read the text of an infinite value.
struct SNumberMatch {
    const char* operator()(const char* first, const char* last) const {
        const sp::parse_info<const char*> info = sp::parse(first, last, sp::real_p);
        if (!info.hit) return nullptr;
        const double value = pf::ParseDouble(std::string(first, info.stop).c_str());
        // A value out of range is no number at all: "1e39" exceeds FLT_MAX, so the rule that
        // wanted a number fails there.
        return std::isfinite(value) && std::fabs(value) <= FLT_MAX ? info.stop : nullptr;
    }
};

// An optional sign and decimal digits, within 32 bits.
bool ReadWholeNumber(const char* first, const char* last, int32_t* value) {
    const bool negative = first != last && *first == '-';
    if (first != last && (*first == '-' || *first == '+')) ++first;
    if (first == last) return false;
    // The caller must have checked that only digits follow the sign; the loop subtracts '0'
    // without looking.
    int64_t magnitude = 0;
    for (; first != last; ++first) {
        magnitude = magnitude * 10 + (*first - '0');
        // Leaving at the first excess keeps the 64-bit sum from overflowing however many digits
        // follow. The limit is 2147483648, one more than INT32_MAX, because "-2147483648" is
        // valid.
        if (magnitude > int64_t(INT32_MAX) + 1) return false;
    }
    // Without a minus sign 2147483648 itself is still one too many.
    if (!negative && magnitude > INT32_MAX) return false;
    *value = int32_t(negative ? -magnitude : magnitude);
    return true;
}

struct SWholeNumberMatch {
    const char* operator()(const char* first, const char* last) const {
        const char* end = first;
        if (end != last && (*end == '-' || *end == '+')) ++end;
        const char* digits = end;
        while (end != last && IsDigit(*end)) ++end;
        int32_t value = 0;
        // A sign alone is not a number, and digits beyond 32 bits make no match instead of a cut
        // value.
        return end != digits && ReadWholeNumber(first, end, &value) ? end : nullptr;
    }
};

// A token read from the raw text after the skipper: MatchT gives the end of
// the token at the current position, or null.
template <class MatchT>
struct SToken : sp::parser<SToken<MatchT>> {
    using self_t = SToken<MatchT>;
    // Spirit asks each parser for its match type here; nil_t because the actions take the text and
    // not a value.
    template <class ScannerT>
    struct result {
        using type = typename sp::match_result<ScannerT, sp::nil_t>::type;
    };

    explicit SToken(MatchT match) : match(match) {}

    template <class ScannerT>
    typename sp::parser_result<self_t, ScannerT>::type parse(const ScannerT& scan) const {
        if (scan.at_end()) return scan.no_match();  // runs the skipper
        // Read only after at_end, which moves scan.first past blanks and comments. The matcher
        // then sees raw characters, so no blank can stand inside a token.
        const char* first = scan.first;
        const char* end = match(first, scan.last);
        if (end == nullptr) return scan.no_match();
        scan.first = end;
        return scan.create_match(size_t(end - first), sp::nil_t(), first, end);
    }

    MatchT match;
};

template <class MatchT>
SToken<MatchT> Token(MatchT match) {
    return SToken<MatchT>(match);
}

// Factors nest through brackets, function arguments and array indices, and
// the parse recurses with them. A program never nests this deep, but a
// stored or pasted text can hold any run of "(": past the bound the factor
// does not match, so the program ends there instead of the parse exhausting
// the thread's stack.
constexpr int kMaxFactorNesting = 200;

// Wraps the factor rule, which Spirit embeds by reference, and counts how many of its parses are
// open. The count lives outside the parser because parse is const and each copy has to share the
// same one.
template <class SubjectT>
struct SNestedFactor : sp::unary<SubjectT, sp::parser<SNestedFactor<SubjectT>>> {
    using Base = sp::unary<SubjectT, sp::parser<SNestedFactor<SubjectT>>>;

    SNestedFactor(const SubjectT& subject, int* depth) : Base(subject), depth(depth) {}

    template <class ScannerT>
    typename sp::parser_result<SNestedFactor, ScannerT>::type parse(const ScannerT& scan) const {
        // Tested before counting, so a refusal leaves the count as it was. An operand inside 199
        // brackets is still read at depth 199; with 200 brackets it is refused.
        if (*depth >= kMaxFactorNesting) return scan.no_match();
        ++*depth;
        const auto hit = this->subject().parse(scan);
        // Runs after a hit and a miss alike; a return between the two steps would use up nesting
        // for good.
        --*depth;
        return hit;
    }

    int* depth;
};

// ---------------------------------------------------------------------------
// Actions: none runs once the compiler has stopped.
// ---------------------------------------------------------------------------
struct SAct {
    CCodeCompiler* compiler;
    void (CCodeCompiler::*handler)();
    void operator()(const char*, const char*) const {
        if (!compiler->Stopped()) (compiler->*handler)();
    }
};

struct STextAct {
    CCodeCompiler* compiler;
    void (CCodeCompiler::*handler)(const std::string&);
    void operator()(const char* first, const char* last) const {
        if (!compiler->Stopped()) (compiler->*handler)(std::string(first, last));
    }
};

struct SFlagAct {
    CCodeCompiler* compiler;
    void (CCodeCompiler::*handler)(bool);
    bool flag;
    void operator()(const char*, const char*) const {
        if (!compiler->Stopped()) (compiler->*handler)(flag);
    }
};

struct SInfixAct {
    CCodeCompiler* compiler;
    ECodeInfix op;
    void operator()(const char*, const char*) const {
        if (!compiler->Stopped()) compiler->Infix(op);
    }
};

struct SRealAct {
    CCodeCompiler* compiler;
    void (CCodeCompiler::*handler)(double);
    void operator()(const char* first, const char* last) const {
        if (!compiler->Stopped()) (compiler->*handler)(pf::ParseDouble(std::string(first, last).c_str()));
    }
};

struct SWholeAct {
    CCodeCompiler* compiler;
    void operator()(const char* first, const char* last) const {
        int32_t value = 0;
        // The matcher has already accepted this range, so the second reading gives the same
        // number.
        if (!compiler->Stopped() && ReadWholeNumber(first, last, &value)) compiler->SetLastWholeNumber(value);
    }
};

struct SStageDigitAct {
    CCodeCompiler* compiler;
    void operator()(const char* first, const char*) const {
        if (!compiler->Stopped()) compiler->SetStageDigit(*first - '0');
    }
};

// Declarators enter their name into the tables when they have been read.
struct SScalarDeclAct {
    CCodeCompiler* compiler;
    SNameTables* names;
    bool withNumber;
    void operator()(const char*, const char*) const {
        if (compiler->Stopped()) return;
        // LastDeclaredName was set by the name token's own action inside this declarator. Entering
        // the name now lets the next declarator of the same "float" line be checked against it.
        names->AddScalar(compiler->LastDeclaredName());
        compiler->DeclareScalar(withNumber);
    }
};

struct SArrayDeclAct {
    CCodeCompiler* compiler;
    SNameTables* names;
    void operator()(const char*, const char*) const {
        if (compiler->Stopped()) return;
        // Also reserves the "max" name, so later declarators are refused it.
        names->AddArray(compiler->LastDeclaredName());
        compiler->DeclareArray();
    }
};

struct SConnectorAct {
    CCodeCompiler* compiler;
    SNameTables* names;
    void operator()(const char* first, const char* last) const {
        if (compiler->Stopped()) return;
        // This action covers the declaration with its semicolon, so the connector's name is
        // unknown until the semicolon has been read. The compiler gets the text of the whole
        // declaration.
        names->AddScalar(compiler->LastDeclaredName());
        compiler->DeclareConnector(first, last);
    }
};

// Evaluated when the parse reaches it, not when the rules are built; it consumes nothing and only
// lets the sequence go on or fail.
struct SCondition {
    const CCodeCompiler* compiler;
    bool (*test)(const CCodeCompiler&);
    bool operator()() const { return test(*compiler); }
};

bool CanGoOn(const CCodeCompiler& compiler) { return !compiler.Stopped(); }

bool ValidArraySize(const CCodeCompiler& compiler) {
    // Reads the number that SWholeAct has just stored, so the rule must place this test after the
    // number. Zero and negative counts fail.
    return compiler.LastWholeNumber() >= 1 && compiler.LastWholeNumber() <= kMaxArrayCount;
}

} // namespace

// ---------------------------------------------------------------------------
// Name tables
// ---------------------------------------------------------------------------
namespace {

// Tries the longest prefix first: with "a" and "gain" in the table, "gain2" gives 4 and "gap"
// gives 0. No word boundary is needed after the match. longest keeps the work per token
// independent of how much text remains.
size_t LongestEntry(const std::unordered_set<std::string>& table, size_t longest, const char* first, const char* last) {
    for (size_t length = std::min(longest, size_t(last - first)); length > 0; --length) {
        if (table.count(std::string(first, length)) != 0) return length;
    }
    return 0;
}

} // namespace

size_t CCodeGrammar::SNameTables::ScalarMatch(const char* first, const char* last) const {
    return LongestEntry(scalars, longestScalar, first, last);
}

size_t CCodeGrammar::SNameTables::ArrayMatch(const char* first, const char* last) const {
    return LongestEntry(arrays, longestArray, first, last);
}

void CCodeGrammar::SNameTables::AddScalar(const std::string& name) {
    scalars.insert(name);
    // Must never fall below the length of an entry, or LongestEntry would not try that name.
    longestScalar = std::max(longestScalar, name.size());
}

void CCodeGrammar::SNameTables::AddArray(const std::string& name) {
    arrays.insert(name);
    // Goes into a table of its own: it blocks declarations but is not matched as an array name, so
    // longestArray ignores it.
    maxNames.insert(name + "max");
    longestArray = std::max(longestArray, name.size());
}

// ---------------------------------------------------------------------------
// Rules
// ---------------------------------------------------------------------------
template <class ScannerT>
struct CCodeGrammar::definition {
    using Rule = sp::rule<ScannerT>;

    // Members, since the rules refer to one another by reference, in a circle from expression
    // through factor back to expression.
    Rule program, declaration, inputDecl, outputDecl, floatDecl, declarator, arrayDecl, scalarDecl, initialiser;
    Rule bodyItem, stageBlock, hopBlock, loopBlock, statement, assignment, arrayAssignment;
    Rule expression, term, factor, nestedFactor, functionCall, oneArgument, twoArguments, arrayElement;

    explicit definition(const CCodeGrammar& self) {
        using C = CCodeCompiler;
        C* c = &self.m_compiler;
        SNameTables* names = &self.m_names;
        const auto act = [c](void (C::*handler)()) { return SAct{c, handler}; };
        const auto text = [c](void (C::*handler)(const std::string&)) { return STextAct{c, handler}; };
        const auto flag = [c](void (C::*handler)(bool), bool value) { return SFlagAct{c, handler, value}; };
        const auto infix = [c](ECodeInfix op) { return SInfixAct{c, op}; };
        const auto real = [c](void (C::*handler)(double)) { return SRealAct{c, handler}; };
        const auto when = [c](bool (*test)(const C&)) { return sp::eps_p(SCondition{c, test}); };

        // These locals are plain parsers, which the rules below copy. A local Rule would be held
        // by reference and dangle after the constructor.
        const auto scalarNewName = Token(SNewNameMatch{names, ENameKind::Scalar})[text(&C::SetLastDeclaredName)];
        const auto arrayNewName = Token(SNewNameMatch{names, ENameKind::Array})[text(&C::SetLastDeclaredName)];
        const auto scalarName = Token(SScalarNameMatch{names});
        const auto arrayName = Token(SArrayNameMatch{names});
        const auto arrayElementName = Token(SArrayElementMatch{names});
        const auto number = Token(SNumberMatch{});
        const auto wholeNumber = Token(SWholeNumberMatch{})[SWholeAct{c}];
        const auto canGoOn = when(&CanGoOn);

        // Declarations.
        inputDecl = ((sp::str_p("streamin") | "polyin" | "monoin" | "polyboolin" | "streamboolin") >> scalarNewName >>
                     ';')[SConnectorAct{c, names}];
        outputDecl = ((sp::str_p("streamout") | "polyout" | "monoout" | "polyboolout" | "streamboolout") >>
                      scalarNewName >> ';')[SConnectorAct{c, names}];
        // The inner actions store the bounds or the number before the outer one uses them. "= 0.5"
        // fails at "rand" and is read by the second alternative.
        initialiser = (sp::ch_p('=') >> "rand" >> '(' >> number[real(&C::SetRandLow)] >> ',' >>
                       number[real(&C::SetRandHigh)] >> ')')[act(&C::SetInitialiserRand)] |
                      (sp::ch_p('=') >> number[real(&C::SetLastNumber)])[act(&C::SetInitialiserValue)];
        // The size test stands before the closing bracket, so a bad size fails the declarator
        // before the compiler's DeclareArray is reached.
        arrayDecl = (arrayNewName >> '[' >> wholeNumber >> when(&ValidArraySize) >> ']' >>
                     !initialiser)[SArrayDeclAct{c, names}];
        // The form with a value comes first: the bare name would match "x" of "x=0.5" and leave
        // the rest.
        scalarDecl = (scalarNewName >> '=' >> number[real(&C::SetLastNumber)])[SScalarDeclAct{c, names, true}] |
                     scalarNewName[SScalarDeclAct{c, names, false}];
        // Arrays come first for the same reason: scalarDecl would accept the "a" of "a[4]" and
        // declare it.
        declarator = arrayDecl | scalarDecl;
        floatDecl = sp::str_p("float") >> declarator >> *(',' >> declarator) >> ';';
        declaration = floatDecl | inputDecl | outputDecl;

        // Expressions: two levels, both left to right.
        oneArgument = sp::ch_p('(') >> expression >> ')';
        twoArguments = sp::ch_p('(') >> expression >> ',' >> expression >> ')';
        // Each action covers the call with its arguments, so the operands are handled first:
        // max(a,b) calls PushName for a, PushName for b, then MaxMin(true).
        functionCall = (sp::str_p("log10") >> oneArgument)[act(&C::Log10)] |
                       (sp::str_p("rndint") >> oneArgument)[flag(&C::Integer, false)] |
                       (sp::str_p("int") >> oneArgument)[flag(&C::Integer, true)] |
                       (sp::str_p("sin1") >> oneArgument)[flag(&C::Sine, false)] |
                       (sp::str_p("cos1") >> oneArgument)[flag(&C::Sine, true)] |
                       (sp::str_p("tan1") >> oneArgument)[act(&C::Tangent)] |
                       (sp::str_p("max") >> twoArguments)[flag(&C::MaxMin, true)] |
                       (sp::str_p("min") >> twoArguments)[flag(&C::MaxMin, false)];
        // For "buf[i+1]" the calls are BeginArrayElement, PushName i, PushNumber 1, Infix Add,
        // ReadIndex, ReadElement.
        arrayElement = arrayElementName[text(&C::BeginArrayElement)] >> '[' >> expression[act(&C::ReadIndex)] >>
                       sp::ch_p(']')[act(&C::ReadElement)];
        // Functions come before names, so a word such as "max" is tried as a call first and as a
        // variable when no bracket follows. A sign is accepted only as part of a number: "-2" is a
        // factor, "-x" is not.
        factor = functionCall | number[text(&C::PushNumber)] | arrayElement | scalarName[text(&C::PushName)] |
                 (sp::ch_p('(') >> expression >> ')');
        nestedFactor = SNestedFactor<Rule>(factor, &self.m_nesting);
        // Comparisons and logic rank with multiplication, strictly left to right: "a<b*c" is
        // (a<b)*c, and "a+b>c" is a+(b>c). Trying '<' before "<=" does no harm, because no factor
        // begins with '=', so "a<=b" falls through to the longer operator.
        term = nestedFactor >> *((sp::ch_p('%') >> nestedFactor)[act(&C::Remainder)] |
                           (sp::ch_p('*') >> nestedFactor)[infix(ECodeInfix::Mul)] |
                           (sp::ch_p('/') >> nestedFactor)[infix(ECodeInfix::Div)] |
                           (sp::ch_p('&') >> nestedFactor)[infix(ECodeInfix::And)] |
                           (sp::ch_p('|') >> nestedFactor)[infix(ECodeInfix::Or)] |
                           (sp::ch_p('<') >> nestedFactor)[infix(ECodeInfix::Less)] |
                           (sp::str_p("<=") >> nestedFactor)[infix(ECodeInfix::LessEqual)] |
                           (sp::ch_p('>') >> nestedFactor)[infix(ECodeInfix::Greater)] |
                           (sp::str_p(">=") >> nestedFactor)[infix(ECodeInfix::GreaterEqual)] |
                           (sp::str_p("==") >> nestedFactor)[infix(ECodeInfix::Equal)] |
                           (sp::str_p("!=") >> nestedFactor)[infix(ECodeInfix::NotEqual)]);
        // Each Infix runs as soon as its right operand is complete: "8-3-2" subtracts 3, then 2,
        // and gives 3.
        expression = term >> *((sp::ch_p('+') >> term)[infix(ECodeInfix::Add)] |
                               (sp::ch_p('-') >> term)[infix(ECodeInfix::Sub)]);

        // Statements and blocks; blocks do not nest.
        assignment = scalarName[text(&C::BeginAssignment)] >> '=' >> expression >> canGoOn >>
                     sp::ch_p(';')[act(&C::EndAssignment)];
        // StoreIndex runs before the right side is read. canGoOn before the semicolon makes a
        // statement fail when the compiler stopped inside it.
        arrayAssignment = arrayName[text(&C::BeginArrayAssignment)] >> '[' >> expression[act(&C::StoreIndex)] >> ']' >>
                          '=' >> expression >> canGoOn >> sp::ch_p(';')[act(&C::EndArrayAssignment)];
        statement = assignment | arrayAssignment;
        // The count is read before BeginHop runs. EndHop hangs on the closing brace, so a body
        // that cannot be read to its end never reaches it.
        hopBlock = (sp::str_p("hop") >> '(' >> wholeNumber >> ')')[act(&C::BeginHop)] >> '{' >> *statement >>
                   sp::ch_p('}')[act(&C::EndHop)];
        loopBlock = (sp::str_p("loop") >> '(' >> wholeNumber >> ')')[act(&C::BeginLoop)] >> '{' >> *statement >>
                    sp::ch_p('}')[act(&C::EndLoop)];
        // A stage may hold hop and loop blocks, while those take statements only; no block can
        // hold a stage.
        stageBlock = (sp::str_p("stage") >> '(' >> sp::range_p('0', '3')[SStageDigitAct{c}] >> ')')[act(&C::BeginStage)] >>
                     '{' >> *(statement | hopBlock | loopBlock) >> sp::ch_p('}')[act(&C::EndStage)];
        // Tested before each item, so the body ends between two items once the compiler has
        // stopped.
        bodyItem = canGoOn >> (stageBlock | statement | hopBlock | loopBlock);

        // The first text that is no declaration ends the declarations for good; a later "float"
        // line is not read. Both stars accept nothing, so empty text matches.
        program = *declaration >> *bodyItem;
    }

    const Rule& start() const { return program; }
};

// Reads zero-terminated text into the compiler and the name tables. Neither is reset here, so
// names already in the tables count as declared.
void CCodeGrammar::Parse(const char* text) {
    const char* first = text;
    const char* const last = text + std::strlen(text);
    // A named local, because the skip policy keeps a reference to it for the whole parse.
    CCommentSkipGrammar skipper;
    CodeScanner scan(first, last, CodePolicies(SkipPolicy(skipper)));
    parse(scan);  // the program ends silently where no rule fits
}
