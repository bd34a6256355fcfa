// The colouring pass of assembler text and its grammar.
//
// Statements are instructions, declarations, labels and stage statements,
// tried in that order. Each instruction group is a mnemonic followed by its
// operand forms, each form with its ";", so a form that fails only at its end
// still lets the next one be tried. A mnemonic that begins another one comes
// after it, and register forms come before the variable forms that could also
// read a register's spelling as a name; the x87 stack register "st" is tried
// before a variable so that it stays uncoloured.
#include <cstring>

#include <boost/spirit/include/classic_chset.hpp>
#include <boost/spirit/include/classic_core.hpp>

#include "codegen/CommentSkipGrammar.h"
#include "codegen/colouring/ColourPasses.h"
#include "codegen/colouring/ColourPasses_p.h"
#include "codegen/languages/ParserEntry.h"

namespace sp = boost::spirit::classic;

namespace {

// The pass state of the assembler: the labels jump targets are checked
// against.
class CAsmColourPass : public CColourPass {
public:
    CAsmColourPass(const char* text, CColourSpanList& spans, const CStringArray* labelNames)
        : CColourPass(text, spans), m_labelNames(labelNames)
    { }

    bool IsLabel(const char* first, const char* last) const
    {
        if (!m_labelNames)
            return false;
        CString name(first, int(last - first));
        name.Trim();
        for (const CString& label : *m_labelNames) {
            CString known = label;
            if (known.Trim() == name)
                return true;
        }
        return false;
    }

private:
    const CStringArray* m_labelNames;
};

using SkipPolicy = sp::skip_parser_iteration_policy<CCommentSkipGrammar>;
using AsmColourActions = pf::grammar::SContextActionPolicy<CAsmColourPass>;
using AsmColourPolicies = sp::scanner_policies<SkipPolicy, sp::match_policy, AsmColourActions>;
using AsmColourScanner = sp::scanner<const char*, AsmColourPolicies>;
using AsmColourRule = sp::rule<AsmColourScanner>;

// A jump target: blue when the text defines that label, red otherwise.
struct SJumpTarget {
    void operator()(CAsmColourPass& pass, const char* first, const char* last) const
    {
        pass.Add(first, last, pass.IsLabel(first, last) ? kColourBlue : kColourRed);
    }
};

// The rules, built once per program and shared by every pass.
class CAsmColourRules : pf::grammar::CRulesBase {
public:
    CAsmColourRules();

