/*
 * Turns a form number and the operands captured for it into x86 bytes. EncodeAsmForm copies the
 * opcode from the form's table row, then fills the remaining fields as the row's encoding kind
 * directs, using small helpers for address bytes and lane offsets. Nothing is kept between calls;
 * the returned count tells the caller how many bytes of the buffer to use.
 */
#include "codegen/assemblers/AsmInstructionTable.h"

#include <cassert>
#include <cstring>

#include "platform/lowmem/CodeSink.h"

namespace {

using pf::Put32;

// SIB byte for [ebp + eax * K + disp32].
BYTE ScaledIndexByte(int32_t scale)
{
    // Scales 8, 4 and 2 give fields 3, 2 and 1, and any other value encodes as scale 1; scale 4
    // gives 64 * 2 + 5 = 0x85.
    const int field = scale == 8 ? 3 : scale == 4 ? 2 : scale == 2 ? 1 : 0;
    return BYTE(64 * field + 5);
}

BYTE RegRegByte(int dest, int source)
{
    return BYTE(0xC0 + 8 * dest + source);
}

// Lane I of a slot; wraps like the 32-bit field it is written into.
uint32_t LaneOffset(const SAsmOperands& ops)
{
    return uint32_t(ops.varOffset) + 4u * uint32_t(ops.lane);
}

} // namespace

int EncodeAsmForm(int number, const SAsmOperands& ops, BYTE* out)
{
    assert(number >= 1 && number <= kAsmFormCount);
    const SAsmForm& form = kAsmForms[number - 1];
    const int op = form.opcodeLength;
    std::memcpy(out, form.opcode, size_t(op));
    switch (form.kind) {
    case EAsmEncoding::Fixed:
        break;
    case EAsmEncoding::RegReg:
        out[op] = RegRegByte(ops.dest, ops.source);
        break;
    case EAsmEncoding::RegVar:
        // 0x85 addresses [ebp + disp32], with the register in bits 3 to 5: xmm3 gives 0x9D.
        out[op] = BYTE(0x85 + 8 * ops.dest);
        Put32(out + form.varOffset, uint32_t(ops.varOffset));
        break;
    case EAsmEncoding::VarReg:
        out[op] = BYTE(0x85 + 8 * ops.source);
        Put32(out + form.varOffset, uint32_t(ops.varOffset));
        break;
    case EAsmEncoding::RegVarPred:
        out[op] = BYTE(0x85 + 8 * ops.dest);
        Put32(out + form.varOffset, uint32_t(ops.varOffset));
        out[form.varOffset + 4] = BYTE(ops.predicate);
        break;
    case EAsmEncoding::Imm32:
        Put32(out + op, uint32_t(ops.number));
        break;
    case EAsmEncoding::Imm8:
        out[op] = BYTE(ops.number);
        break;
    case EAsmEncoding::TableAddr:
        Put32(out + op, ops.table);
        break;
    case EAsmEncoding::Lane:
        Put32(out + form.varOffset, LaneOffset(ops));
        break;
    case EAsmEncoding::LaneImm8:
        Put32(out + form.varOffset, LaneOffset(ops));
        out[form.varOffset + 4] = BYTE(ops.number);
        break;
    case EAsmEncoding::DispImm32:
        Put32(out + op, uint32_t(ops.disp));
        Put32(out + op + 4, uint32_t(ops.number));
        break;
    case EAsmEncoding::ScaledLoad:
        // The opcode is already in the buffer here, so the zero count is what keeps it out of the
        // output.
        if (!ops.scaledLoadRegisters)
            return 0;
        out[op] = ScaledIndexByte(ops.scale);
        Put32(out + op + 1, uint32_t(ops.disp));
        break;
    case EAsmEncoding::ScaledStore:
        // 0x84 announces a SIB byte, so the displacement starts two bytes after the opcode.
        out[op] = BYTE(0x84 + 8 * ops.source);
        out[op + 1] = ScaledIndexByte(ops.scale);
        Put32(out + op + 2, uint32_t(ops.disp));
        break;
    case EAsmEncoding::EsiStore:
        out[op] = BYTE(0x86 + 8 * ops.source);
        Put32(out + op + 1, uint32_t(ops.number));
        break;
    case EAsmEncoding::Declaration:
        return 0;
    }
    return form.length;
}
