/*
 * Checks the staged assembler's table of instruction forms, kStagedForms, against one-statement
 * texts and the bytes they must give. A text goes through AssembleText: a sizing pass counts the
 * bytes of each stage, a CCode block is made with those sizes, and an emitting pass fills it. The
 * tests compare stop offsets, counts and bytes, and a second list holds register choices that must
 * stop the reading. The last two tests look at the table itself: whether each row is hit by some
 * text, and whether rows of one rule can be told apart.
 */
#include "codegen/assemblers/StagedForms.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "codegen/StagedTestSupport.h"

using namespace staged_test;

namespace {

// One accepted statement and the bytes it must give. Two tests walk the list, one for the bytes
// and one for the coverage of the table, so a new row in kStagedForms needs a case here as well.
struct SFormCase {
    // Must begin with the mnemonic, without a leading blank: the coverage test looks for a row's
    // mnemonic at position 0 of this text.
    const char* text;
    // Compared as a string with StageHex, so the spelling counts: capital digits and one blank
    // between bytes. Numbers stand low byte first: the 4176 of "mov eax,[ebp+4176];" is 0x1050 and
    // reads 50 10 00 00.
    const char* hex;
};

// Every form, alone in stage 1. Variables are unbound (d32 0); wave tables are
// the samples' addresses; jumps have no label table here.
// clang-format off
const SFormCase kFormCases[] = {
    // SSE register to register
    {"movaps xmm3,xmm1;",      "0F 28 D9"},
    {"addps xmm0,xmm1;",       "0F 58 C1"},
    {"subps xmm7,xmm7;",       "0F 5C FF"},
    {"mulps xmm5,xmm4;",       "0F 59 EC"},
    {"divps xmm1,xmm2;",       "0F 5E CA"},
    {"andps xmm0,xmm0;",       "0F 54 C0"},
    {"andnps xmm2,xmm1;",      "0F 55 D1"},
    {"orps xmm6,xmm3;",        "0F 56 F3"},
    {"maxps xmm1,xmm0;",       "0F 5F C8"},
    {"minps xmm2,xmm3;",       "0F 5D D3"},
    {"rcpps xmm4,xmm5;",       "0F 53 E5"},
    {"sqrtps xmm0,xmm7;",      "0F 51 C7"},
    {"cvtdq2ps xmm1,xmm1;",    "0F 5B C9"},
    {"cvtps2dq xmm2,xmm0;",    "66 0F 5B D0"},
    {"unpcklps xmm4,xmm5;",    "0F 14 E5"},
    {"movlhps xmm4,xmm6;",     "0F 16 E6"},
    // SSE register and variable
    {"movaps xmm0,in0;",       "0F 28 85 00 00 00 00"},
    {"addps xmm1,a;",          "0F 58 8D 00 00 00 00"},
    {"subps xmm2,a;",          "0F 5C 95 00 00 00 00"},
    {"mulps xmm0,h;",          "0F 59 85 00 00 00 00"},
    {"divps xmm3,a;",          "0F 5E 9D 00 00 00 00"},
    {"andps xmm4,a;",          "0F 54 A5 00 00 00 00"},
    {"orps xmm5,a;",           "0F 56 AD 00 00 00 00"},
    {"maxps xmm6,a;",          "0F 5F B5 00 00 00 00"},
    {"minps xmm7,a;",          "0F 5D BD 00 00 00 00"},
    {"cvtdq2ps xmm0,a;",       "0F 5B 85 00 00 00 00"},
    {"movaps out0,xmm2;",      "0F 29 95 00 00 00 00"},
    {"movaps xmm0,xmm8;",      "0F 28 85 00 00 00 00"},  // no xmm8: a variable
    // SSE2 register and variable; no register forms, so "xmm1" is a name
    {"cvtps2dq xmm1,a;",       "66 0F 5B 8D 00 00 00 00"},
    {"pand xmm0,xmm1;",        "66 0F DB 85 00 00 00 00"},
    {"paddd xmm3,a;",          "66 0F FE 9D 00 00 00 00"},
    // variable indexed by eax
    {"movaps xmm2,a[eax];",    "0F 28 94 05 00 00 00 00"},
    {"movaps a [ eax ],xmm1;", "0F 29 8C 05 00 00 00 00"},
    {"fld a[eax];",            "D9 84 05 00 00 00 00"},
    {"fstp a[eax];",           "D9 9C 05 00 00 00 00"},
    // SSE through eax or ebx
    {"movaps xmm1,[eax];",     "0F 28 08"},
    {"movaps xmm1,[ebx];",     "0F 28 0B"},
    {"movaps [eax],xmm2;",     "0F 29 10"},
    {"movaps [ebx],xmm2;",     "0F 29 13"},
    {"minps xmm3,[eax];",      "0F 5D 18"},
    {"minps xmm3,[ebx];",      "0F 5D 1B"},
    {"movss xmm7,[eax];",      "F3 0F 10 38"},
    // other SSE forms
    {"cmpps xmm1,xmm2,5;",     "0F C2 CA 05"},
    {"cmpps xmm1,one,5;",      "0F C2 8D 00 00 00 00 05"},
    {"shufps xmm2,xmm2,57;",   "0F C6 D2 39"},
    {"pslld xmm2,13;",         "66 0F 72 F2 0D"},
    {"movd eax,xmm3;",         "66 0F 7E D8"},
    // x87 with a variable lane
    {"fld out0[3];",           "D9 85 00 00 00 00"},
    {"fst a[0];",              "D9 95 00 00 00 00"},
    {"fstp a[1];",             "D9 9D 00 00 00 00"},
    {"fild fRest[1];",         "DB 85 00 00 00 00"},
    {"fist a[2];",             "DB 95 00 00 00 00"},
    {"fistp a[3];",            "DB 9D 00 00 00 00"},
    // x87 through eax
    {"fld [eax];",             "D9 00"},
    {"fstp [eax];",            "D9 18"},
    {"fild [eax];",            "DF 00"},
    // x87 without operands
    {"fsin;",    "D9 FE"}, {"fcos;",   "D9 FF"}, {"fsincos;", "D9 FB"},
    {"fptan;",   "D9 F2"}, {"fprem;",  "D9 F8"}, {"frndint;", "D9 FC"},
    {"fscale;",  "D9 FD"}, {"f2xm1;",  "D9 F0"}, {"fyl2x;",   "D9 F1"},
    {"fldlg2;",  "D9 EC"}, {"fld1;",   "D9 E8"}, {"fxch;",    "D9 C9"},
    {"fadd;",    "DE C1"}, {"fsub;",   "DE E9"}, {"fmul;",    "DE C9"},
    {"fld st(3);",             "D9 C3"},
    {"fstp st(0);",            "DD D8"},
    // general registers
    {"mov eax,a[1];",          "8B 85 00 00 00 00"},
    {"mov ebx,a[0];",          "8B 9D 00 00 00 00"},
    {"mov ecx,a[2];",          "8B 8D 00 00 00 00"},
    {"mov a[1],eax;",          "89 85 00 00 00 00"},
    {"add eax,a[0];",          "03 85 00 00 00 00"},
    {"mov eax,[ebp+4176];",    "8B 85 50 10 00 00"},
    {"mov eax,5;",             "B8 05 00 00 00"},
    {"mov ebx,-1;",            "BB FF FF FF FF"},
    {"mov [eax],0;",           "C7 00 00 00 00 00"},
    {"add eax,4;",             "05 04 00 00 00"},
    {"add ebx,4;",             "81 C3 04 00 00 00"},
    {"sub eax,1;",             "2D 01 00 00 00"},
    {"and eax,255;",           "25 FF 00 00 00"},
    {"and ebx,255;",           "81 E3 FF 00 00 00"},
    {"and ecx,0xffffff00;",    "81 E1 00 FF FF FF"},
    {"and eax,0x7FFFFFFF;",    "25 FF FF FF 7F"},
    {"and eax,0x123456789;",   "25 FF FF FF FF"},  // saturates
    {"cmp eax,100;",           "3D 64 00 00 00"},
    {"mov eax,ecx;",           "8B C1"},
    {"mov ebx,eax;",           "8B D8"},
    {"mov ecx,eax;",           "8B C8"},
    {"mov eax,[eax];",         "8B 00"},
    {"mov ebx,[eax];",         "8B 18"},
    {"mov ecx,[eax];",         "8B 08"},
    {"mov [eax],ebp;",         "89 28"},
    {"mov [eax],ebx;",         "89 18"},
    {"mov [ebx],eax;",         "89 03"},
    {"mov [ebx],edx;",         "89 13"},
    {"movzx eax,[eax];",       "0F B6 00"},
    {"movb [eax],ecx;",        "88 08"},
    {"add eax,ebx;",           "03 C3"},
    {"or ebx,ecx;",            "0B D9"},
    {"cmp eax,ebx;",           "3B C3"},
    {"cmp ebx,eax;",           "3B D8"},
    {"shl eax,2;",             "C1 E0 02"},
    {"shr eax,16;",            "C1 E8 10"},
    {"inc [eax];",             "FF 00"},
    {"push eax;", "50"}, {"push ecx;", "51"}, {"push ebx;", "53"}, {"push ebp;", "55"},
    {"pop eax;",  "58"}, {"pop ecx;",  "59"}, {"pop ebx;",  "5B"}, {"pop ebp;",  "5D"},
    {"call eax;",              "FF D0"},
    {"rdtsc;",                 "0F 31"},
    // wave tables as immediates
    {"add eax,sawtooth;",      "05 0D 0C 0B 0A"},
    {"add ebx,sine;",          "81 C3 04 03 02 01"},
    {"mov eax,sine;",          "B8 04 03 02 01"},
    {"mov ebx,triangle;",      "BB D0 E0 F0 00"},
    {"mov [eax],sawtooth;",    "C7 00 0D 0C 0B 0A"},
    {"sub eax,triangle;",      "2D D0 E0 F0 00"},
    {"and eax,sine;",          "25 04 03 02 01"},
    {"and ecx,sawtooth;",      "81 E1 0D 0C 0B 0A"},
    // jumps: without a label table they go to the next instruction
    {"jz end;",                "0F 84 00 00 00 00"},
    {"jnz end;",               "0F 85 00 00 00 00"},
    {"jl end;",                "0F 8C 00 00 00 00"},
    {"jnl end;",               "0F 8D 00 00 00 00"},
    {"jng end;",               "0F 8E 00 00 00 00"},
    {"jg end;",                "0F 8F 00 00 00 00"},
    {"jnz -12;",               "0F 85 F4 FF FF FF"},
};

// Registers no row is for, through a base register above all: the rows hold
// the only bytes the language has for them, so the statement is not read and
// both passes stop before it.
const char* const kUnlistedRegisterCases[] = {
    "mov ebx,[ebx];", "mov eax,[ebx];", "mov ecx,[ebx];", "mov edx,[eax];", "mov eax,[ecx];",
    "mov eax,[edx];", "mov eax,[ebp];", "mov ebp,[eax];", "mov [ebx],ebx;", "mov [ecx],eax;",
    "mov [ebp],eax;", "mov [edx],eax;", "mov [eax],ecx;", "mov [eax],edx;", "mov [ebx],0;",
    "mov [ebp],sine;", "inc [ebx];", "inc [ebp];", "fld [ebx];", "fstp [ecx];", "fild [ebp];",
    "movaps xmm0,[ecx];", "movaps xmm0,[ebp];", "movaps [edx],xmm1;", "minps xmm0,[ebp];",
    "movss xmm0,[ebx];", "mov ebx,[ebp+4];", "push edx;", "pop edx;", "call ebx;", "shl ebx,2;",
    "shr ecx,1;", "mov edx,a[0];", "mov a[0],ebx;", "add ebx,a[0];", "mov ecx,5;", "add ecx,1;",
    "sub ebx,1;", "and edx,1;", "cmp ebx,1;", "mov ebx,ecx;", "add ebx,eax;", "or eax,ebx;",
    "cmp ecx,eax;", "movd ebx,xmm0;",
};
// clang-format on

} // namespace