    const AsmColourRule& Program() const { return program; }

private:
    AsmColourRule program, statement, instruction, declaration, label, stage;
    // Tokens.
    AsmColourRule xmm, reg, var, lane, varLane, varEax, indirect, integer, hex, table, real, small,
        jumpTarget;
    AsmColourRule comma, semi, equals, colon, open, close, openParen, closeParen;
    // Operand forms, each with its ";".
    AsmColourRule xx, xv, xvk, xxk, xInd, xn, xxn, xVarEax, vx, varEaxX, indX, rx;
    AsmColourRule rr, rn, rt, rh, rVarLane, varLaneR, rInd, indR, indN, indT, eaxEbpDisp;
    AsmColourRule none, r, n, jump, varLaneOnly, varEaxOnly, indOnly, stackReg;
    // Declarations.
    AsmColourRule floatDecl, arrayDecl, intDecl, portDecl;
};

CAsmColourRules::CAsmColourRules()
{
    const auto paint = [](SColour colour) { return SPaint{colour}; };
    const SPaint black = paint(kColourBlack);
    const sp::chset<char> letter("a-zA-Z");
    const sp::chset<char> letterOrDigit("a-zA-Z0-9");

    // Tokens.
    xmm = sp::lexeme_d[sp::str_p("xmm") >> sp::range_p('0', '7')][paint(kColourBlue)];
    reg = (sp::str_p("eax") | "ebx" | "ecx" | "edx" | "ebp")[paint(kColourBlue)];
    var = sp::lexeme_d[letter >> *letterOrDigit][paint(kColourGreen)];
    lane = sp::range_p('0', '3')[paint(kColourAsmOlive)];
    varLane = var >> open >> lane >> close;
    varEax = var >> open >> sp::str_p("eax")[paint(kColourBlue)] >> close;
    indirect = open >> reg >> close;
    integer = sp::lexeme_d[!(sp::ch_p('+') | '-') >> +sp::digit_p][paint(kColourMaroon)];
    hex = sp::lexeme_d[sp::str_p("0x") >> +sp::xdigit_p][paint(kColourMaroon)];
    table = (sp::str_p("sine") | "sawtooth" | "triangle")[paint(kColourAsmOlive)];
    real = sp::lexeme_d[sp::real_p][paint(kColourAsmOlive)];
    small = sp::range_p('0', '7')[paint(kColourAsmOlive)];
    jumpTarget = sp::lexeme_d[letter >> *letterOrDigit][SJumpTarget{}];
    comma = sp::ch_p(',')[black];
    semi = sp::ch_p(';')[black];
    equals = sp::ch_p('=')[black];
    colon = sp::ch_p(':')[black];
    open = sp::ch_p('[')[black];
    close = sp::ch_p(']')[black];
    openParen = sp::ch_p('(')[black];
    closeParen = sp::ch_p(')')[black];

    // Operand forms: x an xmm register, r a general register, v a
    // variable, [r] a register in brackets, n an integer, h a hex
    // number, t a wave table, k a small index.
    xx = xmm >> comma >> xmm >> semi;
    xv = xmm >> comma >> var >> semi;
    xxk = xmm >> comma >> xmm >> comma >> small >> semi;
    xvk = xmm >> comma >> var >> comma >> small >> semi;
    xInd = xmm >> comma >> indirect >> semi;
    xn = xmm >> comma >> integer >> semi;
    xxn = xmm >> comma >> xmm >> comma >> integer >> semi;
    xVarEax = xmm >> comma >> varEax >> semi;
    vx = var >> comma >> xmm >> semi;
    varEaxX = varEax >> comma >> xmm >> semi;
    indX = indirect >> comma >> xmm >> semi;
    rx = reg >> comma >> xmm >> semi;
    rr = reg >> comma >> reg >> semi;
    rn = reg >> comma >> integer >> semi;
    rt = reg >> comma >> table >> semi;
    rh = reg >> comma >> hex >> semi;
    rVarLane = reg >> comma >> varLane >> semi;
    varLaneR = varLane >> comma >> reg >> semi;
    rInd = reg >> comma >> indirect >> semi;
    indR = indirect >> comma >> reg >> semi;
    indN = indirect >> comma >> integer >> semi;
    indT = indirect >> comma >> table >> semi;
    eaxEbpDisp = sp::str_p("eax")[paint(kColourBlue)] >> comma >> open >> sp::str_p("ebp")[paint(kColourBlue)]
        >> '+' >> integer >> close >> semi;
    none = semi;
    r = reg >> semi;
    n = integer >> semi;
    jump = jumpTarget >> semi;
    varLaneOnly = varLane >> semi;
    varEaxOnly = varEax >> semi;
    indOnly = indirect >> semi;
    stackReg = sp::str_p("st") >> openParen >> small >> closeParen >> semi;

    const auto mnemonic = [&](const auto& words) { return words[paint(kColourMagenta)]; };
    instruction
        = (mnemonic(sp::str_p("fsincos") | "fsin" | "f2xm1" | "fadd" | "fcos" | "fld1" | "fldlg2" | "fmul"
               | "fprem" | "fptan" | "frndint" | "fscale" | "fsub" | "fxch" | "fyl2x" | "rdtsc")
              >> none)
        | (mnemonic(sp::str_p("fld") | "fstp") >> (stackReg | varLaneOnly | varEaxOnly | indOnly))
        | (mnemonic(sp::str_p("fistp") | "fist" | "fst") >> varLaneOnly)
        | (mnemonic(sp::str_p("fild")) >> (varLaneOnly | indOnly))
        | (mnemonic(sp::str_p("addps") | "andps" | "divps" | "mulps" | "orps" | "subps") >> (xx | xv))
        | (mnemonic(sp::str_p("andnps") | "rcpps" | "sqrtps") >> xx)
        | (mnemonic(sp::str_p("add")) >> (rr | rn | rt | rVarLane))
        | (mnemonic(sp::str_p("and")) >> (rh | rn)) | (mnemonic(sp::str_p("call")) >> r)
        | (mnemonic(sp::str_p("cmpps")) >> (xxk | xvk)) | (mnemonic(sp::str_p("cmp")) >> (rn | rr))
        | (mnemonic(sp::str_p("cvtps2dq") | "cvtdq2ps") >> (xx | xv))
        | (mnemonic(sp::str_p("maxps") | "paddd" | "pand") >> xv)
        | (mnemonic(sp::str_p("minps")) >> (xv | xInd)) | (mnemonic(sp::str_p("pslld")) >> xn)
        | (mnemonic(sp::str_p("shufps")) >> xxn) | (mnemonic(sp::str_p("inc")) >> indOnly)
        | (mnemonic(sp::str_p("jnz")) >> (n | jump))
        | (mnemonic(sp::str_p("jz") | "jl" | "jg" | "jnl" | "jng") >> jump)
        | (mnemonic(sp::str_p("movaps")) >> (xx | xv | xVarEax | xInd | vx | varEaxX | indX))
        | (mnemonic(sp::str_p("movd")) >> rx) | (mnemonic(sp::str_p("movzx")) >> rInd)
        | (mnemonic(sp::str_p("movb")) >> indR)
        | (mnemonic(sp::str_p("mov"))
            >> (rVarLane | varLaneR | rr | rn | rt | rInd | indR | indN | indT | eaxEbpDisp))
        | (mnemonic(sp::str_p("or")) >> rr) | (mnemonic(sp::str_p("pop") | "push") >> r)
        | (mnemonic(sp::str_p("shl") | "shr") >> rn) | (mnemonic(sp::str_p("sub")) >> (rn | rt));

    // Declarations.
    const auto keyword = [&](const char* word) { return sp::str_p(word)[paint(kColourMagenta)]; };
    floatDecl = keyword("float") >> var >> equals >> real >> semi;
    arrayDecl = keyword("float") >> var >> open >> integer >> close
        >> !((equals >> real) | (equals >> "rand" >> openParen >> real >> comma >> real >> closeParen))
        >> semi;
    intDecl = keyword("int") >> var >> equals >> (table | integer) >> semi;
    portDecl
        = (sp::str_p("streamin") | "polyin" | "monoin" | "polyboolin" | "streamboolin" | "memin" | "streamout"
              | "polyout" | "monoout" | "polyboolout" | "streamboolout")[paint(kColourMagenta)]
        >> var >> semi;
    declaration = floatDecl | arrayDecl | intDecl | portDecl;

    label = (sp::lexeme_d[letter >> *letterOrDigit] >> colon)[paint(kColourBlue)];
    stage = (sp::str_p("stage") >> integer >> semi)[black];

    statement = instruction | declaration | label | stage;
    program = *statement;
}

} // namespace

void ColourAssembler(const char* text, CColourSpanList& spans, const CStringArray* labelNames,
    const CWordArray* /*labelOffsets*/)
{
    CAsmColourPass pass(text, spans, labelNames);
    const CCommentSkipGrammar skipper;
    const char* first = text;
    const AsmColourScanner scan(first, text + std::strlen(text),
        AsmColourPolicies(SkipPolicy(skipper), sp::match_policy(), AsmColourActions(&pass)));
    pf::grammar::SharedRules<CAsmColourRules>().Program().parse(
        scan); // colouring stops silently where no statement fits
}

void ColourAssemblerText(
    CString text, CColourSpanList& spans, const CStringArray* labelNames, const CWordArray* labelOffsets)
{
    const CString copy = text;
    ColourAssembler(copy.GetString(), spans, labelNames, labelOffsets);
}
