// The two passes of the staged assembler over a component's assembler text.
//
// The sizing pass (CAssCodeSize) counts the bytes of the init code (stage 0)
// and of stages 1 to 3 and records every label with its stage and its byte
// position in that stage's code; the owner constructs a CCode with those
// counts; the emitting pass (CAssCode) then writes the code, the
// declarations, the variables with their reference sites and the table sites
// into it, taking jump targets from the sizing pass's labels. Both read the
// same language (StagedGrammar.h), so a text written by the emitting pass
// takes exactly the bytes the sizing pass counted.
//
// A jump is resolved to the first label of its name in its own stage. A jump
// whose label the table lacks, or has only in another stage, is written as a
// jump to the next instruction (rel32 0), so the two passes stay in step.
//
// The passes share one grammar, built once per program (StagedGrammar.h),
// and keep no state between calls, so any number of them may run on several
// threads at once. [any]
#pragma once

#include <cstdint>
#include <vector>

#include "codegen/assemblers/StagedGrammar.h"
#include "platform/mfc/Collections.h"
#include "platform/mfc/String.h"

class CCode;

// ---------------------------------------------------------------------------
// CStagedLabels: the labels of a text, in text order.
// ---------------------------------------------------------------------------
class CStagedLabels {
public:
    void Add(const CString& name, int stage, int32_t offset);
    // The first label of that name (exact, case-sensitive) in that stage, or
    // -1 when there is none.
    int Find(const CString& name, int stage) const;
    int GetCount() const { return int(m_names.size()); }

    CStringArray m_names;
    std::vector<int> m_stages;
    std::vector<int32_t> m_offsets; // byte position in the code of the label's stage
};

// ---------------------------------------------------------------------------
// CAssCodeSize: the sizing pass.
// ---------------------------------------------------------------------------
class CAssCodeSize : public CStagedAsmGrammar {
public:
    CAssCodeSize();

    // Counts text (to its first zero byte): sizes receives the byte counts of
    // the init code and of stages 1 to 3, the count of stage 1 starting at
    // stage1Start (negative values count as 0); labels, when given, receives
    // the labels appended. Gives the offset of the first statement not read.
    int Size(const char* text, int stage1Start, int sizes[4], CStagedLabels* labels);

    // Shows "CAssCodeSize::Test" in a message box. [gui]
    static void Test();
};

// ---------------------------------------------------------------------------
// CAssCode: the emitting pass.
// ---------------------------------------------------------------------------
class CAssCode : public CStagedAsmGrammar {
public:
    CAssCode();

    // Fills block from text (to its first zero byte): empties its stage
    // table-site lists, then writes each stage's code from position 0 for
    // stage 1 and from the stage's present size for the others, and appends
    // the declared inputs, outputs and variables, the variables that plain
    // operands create, every variable use and every table site. The sizes
    // of the stages the text used are set to what was written. labels may be
    // null (every jump then goes to the next instruction). Gives the offset of
    // the first statement not read.
    int Assemble(const char* text, CCode& block, const CStagedLabels* labels);

    // Shows "CAssCode::Test" in a message box. [gui]
    static void Test();
};

// The drivers of the two passes, as the parser entries call them (see
// ParserEntry.h for their conventions). Null size pointers are skipped.
void AssembleCodeSize(
    const char* text, int* sizeInit, int* size1, int* size2, int* size3, CStagedLabels* labels);
void AssembleCode(const char* text, CCode* block, const CStagedLabels* labels);