// Puts each statement between two good ones. "fsin; " is six characters and two bytes, so a stop
// at 6 with only D9 FE in the block shows that the statement was refused from its first character
// and that "fcos;" was not picked up after it.
TEST(StagedFormsTest, RegistersNoRowIsForStopTheReadingBeforeTheStatement)
{
    for (const char* statement : kUnlistedRegisterCases) {
        SCOPED_TRACE(statement);
        const std::string text = std::string("fsin; ") + statement + " fcos;";
        SAssembly assembly = AssembleText(text);
        EXPECT_EQ(assembly.sizingStop, 6);
        EXPECT_EQ(assembly.emittingStop, 6);
        EXPECT_EQ(assembly.sizes[1], 2);
        EXPECT_EQ(StageHex(*assembly.block, 1), "D9 FE");
        // Some of the statements name a, such as "mov edx,a[0];". However far such an operand gets
        // read, the refusal must not leave the variable behind in the block.
        EXPECT_EQ(assembly.block->FindVar("a"), nullptr);
    }
}

TEST(StagedFormsTest, EveryFormWritesItsBytesAndIsCountedAtTheirLength)
{
    // Has to outlive the loop, since its destructor sets the address source back to null. The
    // sample address 0x0A0B0C0D for sawtooth appears as 0D 0C 0B 0A, so a wrong byte order would
    // be noticed.
    CScopedTables tables;
    for (const SFormCase& c : kFormCases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        SAssembly assembly = AssembleText(text);
        EXPECT_EQ(assembly.sizingStop, int(text.size()));
        EXPECT_EQ(assembly.emittingStop, int(text.size()));
        // In register forms one byte carries both numbers: "movaps xmm3,xmm1;" ends in D9, binary
        // 11 011 001, with 3 in the middle field and 1 in the low one. Swapped operands would
        // therefore fail here.
        EXPECT_EQ(StageHex(*assembly.block, 1), c.hex);
        // The block gets its room from the sizing pass, so a form must be counted at the length it
        // is written with; too small a count leaves no room for its last bytes.
        EXPECT_EQ(assembly.sizes[1], assembly.block->m_size1);
        EXPECT_EQ(assembly.sizes[0] + assembly.sizes[2] + assembly.sizes[3], 0);
    }
}

