// CAsmGrammar: the statement forms of the one-pass assembler and the state of
// one run (variable table, output, operand captures, colour spans).
//
// The forms and their bytes are the rows of kAsmForms, tried in row order;
// white space is skipped before every token and literals are matched without
// gaps. A run reads statements from the start of the text until the text ends
// or no form fits; it reports nothing. A form that fails part-way writes
// nothing, but the captures and colour spans it made on the way stay, as the
// colouring of abandoned forms shows.
//
// One grammar object serves one run at a time; it is not re-entrant. The
// program-wide assembler (OnePassAssembler.h) keeps one behind a lock.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/spirit/include/classic_grammar.hpp>

#include "codegen/assemblers/AsmInstructionTable.h"
#include "platform/mfc/Collections.h"
#include "platform/mfc/String.h"

class CAsmFloatVar;
class CColourSpan;
namespace pf {
class CodeSink;
}

class CAsmGrammar : public boost::spirit::classic::grammar<CAsmGrammar> {
public:
    template <class ScannerT> struct definition;

    CAsmGrammar();
    ~CAsmGrammar();
    CAsmGrammar(const CAsmGrammar&) = delete;
    CAsmGrammar& operator=(const CAsmGrammar&) = delete;

    // One run over text (up to its first zero byte): empties the colour
    // spans, writes each statement's bytes to `out` as it is read. Names are
    // looked up in `names` (first equal one, case-sensitive), whose data
    // offsets stand at the same index of `offsets`; either may be null for
    // an empty table. While `declarations` is given, every "float" declaration
    // appends a new CAsmFloatVar that the caller owns.
    void Assemble(const char* text, const CStringArray* names, const std::vector<int32_t>* offsets,
        pf::CodeSink& out, std::vector<CAsmFloatVar*>* declarations = nullptr);

    // The spans of the last run, in the order their sub-matches were read;
    // owned by the grammar, valid until the next run or ClearColourSpans.
    const std::vector<CColourSpan*>& GetColourSpans() const { return m_run.spans; }
    void ClearColourSpans();

    // Offset in the text of the first statement the last run did not read
    // (the text's length when it read everything).
    int GetStopOffset() const { return m_run.stopOffset; }

    // The run state the grammar's actions work on. Spirit hands the grammar to
    // its rules as const, so the state is mutable.
    struct SRunState {
        const char* text = nullptr;
        const CStringArray* names = nullptr;
        const std::vector<int32_t>* offsets = nullptr;
        pf::CodeSink* out = nullptr;
        std::vector<CAsmFloatVar*>* declarations = nullptr;
        std::vector<CColourSpan*> spans;
        SAsmOperands operands;
        CString scaledRegisters[3]; // R1, R2, R3 of the scaled-index load
        CString declName;
        float declValue = 0.0f;
        int stopOffset = 0;

        // Actions; each gets the sub-match [first, last).
        void Mnemonic(const char* first, const char* last);
        void RegisterWord(const char* first, const char* last);
        void Separator(const char* first, const char* last);
        void Dest(const char* first, const char* last);
        void Source(const char* first, const char* last);
        void Name(const char* first, const char* last);
        void Lane(const char* first, const char* last);
        void Number(const char* first, const char* last);
        void Disp(const char* first, const char* last);
        void Scale(const char* first, const char* last);
        void Predicate(const char* first, const char* last);
        void Table(const char* first, const char* last);
        void ScaledRegister(int which, const char* first, const char* last);
        void DeclName(const char* first, const char* last);
        void DeclValue(const char* first, const char* last);
        // The form matched as a whole: writes its bytes (or its declaration).
        void Emit(int form);

        void AddSpan(const char* first, const char* last, BYTE red, BYTE green, BYTE blue);
        void ClearSpans();
    };

private:
    mutable SRunState m_run;
};
