// The rules of the one-pass assembler: the 68 statement forms in the order
// they are tried, with the colour each token gets. Form n emits row n of
// kAsmForms.
//
// A statement's forms are found by the literal they begin with: only the
// forms whose first literal the text begins with are tried, in form order,
// which reads every text (and leaves every span) as trying all forms would,
// since a form whose first literal does not match fails before any action.
//
// Colours: mnemonics magenta, registers blue, separators white; numbers,
// predicates, lane indexes, scales, table names and declared values yellow;
// names the table holds, and declared names, green. Multi-word literals, the
// displacement X and the jump, "fadd", "xorps", "ret" and store-form
// "movaps" words get none.
#include <cassert>
#include <cctype>
#include <cstring>
#include <vector>

#include <boost/spirit/include/classic_core.hpp>

#include "codegen/SharedGrammar_p.h"
#include "codegen/assemblers/AsmGrammar.h"
#include "platform/lowmem/CodeSink.h"

namespace sp = boost::spirit::classic;

namespace {

// Every action gets the sub-match's iterators, whatever the parser's
// attribute, since each action either colours the matched text or reads it.
struct SAsmActionPolicy {
    template <class ActorT, class AttrT, class IteratorT>
    void do_action(const ActorT& actor, AttrT&, const IteratorT& first, const IteratorT& last) const
    {
        actor(first, last);
    }
};

using AsmScanner = sp::scanner<const char*,
    sp::scanner_policies<sp::skipper_iteration_policy<>, sp::match_policy, SAsmActionPolicy>>;

using AsmRunState = CAsmGrammar::SRunState;

// An action: a handler of the run state over the sub-match.
struct SAct {
    AsmRunState* run;
    void (AsmRunState::*handler)(const char*, const char*);
    void operator()(const char* first, const char* last) const { (run->*handler)(first, last); }
};

// The scaled-index load's register names.
struct SScaledRegisterAct {
    AsmRunState* run;
    int which;
    void operator()(const char* first, const char* last) const { run->ScaledRegister(which, first, last); }
};

// The whole form matched.
struct SEmitAct {
    AsmRunState* run;
    int form;
    void operator()(const char*, const char*) const { run->Emit(form); }
};

} // namespace

