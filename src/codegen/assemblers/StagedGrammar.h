// CStagedAsmGrammar: the language of the staged assembler (stages, labels,
// declarations and the instruction forms of StagedForms.h) and the state of
// one pass over a text.
//
// A text is read statement by statement from its start; at each position the
// instruction forms are tried in row order, then the declarations, the label
// and the stage statement, and the first that matches completely is taken.
// Reading stops silently at the end of the text or at the first statement
// nothing matches (an instruction naming general registers none of its rows
// is for included); what was read before stands. Comments and white space may
// stand before every token (CCommentSkipGrammar); keywords, mnemonics and
// register names are matched case-sensitively.
//
// Each statement's instruction forms are found by its mnemonic: only the rows
// of the mnemonics the statement begins with are tried, in row order, which
// reads every text as trying all rows would (a row of another mnemonic fails
// at its first token and does nothing). Declarations are found by their
// keyword the same way.
//
// The sizing and the emitting pass run the same grammar and write every
// instruction through the same encoder, so they read the same statements and
// count the same bytes. Both end the reading at a stage number outside 0..3,
// at an array of fewer than 1 or more than kMaxArrayCount elements, and where
// a stage's code would pass 256 MiB. The emitting pass writes through a
// bounded sink over the block's buffer and also ends the reading at the first
// statement that does not fit, so it never writes past the buffer.
//
// The rules are built once per program, immutable, and shared by every pass
// on every thread; a pass object holds the state of its run and serves one
// run at a time.
#pragma once

#include <cstdint>

#include "codegen/assemblers/StagedForms.h"
#include "codegen/languages/Var.h"
#include "platform/lowmem/CodeSink.h"
#include "platform/mfc/String.h"

class CCode;
class CStagedLabels;

enum class EStagedPass { Sizing, Emitting };

class CStagedAsmGrammar {
public:
    // The largest code a stage may hold.
    static constexpr int kMaxStageSize = 1 << 28;

    explicit CStagedAsmGrammar(EStagedPass pass);
    CStagedAsmGrammar(const CStagedAsmGrammar&) = delete;
    CStagedAsmGrammar& operator=(const CStagedAsmGrammar&) = delete;

    // The state of one run; the grammar's actions and conditions work on it.
    struct SRunState {
        explicit SRunState(EStagedPass pass) : pass(pass) { }

        EStagedPass pass;
        CCode* block = nullptr;                  // emitting: the block filled
        const CStagedLabels* labelsIn = nullptr; // emitting: the sizing pass's labels, may be null
        CStagedLabels* labelsOut = nullptr;      // sizing: receives the labels
        int stage = 1;                           // current stage
        int position = 0;                        // bytes of the current stage so far
        int stagePosition[4] = {0, 0, 0, 0};     // stored positions of the stages
        pf::CodeSink sink = pf::CodeSink::Counting();
        bool stopped = false; // a limit was reached: read no further

        // Operands of the statement being read.
        SStagedOperands operands;
        EStagedReg reg1 = EStagedReg::Any;
        EStagedReg reg2 = EStagedReg::Any;
        int lane = 0;
        int tableKind = 0; // table the immediate names, 0 for a number
        CString name;
        CString jumpLabel;
        CString labelName;
        CString declName;
        float real = 0.0f;
        int32_t count = 0;
        int givenInit = 0; // initialiser the array declaration gives: 0 none, 1 value, 2 rand
        float givenValue = 0.0f;
        float givenLow = 0.0f;
        float givenHigh = 0.0f;
        WORD portType = 0;
        int32_t stageNumber = 0;

        // The array initialiser of the text: changed by the declarations
        // that give one, used by those that do not.
        int initMode = 0;
        float initValue = 0.0f;
        float randLow = 0.0f;
        float randHigh = 1.0f;

        // Operand actions; each gets the sub-match [first, last).
        void Dest(const char* first, const char* last);
        void Source(const char* first, const char* last);
        void Register1(const char* first, const char* last);
        void Register2(const char* first, const char* last);
        void Name(const char* first, const char* last);
        void Lane(const char* first, const char* last);
        void Digit(const char* first, const char* last);
        void Integer(const char* first, const char* last);
        void Hex(const char* first, const char* last);
        void Table(const char* first, const char* last);
        void JumpLabel(const char* first, const char* last);
        void DeclName(const char* first, const char* last);
        void Real(const char* first, const char* last);
        void InitValue(const char* first, const char* last);
        void RandLow(const char* first, const char* last);
        void RandHigh(const char* first, const char* last);
        void ArrayCount(const char* first, const char* last);
        void LabelName(const char* first, const char* last);
        void StageNumber(const char* first, const char* last);

        // Statement actions, run when a statement has matched completely.
        void Instruction(int firstRow, int rowCount);
        void DeclareFloat();
        void DeclareArray();
        void DeclareInt();
        void DeclareInput();
        void DeclareOutput();
        void Label();
        void Stage();

        // Conditions the grammar checks.
        bool CanGoOn() const { return !stopped; }
        bool ValidStage() const { return stageNumber >= 0 && stageNumber <= 3; }
        bool ValidCount() const { return count >= 1 && count <= kMaxArrayCount; }

        // Makes the sink write at the current position of the current stage.
        void OpenStage();
        // Stores the current position as the current stage's size.
        void CloseStage();

    private:
        bool Put(const BYTE* bytes, int count);
        int32_t JumpDistance() const;
        void RecordUse(const SStagedForm& form);
        void RecordTableSite(const SStagedForm& form);
    };

protected:
    // Reads text up to its first zero byte with the run state as set up by
    // the pass; gives the offset of the first statement not read (the
    // text's length when all was read).
    int Read(const char* text);

    SRunState m_run;
};
