/*
 * Turns the grammar's calls into assembler text. An operand on m_stack is a name, a constant's
 * name or an xmm register; an operator action reads its operands there, appends lines to m_code
 * and leaves its result on top. Marks in m_inUse last until the end of the assignment, which frees
 * the registers and clears the stacks. Declarations and flags for temporaries gather apart from
 * the code, so Output can put them in front once the parse is over. A step that cannot go on sets
 * the stop flag, and Output still runs on what was gathered.
 */
#include "codegen/languages/CodeCompiler.h"

#include <charconv>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "codegen/assemblers/ProcessorFeatures.h"
#include "codegen/languages/CodeGrammar.h"
#include "codegen/languages/ParserEntry.h"
#include "platform/mfc/Numbers.h"

namespace {

// Greater and GreaterEqual use the negated predicates 6 (not less or equal) and 5 (not less),
// because the basic cmpps set has no direct greater-than. A lane holding a NaN therefore passes
// these two, while it fails Less and LessEqual.
struct SInfixForm {
    const char* mnemonic;
    int predicate; // cmpps predicate, -1 for the others
};

// Indexed by ECodeInfix.
constexpr SInfixForm kInfixForms[] = {
    {"addps", -1},
    {"subps", -1},
    {"mulps", -1},
    {"divps", -1},
    {"andps", -1},
    {"orps", -1},
    {"cmpps", 1},
    {"cmpps", 2},
    {"cmpps", 6},
    {"cmpps", 5},
    {"cmpps", 0},
    {"cmpps", 4},
};

// Lane L of an element lies 4 x L bytes into its slot.
constexpr const char* kLaneOffset[] = {"", "add eax,4;\r\n", "add eax,8;\r\n", "add eax,12;\r\n"};

bool IsRegister(const std::string& operand)
{
    // Only the first letters count, which is enough because no declared name may begin with them.
    return operand.compare(0, 3, "xmm") == 0;
}

std::string FormatG(double value)
{
    // Six significant digits are kept, so 1234567 becomes 1.23457e+06.
    return pf::FormatC("%g", value);
}

// "F" and the "%g" text of the value, with ".", "-" and "+" spelled P, M and
// A so that the name is letters and digits.
std::string ConstantName(const std::string& valueText)
{
    // -0.5 gives FM0P5 and the text 1e+06 gives F1eA06. Literals with the same "%g" text get the
    // same name and so share one constant.
    std::string name = "F";
    for (const char c : valueText)
        name += c == '.' ? 'P' : c == '-' ? 'M' : c == '+' ? 'A' : c;
    return name;
}

} // namespace

CCodeCompiler::CCodeCompiler(bool sse2) : m_sse2(sse2)
{ }

CString CCodeCompiler::Compile(const char* text)
{
    CCodeGrammar grammar(*this);
    grammar.Parse(text);
    return Output();
}

// Must run after the parse, since even the last statement can flag a temporary. The flags make
// each temporary appear once, however many statements use it.
CString CCodeCompiler::Output() const
{
    std::string out = m_declText;
    if (m_temporaries[kTemp])
        out += "float pfIntVarTemp=0.0;\r\n";
    if (m_temporaries[kTemp2])
        out += "float pfIntVarTemp2=0.0;\r\n";
    if (m_temporaries[kArrayIndex])
        out += "int pfIntVarArrayIndex=0;\r\n";
    if (m_temporaries[kZero])
        out += "float pfIntVarZero=0;\r\n";
    if (m_temporaries[kStoreIndex])
        out += "int pfIntVarStoreIndex=0;\r\n";
    for (const auto& [name, value] : m_scalars)
        out += "float " + name + "=" + value + ";\r\n";
    for (const SArray& array : m_arrays)
        out += "float " + array.name + "[" + array.size + "]" + array.initialiser + ";\r\n";
    out += m_code;
    return CString(std::move(out));
}

