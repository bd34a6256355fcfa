// The rules of the one-pass assembler: the 68 statement forms in the order
// they are tried, with the colour each token gets. Form n emits row n of
// kAsmForms.
//
// Colours: mnemonics magenta, registers blue, separators white; numbers,
// predicates, lane indexes, scales, table names and declared values yellow;
// names the table holds, and declared names, green. Multi-word literals, the
// displacement X and the jump, "fadd", "xorps", "ret" and store-form
// "movaps" words get none.
#include <cctype>
#include <cstring>

#include <boost/spirit/include/classic_core.hpp>

#include "codegen/AsmGrammar.h"
#include "platform/lowmem/CodeSink.h"

namespace sp = boost::spirit::classic;

namespace {

// Every action gets the sub-match's iterators, whatever the parser's
// attribute, since each action either colours the matched text or reads it.
struct SAsmActionPolicy {
    template <class ActorT, class AttrT, class IteratorT>
    void do_action(const ActorT& actor, AttrT&, const IteratorT& first, const IteratorT& last) const {
        // Spirit's own policy would pass a parser's value, such as the char of range_p or the
        // double of real_p, to the actor as its one argument; the actors below take two iterators.
        actor(first, last);
    }
};

using AsmScanner =
    sp::scanner<const char*, sp::scanner_policies<sp::skipper_iteration_policy<>, sp::match_policy, SAsmActionPolicy>>;

using RunState = CAsmGrammar::SRunState;

// An action: a handler of the run state over the sub-match.
struct SAct {
    // Spirit keeps a grammar's definition after the first parse, and these action copies with it,
    // so the run state must stay at one address as long as the grammar lives.
    RunState* run;
    void (RunState::*handler)(const char*, const char*);
    void operator()(const char* first, const char* last) const { (run->*handler)(first, last); }
};

// The scaled-index load's register names.
struct SScaledRegisterAct {
    RunState* run;
    // 0 for the register loaded, 1 for the base and 2 for the index, in the order form 36 reads
    // them.
    int which;
    void operator()(const char* first, const char* last) const { run->ScaledRegister(which, first, last); }
};

// The whole form matched.
struct SEmitAct {
    RunState* run;
    int form;
    void operator()(const char*, const char*) const { run->Emit(form); }
};

} // namespace

// Spirit builds this from the grammar object and enters it through start(). Rules hold one another
// by reference, which is why they are members and not locals of the constructor.
template <class ScannerT>
struct CAsmGrammar::definition {
    using Rule = sp::rule<ScannerT>;

    Rule program, statement;
    Rule addGroup, andGroup, callGroup, cmpGroup, singles1, x87Group, jumpGroup, singles2, movGroup, singles3,
        pushGroup, popGroup, singles4;
    // Element 0 stays empty so that the index is the form number passed to emit.
    Rule form[kAsmFormCount + 1];
    Rule dest, source, name, lane, number, disp, scale, predicate, table, declName, declValue;
    Rule semi, comma, open, close, eax, scaledLoadReg1, scaledLoadReg2, scaledLoadReg3;

