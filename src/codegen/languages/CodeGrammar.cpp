/*
 * Recognises a program with Boost.Spirit Classic rules and drives the compiler while reading,
 * without building a syntax tree. Tokens decide where a name or number ends, rules decide what may
 * follow, and actions hand the matched text, a value or a flag to a compiler handler. Declarators
 * fill the name tables that later tokens consult, so a name is known only once its declarator has
 * been read. Operand handlers run before the handler of their operator. Once the compiler has
 * stopped, the actions do nothing and the rules soon fail, which ends the parse.
 */
#include "codegen/languages/CodeGrammar.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <boost/spirit/include/classic_core.hpp>

#include "codegen/CommentSkipGrammar.h"
#include "codegen/SharedGrammar_p.h"
#include "codegen/languages/CodeCompiler.h"
#include "codegen/languages/Var.h"
#include "platform/mfc/Numbers.h"

namespace sp = boost::spirit::classic;

namespace {

using SNameTables = CCodeGrammar::SNameTables;

// Every action gets the parse's context and the sub-match's iterators: names
// and numbers are read from their text.
using SkipPolicy = sp::skip_parser_iteration_policy<CCommentSkipGrammar>;
using CodeActions = pf::grammar::SContextActionPolicy<CCodeGrammar>;
using CodePolicies = sp::scanner_policies<SkipPolicy, sp::match_policy, CodeActions>;
using CodeScanner = sp::scanner<const char*, CodePolicies>;
using CodeRule = sp::rule<CodeScanner>;

// ---------------------------------------------------------------------------
// Tokens
// ---------------------------------------------------------------------------
bool IsLetter(char c)
{
    // Plain ASCII ranges: the result does not depend on the locale, and a negative char is simply
    // no letter, where std::isalpha would be undefined.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool StartsWith(const std::string& text, const char* prefix)
{
    // A text shorter than the prefix compares unequal, so "xm" does not start with "xmm".
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

enum class ENameKind { Scalar, Array };

// Whether a new name may be declared (see CodeCompiler.h for why each is
// refused).
bool NameIsAllowed(const std::string& name, ENameKind kind, const SNameTables& names)
{
    // SNewNameMatch reads underscores as part of the name, so "a_b" is refused whole here instead
    // of being declared as a.
    if (name.find('_') != std::string::npos)
        return false;
    if (StartsWith(name, "xmm") || StartsWith(name, "pfIntVar"))
        return false;
    // Each declared array reserves its name plus "max" against both kinds: after array buf,
    // neither a scalar nor an array may be called bufmax.
    if (names.maxNames.count(name) != 0)
        return false;
    // A scalar must also keep clear of the array names; repeating a scalar's own name passes this
    // test.
    if (kind == ENameKind::Scalar)
        return names.arrays.count(name) == 0;
    // The reservation is checked from the other side too, because bufmax may have been declared
    // before buf.
    const std::string maxName = name + "max";
    return names.scalars.count(name) == 0 && names.scalars.count(maxName) == 0
        && names.arrays.count(maxName) == 0;
}

// A letter and any letters, digits and underscores.
struct SNewNameMatch {
    ENameKind kind;
    const char* operator()(const SNameTables& names, const char* first, const char* last) const
    {
        if (first == last || !IsLetter(*first))
            return nullptr;
        const char* end = first + 1;
        while (end != last && (IsLetter(*end) || IsDigit(*end) || *end == '_'))
            ++end;
        // The run is judged as a whole: a refused name gives no match, never a shorter name that
        // would be allowed.
        return NameIsAllowed(std::string(first, end), kind, names) ? end : nullptr;
    }
};

struct SScalarNameMatch {
    const char* operator()(const SNameTables& names, const char* first, const char* last) const
    {
        const size_t length = names.ScalarMatch(first, last);
        return length ? first + length : nullptr;
    }
};

struct SArrayNameMatch {
    const char* operator()(const SNameTables& names, const char* first, const char* last) const
    {
        const size_t length = names.ArrayMatch(first, last);
        return length ? first + length : nullptr;
    }
};

// An array name where no scalar name reaches as far.
struct SArrayElementMatch {
    const char* operator()(const SNameTables& names, const char* first, const char* last) const
    {
        // Decided before any action runs. With array a and scalar ab, the text "ab + 1" gives
        // lengths 1 and 2, so it is no array element; matching a there would run BeginArrayElement
        // before the missing bracket was noticed.
        const size_t length = names.ArrayMatch(first, last);
        return length > names.ScalarMatch(first, last) ? first + length : nullptr;
    }
};

// The standard real form; its value must fit a 32-bit float, since the
// assembler cannot read the text of an infinite value.
struct SNumberMatch {
    const char* operator()(const SNameTables&, const char* first, const char* last) const
    {
        // This inner parse has no skipper, so a number cannot contain blanks or comments: "- 1" is
        // not a number.
        const sp::parse_info<const char*> info = sp::parse(first, last, sp::real_p);
        if (!info.hit)
            return nullptr;
        const double value = pf::ParseDouble(std::string(first, info.stop).c_str());
        // An out-of-range number is no match at all: "1e39" is refused, not shortened to 1.
        return std::isfinite(value) && std::fabs(value) <= FLT_MAX ? info.stop : nullptr;
    }
};

// An optional sign and decimal digits, within 32 bits.
bool ReadWholeNumber(const char* first, const char* last, int32_t* value)
{
    const bool negative = first != last && *first == '-';
    if (first != last && (*first == '-' || *first == '+'))
        ++first;
    if (first == last)
        return false;
    // Kept in 64 bits because 2147483648 is past INT32_MAX yet valid after a minus sign. Testing
    // inside the loop also stops a long run of digits before it could overflow int64_t.
    int64_t magnitude = 0;
    for (; first != last; ++first) {
        // The characters are not checked here; the caller must pass nothing but digits after the
        // sign.
        magnitude = magnitude * 10 + (*first - '0');
        if (magnitude > int64_t(INT32_MAX) + 1)
            return false;
    }
    if (!negative && magnitude > INT32_MAX)
        return false;
    *value = int32_t(negative ? -magnitude : magnitude);
    return true;
}

struct SWholeNumberMatch {
    const char* operator()(const SNameTables&, const char* first, const char* last) const
    {
        const char* end = first;
        if (end != last && (*end == '-' || *end == '+'))
            ++end;
        // Remembers where the digits begin, so that a lone sign is no match.
        const char* digits = end;
        while (end != last && IsDigit(*end))
            ++end;
        int32_t value = 0;
        return end != digits && ReadWholeNumber(first, end, &value) ? end : nullptr;
    }
};

// A token read from the raw text after the skipper: MatchT gives the end of
// the token at the current position, or null, from the parse's name tables.
template <class MatchT> struct SToken : sp::parser<SToken<MatchT>> {
    using self_t = SToken<MatchT>;
    template <class ScannerT> struct result {
        using type = typename sp::match_result<ScannerT, sp::nil_t>::type;
    };

    explicit SToken(MatchT match) : match(match) { }

    template <class ScannerT>
    typename sp::parser_result<self_t, ScannerT>::type parse(const ScannerT& scan) const
    {
        if (scan.at_end())
            return scan.no_match(); // runs the skipper
        // Taken only after at_end has moved scan.first past blanks and comments, so the token and
        // its action start at the token's first character.
        const char* first = scan.first;
        const char* end = match(pf::grammar::ContextOf<CCodeGrammar>(scan).m_names, first, scan.last);
        if (end == nullptr)
            return scan.no_match();
        // The position moves only on success; a failed token consumes nothing of its own, and the
        // next alternative can try the same text.
        scan.first = end;
        return scan.create_match(size_t(end - first), sp::nil_t(), first, end);
    }

    MatchT match;
};

template <class MatchT> SToken<MatchT> Token(MatchT match)
{
    return SToken<MatchT>(match);
}

// Factors nest through brackets, function arguments and array indices, and
// the parse recurses with them. A program never nests this deep, but a
// stored or pasted text can hold any run of "(": past the bound the factor
// does not match, so the program ends there instead of the parse exhausting
// the thread's stack.
constexpr int kMaxFactorNesting = 200;

template <class SubjectT> struct SNestedFactor : sp::unary<SubjectT, sp::parser<SNestedFactor<SubjectT>>> {
    using Base = sp::unary<SubjectT, sp::parser<SNestedFactor<SubjectT>>>;

    explicit SNestedFactor(const SubjectT& subject) : Base(subject) { }

    template <class ScannerT>
    typename sp::parser_result<SNestedFactor, ScannerT>::type parse(const ScannerT& scan) const
    {
        // The count lives in the parse's own CCodeGrammar because the rules are shared between
        // parses. It starts at 0, so a number inside 199 brackets is the 200th factor and matches,
        // while one more bracket makes it fail.
        int& depth = pf::grammar::ContextOf<CCodeGrammar>(scan).m_nesting;
        if (depth >= kMaxFactorNesting)
            return scan.no_match();
        ++depth;
        const auto hit = this->subject().parse(scan);
        // Lowered on a match and on a failure alike; otherwise every rejected alternative would
        // use up some of the bound for the rest of the program.
        --depth;
        return hit;
    }
};

// ---------------------------------------------------------------------------
// Actions: none runs once the compiler has stopped.
// ---------------------------------------------------------------------------
struct SCodeAct {
    void (CCodeCompiler::*handler)();
    void operator()(CCodeGrammar& parse, const char*, const char*) const
    {
        if (!parse.m_compiler.Stopped())
            (parse.m_compiler.*handler)();
    }
};

struct STextAct {
    void (CCodeCompiler::*handler)(const std::string&);
    void operator()(CCodeGrammar& parse, const char* first, const char* last) const
    {
        if (!parse.m_compiler.Stopped())
            (parse.m_compiler.*handler)(std::string(first, last));
    }
};

struct SFlagAct {
    void (CCodeCompiler::*handler)(bool);
    bool flag;
    void operator()(CCodeGrammar& parse, const char*, const char*) const
    {
        if (!parse.m_compiler.Stopped())
            (parse.m_compiler.*handler)(flag);
    }
};

struct SInfixAct {
    ECodeInfix op;
    void operator()(CCodeGrammar& parse, const char*, const char*) const
    {
        if (!parse.m_compiler.Stopped())
            parse.m_compiler.Infix(op);
    }
};

struct SRealAct {
    void (CCodeCompiler::*handler)(double);
    void operator()(CCodeGrammar& parse, const char* first, const char* last) const
    {
        // The text has already passed SNumberMatch, so the value is finite and within float range.
        if (!parse.m_compiler.Stopped())
            (parse.m_compiler.*handler)(pf::ParseDouble(std::string(first, last).c_str()));
    }
};

struct SWholeAct {
    void operator()(CCodeGrammar& parse, const char* first, const char* last) const
    {
        int32_t value = 0;
        if (!parse.m_compiler.Stopped() && ReadWholeNumber(first, last, &value))
            parse.m_compiler.SetLastWholeNumber(value);
    }
};

struct SStageDigitAct {
    void operator()(CCodeGrammar& parse, const char* first, const char*) const
    {
        // The rule admits one character from '0' to '3', so the compiler receives 0 to 3.
        if (!parse.m_compiler.Stopped())
            parse.m_compiler.SetStageDigit(*first - '0');
    }
};

// Declarators enter their name into the tables when they have been read.
struct SScalarDeclAct {
    bool withNumber;
    void operator()(CCodeGrammar& parse, const char*, const char*) const
    {
        if (parse.m_compiler.Stopped())
            return;
        // Runs when the whole declarator has matched, not when its name is read: the name of a
        // failed attempt changes the compiler's last declared name but never enters the tables.
        parse.m_names.AddScalar(parse.m_compiler.LastDeclaredName());
        parse.m_compiler.DeclareScalar(withNumber);
    }
};

struct SArrayDeclAct {
    void operator()(CCodeGrammar& parse, const char*, const char*) const
    {
        if (parse.m_compiler.Stopped())
            return;
        parse.m_names.AddArray(parse.m_compiler.LastDeclaredName());
        parse.m_compiler.DeclareArray();
    }
};

struct SConnectorAct {
    void operator()(CCodeGrammar& parse, const char* first, const char* last) const
    {
        if (parse.m_compiler.Stopped())
            return;
        parse.m_names.AddScalar(parse.m_compiler.LastDeclaredName());
        // Passes the declaration's whole text, such as "streamin x;", so the keyword that tells
        // the connector types apart reaches the compiler along with the name.
        parse.m_compiler.DeclareConnector(first, last);
    }
};

bool CanGoOn(const CCodeGrammar& parse)
{
    return !parse.m_compiler.Stopped();
}

bool ValidArraySize(const CCodeGrammar& parse)
{
    // Relies on the number's action having just stored the size, so this test must stand directly
    // after the number in the rule.
    const int32_t size = parse.m_compiler.LastWholeNumber();
    return size >= 1 && size <= kMaxArrayCount;
}

} // namespace

// ---------------------------------------------------------------------------
// Name tables
// ---------------------------------------------------------------------------
int CCodeGrammar::CNameTrie::Child(int node, char c) const
{
    // Walks the sibling list, so a step costs at most the number of different characters that
    // follow this prefix.
    for (int child = m_nodes[size_t(node)].firstChild; child >= 0;
         child = m_nodes[size_t(child)].nextSibling) {
        if (m_nodes[size_t(child)].c == c)
            return child;
    }
    return -1;
}

void CCodeGrammar::CNameTrie::Add(const std::string& name)
{
    if (name.empty())
        return; // never matched: a match has at least one character
    int node = 0;
    for (const char c : name) {
        int child = Child(node, c);
        if (child < 0) {
            child = int(m_nodes.size());
            SNode added;
            added.c = c;
            added.nextSibling = m_nodes[size_t(node)].firstChild;
            // push_back may move the nodes, so the parent is indexed again afterwards; a reference
            // held across this call could dangle. The new child goes to the front of the list:
            // after "ab" and "ac", the children of a are c, then b.
            m_nodes.push_back(added);
            m_nodes[size_t(node)].firstChild = child;
        }
        node = child;
    }
    m_nodes[size_t(node)].ends = true;
}

size_t CCodeGrammar::CNameTrie::LongestPrefix(const char* first, const char* last) const
{
    size_t longest = 0;
    int node = 0;
    for (const char* p = first; p != last; ++p) {
        node = Child(node, *p);
        if (node < 0)
            break;
        // Remembers the last complete name and keeps walking. With names a and abc, the text "abd"
        // passes a and b, finds no child for d and returns 1.
        if (m_nodes[size_t(node)].ends)
            longest = size_t(p - first) + 1;
    }
    return longest;
}

size_t CCodeGrammar::SNameTables::ScalarMatch(const char* first, const char* last) const
{
    return scalarPrefixes.LongestPrefix(first, last);
}

size_t CCodeGrammar::SNameTables::ArrayMatch(const char* first, const char* last) const
{
    return arrayPrefixes.LongestPrefix(first, last);
}

void CCodeGrammar::SNameTables::AddScalar(const std::string& name)
{
    // The set answers exact lookups for new names and the trie finds names at the start of a text;
    // both must receive each name, or a declared name could not be read.
    scalars.insert(name);
    scalarPrefixes.Add(name);
}

void CCodeGrammar::SNameTables::AddArray(const std::string& name)
{
    arrays.insert(name);
    maxNames.insert(name + "max");
    arrayPrefixes.Add(name);
}

// ---------------------------------------------------------------------------
// Rules
// ---------------------------------------------------------------------------
namespace {

// The rules of the language, built once per program and shared by every
// parse (SharedGrammar_p.h): a parse's compiler, name tables and nesting
// reach the actions and tokens through the scanner.
class CCodeRules : pf::grammar::CRulesBase {
public:
    CCodeRules();

    const CodeRule& Program() const { return program; }

private:
    // Spirit rules embed one another by reference, which lets them refer to rules assigned later
    // and lets expression recurse. This object must therefore stay at its address for as long as
    // the rules are in use.
    CodeRule program, declaration, inputDecl, outputDecl, floatDecl, declarator, arrayDecl, scalarDecl,
        initialiser;
    CodeRule bodyItem, stageBlock, hopBlock, loopBlock, statement, assignment, arrayAssignment;
    CodeRule expression, term, factor, nestedFactor, functionCall, oneArgument, twoArguments, arrayElement;
};

CCodeRules::CCodeRules()
{
    using C = CCodeCompiler;
    const auto act = [](void (C::*handler)()) { return SCodeAct{handler}; };
    const auto text = [](void (C::*handler)(const std::string&)) { return STextAct{handler}; };
    const auto flag = [](void (C::*handler)(bool), bool value) { return SFlagAct{handler, value}; };
    const auto infix = [](ECodeInfix op) { return SInfixAct{op}; };
    const auto real = [](void (C::*handler)(double)) { return SRealAct{handler}; };
    const auto when = [](bool (*test)(const CCodeGrammar&)) { return pf::grammar::When<CCodeGrammar>(test); };

    // The action sits on the name itself, so it runs as soon as the name matches. For "x = 1" the
    // array attempt sets the name first and fails at the bracket, then the scalar attempt sets it
    // again.
    const auto scalarNewName = Token(SNewNameMatch{ENameKind::Scalar})[text(&C::SetLastDeclaredName)];
    const auto arrayNewName = Token(SNewNameMatch{ENameKind::Array})[text(&C::SetLastDeclaredName)];
    // Carries no action, because a scalar name means a target in an assignment and a value in an
    // expression; each rule attaches its own handler.
    const auto scalarName = Token(SScalarNameMatch{});
    const auto arrayName = Token(SArrayNameMatch{});
    const auto arrayElementName = Token(SArrayElementMatch{});
    const auto number = Token(SNumberMatch{});
    const auto wholeNumber = Token(SWholeNumberMatch{})[SWholeAct{}];
    const auto canGoOn = when(&CanGoOn);

    // Declarations.
    inputDecl = ((sp::str_p("streamin") | "polyin" | "monoin" | "polyboolin" | "streamboolin")
        >> scalarNewName >> ';')[SConnectorAct{}];
    outputDecl = ((sp::str_p("streamout") | "polyout" | "monoout" | "polyboolout" | "streamboolout")
        >> scalarNewName >> ';')[SConnectorAct{}];
    // Both forms begin with '=', and a failed "rand" gives that text back to the second. The two
    // bounds are stored before SetInitialiserRand runs.
    initialiser = (sp::ch_p('=') >> "rand" >> '(' >> number[real(&C::SetRandLow)] >> ','
                      >> number[real(&C::SetRandHigh)] >> ')')[act(&C::SetInitialiserRand)]
        | (sp::ch_p('=') >> number[real(&C::SetLastNumber)])[act(&C::SetInitialiserValue)];
    // The size test stands before the closing bracket, so "a[0]" fails here and is never declared
    // as an array.
    arrayDecl = (arrayNewName >> '[' >> wholeNumber >> when(&ValidArraySize) >> ']'
        >> !initialiser)[SArrayDeclAct{}];
    // The longer form must come first: the bare name would also match the start of "x = 1" and
    // leave "= 1" unread, failing the declaration.
    scalarDecl = (scalarNewName >> '=' >> number[real(&C::SetLastNumber)])[SScalarDeclAct{true}]
        | scalarNewName[SScalarDeclAct{false}];
    // Arrays go first for the same reason, since scalarDecl would accept just the a of "a[4]".
    declarator = arrayDecl | scalarDecl;
    floatDecl = sp::str_p("float") >> declarator >> *(',' >> declarator) >> ';';
    declaration = floatDecl | inputDecl | outputDecl;

    // Expressions: two levels, both left to right.
    oneArgument = sp::ch_p('(') >> expression >> ')';
    twoArguments = sp::ch_p('(') >> expression >> ',' >> expression >> ')';
    // Each handler runs after the closing bracket, when the arguments have been read. A name that
    // merely begins like a function is still usable: "intensity" matches "int", finds no bracket
    // and is tried again as a name without any handler having run.
    functionCall = (sp::str_p("log10") >> oneArgument)[act(&C::Log10)]
        | (sp::str_p("rndint") >> oneArgument)[flag(&C::Integer, false)]
        | (sp::str_p("int") >> oneArgument)[flag(&C::Integer, true)]
        | (sp::str_p("sin1") >> oneArgument)[flag(&C::Sine, false)]
        | (sp::str_p("cos1") >> oneArgument)[flag(&C::Sine, true)]
        | (sp::str_p("tan1") >> oneArgument)[act(&C::Tangent)]
        | (sp::str_p("max") >> twoArguments)[flag(&C::MaxMin, true)]
        | (sp::str_p("min") >> twoArguments)[flag(&C::MaxMin, false)];
    // Three handlers in fixed order: the array is named, the index expression is compiled and
    // taken, then the element is read at the closing bracket. An index may itself contain array
    // elements, so these sequences can nest.
    arrayElement = arrayElementName[text(&C::BeginArrayElement)] >> '[' >> expression[act(&C::ReadIndex)]
        >> sp::ch_p(']')[act(&C::ReadElement)];
    // arrayElement must precede scalarName: with scalar ab and array abc, the scalar alternative
    // would take only the ab of "abc[0]". A sign belongs to a number alone, so "-1" is a factor
    // and "-a" is not.
    factor = functionCall | number[text(&C::PushNumber)] | arrayElement | scalarName[text(&C::PushName)]
        | (sp::ch_p('(') >> expression >> ')');
    nestedFactor = SNestedFactor<CodeRule>(factor);
    // Comparisons and bit operators share the level of '*', above '+' and '-': "a + b > c" is read
    // as a + (b > c). For "a <= b" the '<' alternative matches first, fails because no factor
    // starts with '=', and leaves the text to "<=".
    term = nestedFactor >> *((sp::ch_p('%') >> nestedFactor)[act(&C::Remainder)]
               | (sp::ch_p('*') >> nestedFactor)[infix(ECodeInfix::Mul)]
               | (sp::ch_p('/') >> nestedFactor)[infix(ECodeInfix::Div)]
               | (sp::ch_p('&') >> nestedFactor)[infix(ECodeInfix::And)]
               | (sp::ch_p('|') >> nestedFactor)[infix(ECodeInfix::Or)]
               | (sp::ch_p('<') >> nestedFactor)[infix(ECodeInfix::Less)]
               | (sp::str_p("<=") >> nestedFactor)[infix(ECodeInfix::LessEqual)]
               | (sp::ch_p('>') >> nestedFactor)[infix(ECodeInfix::Greater)]
               | (sp::str_p(">=") >> nestedFactor)[infix(ECodeInfix::GreaterEqual)]
               | (sp::str_p("==") >> nestedFactor)[infix(ECodeInfix::Equal)]
               | (sp::str_p("!=") >> nestedFactor)[infix(ECodeInfix::NotEqual)]);
    // Each operator's action covers its right operand, so it runs after that operand: "a + b * c"
    // pushes a, b and c, then runs Mul and then Add.
    expression = term >> *((sp::ch_p('+') >> term)[infix(ECodeInfix::Add)]
                     | (sp::ch_p('-') >> term)[infix(ECodeInfix::Sub)]);

    // Statements and blocks; blocks do not nest.
    assignment = scalarName[text(&C::BeginAssignment)] >> '=' >> expression >> canGoOn
        >> sp::ch_p(';')[act(&C::EndAssignment)];
    // canGoOn stands before the semicolon so that a statement whose expression stopped the
    // compiler fails at once instead of being read to its end.
    arrayAssignment = arrayName[text(&C::BeginArrayAssignment)] >> '[' >> expression[act(&C::StoreIndex)]
        >> ']' >> '=' >> expression >> canGoOn >> sp::ch_p(';')[act(&C::EndArrayAssignment)];
    // With scalar a and array ab, "ab[1] = 2;" first runs BeginAssignment for a and fails at '='.
    // BeginArrayAssignment can thus follow an assignment that was begun and never ended.
    statement = assignment | arrayAssignment;
    // The begin handler runs before the body is read and the end handler only at the closing
    // brace; a statement that fits no rule leaves the block without its end call. The count is
    // limited to 32 bits here, so zero and negative values reach the compiler.
    hopBlock = (sp::str_p("hop") >> '(' >> wholeNumber >> ')')[act(&C::BeginHop)] >> '{' >> *statement
        >> sp::ch_p('}')[act(&C::EndHop)];
    loopBlock = (sp::str_p("loop") >> '(' >> wholeNumber >> ')')[act(&C::BeginLoop)] >> '{' >> *statement
        >> sp::ch_p('}')[act(&C::EndLoop)];
    stageBlock
        = (sp::str_p("stage") >> '(' >> sp::range_p('0', '3')[SStageDigitAct{}] >> ')')[act(&C::BeginStage)]
        >> '{' >> *(statement | hopBlock | loopBlock) >> sp::ch_p('}')[act(&C::EndStage)];
    // Tested before each item, so a stopped compiler ends the program between items as well as
    // inside a statement.
    bodyItem = canGoOn >> (stageBlock | statement | hopBlock | loopBlock);

    // Both parts may repeat zero times, so an empty text matches too. Once a body item has been
    // read, no further declaration is accepted.
    program = *declaration >> *bodyItem;
}

} // namespace

void CCodeGrammar::Parse(const char* text)
{
    // The scanner holds this variable by reference and moves it as it reads, so it has to be a
    // local that outlives the scan.
    const char* first = text;
    const char* const last = text + std::strlen(text);
    const CCommentSkipGrammar skipper;
    const CodeScanner scan(
        first, last, CodePolicies(SkipPolicy(skipper), sp::match_policy(), CodeActions(this)));
    pf::grammar::SharedRules<CCodeRules>().Program().parse(
        scan); // the program ends silently where no rule fits
}