// The lines are formatted here: every format of this file takes only "%s"
// and "%d", whose text no locale changes, and formatting through the C
// library for each line was the compiler's largest cost. Any other
// conversion goes to the locale-independent formatter whole.
void CCodeCompiler::Emit(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The fallback below formats the whole line again from its first argument, but args has moved
    // on by then, so an untouched copy is kept.
    va_list whole;
    va_copy(whole, args);
    const size_t start = m_code.size();
    const char* p = format;
    for (const char* percent = std::strchr(p, '%'); percent != nullptr; percent = std::strchr(p, '%')) {
        m_code.append(p, percent);
        if (percent[1] == 's') {
            m_code += va_arg(args, const char*);
        } else if (percent[1] == 'd') {
            // The longest int, -2147483648, takes 11 characters, so to_chars cannot run out of
            // room here.
            char digits[16];
            const std::to_chars_result written
                = std::to_chars(digits, digits + sizeof digits, va_arg(args, int));
            m_code.append(digits, written.ptr);
        } else {
            // Drops what this line has appended so far, because the fallback starts again at the
            // beginning of the format. Emptying p then keeps the tail from being added twice.
            m_code.resize(start);
            m_code += pf::VFormatC(format, whole);
            p = "";
            break;
        }
        p = percent + 2;
    }
    m_code += p;
    va_end(whole);
    va_end(args);
}

// ---------------------------------------------------------------------------
// Registers and operands
// ---------------------------------------------------------------------------
int CCodeCompiler::TakeRegister()
{
    // The register found is not marked. A caller whose result stays in it must call Use, and must
    // do so before taking another, or it gets the same one twice. Callers that need it only for
    // their own lines leave it unmarked.
    for (int reg = 0; reg < 8; ++reg) {
        if (!m_inUse[reg])
            return reg;
    }
    Stop();
    return -1;
}

void CCodeCompiler::Release(const std::string& operand)
{
    // Names and constants are ignored, so a caller may release an operand without checking its
    // kind.
    if (!IsRegister(operand))
        return;
    const int reg = std::atoi(operand.c_str() + 3);
    if (reg >= 0 && reg < 8)
        m_inUse[reg] = false;
}

bool CCodeCompiler::Has(size_t count)
{
    // Top does not check its depth, so an action must pass this test first.
    if (m_stack.size() >= count)
        return true;
    Stop();
    return false;
}

void CCodeCompiler::EndStatement()
{
    // Frees registers that actions left marked as well, so no value in a register may be expected
    // to outlive its statement.
    for (bool& inUse : m_inUse)
        inUse = false;
    m_stack.clear();
    m_currentArrays.clear();
    m_storeIndexPending = false;
    m_storeIndexMoved = false;
}

// ---------------------------------------------------------------------------
// Declarations
// ---------------------------------------------------------------------------
void CCodeCompiler::AddScalar(const std::string& name, const std::string& value)
{
    // The first value given for a name stays. A literal used many times therefore yields one
    // constant, and m_scalars keeps the order of first use.
    if (m_scalarNames.insert(name).second)
        m_scalars.emplace_back(name, value);
}

void CCodeCompiler::SetRandLow(double value)
{
    m_lastNumber = value;
    m_randLow = value;
}

void CCodeCompiler::SetRandHigh(double value)
{
    m_lastNumber = value;
    m_randHigh = value;
}

void CCodeCompiler::DeclareScalar(bool withNumber)
{
    // AddConstant looks here to refuse a literal whose constant would carry this name.
    m_declaredNames.insert(m_lastDeclaredName);
    AddScalar(m_lastDeclaredName, FormatG(withNumber ? m_lastNumber : 0.0));
}

void CCodeCompiler::SetInitialiserValue()
{
    // The number is copied because the initialiser also serves later declarators, and m_lastNumber
    // may have changed by then.
    m_initMode = 1;
    m_initValue = m_lastNumber;
}

void CCodeCompiler::SetInitialiserRand()
{
    m_initMode = 2;
    m_initLow = m_randLow;
    m_initHigh = m_randHigh;
}

// For buf with 100 elements this adds the scalar bufmax=99, the upper bound EmitIndex clamps with,
// and the array buf[100]. Size and bound come from the same whole number and must stay one apart.
void CCodeCompiler::DeclareArray()
{
    // The clamp constant is written in full: "%g" would round sizes above a
    // million up, past the array's end.
    m_declaredNames.insert(m_lastDeclaredName);
    AddScalar(m_lastDeclaredName + "max", pf::FormatC("%d", m_lastWholeNumber - 1));
    if (!m_arrayNames.insert(m_lastDeclaredName).second)
        return;
    std::string initialiser;
    if (m_initMode == 1)
        initialiser = "=" + FormatG(m_initValue);
    if (m_initMode == 2)
        initialiser = pf::FormatC("=rand(%g,%g)", m_initLow, m_initHigh);
    m_arrays.push_back({m_lastDeclaredName, pf::FormatC("%d", m_lastWholeNumber), initialiser});
}

