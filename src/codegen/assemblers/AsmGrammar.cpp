// The actions of the one-pass assembler's grammar; its rules are in
// AsmGrammarForms.cpp.
#include "codegen/assemblers/AsmGrammar.h"

#include <algorithm>
#include <cfloat>
#include <limits>
#include <string>

#include "codegen/SharedGrammar_p.h"
#include "codegen/assemblers/AsmFloatVar.h"
#include "codegen/assemblers/AsmTableAddress.h"
#include "codegen/colouring/ColourSpan.h"
#include "codegen/languages/Code.h"
#include "platform/lowmem/CodeSink.h"
#include "platform/mfc/Numbers.h"

namespace {

using pf::grammar::MatchText;
using pf::grammar::ToFloat;

// atoi of the match, which starts at a token and may hold blanks inside.
int32_t MatchNumber(const char* first, const char* last)
{
    return pf::AtoiSaturating(MatchText(first, last).c_str());
}

} // namespace

CAsmGrammar::CAsmGrammar() = default;

CAsmGrammar::~CAsmGrammar()
{
    // The spans are raw pointers owned by the run state, so the vector's own destructor would leak
    // them.
    m_run.ClearSpans();
}

void CAsmGrammar::ClearColourSpans()
{
    m_run.ClearSpans();
}

// ---------------------------------------------------------------------------
// Colour spans
// ---------------------------------------------------------------------------
void CAsmGrammar::SRunState::AddSpan(const char* first, const char* last, BYTE red, BYTE green, BYTE blue)
{
    // Spans hold offsets from the start of the run's text. They pile up across abandoned forms:
    // "addps xmm0,gain;" colours its mnemonic and xmm0 under form 3, fails at the source register,
    // and colours both again under form 4.
    spans.push_back(new CColourSpan(int(first - text), int(last - text), red, green, blue));
}

void CAsmGrammar::SRunState::ClearSpans()
{
    for (CColourSpan* span : spans)
        delete span;
    // Emptying the vector after the deletes lets this run repeatedly, as Assemble and the
    // destructor make it do, without freeing a span twice.
    spans.clear();
}

void CAsmGrammar::SRunState::Mnemonic(const char* first, const char* last)
{
    AddSpan(first, last, 255, 0, 255);
}

void CAsmGrammar::SRunState::RegisterWord(const char* first, const char* last)
{
    AddSpan(first, last, 0, 0, 255);
}

void CAsmGrammar::SRunState::Separator(const char* first, const char* last)
{
    AddSpan(first, last, 255, 255, 255);
}

// ---------------------------------------------------------------------------
// Operand captures
// ---------------------------------------------------------------------------
void CAsmGrammar::SRunState::Dest(const char* first, const char* last)
{
    // The match ends in its digit, which the rule limits to 0 to 7, so "xmm3" gives 3.
    operands.dest = last[-1] - '0';
    RegisterWord(first, last);
}

void CAsmGrammar::SRunState::Source(const char* first, const char* last)
{
    operands.source = last[-1] - '0';
    RegisterWord(first, last);
}

void CAsmGrammar::SRunState::Name(const char* first, const char* last)
{
    // A name the table lacks still lets its form be written at full length
    // (so that measuring with an empty table gives the real lengths); its
    // displacement is then 0, the start of the data block.
    operands.varOffset = 0;
    // The offset is cleared first because operands outlive a statement; an unknown name would
    // otherwise reuse the previous name's offset.
    if (!names || !offsets)
        return;
    const CString name(first, int(last - first));
    // Only indexes present in both lists are tried, so a name without an offset counts as unknown.
    const size_t count = std::min(names->size(), offsets->size());
    for (size_t i = 0; i < count; ++i) {
        if ((*names)[i] == name) {
            operands.varOffset = (*offsets)[i];
            AddSpan(first, last, 0, 255, 0);
            return;
        }
    }
}

void CAsmGrammar::SRunState::Lane(const char* first, const char* last)
{
    operands.lane = *first - '0';
    AddSpan(first, last, 255, 255, 0);
}

void CAsmGrammar::SRunState::Number(const char* first, const char* last)
{
    // Immediates, jump operands and the esi store's displacement share this field, which works
    // because no form captures two of them.
    operands.number = MatchNumber(first, last);
    AddSpan(first, last, 255, 255, 0);
}

void CAsmGrammar::SRunState::Disp(const char* first, const char* last)
{
    operands.disp = MatchNumber(first, last);
}

void CAsmGrammar::SRunState::Scale(const char* first, const char* last)
{
    operands.scale = MatchNumber(first, last);
    AddSpan(first, last, 255, 255, 0);
}

void CAsmGrammar::SRunState::Predicate(const char* first, const char* last)
{
    operands.predicate = *first - '0';
    AddSpan(first, last, 255, 255, 0);
}

void CAsmGrammar::SRunState::Table(const char* first, const char* last)
{
    const bool sine = last - first == 10; // "table_sine" rather than "table_saw"
    operands.table = GetAsmTableAddress(sine ? kTableSine : kTableSawtooth);
    AddSpan(first, last, 255, 255, 0);
}

void CAsmGrammar::SRunState::ScaledRegister(int which, const char* first, const char* last)
{
    scaledRegisters[which] = CString(first, int(last - first));
    // Recomputed at each of the three captures, so it may mix in registers of an earlier statement
    // until the third one. Emit runs after all three, when "edi", "ebp", "eax" gives true and
    // "esi", "ebp", "eax" gives false.
    operands.scaledLoadRegisters
        = scaledRegisters[0] == "edi" && scaledRegisters[1] == "ebp" && scaledRegisters[2] == "eax";
    RegisterWord(first, last);
}

void CAsmGrammar::SRunState::DeclName(const char* first, const char* last)
{
    // Held here until the whole declaration has matched, since the value or the semicolon may
    // still fail.
    declName = CString(first, int(last - first));
    AddSpan(first, last, 0, 255, 0);
}

void CAsmGrammar::SRunState::DeclValue(const char* first, const char* last)
{
    declValue = ToFloat(pf::AtofC(MatchText(first, last).c_str()));
    AddSpan(first, last, 255, 255, 0);
}

// ---------------------------------------------------------------------------
// Emission
// ---------------------------------------------------------------------------
void CAsmGrammar::SRunState::Emit(int form)
{
    if (kAsmForms[form - 1].kind == EAsmEncoding::Declaration) {
        // With no list given, the declaration is still read and coloured but creates nothing.
        if (declarations)
            declarations->push_back(new CAsmFloatVar(declName, declValue));
        return;
    }
    BYTE bytes[kAsmMaxFormLength];
    // The count is 0 for a scaled-index load with registers other than edi, ebp and eax in that
    // order, and such a statement adds no bytes.
    const int count = EncodeAsmForm(form, operands, bytes);
    out->PutBytes(bytes, count);
}