// Works back from the emitted bytes to the table, because the result of AssembleText does not tell
// which row was chosen. One case may mark several rows.
TEST(StagedFormsTest, EveryRowIsReachedByTheCases)
{
    // The row a case's bytes came from: match opcode bytes and length.
    CScopedTables tables;
    std::set<int> reached;
    for (const SFormCase& c : kFormCases) {
        SAssembly assembly = AssembleText(c.text);
        const CCode& block = *assembly.block;
        for (int row = 0; row < kStagedFormCount; ++row) {
            const SStagedForm& form = kStagedForms[row];
            // With position 0, rfind can match only at the start, which makes this a prefix test.
            // That alone is loose, as "mov" also begins "movaps", so the opcode bytes below have
            // the final say.
            if (form.length != block.m_size1 || std::string(c.text).rfind(form.mnemonic, 0) != 0)
                continue;
            // Default operands are enough, because what depends on operands is left out of the
            // comparison: the register byte by the regAt check, and whatever follows the opcode by
            // stopping at opcodeLength.
            SStagedOperands none;
            BYTE bytes[kStagedMaxFormLength];
            EncodeStagedForm(row, none, bytes);
            // Register fields are added to the byte at regAt; compare the rest.
            bool same = true;
            for (int i = 0; i < form.opcodeLength; ++i) {
                // regAt counts only if the row has a register field. The third byte of "movaps
                // xmm3,xmm1;" is D9 but would be C0 for xmm0 with xmm0, so it cannot identify the
                // row; without a register field that byte is compared too.
                const bool registerByte = i == form.regAt && form.regField != EStagedRegField::None;
                same &= registerByte || bytes[i] == block.m_pCode1[i];
            }
            if (same)
                reached.insert(row);
        }
    }
    for (int row = 0; row < kStagedFormCount; ++row) {
        EXPECT_TRUE(reached.count(row)) << "row " << row << " " << kStagedForms[row].mnemonic;
    }
}