void CCodeCompiler::DeclareConnector(const char* first, const char* last)
{
    m_declaredNames.insert(m_lastDeclaredName);
    m_declText.append(first, last);
}

// ---------------------------------------------------------------------------
// Statements and blocks
// ---------------------------------------------------------------------------
void CCodeCompiler::BeginAssignment(const std::string& name)
{
    m_assignVar = name;
    m_storeIndexPending = false;
    m_storeIndexMoved = false;
}

void CCodeCompiler::EndAssignment()
{
    if (!Has(1))
        return;
    const std::string x = Top(0);
    if (IsRegister(x)) {
        Emit("//Assignment> sLeft=%s\r\n", x.c_str());
        Emit("movaps %s,%s;\r\n", m_assignVar.c_str(), x.c_str());
    } else {
        // movaps cannot copy memory to memory, so a named value passes through a scratch register.
        // It needs no mark, as the statement ends right after.
        const int n = TakeRegister();
        if (n < 0)
            return;
        Emit("//Assignment> sLeft=%s\r\n", x.c_str());
        Emit("movaps xmm%d,%s;\r\n", n, x.c_str());
        Emit("movaps %s,xmm%d;\r\n", m_assignVar.c_str(), n);
    }
    EndStatement();
}

void CCodeCompiler::BeginArrayAssignment(const std::string& name)
{
    m_assignVar = name;
    m_storeIndexPending = false;
    m_storeIndexMoved = false;
}

// In a[i]=b[j] this leaves i in pfIntVarArrayIndex. ReadIndex for b then copies it to
// pfIntVarStoreIndex before writing j there, and EndArrayAssignment stores through the copy.
// Without a read on the right, the index is used where it is.
void CCodeCompiler::StoreIndex()
{
    if (!Has(1))
        return;
    const std::string x = Top(0);
    Emit("//ArrayIndex> sLeft=%s\r\n", x.c_str());
    Emit("//ArrayIndex> m_sAssignVar=%s\r\n", m_assignVar.c_str());
    // Register 0 is used without asking for a free one, so no other live value may be in xmm0
    // here. An operand that is xmm0 itself is fine, being copied onto itself.
    EmitIndex(0, x, m_assignVar);
    Pop();
    m_storeIndexPending = true;
}

void CCodeCompiler::EndArrayAssignment()
{
    if (!Has(1))
        return;
    const std::string x = Top(0);
    const bool reg = IsRegister(x);
    m_temporaries[kTemp] = true;
    m_temporaries[kArrayIndex] = true;
    const char* index = m_storeIndexMoved ? "pfIntVarStoreIndex" : "pfIntVarArrayIndex";
    Emit("//AssignmentArray> sLeft=%s\r\n", x.c_str());
    // fld cannot read an xmm register, so the value is spilled first; a named value is read in
    // place.
    if (reg)
        Emit("movaps pfIntVarTemp,%s;\r\n", x.c_str());
    Emit("push eax;\r\n");
    for (int lane = 0; lane < 4; ++lane) {
        // An element fills a 16-byte slot of four lanes. Index 5 in lane 2 gives 5 x 16 + 8 = byte
        // 88. Each lane uses its own index, so one store can reach four different elements.
        Emit("mov eax,%s[%d];\r\nshl eax,4;\r\n%s", index, lane, kLaneOffset[lane]);
        Emit("fld %s[%d];\r\n", reg ? "pfIntVarTemp" : x.c_str(), lane);
        Emit("fstp %s[eax];\r\n", m_assignVar.c_str());
    }
    Emit("pop eax;\r\n");
    EndStatement();
}

void CCodeCompiler::BeginStage()
{
    Emit("stage%d;\r\n", m_stageDigit);
}