template <class ScannerT> struct CAsmGrammar::definition {
    using Rule = sp::rule<ScannerT>;

    Rule program, statement;
    Rule form[kAsmFormCount + 1];
    // The forms in order, by their first literal.
    pf::grammar::CKeywordTable<Rule> forms;
    Rule dest, source, name, lane, number, disp, scale, predicate, table, declName, declValue;
    Rule semi, comma, open, close, eax, scaledLoadReg1, scaledLoadReg2, scaledLoadReg3;

    explicit definition(const CAsmGrammar& self)
    {
        AsmRunState* run = &self.m_run;
        const auto act = [run](void (AsmRunState::*handler)(const char*, const char*)) {
            return SAct{run, handler};
        };
        const auto mnemonic = [&](const char* word) { return sp::str_p(word)[act(&AsmRunState::Mnemonic)]; };
        const auto emit = [run](int n) { return SEmitAct{run, n}; };
        const SAct sep = act(&AsmRunState::Separator);
        // The literal each form begins with, plain or coloured as a mnemonic.
        const char* literals[kAsmFormCount + 1] = {};
        const auto lit = [&literals](int n, const char* word) {
            literals[n] = word;
            return sp::str_p(word);
        };
        const auto mn = [&literals, &mnemonic](int n, const char* word) {
            literals[n] = word;
            return mnemonic(word);
        };

        // Operands. An xmm register is "xmm" and its digit with no gap; a name
        // is a run of letters and digits in which blanks are skipped but kept,
        // so that a blank inside a name makes it one the table lacks.
        dest = sp::lexeme_d[sp::str_p("xmm") >> sp::range_p('0', '7')][act(&AsmRunState::Dest)];
        source = sp::lexeme_d[sp::str_p("xmm") >> sp::range_p('0', '7')][act(&AsmRunState::Source)];
        name = (*sp::alnum_p)[act(&AsmRunState::Name)];
        lane = sp::ch_p('[')[sep] >> sp::range_p('0', '3')[act(&AsmRunState::Lane)] >> sp::ch_p(']')[sep];
        number = (!(sp::ch_p('+') | '-') >> +sp::digit_p)[act(&AsmRunState::Number)];
        disp = (+sp::digit_p)[act(&AsmRunState::Disp)];
        scale = (+sp::digit_p)[act(&AsmRunState::Scale)];
        predicate = sp::range_p('0', '7')[act(&AsmRunState::Predicate)];
        table = (sp::str_p("table_sine") | "table_saw")[act(&AsmRunState::Table)];
        declName = (*sp::alnum_p)[act(&AsmRunState::DeclName)];
        declValue = sp::real_p[act(&AsmRunState::DeclValue)];
        scaledLoadReg1 = (sp::str_p("edi") | "esi" | "ebp")[SScaledRegisterAct{run, 0}];
        scaledLoadReg2 = (sp::str_p("edi") | "esi" | "ebp")[SScaledRegisterAct{run, 1}];
        scaledLoadReg3 = (sp::str_p("eax") | "ebx")[SScaledRegisterAct{run, 2}];

        // Coloured tokens.
        semi = sp::ch_p(';')[sep];
        comma = sp::ch_p(',')[sep];
        open = sp::ch_p('[')[sep];
        close = sp::ch_p(']')[sep];
        eax = sp::str_p("eax")[act(&AsmRunState::RegisterWord)];

        // add group
        form[1] = (lit(1, "add eax,ebx") >> semi)[emit(1)];
        form[2] = (lit(2, "add esi,eax") >> semi)[emit(2)];
        form[3] = (mn(3, "addps") >> dest >> ',' >> source >> semi)[emit(3)];
        form[4] = (mn(4, "addps") >> dest >> ',' >> name >> semi)[emit(4)];
        form[5] = (mn(5, "add") >> eax >> comma >> table >> semi)[emit(5)];
        form[6] = (mn(6, "add") >> eax >> comma >> name >> lane >> semi)[emit(6)];

        // and group
        form[7] = (mn(7, "andps") >> dest >> ',' >> source >> semi)[emit(7)];
        form[8] = (mn(8, "andps") >> dest >> ',' >> name >> semi)[emit(8)];
        form[9] = (lit(9, "and dword ptr[eax+") >> disp >> ']' >> ',' >> number >> semi)[emit(9)];
        form[10] = (lit(10, "and eax") >> comma >> number >> semi)[emit(10)];

        // call group
        form[11] = lit(11, "call edi;")[emit(11)];
        form[12] = lit(12, "call esi;")[emit(12)];

        // cmp group
        form[13] = (lit(13, "cmp eax,") >> number >> semi)[emit(13)];
        form[14] = (lit(14, "cmp ebx,") >> number >> semi)[emit(14)];
        form[15] = (mn(15, "cmpps") >> dest >> ',' >> name >> ',' >> predicate >> semi)[emit(15)];

        // single forms
        form[16] = lit(16, "dec eax;")[emit(16)];
        form[17] = lit(17, "dec ebx;")[emit(17)];
        form[18] = (mn(18, "divps") >> dest >> comma >> source >> semi)[emit(18)];

        // x87 group; "fst ", "fstp " and "fistp " take exactly one space
        form[19] = (lit(19, "fadd") >> name >> lane >> semi)[emit(19)];
        form[20] = (mn(20, "fild") >> name >> lane >> semi)[emit(20)];
        form[21] = (mn(21, "fld") >> open >> eax >> close >> semi)[emit(21)];
        form[22] = (mn(22, "fld") >> name >> lane >> semi)[emit(22)];
        form[23] = (mn(23, "fst ") >> name >> lane >> semi)[emit(23)];
        form[24] = (mn(24, "fstp ") >> name >> lane >> semi)[emit(24)];
        form[25] = (mn(25, "fistp ") >> name >> lane >> semi)[emit(25)];

        // single form, then the jump group
        form[26] = lit(26, "inc [eax];")[emit(26)];
        form[27] = (lit(27, "jnz") >> number >> semi)[emit(27)];
        form[28] = (lit(28, "jz") >> number >> semi)[emit(28)];
        form[29] = (lit(29, "jl") >> number >> semi)[emit(29)];
        form[30] = (lit(30, "jg") >> number >> semi)[emit(30)];

        // single forms
        form[31] = (mn(31, "maxps") >> dest >> comma >> name >> semi)[emit(31)];
        form[32] = (mn(32, "minps") >> dest >> comma >> name >> semi)[emit(32)];

        // mov group
        form[33] = (mn(33, "mov") >> eax >> comma >> name >> lane >> semi)[emit(33)];
        form[34] = (mn(34, "mov") >> name >> lane >> comma >> "eax" >> semi)[emit(34)];
        form[35] = (lit(35, "mov ebx,eax") >> semi)[emit(35)];
        form[36] = (mn(36, "mov") >> scaledLoadReg1 >> comma >> mnemonic("dword") >> mnemonic("ptr") >> open
            >> scaledLoadReg2 >> sp::ch_p('+')[sep] >> scaledLoadReg3 >> sp::ch_p('*')[sep] >> scale
            >> sp::ch_p('+')[sep] >> disp >> close >> semi)[emit(36)];
        form[37] = (lit(37, "movaps") >> "dword" >> "ptr" >> '[' >> "ebp" >> '+' >> "eax" >> '*' >> scale
            >> '+' >> disp >> ']' >> ',' >> source >> semi)[emit(37)];
        form[38] = (mn(38, "movaps") >> dest >> ',' >> source >> semi)[emit(38)];
        form[39] = (lit(39, "movaps dword ptr[esi+") >> number >> ']' >> ',' >> source >> semi)[emit(39)];
        form[40] = (mn(40, "movaps") >> dest >> ',' >> name >> semi)[emit(40)];
        form[41] = (lit(41, "movaps") >> name >> ',' >> source >> semi)[emit(41)];
        form[42] = lit(42, "mov eax,[eax];")[emit(42)];
        form[43] = (lit(43, "mov eax,") >> number >> semi)[emit(43)];
        form[44] = (lit(44, "mov ebp,") >> number >> semi)[emit(44)];
        form[45] = (lit(45, "mov edi,eax") >> semi)[emit(45)];
        form[46] = (lit(46, "mov edi,") >> number >> semi)[emit(46)];
        form[47] = (lit(47, "mov esi,") >> number >> semi)[emit(47)];
        form[48] = (lit(48, "mov ebp,eax") >> semi)[emit(48)];
        form[49] = (lit(49, "mov ebp,edi") >> semi)[emit(49)];
        form[50] = (lit(50, "mov ebp,esi") >> semi)[emit(50)];

        // single forms
        form[51] = (mn(51, "mulps") >> dest >> ',' >> source >> semi)[emit(51)];
        form[52] = (mn(52, "mulps") >> dest >> ',' >> name >> semi)[emit(52)];

        // push and pop groups
        form[53] = (lit(53, "push ebp") >> semi)[emit(53)];
        form[54] = (lit(54, "push esi") >> semi)[emit(54)];
        form[55] = (lit(55, "push eax") >> semi)[emit(55)];
        form[56] = (lit(56, "push ebx") >> semi)[emit(56)];
        form[57] = (lit(57, "pop ebp") >> semi)[emit(57)];
        form[58] = (lit(58, "pop esi") >> semi)[emit(58)];
        form[59] = (lit(59, "pop eax") >> semi)[emit(59)];
        form[60] = (lit(60, "pop ebx") >> semi)[emit(60)];

        // single forms
        form[61] = (mn(61, "rcpps") >> dest >> comma >> source >> semi)[emit(61)];
        form[62] = (lit(62, "ret") >> semi)[emit(62)];
        form[63] = (mn(63, "shl") >> eax >> comma >> number >> semi)[emit(63)];
        form[64] = (mn(64, "shl") >> name >> lane >> comma >> number >> semi)[emit(64)];
        form[65] = (mn(65, "subps") >> dest >> comma >> source >> semi)[emit(65)];
        form[66] = (mn(66, "subps") >> dest >> comma >> name >> semi)[emit(66)];
        form[67] = (lit(67, "xorps") >> dest >> ',' >> source >> semi)[emit(67)];

        // declaration, after every instruction form
        form[68] = (mn(68, "float") >> declName >> '=' >> declValue >> semi)[emit(68)];

        using Table = pf::grammar::CKeywordTable<Rule>;
        std::vector<typename Table::SEntry> byLiteral;
        for (int n = 1; n <= kAsmFormCount; ++n) {
            assert(literals[n] != nullptr);
            byLiteral.push_back({{literals[n]}, &form[n]});
        }
        forms = Table(byLiteral);
        statement = pf::grammar::KeywordChoice(forms);
        program = *statement;
    }

    const Rule& start() const { return program; }
};

void CAsmGrammar::Assemble(const char* text, const CStringArray* names, const std::vector<int32_t>* offsets,
    pf::CodeSink& out, std::vector<CAsmFloatVar*>* declarations)
{
    m_run.ClearSpans();
    m_run.text = text;
    m_run.names = names;
    m_run.offsets = offsets;
    m_run.out = &out;
    m_run.declarations = declarations;

    const char* first = text;
    const char* const last = text + std::strlen(text);
    AsmScanner scan(first, last);
    parse(scan); // reading stops silently where no form fits

    while (first != last && std::isspace(static_cast<unsigned char>(*first)))
        ++first;
    m_run.stopOffset = int(first - text);
    m_run.names = nullptr;
    m_run.offsets = nullptr;
    m_run.out = nullptr;
    m_run.declarations = nullptr;
}
