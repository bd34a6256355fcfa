// The compiler of the "Code" language: turns a program into staged assembler
// text in one pass, each rule's action appending its instructions as soon as
// the rule has matched (CCodeGrammar drives it). There is no tree: an
// operand stack carries the names, constants and xmm registers of the
// expression being compiled, and a table of the eight xmm registers says
// which hold a value of the current statement.
//
// Output, in this order, lines ending in CR LF: the input and output
// declarations as written; the temporaries the code uses; the declared
// scalars, the constants and the arrays' "max" constants; the arrays; the
// code.
//
// The language keeps every generated text readable by the staged assembler to
// its end, so it refuses what the assembler could not read or what would move
// an access outside its array; a refused declaration ends the program there,
// like any text no rule fits:
// - a new name holding an underscore, or beginning with "xmm" (operands are
//   told from registers by those letters) or "pfIntVar" (the temporaries);
// - a scalar, input or output name that is an array's name or its "max"
//   constant, and an array whose name or "max" constant is already a scalar,
//   an input, an output or another array's;
// - an array size below 1 or above kMaxArrayCount;
// - a number that does not fit a 32-bit float, a whole number outside 32 bits.
// A statement whose expression needs a ninth register ends the program there
// too: the register table never names a register beyond xmm7. So does one
// whose brackets, function arguments and array indices nest more than 200
// deep, which keeps the recursive parse within the thread's stack, and one
// whose constant would be named like a declared name (a number's constant is
// "F" and its text, F0 for 0; "sin1", "cos1" and "tan1" use F65536 and
// F16384): a name is declared once, so the constant would read the declared
// value. Programs that name a variable F0 but never write the number 0 keep
// working.
//
// A compiler object serves one call: nothing of one compilation reaches the
// next. [gui]
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/mfc/String.h"

// The infix operators of the language, in the order the grammar tries them
// (their instruction and comparison predicate are in CodeCompiler.cpp).
enum class ECodeInfix {
    Add,
    Sub,
    Mul,
    Div,
    And,
    Or,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Equal,
    NotEqual
};

class CCodeCompiler {
public:
    // sse2: whether array indices are converted with SSE2 (else through the
    // x87 unit).
    explicit CCodeCompiler(bool sse2);
    CCodeCompiler(const CCodeCompiler&) = delete;
    CCodeCompiler& operator=(const CCodeCompiler&) = delete;

    // Compiles text up to its first zero byte and gives the assembler text.
    CString Compile(const char* text);

    // Set when a pattern could not be generated; the grammar then reads no
    // further and no action runs.
    bool Stopped() const { return m_stopped; }

    // ----- Declarations -----------------------------------------------------
    void SetLastNumber(double value) { m_lastNumber = value; }
    void SetLastWholeNumber(int32_t value) { m_lastWholeNumber = value; }
    int32_t LastWholeNumber() const { return m_lastWholeNumber; }
    void SetLastDeclaredName(const std::string& name) { m_lastDeclaredName = name; }
    const std::string& LastDeclaredName() const { return m_lastDeclaredName; }
    void SetRandLow(double value);
    void SetRandHigh(double value);
    // A scalar declarator: the last declared name starting at the last
    // number, or at 0.
    void DeclareScalar(bool withNumber);
    // Array initialisers: "=" number, "=" "rand" "(" lo "," hi ")". They hold
    // for the later array declarators that give none.
    void SetInitialiserValue();
    void SetInitialiserRand();
    // An array declarator: the last declared name, of the last whole number
    // of elements.
    void DeclareArray();
    // An input or output declaration, its text from the keyword to the ";".
    void DeclareConnector(const char* first, const char* last);

    // ----- Statements and blocks ------------------------------------------
    void BeginAssignment(const std::string& name);
    void EndAssignment();
    void BeginArrayAssignment(const std::string& name);
    void StoreIndex(); // after the index expression
    void EndArrayAssignment();
    void SetStageDigit(int digit) { m_stageDigit = digit; }
    void BeginStage();
    void EndStage();
    // Hop and loop headers take the last whole number as their count.
    void BeginHop();
    void EndHop();
    void BeginLoop();
    void EndLoop();