void CCodeCompiler::EndStage()
{
    // Goes back to stage 1 whatever stage came before, so a block inside another would not return
    // to the outer one's stage.
    Emit("stage1;\r\n");
}

void CCodeCompiler::BeginHop()
{
    m_hopCount = m_lastWholeNumber;
    // A count below 2 emits nothing, so the body runs unconditionally. EndHop repeats the test, or
    // it would write a label without a jump.
    if (m_hopCount < 2)
        return;
    Emit("mov eax,ecx;\r\n");
    // For a power of two the mask keeps the remainder: with 4, "and eax,3" gives zero when ecx is
    // a multiple of 4, and the body runs then. Other counts get no mask line, so their body runs
    // only when ecx is 0.
    if (m_hopCount <= 4096 && (m_hopCount & (m_hopCount - 1)) == 0)
        Emit("and eax,%d;\r\n", m_hopCount - 1);
    Emit("cmp eax,0;\r\njnz end%d;\r\n", m_hopLabel);
    ++m_hopLabel;
}

void CCodeCompiler::EndHop()
{
    // The label was already counted up, hence the minus one. Only one count and one label are
    // remembered, so an end must belong to the latest begin.
    if (m_hopCount >= 2)
        Emit("end%d:\r\n", m_hopLabel - 1);
}

// The body is generated apart and wrapped at the "}": the code before the
// loop waits in the set-aside text until then.
void CCodeCompiler::BeginLoop()
{
    m_loopCount = m_lastWholeNumber;
    if (m_loopCount < 2)
        return;
    m_setAside = std::move(m_code);
    // A moved-from string has no guaranteed content, so it is cleared before the body is
    // collected.
    m_code.clear();
    // With a count of 3, eax starts at 3 and is pushed on each pass, which leaves the body free to
    // use eax. EndLoop pops it, takes one off and jumps back until it reaches 0, after three
    // passes. The outermost push saves the eax from before the loop.
    m_loopPrologue
        = pf::FormatC("push eax;\r\nmov eax,%d;\r\nstart%d:\r\npush eax;\r\n", m_loopCount, m_loopLabel);
    ++m_loopLabel;
}

void CCodeCompiler::EndLoop()
{
    if (m_loopCount < 2)
        return;
    std::string body = std::move(m_code);
    // There is one set-aside text, so a second loop begun inside the body would overwrite the code
    // waiting here.
    m_code = std::move(m_setAside) + m_loopPrologue + body;
    m_setAside.clear();
    Emit("pop eax;\r\nadd eax,-1;\r\ncmp eax,0;\r\njnz start%d;\r\npop eax;\r\n", m_loopLabel - 1);
}

// ---------------------------------------------------------------------------
// Expressions
// ---------------------------------------------------------------------------
void CCodeCompiler::PushName(const std::string& name)
{
    m_stack.push_back(name);
}

void CCodeCompiler::PushNumber(const std::string& text)
{
    // Rounding to float first gives the constant the precision the code computes with: 0.1 becomes
    // the nearest float, prints as 0.1 and is named F0P1.
    const std::string value = FormatG(double(float(pf::ParseDouble(text.c_str()))));
    const std::string name = ConstantName(value);
    if (AddConstant(name, value))
        m_stack.push_back(name);
}

// For a+b with two names the stack goes from a, b to xmm0, with "movaps xmm0,a" and "addps xmm0,b"
// emitted.
void CCodeCompiler::Infix(ECodeInfix op)
{
    if (!Has(2))
        return;
    const SInfixForm& form = kInfixForms[int(op)];
    // Copies, not references, because Pop and Replace below change the stack entries they come
    // from.
    const std::string right = Top(0);
    const std::string left = Top(1);
    // Two registers need no third: the result overwrites left, which is already the entry that
    // stays on the stack, and right is freed.
    if (IsRegister(left) && IsRegister(right)) {
        if (form.predicate < 0)
            Emit("%s %s,%s;\r\n", form.mnemonic, left.c_str(), right.c_str());
        else
            Emit("%s %s,%s,%d;\r\n", form.mnemonic, left.c_str(), right.c_str(), form.predicate);
        Release(right);
        Pop();
        return;
    }
    // The instruction overwrites its first operand, so left is copied to keep a variable
    // unchanged. If left or right was a register, it stays marked until the statement ends.
    const int n = TakeRegister();
    if (n < 0)
        return;
    Use(n);
    Emit("movaps xmm%d,%s;\r\n", n, left.c_str());
    if (form.predicate < 0)
        Emit("%s xmm%d,%s;\r\n", form.mnemonic, n, right.c_str());
    else
        Emit("%s xmm%d,%s,%d;\r\n", form.mnemonic, n, right.c_str(), form.predicate);
    Pop();
    Replace(pf::FormatC("xmm%d", n));
}

