/*
 * Picks the table row that fits a statement's registers and turns that row and its operands into
 * bytes. SelectStagedForm gives the row number that EncodeStagedForm takes. The encoder trusts the
 * row's lengths and offsets, so static_asserts check the whole table and stop the build when a row
 * breaks the rules.
 */
#include "codegen/assemblers/StagedForms.h"

#include <cassert>
#include <cstring>

#include "platform/lowmem/CodeSink.h"

namespace {

constexpr int TailLength(EStagedTail tail)
{
    switch (tail) {
    case EStagedTail::None:
        return 0;
    case EStagedTail::Var32:
        return 4;
    case EStagedTail::Var32Pred:
        return 5;
    case EStagedTail::Pred8:
        return 1;
    case EStagedTail::Imm32:
        return 4;
    case EStagedTail::Imm8:
        return 1;
    case EStagedTail::Rel32:
        return 4;
    }
    // A tail missing from the switch makes the expected length one less than the opcode, so a row
    // stating its real length fails the check.
    return -1;
}

constexpr bool HasVariable(EStagedTail tail)
{
    return tail == EStagedTail::Var32 || tail == EStagedTail::Var32Pred;
}

// Every row's length is its opcode and tail; a variable's d32 and a table
// address follow the opcode at once.
constexpr bool RowsAreConsistent()
{
    for (int i = 0; i < kStagedFormCount; ++i) {
        const SStagedForm& f = kStagedForms[i];
        if (f.length != f.opcodeLength + TailLength(f.tail) || f.length > kStagedMaxFormLength)
            return false;
        // EncodeStagedForm adds to the byte at regAt for every row, even if only 0, so it must be
        // an opcode byte.
        if (f.regAt >= f.opcodeLength)
            return false;
        if (HasVariable(f.tail) != (f.useAt >= 0) || HasVariable(f.tail) != (f.use != EStagedUse::None))
            return false;
        if (f.useAt >= 0 && f.useAt != f.opcodeLength)
            return false;
        if (f.siteAt >= 0 && (f.siteAt != f.opcodeLength || f.tail != EStagedTail::Imm32))
            return false;
    }
    return true;
}

// The rows of one rule are adjacent, so a rule is a range of rows.
constexpr bool RulesAreContiguous()
{
    for (int i = 1; i < kStagedFormCount; ++i) {
        if (SameStagedRule(kStagedForms[i - 1], kStagedForms[i]))
            continue;
        // A new rule must match no earlier row, since SelectStagedForm scans one range and would
        // miss a stray row.
        for (int j = 0; j < i; ++j) {
            if (SameStagedRule(kStagedForms[j], kStagedForms[i]))
                return false;
        }
    }
    return true;
}

static_assert(RowsAreConsistent(), "a form's length, use and site offsets must follow from its bytes");
static_assert(RulesAreContiguous(), "the rows of one rule must be adjacent");

using pf::Put32;

int RegisterBits(EStagedRegField field, const SStagedOperands& ops)
{
    switch (field) {
    case EStagedRegField::None:
        return 0;
    case EStagedRegField::Dest8:
        return 8 * ops.dest;
    case EStagedRegField::Source8:
        return 8 * ops.source;
    // For addps with dest 2 and source 3 this is 19, which turns 0xC0 into 0xD3. Registers must be
    // 0 to 7, or the sum spills into the neighbouring bits.
    case EStagedRegField::DestSource:
        return 8 * ops.dest + ops.source;
    case EStagedRegField::Dest:
        return ops.dest;
    case EStagedRegField::Digit:
        return ops.digit;
    }
    return 0;
}

bool RegisterFits(EStagedReg wanted, EStagedReg given)
{
    // A row that wants a register refuses Any; only a row with Any accepts everything.
    return wanted == EStagedReg::Any || wanted == given;
}

} // namespace

int EncodeStagedForm(int row, const SStagedOperands& ops, BYTE* out)
{
    assert(row >= 0 && row < kStagedFormCount);
    const SStagedForm& form = kStagedForms[row];
    std::memcpy(out, form.opcode, form.opcodeLength);
    out[form.regAt] = BYTE(out[form.regAt] + RegisterBits(form.regField, ops));
    BYTE* tail = out + form.opcodeLength;
    switch (form.tail) {
    case EStagedTail::None:
        break;
    case EStagedTail::Var32:
        Put32(tail, 0);
        break;
    case EStagedTail::Var32Pred:
        Put32(tail, 0);
        tail[4] = BYTE(ops.digit);
        break;
    case EStagedTail::Pred8:
        tail[0] = BYTE(ops.digit);
        break;
    case EStagedTail::Imm32:
        Put32(tail, ops.number);
        break;
    // Only the low byte is kept, so 257 is written as 1.
    case EStagedTail::Imm8:
        tail[0] = BYTE(ops.number);
        break;
    // The distance may be negative: -6 is written as 0xFFFFFFFA and takes a 6-byte jump back to
    // its own start.
    case EStagedTail::Rel32:
        Put32(tail, uint32_t(ops.rel32));
        break;
    }
    return form.length;
}

int SelectStagedForm(int first, int count, EStagedReg reg1, EStagedReg reg2)
{
    // For mov ebx, eax the eax, ecx row fails and the next one fits; mov ecx, ebx fits none and
    // gives -1.
    for (int row = first; row < first + count; ++row) {
        if (RegisterFits(kStagedForms[row].reg1, reg1) && RegisterFits(kStagedForms[row].reg2, reg2))
            return row;
    }
    return -1;
}