    // An action runs as soon as its own piece has matched, and a form that fails later does not
    // take it back. For "addps xmm0,gain;" form 3 calls Mnemonic and Dest and fails at the source;
    // form 4 then calls both again before Name and Emit(4). The handlers must therefore bear
    // repeated calls, and only Emit marks a complete statement.
    explicit definition(const CAsmGrammar& self) {
        RunState* run = &self.m_run;
        const auto act = [run](void (RunState::*handler)(const char*, const char*)) { return SAct{run, handler}; };
        // str_p keeps the pointer it is given, so word has to be a literal. Blanks are skipped
        // before the word but not within it.
        const auto mnemonic = [&](const char* word) { return sp::str_p(word)[act(&RunState::Mnemonic)]; };
        const auto emit = [run](int n) { return SEmitAct{run, n}; };
        const SAct sep = act(&RunState::Separator);

        // Operands. An xmm register is "xmm" and its digit with no gap; a name
        // is a run of letters and digits in which blanks are skipped but kept,
        // so that a blank inside a name makes it one the table lacks.
        dest = sp::lexeme_d[sp::str_p("xmm") >> sp::range_p('0', '7')][act(&RunState::Dest)];
        source = sp::lexeme_d[sp::str_p("xmm") >> sp::range_p('0', '7')][act(&RunState::Source)];
        // An empty run matches too, so the handler can be given no characters at all. The run ends
        // at an underscore, so "table_sine" is not a name.
        name = (*sp::alnum_p)[act(&RunState::Name)];
        lane = sp::ch_p('[')[sep] >> sp::range_p('0', '3')[act(&RunState::Lane)] >> sp::ch_p(']')[sep];
        // The skipper runs between the sign and the digits as well: "- 1 2" is one match, and the
        // handler's text includes the blanks.
        number = (!(sp::ch_p('+') | '-') >> +sp::digit_p)[act(&RunState::Number)];
        disp = (+sp::digit_p)[act(&RunState::Disp)];
        scale = (+sp::digit_p)[act(&RunState::Scale)];
        predicate = sp::range_p('0', '7')[act(&RunState::Predicate)];
        table = (sp::str_p("table_sine") | "table_saw")[act(&RunState::Table)];
        declName = (*sp::alnum_p)[act(&RunState::DeclName)];
        declValue = sp::real_p[act(&RunState::DeclValue)];
        scaledLoadReg1 = (sp::str_p("edi") | "esi" | "ebp")[SScaledRegisterAct{run, 0}];
        scaledLoadReg2 = (sp::str_p("edi") | "esi" | "ebp")[SScaledRegisterAct{run, 1}];
        scaledLoadReg3 = (sp::str_p("eax") | "ebx")[SScaledRegisterAct{run, 2}];

        // Coloured tokens.
        semi = sp::ch_p(';')[sep];
        comma = sp::ch_p(',')[sep];
        open = sp::ch_p('[')[sep];
        close = sp::ch_p(']')[sep];
        eax = sp::str_p("eax")[act(&RunState::RegisterWord)];

        // add group
        form[1] = (sp::str_p("add eax,ebx") >> semi)[emit(1)];
        // A literal with operands in it is matched character by character: one blank after "add",
        // none around the comma. "add esi, eax;" fits neither this form nor a later one, and
        // reading stops there.
        form[2] = (sp::str_p("add esi,eax") >> semi)[emit(2)];
        form[3] = (mnemonic("addps") >> dest >> ',' >> source >> semi)[emit(3)];
        // Comes after form 3 because name also accepts "xmm1": tried first, this form would take a
        // register for a variable. The andps, mulps, subps and movaps pairs keep the same order.
        form[4] = (mnemonic("addps") >> dest >> ',' >> name >> semi)[emit(4)];
        form[5] = (mnemonic("add") >> eax >> comma >> table >> semi)[emit(5)];
        form[6] = (mnemonic("add") >> eax >> comma >> name >> lane >> semi)[emit(6)];
        addGroup = form[1] | form[2] | form[3] | form[4] | form[5] | form[6];

        // and group
        form[7] = (mnemonic("andps") >> dest >> ',' >> source >> semi)[emit(7)];
        form[8] = (mnemonic("andps") >> dest >> ',' >> name >> semi)[emit(8)];
        form[9] = (sp::str_p("and dword ptr[eax+") >> disp >> ']' >> ',' >> number >> semi)[emit(9)];
        form[10] = (sp::str_p("and eax") >> comma >> number >> semi)[emit(10)];
        andGroup = form[7] | form[8] | form[9] | form[10];

        // call group
        form[11] = sp::str_p("call edi;")[emit(11)];
        // The semicolon belongs to the literal, so "call esi ;" is not read, and no Separator call
        // is made for it.
        form[12] = sp::str_p("call esi;")[emit(12)];
        callGroup = form[11] | form[12];

        // cmp group
        form[13] = (sp::str_p("cmp eax,") >> number >> semi)[emit(13)];
        form[14] = (sp::str_p("cmp ebx,") >> number >> semi)[emit(14)];
        form[15] = (mnemonic("cmpps") >> dest >> ',' >> name >> ',' >> predicate >> semi)[emit(15)];
        cmpGroup = form[13] | form[14] | form[15];

        // single forms
        form[16] = sp::str_p("dec eax;")[emit(16)];
        form[17] = sp::str_p("dec ebx;")[emit(17)];
        form[18] = (mnemonic("divps") >> dest >> comma >> source >> semi)[emit(18)];
        singles1 = form[16] | form[17] | form[18];

        // x87 group; "fst ", "fstp " and "fistp " take exactly one space
        form[19] = (sp::str_p("fadd") >> name >> lane >> semi)[emit(19)];
        form[20] = (mnemonic("fild") >> name >> lane >> semi)[emit(20)];
        form[21] = (mnemonic("fld") >> open >> eax >> close >> semi)[emit(21)];
        form[22] = (mnemonic("fld") >> name >> lane >> semi)[emit(22)];
        // The blank in the word keeps "fstp x[0];" out of this form; with a bare "fst" the name
        // would be read as "px" and the statement taken here.
        form[23] = (mnemonic("fst ") >> name >> lane >> semi)[emit(23)];
        form[24] = (mnemonic("fstp ") >> name >> lane >> semi)[emit(24)];
        form[25] = (mnemonic("fistp ") >> name >> lane >> semi)[emit(25)];
        x87Group = form[19] | form[20] | form[21] | form[22] | form[23] | form[24] | form[25];

        // single form, then the jump group
        form[26] = sp::str_p("inc [eax];")[emit(26)];
        form[27] = (sp::str_p("jnz") >> number >> semi)[emit(27)];
        form[28] = (sp::str_p("jz") >> number >> semi)[emit(28)];
        form[29] = (sp::str_p("jl") >> number >> semi)[emit(29)];
        form[30] = (sp::str_p("jg") >> number >> semi)[emit(30)];
        jumpGroup = form[26] | form[27] | form[28] | form[29] | form[30];

        // single forms
        form[31] = (mnemonic("maxps") >> dest >> comma >> name >> semi)[emit(31)];
        form[32] = (mnemonic("minps") >> dest >> comma >> name >> semi)[emit(32)];
        singles2 = form[31] | form[32];

        // mov group
        form[33] = (mnemonic("mov") >> eax >> comma >> name >> lane >> semi)[emit(33)];
        form[34] = (mnemonic("mov") >> name >> lane >> comma >> "eax" >> semi)[emit(34)];
        form[35] = (sp::str_p("mov ebx,eax") >> semi)[emit(35)];
        // "mov edi,dword ptr[ebp+eax*4+16];" gives registers edi, ebp and eax for 0, 1 and 2, then
        // scale 4 and displacement 16.
        form[36] = (mnemonic("mov") >> scaledLoadReg1 >> comma >> mnemonic("dword") >> mnemonic("ptr") >> open >>
                    scaledLoadReg2 >> sp::ch_p('+')[sep] >> scaledLoadReg3 >> sp::ch_p('*')[sep] >> scale >>
                    sp::ch_p('+')[sep] >> disp >> close >> semi)[emit(36)];
        form[37] = (sp::str_p("movaps") >> "dword" >> "ptr" >> '[' >> "ebp" >> '+' >> "eax" >> '*' >> scale >> '+' >>
                    disp >> ']' >> ',' >> source >> semi)[emit(37)];
        form[38] = (mnemonic("movaps") >> dest >> ',' >> source >> semi)[emit(38)];
        form[39] = (sp::str_p("movaps dword ptr[esi+") >> number >> ']' >> ',' >> source >> semi)[emit(39)];
        form[40] = (mnemonic("movaps") >> dest >> ',' >> name >> semi)[emit(40)];
        // name would accept "xmm0" too, so this form relies on form 38 having taken the moves
        // between two registers.
        form[41] = (sp::str_p("movaps") >> name >> ',' >> source >> semi)[emit(41)];
        form[42] = sp::str_p("mov eax,[eax];")[emit(42)];
        // Form 33 has already handed the 5 of "mov eax,5;" to Name before failing at the lane;
        // here the same digit goes to Number.
        form[43] = (sp::str_p("mov eax,") >> number >> semi)[emit(43)];
        form[44] = (sp::str_p("mov ebp,") >> number >> semi)[emit(44)];
        form[45] = (sp::str_p("mov edi,eax") >> semi)[emit(45)];
        form[46] = (sp::str_p("mov edi,") >> number >> semi)[emit(46)];
        form[47] = (sp::str_p("mov esi,") >> number >> semi)[emit(47)];
        form[48] = (sp::str_p("mov ebp,eax") >> semi)[emit(48)];
        form[49] = (sp::str_p("mov ebp,edi") >> semi)[emit(49)];
        form[50] = (sp::str_p("mov ebp,esi") >> semi)[emit(50)];
        movGroup = form[33] | form[34] | form[35] | form[36] | form[37] | form[38] | form[39] | form[40] | form[41] |
                   form[42] | form[43] | form[44] | form[45] | form[46] | form[47] | form[48] | form[49] | form[50];

        // single forms
        form[51] = (mnemonic("mulps") >> dest >> ',' >> source >> semi)[emit(51)];
        form[52] = (mnemonic("mulps") >> dest >> ',' >> name >> semi)[emit(52)];
        singles3 = form[51] | form[52];

        // push and pop groups
        form[53] = (sp::str_p("push ebp") >> semi)[emit(53)];
        form[54] = (sp::str_p("push esi") >> semi)[emit(54)];
        form[55] = (sp::str_p("push eax") >> semi)[emit(55)];
        form[56] = (sp::str_p("push ebx") >> semi)[emit(56)];
        pushGroup = form[53] | form[54] | form[55] | form[56];
        form[57] = (sp::str_p("pop ebp") >> semi)[emit(57)];
        form[58] = (sp::str_p("pop esi") >> semi)[emit(58)];
        form[59] = (sp::str_p("pop eax") >> semi)[emit(59)];
        form[60] = (sp::str_p("pop ebx") >> semi)[emit(60)];
        popGroup = form[57] | form[58] | form[59] | form[60];

        // single forms
        form[61] = (mnemonic("rcpps") >> dest >> comma >> source >> semi)[emit(61)];
        form[62] = (sp::str_p("ret") >> semi)[emit(62)];
        form[63] = (mnemonic("shl") >> eax >> comma >> number >> semi)[emit(63)];
        form[64] = (mnemonic("shl") >> name >> lane >> comma >> number >> semi)[emit(64)];
        form[65] = (mnemonic("subps") >> dest >> comma >> source >> semi)[emit(65)];
        form[66] = (mnemonic("subps") >> dest >> comma >> name >> semi)[emit(66)];
        form[67] = (sp::str_p("xorps") >> dest >> ',' >> source >> semi)[emit(67)];
        singles4 = form[61] | form[62] | form[63] | form[64] | form[65] | form[66] | form[67];

        // declaration, after every instruction form
        form[68] = (mnemonic("float") >> declName >> '=' >> declValue >> semi)[emit(68)];

        // The groups follow each other in rising form number, so the lowest form that fits wins.
        // Moving one can change which row is emitted where two forms accept the same text.
        statement = addGroup | andGroup | callGroup | cmpGroup | singles1 | x87Group | jumpGroup | singles2 |
                    movGroup | singles3 | pushGroup | popGroup | singles4 | form[68];
        // The star puts the position back to where the failed statement began, so that statement
        // is left unread as a whole. Empty text matches too.
        program = *statement;
    }