void CCodeCompiler::Remainder()
{
    if (!Has(2))
        return;
    const int n = TakeRegister();
    if (n < 0)
        return;
    Use(n);
    m_temporaries[kTemp] = true;
    m_temporaries[kTemp2] = true;
    Emit("movaps xmm%d,%s;\r\nmovaps pfIntVarTemp,xmm%d;\r\n", n, Top(1).c_str(), n);
    Emit("movaps xmm%d,%s;\r\nmovaps pfIntVarTemp2,xmm%d;\r\n", n, Top(0).c_str(), n);
    for (int i = 0; i < 4; ++i) {
        // The divisor is loaded first, so the dividend is on top, where fprem expects it. The
        // result takes the dividend's sign: -7 and 3 give -1. The last fstp drops the divisor;
        // without it each lane would leave a value on the x87 stack.
        Emit("fld pfIntVarTemp2[%d];\r\nfld pfIntVarTemp[%d];\r\nfprem;\r\nfstp pfIntVarTemp[%d];\r\nfstp "
             "st(0);\r\n",
            i, i, i);
    }
    Emit("movaps xmm%d,pfIntVarTemp;\r\n", n);
    Pop();
    Replace(pf::FormatC("xmm%d", n));
}

void CCodeCompiler::MaxMin(bool max)
{
    if (!Has(2))
        return;
    const int n = TakeRegister();
    if (n < 0)
        return;
    Use(n);
    const char* mnemonic = max ? "maxps" : "minps";
    const std::string right = Top(0);
    Emit("movaps xmm%d,%s;\r\n%s xmm%d,%s;\r\n", n, right.c_str(), mnemonic, n, right.c_str());
    Pop();
    // Operand registers are freed once read, so only the result's register stays taken: xmm0 and
    // xmm1 as operands give xmm2 and become free again.
    Release(right);
    const std::string left = Top(0);
    Emit("%s xmm%d,%s;\r\n", mnemonic, n, left.c_str());
    Release(left);
    Replace(pf::FormatC("xmm%d", n));
}

bool CCodeCompiler::AddConstant(const std::string& name, const std::string& value)
{
    // Constants are not entered in m_declaredNames, so using the same number again passes this
    // test.
    if (m_declaredNames.count(name) != 0) {
        Stop();
        return false;
    }
    AddScalar(name, value);
    return true;
}

bool CCodeCompiler::AddWaveConstants()
{
    return AddConstant("F65536", "65536") && AddConstant("F16384", "16384");
}

// The operand counts in cycles, with 65536 table steps to a cycle; a cosine starts a quarter,
// 16384 steps, further on. The mask wraps any whole step into the table, so -0.25 becomes -16384
// and then 49152, and the shift turns steps into 4-byte offsets. The result is left in
// pfIntVarTemp, to be fetched before the next lookup, and eax is overwritten.
void CCodeCompiler::EmitSineLookup(int reg, const std::string& operand, bool cosine)
{
    m_temporaries[kTemp] = true;
    Emit("movaps xmm%d,%s;\r\nmulps xmm%d,F65536;\r\n", reg, operand.c_str(), reg);
    if (cosine)
        Emit("addps xmm%d,F16384;\r\n", reg);
    Emit("movaps pfIntVarTemp,xmm%d;\r\n", reg);
    for (int i = 0; i < 4; ++i) {
        Emit("fld pfIntVarTemp[%d];\r\nfistp pfIntVarTemp[%d];\r\nmov eax,pfIntVarTemp[%d];\r\n", i, i, i);
        Emit("and eax,65535;\r\nshl eax,2;\r\nadd eax,sine;\r\nfld [eax];\r\nfstp pfIntVarTemp[%d];\r\n", i);
    }
}