    // ----- Expressions ----------------------------------------------------
    void PushName(const std::string& name);
    void PushNumber(const std::string& text);
    void Infix(ECodeInfix op);
    void Remainder();
    void MaxMin(bool max);
    void Sine(bool cosine);
    void Tangent();
    void Integer(bool viaInteger); // "int" (true) or "rndint" (false)
    void Log10();
    void BeginArrayElement(const std::string& array);
    void ReadIndex();   // after the index expression
    void ReadElement(); // at the "]"

private:
    enum ETemporary { kTemp, kTemp2, kArrayIndex, kZero, kStoreIndex, kTemporaryCount };

    void Emit(const char* format, ...) PF_PRINTF_FORMAT(2, 3);
    void Stop() { m_stopped = true; }

    // Registers: Take gives the lowest free one, or -1 (and stops).
    int TakeRegister();
    void Use(int reg) { m_inUse[reg] = true; }
    void Release(const std::string& operand);
    void EndStatement();

    // Operands: Top(0) is the top of the stack. Each pattern checks that its
    // operands are there before it reads them.
    bool Has(size_t count);
    const std::string& Top(size_t depth) const { return m_stack[m_stack.size() - 1 - depth]; }
    void Pop() { m_stack.pop_back(); }
    void Replace(const std::string& operand) { m_stack.back() = operand; }

    void AddScalar(const std::string& name, const std::string& value);
    // Enters a number's constant; false (and stops) when a declaration
    // already has its name.
    bool AddConstant(const std::string& name, const std::string& value);
    bool AddWaveConstants();
    // The lines of "sin1" up to the table lookups, into register reg.
    void EmitSineLookup(int reg, const std::string& operand, bool cosine);
    // The lines of a read or store index that leave the clamped lanes of
    // operand in pfIntVarArrayIndex, through register reg.
    void EmitIndex(int reg, const std::string& operand, const std::string& array);
    CString Output() const;

    const bool m_sse2;
    bool m_stopped = false;

    std::string m_code;
    std::string m_declText;
    std::vector<std::string> m_stack;
    bool m_inUse[8] = {};
    bool m_temporaries[kTemporaryCount] = {};
    std::vector<std::pair<std::string, std::string>> m_scalars; // name, value text
    std::unordered_set<std::string> m_scalarNames;
    std::unordered_set<std::string> m_declaredNames; // inputs, outputs, scalars, arrays
    struct SArray {
        std::string name;
        std::string size;
        std::string initialiser;
    };
    std::vector<SArray> m_arrays;
    std::unordered_set<std::string> m_arrayNames;

    std::string m_assignVar;                  // m_sAssignVar
    std::vector<std::string> m_currentArrays; // the innermost array element being read last
    // A store index waits in pfIntVarArrayIndex from its index expression to
    // the ";"; an array read in the value moves it to pfIntVarStoreIndex first.
    bool m_storeIndexPending = false;
    bool m_storeIndexMoved = false;

    std::string m_lastDeclaredName;
    double m_lastNumber = 0.0;
    int32_t m_lastWholeNumber = 0;
    int m_initMode = 0; // 0 none, 1 a value, 2 random
    double m_initValue = 0.0;
    double m_initLow = 0.0;
    double m_initHigh = 1.0;
    double m_randLow = 0.0; // bounds of the "rand" being read
    double m_randHigh = 0.0;

    int m_stageDigit = 1;
    int32_t m_hopCount = 0;
    int32_t m_loopCount = 0;
    int m_hopLabel = 0;
    int m_loopLabel = 0;
    std::string m_setAside;
    std::string m_loopPrologue;
};

// The driver: compiles a "Code" program with the engine's SSE2 flag. Never
// fails and reports nothing; what was generated until the first text no rule
// fits is returned. [gui]
CString CompileCode(const char* text);