    const Rule& start() const { return program; }
};

// Runs the grammar once over zero-terminated text, with the caller's tables lent to the run state.
// When reading stops early, Emit has already run for the statements before that point, and nothing
// here takes them back.
void CAsmGrammar::Assemble(const char* text, const CStringArray* names, const std::vector<int32_t>* offsets,
                           pf::CodeSink& out, std::vector<CAsmFloatVar*>* declarations) {
    m_run.ClearSpans();
    m_run.text = text;
    m_run.names = names;
    m_run.offsets = offsets;
    m_run.out = &out;
    m_run.declarations = declarations;

    const char* first = text;
    const char* const last = text + std::strlen(text);
    // The scanner holds first by reference, so the parse advances this variable and its end
    // position can be read from it.
    AsmScanner scan(first, last);
    parse(scan);  // reading stops silently where no form fits

    while (first != last && std::isspace(static_cast<unsigned char>(*first))) ++first;
    // Blanks after the last statement count as read: "ret; " gives 5, its full length, while "ret;
    // foo" gives 5 of 8. An offset equal to the length means that the whole text was read.
    m_run.stopOffset = int(first - text);
    // These are borrowed for this call only; text, the spans and stopOffset stay set.
    m_run.names = nullptr;
    m_run.offsets = nullptr;
    m_run.out = nullptr;
    m_run.declarations = nullptr;
}