void CCodeCompiler::Sine(bool cosine)
{
    if (!Has(1) || !AddWaveConstants())
        return;
    const int n = TakeRegister();
    if (n < 0)
        return;
    Use(n);
    const std::string x = Top(0);
    EmitSineLookup(n, x, cosine);
    // A register operand takes the result itself and stays on the stack; a named one must keep its
    // value, so a register replaces it.
    if (IsRegister(x)) {
        Emit("movaps %s,pfIntVarTemp;\r\n", x.c_str());
    } else {
        Emit("movaps xmm%d,pfIntVarTemp;\r\n", n);
        Replace(pf::FormatC("xmm%d", n));
    }
}

void CCodeCompiler::Tangent()
{
    if (!Has(1) || !AddWaveConstants())
        return;
    const int cosReg = TakeRegister();
    if (cosReg < 0)
        return;
    // Marked before the next TakeRegister, which would otherwise return this register for the sine
    // too.
    Use(cosReg);
    const int sinReg = TakeRegister();
    if (sinReg < 0)
        return;
    Use(sinReg);
    const std::string x = Top(0);
    EmitSineLookup(cosReg, x, true);
    // The cosine must leave pfIntVarTemp before the second lookup overwrites it. The operand is
    // still intact for that lookup, since both registers differ from its own.
    Emit("movaps xmm%d,pfIntVarTemp;\r\n", cosReg);
    EmitSineLookup(sinReg, x, false);
    Emit("movaps xmm%d,pfIntVarTemp;\r\n", sinReg);
    Emit("divps xmm%d,xmm%d;\r\n", sinReg, cosReg);
    m_inUse[cosReg] = false;
    Replace(pf::FormatC("xmm%d", sinReg));
}

void CCodeCompiler::Integer(bool viaInteger)
{
    if (!Has(1))
        return;
    const int n = TakeRegister();
    if (n < 0)
        return;
    Use(n);
    m_temporaries[kTemp] = true;
    Emit("movaps xmm%d,%s;\r\nmovaps pfIntVarTemp,xmm%d;\r\n", n, Top(0).c_str(), n);
    for (int i = 0; i < 4; ++i) {
        // Both ways round by the x87 mode in force; neither cuts the fraction off by itself. The
        // first passes through an integer in memory and is bound to its range, while frndint keeps
        // the value in floating point.
        if (viaInteger) {
            Emit("fld pfIntVarTemp[%d];\r\nfistp pfIntVarTemp[%d];\r\nfild pfIntVarTemp[%d];\r\nfstp "
                 "pfIntVarTemp[%d];\r\n",
                i, i, i, i);
        } else {
            Emit("fld pfIntVarTemp[%d];\r\nfrndint;\r\nfstp pfIntVarTemp[%d];\r\n", i, i);
        }
    }
    Emit("movaps xmm%d,pfIntVarTemp;\r\n", n);
    Replace(pf::FormatC("xmm%d", n));
}

void CCodeCompiler::Log10()
{
    if (!Has(1))
        return;
    const std::string x = Top(0);
    // Stays -1 when the operand is a register, which then receives the result, so no further
    // register is needed.
    int n = -1;
    if (!IsRegister(x)) {
        n = TakeRegister();
        if (n < 0)
            return;
        Use(n);
    }
    m_temporaries[kTemp] = true;
    if (n < 0)
        Emit("movaps pfIntVarTemp,%s;\r\n", x.c_str());
    else
        Emit("movaps xmm%d,%s;\r\nmovaps pfIntVarTemp,xmm%d;\r\n", n, x.c_str(), n);
    // fyl2x multiplies log10(2), loaded first, by the base 2 logarithm of the lane: for 100 that
    // is 0.30103 x 6.64386 = 2. It pops one value and fstp the other, leaving the x87 stack level.
    for (int i = 0; i < 4; ++i)
        Emit("fldlg2;\r\nfld pfIntVarTemp[%d];\r\nfyl2x;\r\nfstp pfIntVarTemp[%d];\r\n", i, i);
    if (n < 0) {
        Emit("movaps %s,pfIntVarTemp;\r\n", x.c_str());
    } else {
        Emit("movaps xmm%d,pfIntVarTemp;\r\n", n);
        Replace(pf::FormatC("xmm%d", n));
    }
}