TEST(StagedFormsTest, RowsOfARuleDifferOnlyInTheirRegisters)
{
    // Start of the current run of rows that SameStagedRule holds together. Only neighbours are
    // grouped, so rows of one rule are compared with each other only if they stand together in the
    // table.
    int first = 0;
    // Goes one past the last row so that the final run is checked too; the bound test before
    // SameStagedRule keeps that extra round from reading beyond the table. If rows 0 to 2 form a
    // run, round 3 compares the pairs 0-1, 0-2 and 1-2 and starts the next run at 3.
    for (int row = 1; row <= kStagedFormCount; ++row) {
        if (row < kStagedFormCount && SameStagedRule(kStagedForms[first], kStagedForms[row]))
            continue;
        for (int a = first; a < row; ++a) {
            for (int b = a + 1; b < row; ++b) {
                EXPECT_FALSE(kStagedForms[a].reg1 == kStagedForms[b].reg1
                    && kStagedForms[a].reg2 == kStagedForms[b].reg2)
                    << kStagedForms[a].mnemonic << " rows " << a << " and " << b;
            }
        }
        first = row;
    }
    // Tied to whatever stands at row 0, so look at this expectation again when rows are inserted
    // at the head of the table.
    EXPECT_EQ(SelectStagedForm(0, 1, EStagedReg::Edx, EStagedReg::Edx), 0); // a row for any register
}