void CCodeCompiler::EmitIndex(int reg, const std::string& operand, const std::string& array)
{
    m_temporaries[kArrayIndex] = true;
    m_temporaries[kZero] = true;
    // With a max constant of 99, an index of -3 becomes 0 and 150 becomes 99. maxps comes first
    // with zero as its second operand, which it returns for a NaN lane, so that lane reads element
    // 0. The clamp must precede the conversion, where an oversized float would have no valid
    // integer.
    Emit("movaps xmm%d,%s;\r\nmaxps xmm%d,pfIntVarZero;\r\nminps xmm%d,%smax;\r\n", reg, operand.c_str(), reg,
        reg, array.c_str());
    // Both branches leave four integers in pfIntVarArrayIndex, rounded by the mode in force, SSE's
    // here and the x87 unit's below.
    if (m_sse2) {
        Emit("cvtps2dq xmm%d,xmm%d;\r\nmovaps pfIntVarArrayIndex,xmm%d;\r\n", reg, reg, reg);
        return;
    }
    m_temporaries[kTemp] = true;
    Emit("movaps pfIntVarTemp,xmm%d;\r\n", reg);
    for (int i = 0; i < 4; ++i)
        Emit("fld pfIntVarTemp[%d];\r\nfistp pfIntVarArrayIndex[%d];\r\n", i, i);
}

void CCodeCompiler::BeginArrayElement(const std::string& array)
{
    // For a[b[i]] the list holds a, b. The inner index is clamped to b and its element read from
    // b, and ReadElement then takes b off so that a is current again.
    m_currentArrays.push_back(array);
}

void CCodeCompiler::ReadIndex()
{
    if (!Has(1) || m_currentArrays.empty())
        return Stop();
    const int n = TakeRegister();
    if (n < 0)
        return;
    // Done at the first array read of the value only. At a second read pfIntVarArrayIndex holds a
    // read index, and copying that would send the store to the wrong element.
    if (m_storeIndexPending && !m_storeIndexMoved) {
        m_temporaries[kStoreIndex] = true;
        for (int i = 0; i < 4; ++i)
            Emit("mov eax,pfIntVarArrayIndex[%d];\r\nmov pfIntVarStoreIndex[%d],eax;\r\n", i, i);
        m_storeIndexMoved = true;
    }
    const std::string x = Top(0);
    Emit("//ArrayIndexFrom> sLeft=%s\r\n", x.c_str());
    // The register is scratch, as the result goes to memory. ReadElement must use that index
    // before another index is computed.
    EmitIndex(n, x, m_currentArrays.back());
    Pop();
}

void CCodeCompiler::ReadElement()
{
    if (m_currentArrays.empty())
        return Stop();
    const int n = TakeRegister();
    if (n < 0)
        return;
    Use(n);
    m_temporaries[kTemp] = true;
    m_temporaries[kArrayIndex] = true;
    Emit("push eax;\r\n");
    for (int lane = 0; lane < 4; ++lane) {
        Emit("mov eax,pfIntVarArrayIndex[%d];\r\nshl eax,4;\r\n%s", lane, kLaneOffset[lane]);
        // Lane by lane, since the four indices may name four different elements; the lanes are
        // gathered in pfIntVarTemp and loaded together.
        Emit("fld %s[eax];\r\nfstp pfIntVarTemp[%d];\r\n", m_currentArrays.back().c_str(), lane);
    }
    Emit("movaps xmm%d,pfIntVarTemp;\r\npop eax;\r\n", n);
    m_stack.push_back(pf::FormatC("xmm%d", n));
    m_currentArrays.pop_back();
}

// ---------------------------------------------------------------------------
// Drivers
// ---------------------------------------------------------------------------
CString CompileCode(const char* text)
{
    // A fresh object for each call, because labels, initialisers and declared names would
    // otherwise carry over.
    CCodeCompiler compiler(GetSse2Flag());
    return compiler.Compile(text);
}

CString CompileCodeText(CString text)
{
    return CompileCodeText(text, GetSse2Flag());
}

CString CompileCodeText(CString text, bool sse2)
{
    const CString copy = text;
    CCodeCompiler compiler(sse2);
    return compiler.Compile(copy.GetString());
}
