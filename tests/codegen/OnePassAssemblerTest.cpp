/*
 * Checks the section assembler at two levels: the bytes, lengths, colour spans and messages it
 * gives for short texts, and the results of running its code on real memory. The run tests share
 * one path: SSlots gives the names their offsets, CSection assembles the text into an executable
 * buffer, the test fills a data block, Run calls the code and the test reads the block back. Named
 * operands are addressed from ebp, so code that is run loads ebp with a block before it uses them.
 * Absolute addresses are written into the text itself, so the buffers they point to must exist
 * before the text is built.
 */
#include "codegen/assemblers/OnePassAssembler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "codegen/assemblers/AsmFloatVar.h"
#include "codegen/assemblers/AsmGrammar.h"
#include "codegen/assemblers/AsmTableAddress.h"
#include "codegen/AsmTestSupport.h"
#include "codegen/languages/Code.h"
#include "codegen/colouring/ColourSpan.h"
#include "codegen/stream/SectionCodeWriter.h"
#include "platform/lowmem/LowMem.h"
#include "support/RegisterPatterns.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/Numbers.h"

using namespace asm_samples;

namespace {

// Components' data starts here in a data block; every value takes a slot of
// four float lanes.
constexpr int32_t kFirstSlot = 4176;
// One slot below kFirstSlot (4160 + 16 = 4176), so the mask shares no lane with a slot handed out
// by SSlots::Add.
constexpr int32_t kMaskOffset = 4160;
// Must reach past the last named slot. The largest table here has twelve entries, which end at
// 4176 + 12 * 16 = 4368.
constexpr size_t kBlockSize = 8192;

// A variable table with consecutive slots.
struct SSlots {
    CStringArray names;
    std::vector<int32_t> offsets;

    // The offset follows from the count of names already held: the first name gets 4176, the third
    // 4176 + 2 * 16 = 4208. The step of 16 keeps slots on the alignment movaps demands; it faults
    // on a misaligned address. Both lists must grow together because they are matched by index,
    // and a name pushed by hand also moves the next offset on by one slot.
    int32_t Add(const char* name)
    {
        const int32_t offset = kFirstSlot + 16 * int32_t(names.size());
        names.push_back(name);
        offsets.push_back(offset);
        return offset;
    }
};

// The offset counts bytes, not lanes. The pointer leads into the block itself, so it is valid only
// while the block lives.
float* Floats(const pf::LowBuffer& block, int32_t offset)
{
    return reinterpret_cast<float*>(block.As<BYTE>() + offset);
}
int32_t* Ints(const pf::LowBuffer& block, int32_t offset)
{
    return reinterpret_cast<int32_t*>(block.As<BYTE>() + offset);
}

void SetLanes(float* lanes, float a, float b, float c, float d)
{
    lanes[0] = a;
    lanes[1] = b;
    lanes[2] = c;
    lanes[3] = d;
}

std::string Decimal(int32_t value)
{
    return std::to_string(value);
}
// Gives an address as text for an operand. The code is 32-bit, so this works only for memory that
// a 32-bit address can reach.
std::string Address(const void* p)
{
    return pf::LowAddressText(p);
}

// An executable section buffer built with the section writer.
class CSection {
public:
    explicit CSection(size_t capacity = 4096) : m_code(capacity, true) { }

    // Assembles the whole text; it must be read to its end.
    void Build(const std::string& text, const SSlots& slots)
    {
        CAsmGrammar grammar;
        // A counting pass comes first because the grammar stops at a statement it cannot read. The
        // stop offset must equal the text's length; otherwise the unread rest is printed. A failed
        // ASSERT here leaves Build only, not the test that called it.
        pf::CodeSink counter = pf::CodeSink::Counting();
        grammar.Assemble(text.c_str(), &slots.names, &slots.offsets, counter);
        ASSERT_EQ(grammar.GetStopOffset(), int(text.size())) << text.substr(size_t(grammar.GetStopOffset()));

        pf::SectionCodeWriter writer(m_code.As<BYTE>(), m_code.Size());
        writer.Assemble(text.c_str(), slots.names, slots.offsets);
        // The writer keeps a ret in the first byte until Finish succeeds, so running a section
        // before this point would return at once and leave the block as it was.
        ASSERT_TRUE(writer.Finish());
    }

    // From both register patterns; `written` is all the memory the code
    // writes, the block by default.
    void Run(const pf::LowBuffer& block) { pf_test::CallSectionDefined(m_code.Get(), block, 0); }
    // The list takes the place of the default, so the block itself must be in it when the code
    // writes there.
    void Run(const pf::LowBuffer& block, const std::vector<pf_test::WrittenSpan>& written)
    {
        pf_test::CallSectionDefined(m_code.Get(), block.Get(), 0, written);
    }
    const void* Get() const { return m_code.Get(); }

private:
    pf::LowBuffer m_code;
};

// A low-memory sine table for "table_sine".
float* g_sineTable = nullptr;
// The assembler reaches the table through a plain function pointer, which can carry no state, so
// the address travels in the global. Set that before assembling. Other table kinds give 0, the
// same answer as with no source installed.
uint32_t LowSineTable(int tableKind)
{
    return tableKind == kTableSine ? pf::Low32(g_sineTable) : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------
TEST(OnePassAssemblerTest, SectionAdvancesThePositionPastTheNewCode)
{
    pf::CodeSink sink = pf::CodeSink::Growable();
    // Three bytes already in the sink show that assembling appends. An empty text leaves the
    // position at 3; movaps then adds seven bytes, with the displacement 0x40 stored lowest byte
    // first, and ret adds one.
    sink.PutBytes("\x90\x90\x90", 3);
    AssembleSection("", kNames, kOffsets, sink);
    EXPECT_EQ(sink.Position(), 3u);
    AssembleSection("movaps xmm0,in0; ret;", kNames, kOffsets, sink);
    EXPECT_EQ(Hex(sink), "90 90 90 0F 28 85 40 00 00 00 C3");
}

TEST(OnePassAssemblerTest, ScratchMeasuresWithoutATable)
{
    // A length depends on the instruction's form and not on the operand's value: movaps and andps
    // on a named slot take 7 bytes each and fld takes 6, which makes 20 even though the names are
    // unknown. The run tests below rely on this to work out jump distances before their text is
    // assembled with real offsets.
    EXPECT_EQ(AssembleScratch(""), 0);
    EXPECT_EQ(AssembleScratch("push ebp; mov ebp,edi; pop ebp; ret;"), 5);
    // Names the empty table lacks keep their forms' lengths.
    EXPECT_EQ(AssembleScratch("movaps xmm0,poly; andps xmm0,mask; fld mono[0];"), 20);
    // Up to where reading stops.
    EXPECT_EQ(AssembleScratch("ret; add eax,1; ret;"), 1);
    // More than any fixed scratch buffer would hold.
    std::string large;
    for (int i = 0; i < 2000; ++i)
        large += "movaps xmm0,in0;";
    EXPECT_EQ(AssembleScratch(large.c_str()), 14000);
}

TEST(OnePassAssemblerTest, BoundedSinkDropsWhatDoesNotFit)
{
    uint8_t buffer[16];
    // The fill value shows which bytes the sink left alone. Four of the five code bytes fit; the
    // ret is dropped but still counted in the position.
    std::memset(buffer, 0xA5, sizeof buffer);
    pf::CodeSink sink(buffer, 4);
    AssembleSection("push ebp; mov ebp,edi; pop ebp; ret;", kNames, kOffsets, sink);
    EXPECT_TRUE(sink.Overflowed());
    EXPECT_EQ(sink.Position(), 5u); // the size the code needed
    EXPECT_EQ(Hex(buffer, 6), "55 8B EF 5D A5 A5");
}

TEST(OnePassAssemblerTest, ColourSpansStayUntilTheNextRun)
{
    // The list belongs to the assembler and is refilled by later runs, so its spans are checked
    // before the next call. "in0" covers characters 12 to 14, and m_end is one past the last.
    const std::vector<CColourSpan*>& spans = AssembleColourSpans("movaps xmm0,in0;", kNames, kOffsets);
    ASSERT_EQ(spans.size(), 9u);
    EXPECT_EQ(spans[7]->m_start, 12);
    EXPECT_EQ(spans[7]->m_end, 15);
    EXPECT_EQ(spans[7]->GetColour(), 0x00FF00u);

    EXPECT_EQ(AssembleColourSpans("movaps xmm0,in0;", {}, {}).size(), 8u); // "in0" unknown: not green
    EXPECT_EQ(AssembleScratch("ret;"), 1);
    EXPECT_EQ(AssembleColourSpans("", kNames, kOffsets).size(), 0u);
    AssembleColourSpans("ret;", kNames, kOffsets);
    ClearAsmColourSpans();
    EXPECT_TRUE(AssembleColourSpans("", kNames, kOffsets).empty());
}

TEST(OnePassAssemblerTest, DeclarationsBecomeCallersRecords)
{
    std::vector<CAsmFloatVar*> declarations;
    CollectFloatDeclarations("float one=1.0;\r\nandps xmm1,one;", declarations);
    ASSERT_EQ(declarations.size(), 1u);
    EXPECT_EQ(declarations[0]->m_name, "one");
    EXPECT_EQ(declarations[0]->m_value, 1.0f);
    EXPECT_EQ(declarations[0]->m_offset, -1);
    // The declaration emits no code: the seven bytes are the andps alone, with the displacement
    // 0x60 of "one".
    EXPECT_EQ(AssembleHex("float one=1.0;\r\nandps xmm1,one;"), "0F 54 8D 60 00 00 00");

    // Appended after what the list holds.
    CollectFloatDeclarations("float two=2; float three=3e0; ret; float no=4 ;", declarations);
    // Collecting goes on past the ret, so "two", "three" and "no" join the one record already
    // held.
    ASSERT_EQ(declarations.size(), 4u);
    EXPECT_EQ(declarations[3]->m_name, "no");
    // The list holds plain pointers that the caller owns, so each record must be deleted here.
    for (CAsmFloatVar* declaration : declarations)
        delete declaration;
}

TEST(OnePassAssemblerTest, ShowAssemblyListsTheCodeInABox)
{
    // The service is one shared instance. Its record is cleared first so that the count below
    // covers this call alone, and echoing is turned back on for the tests that follow.
    pf::MessageService& service = pf::MessageService::Instance();
    service.SetEchoToStderr(false);
    service.ClearRecord();
    ShowAssembly("push ebp; mov ebp,edi; pop ebp; ret;", kNames, kOffsets);
    ASSERT_EQ(service.Recorded().size(), 1u);
    EXPECT_EQ(service.Recorded()[0], "push ebp;\r\nmov ebp,edi;\r\npop ebp\r\nret;\r\n");
    service.ClearRecord();
    service.SetEchoToStderr(true);
}

TEST(OnePassAssemblerTest, HexDumpGroupsEightBytesPerLine)
{
    // Ten bytes need two lines. Each line starts with a newline and the offset of its first byte,
    // so the second begins with 8; no bytes give no line at all.
    const BYTE bytes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(HexDumpCode(bytes, 10), "\n0--0001020304050607\n8--0809");
    EXPECT_EQ(HexDumpCode(bytes, 0), "");
    const BYTE high[] = {0xAB, 0xFF};
    EXPECT_EQ(HexDumpCode(high, 2), "\n0--abff");
}

TEST(OnePassAssemblerTest, TableAddressIsAskedAtEachAssembly)
{
    // With no source installed the address is 0. Once the sample tables are in scope the same
    // query finds one, and "add eax" encodes as 05 followed by the four address bytes, lowest
    // first: 0x00ABCDEF.
    EXPECT_EQ(GetAsmTableAddress(kTableSine), 0u);
    ScopedSampleTables tables;
    EXPECT_EQ(GetAsmTableAddress(kTableSine), kSineAddress);
    EXPECT_EQ(AssembleHex("add eax,table_saw;"), "05 EF CD AB 00");
}

// ---------------------------------------------------------------------------
// Generated code run on real data in low memory
// ---------------------------------------------------------------------------
TEST(OnePassAssemblerTest, SseLaneCodeComputesEveryLane)
{
    SSlots slots;
    const int32_t a = slots.Add("a"), b = slots.Add("b"), c = slots.Add("c"), d = slots.Add("d");
    int32_t results[8];
    for (int i = 0; i < 8; ++i)
        results[i] = slots.Add(("r" + std::to_string(i)).c_str());

    CSection section;
    // Each group stores its result in its own r slot before the next one starts, so registers can
    // be used again. The predicate 1 of cmpps means "less than" and gives a lane of all ones or
    // all zeros; andps with c then leaves 2.0 where a < b and 0.0 elsewhere.
    section.Build(
        "push ebp; mov ebp,edi;"
        "movaps xmm0,a; addps xmm0,b; movaps xmm1,c; mulps xmm0,xmm1; movaps xmm2,d; subps xmm0,xmm2;"
        "movaps r0,xmm0;"
        "movaps xmm2,a; maxps xmm2,b; movaps r1,xmm2;"
        "movaps xmm3,a; minps xmm3,b; movaps r2,xmm3;"
        "movaps xmm4,a; movaps xmm5,b; divps xmm4,xmm5; movaps r3,xmm4;"
        "movaps xmm6,a; cmpps xmm6,b,1; andps xmm6,c; movaps r4,xmm6;"
        "xorps xmm7,xmm7; subps xmm7,a; movaps xmm6,d; addps xmm7,xmm6; movaps r5,xmm7;"
        "movaps xmm0,b; rcpps xmm1,xmm0; movaps r6,xmm1;"
        "movaps xmm2,c; mulps xmm2,a; movaps xmm3,d; andps xmm3,xmm2; movaps r7,xmm3;"
        "pop ebp; ret;",
        slots);

    pf::LowBuffer block(kBlockSize);
    SetLanes(Floats(block, a), 1.0f, -2.0f, 3.5f, 8.0f);
    SetLanes(Floats(block, b), 4.0f, 5.0f, -6.0f, 0.5f);
    SetLanes(Floats(block, c), 2.0f, 2.0f, 2.0f, 2.0f);
    SetLanes(Floats(block, d), 1.0f, 1.0f, 1.0f, 1.0f);
    section.Run(block);

    // Lane 0 of the first row, for example, is (1 + 4) * 2 - 1 = 9. The rows follow r0 to r6; r7
    // holds a bit pattern and is checked apart.
    const float expected[7][4] = {
        {9.0f, 5.0f, -6.0f, 16.0f},          // (a + b) * c - d
        {4.0f, 5.0f, 3.5f, 8.0f},            // max
        {1.0f, -2.0f, -6.0f, 0.5f},          // min
        {0.25f, -0.4f, 3.5f / -6.0f, 16.0f}, // a / b
        {2.0f, 2.0f, 0.0f, 0.0f},            // c where a < b
        {0.0f, 3.0f, -2.5f, -7.0f},          // 0 - a + d
        {0.25f, 0.2f, -1.0f / 6.0f, 2.0f},   // about 1 / b
    };
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE(lane);
        for (int r = 0; r < 6; ++r)
            EXPECT_EQ(Floats(block, results[r])[lane], expected[r][lane]) << "r" << r;
        // rcpps only approximates the reciprocal, with a relative error of up to 1.5 * 2^-12,
        // about 0.0004. The tolerance therefore scales with the expected value, while the other
        // rows must match exactly.
        EXPECT_NEAR(Floats(block, results[6])[lane], expected[6][lane], std::fabs(expected[6][lane]) * 1e-3f);
    }
    // The bits 1.0 shares with c * a = {2, -4, 7, 16}.
    const int32_t* bits = Ints(block, results[7]);
    // 1.0 is 0x3F800000 and 2.0 is 0x40000000, so they share no bits. -4.0 is 0xC0800000 and
    // shares only 0x00800000.
    EXPECT_EQ(bits[0], 0);
    EXPECT_EQ(bits[1], 0x00800000);
    EXPECT_EQ(bits[2], 0x00800000);
    EXPECT_EQ(bits[3], 0x01800000);
}

TEST(OnePassAssemblerTest, X87AndIntegerCodeWorksOnSingleLanes)
{
    // The table must lie in low memory because the code loads its address into eax. Element i
    // holds sin(i / 10).
    pf::LowBuffer table(64 * sizeof(float));
    g_sineTable = table.As<float>();
    for (int i = 0; i < 64; ++i)
        g_sineTable[i] = std::sin(float(i) / 10.0f);
    SetAsmTableAddressSource(&LowSineTable);

    SSlots slots;
    const int32_t a = slots.Add("a"), b = slots.Add("b"), n = slots.Add("n"), r = slots.Add("r"),
                  m = slots.Add("m");
    pf::LowBuffer block(kBlockSize);
    // This address becomes a literal in the code, so the block is allocated before Build and must
    // be the one passed to Run.
    const std::string nAddress = Address(Ints(block, n));

    CSection section;
    // Order matters inside this text: n[3] is added to n[2] before it is shifted in place, and
    // n[0] and n[1] are read before they are changed through eax. The offset 8 added to the table
    // address selects element 2, since a float takes four bytes.
    section.Build("push ebp; mov ebp,edi;"
                  "fld a[0]; fadd b[1]; fstp r[0];"
                  "fild n[0]; fst r[1]; fstp r[2];"
                  "fld a[2]; fistp m[3];"
                  "mov eax,n[1]; shl eax,3; mov m[0],eax;"
                  "mov eax,n[2]; add eax,n[3]; mov m[1],eax;"
                  "shl n[3],2;"
                  "mov eax,"
            + nAddress
            + "; inc [eax]; and dword ptr[eax+4],6;"
              "mov eax,8; add eax,table_sine; fld [eax]; fstp r[3];"
              "pop ebp; ret;",
        slots);
    // The table's address went into the code during Build, so the source can be removed before the
    // section runs.
    SetAsmTableAddressSource(nullptr);

    SetLanes(Floats(block, a), 1.25f, 0.0f, 3.5f, 0.0f);
    SetLanes(Floats(block, b), 0.0f, 5.5f, 0.0f, 0.0f);
    int32_t* ints = Ints(block, n);
    ints[0] = 7;
    ints[1] = 5;
    ints[2] = -20;
    ints[3] = 3;
    section.Run(block);

    const float* results = Floats(block, r);
    EXPECT_NEAR(results[0], 6.75f, 1e-6f);
    EXPECT_EQ(results[1], 7.0f);
    EXPECT_EQ(results[2], 7.0f);
    EXPECT_NEAR(results[3], std::sin(0.2f), 1e-6f);
    const int32_t* m32 = Ints(block, m);
    EXPECT_EQ(m32[3], 4);  // 3.5 rounds to even
    EXPECT_EQ(m32[0], 40); // 5 << 3
    // n[2] + n[3] is -20 + 3, taken while n[3] still holds 3.
    EXPECT_EQ(m32[1], -17);
    EXPECT_EQ(ints[3], 12); // 3 << 2 in place
    EXPECT_EQ(ints[0], 8);  // incremented through eax
    EXPECT_EQ(ints[1], 4);  // 5 AND 6
    // The table is freed when the test ends, so the global must not keep pointing to it.
    g_sineTable = nullptr;
}

TEST(OnePassAssemblerTest, JumpsCallsAndScaledAddressingRun)
{
    SSlots slots;
    const int32_t m = slots.Add("m"), counter = slots.Add("counter"), v = slots.Add("v"),
                  out = slots.Add("out");
    const int32_t spare = slots.Add("spare"), pointers = slots.Add("pointers"), w = slots.Add("w");
    pf::LowBuffer block(kBlockSize), other(kBlockSize);

    // A callee that counts its calls in the cell eax points to.
    CSection callee(16);
    // It uses no named slot and changes only memory, so the caller's registers, eax included, come
    // back unchanged.
    callee.Build("inc [eax]; ret;", slots);
    const std::string calleeAddress = Address(callee.Get());
    const std::string counterAddress = Address(Ints(block, counter));
    // Jump operands here are byte distances counted from the end of the jump. Skipping "mov
    // eax,100" takes 5: one opcode byte and a four-byte number.
    const int skip = AssembleScratch("mov eax,100;");
    const std::string loopBody = "mov eax," + counterAddress + "; inc [eax]; dec ebx; cmp ebx,0;";
    const int loopLength = AssembleScratch(loopBody.c_str());
    ASSERT_EQ(skip, 5);

    const std::string jumpOver = Decimal(skip) + "; mov eax,100; ";
    CSection section;
    // The backward jump must also cross itself: jnz takes 6 bytes, so -loopLength - 6 lands on the
    // first byte of the loop body. For the table load eax is 2, so ebp + 8 + (pointers - 8) is the
    // "pointers" slot. The next indexed store does the same with 3 * 8 = 24. Each change of ebp
    // redirects named operands, which is how "out" and "w" reach the other block.
    section.Build("push ebp; mov ebp,edi; push ebx; push esi;"
                  "mov eax,"
            + counterAddress + "; mov edi," + calleeAddress
            + "; call edi;"
              "mov eax,"
            + counterAddress + "; mov esi," + calleeAddress
            + "; call esi;"
              "mov eax,3; cmp eax,5; jl "
            + jumpOver
            + "mov m[0],eax;"
              "mov eax,7; cmp eax,5; jg "
            + jumpOver
            + "mov m[1],eax;"
              "mov eax,5; cmp eax,5; jz "
            + jumpOver
            + "mov m[2],eax;"
              "mov eax,4; cmp eax,5; jz "
            + jumpOver
            + "mov m[3],eax;"
              "mov eax,10; mov ebx,eax;"
            + loopBody + "jnz " + Decimal(-loopLength - 6)
            + ";"
              "mov eax,5; dec eax; push eax; pop ebx; mov eax,20; add eax,ebx; mov counter[2],eax;"
              "push ebx; pop eax; mov counter[1],eax;"
              // edi from the pointer table at ebp + eax * 4 + X, then a
              // store through it into the other block.
              "movaps xmm0,v; mov eax,2; mov edi,dword ptr[ebp+eax*4+"
            + Decimal(pointers - 8)
            + "];"
              "mov ebp,edi; movaps out,xmm0;"
              "mov esi,"
            + Address(block.Get())
            + "; mov ebp,esi;"
              "mov eax,3; movaps dword ptr[ebp+eax*8+"
            + Decimal(out - 24)
            + "],xmm0;"
              "mov eax,"
            + Address(other.Get())
            + "; mov ebp,eax; movaps w,xmm0;"
              "mov esi,"
            + Address(other.Get()) + "; mov eax,16; add esi,eax; movaps dword ptr[esi+" + Decimal(out)
            + "],xmm0;"
              "pop esi; pop ebx; pop ebp; ret;",
        slots);

    SetLanes(Floats(block, v), 1.5f, 2.5f, 3.5f, 4.5f);
    *reinterpret_cast<uint32_t*>(block.As<BYTE>() + pointers) = pf::Low32(other.Get());
    section.Run(block);

    const int32_t* m32 = Ints(block, m);
    EXPECT_EQ(m32[0], 3);                   // jl taken
    EXPECT_EQ(m32[1], 7);                   // jg taken
    EXPECT_EQ(m32[2], 5);                   // jz taken
    EXPECT_EQ(m32[3], 100);                 // jz not taken
    EXPECT_EQ(Ints(block, counter)[0], 12); // two calls and ten rounds of the loop
    EXPECT_EQ(Ints(block, counter)[1], 4);  // pushed as ebx, popped into eax
    // ebx holds 4 after the dec, push and pop, and 20 + 4 = 24.
    EXPECT_EQ(Ints(block, counter)[2], 24);
    for (int lane = 0; lane < 4; ++lane) {
        const float value = Floats(block, v)[lane];
        EXPECT_EQ(Floats(other, out)[lane], value);
        EXPECT_EQ(Floats(block, out)[lane], value);
        EXPECT_EQ(Floats(other, w)[lane], value);
        // esi points 16 bytes into the other block, so esi + out is the slot after "out", which is
        // "spare".
        EXPECT_EQ(Floats(other, spare)[lane], value);
        // "w" was stored while ebp pointed to the other block, so this block's slot must still be
        // zero.
        EXPECT_EQ(Floats(block, w)[lane], 0.0f);
    }
}

// The mono loop of a poly-to-mono section: visits every sound process's data
// block from the last to the first, runs the voice code on it and sums its
// masked lanes; then adds the four lane sums into every lane.
TEST(OnePassAssemblerTest, PolyLoopSumsTheVoicesOfEveryDataBlock)
{
    SSlots slots;
    const int32_t poly = slots.Add("poly"), mono = slots.Add("mono");
    // The mask lies outside the run of consecutive slots, so it is entered by hand, after the two
    // Add calls so that their offsets are not shifted.
    slots.names.push_back("mask");
    slots.offsets.push_back(kMaskOffset);

    // Voice code: doubles "poly" in the block it is given.
    CSection voice;
    voice.Build(
        "push ebp; mov ebp,edi; movaps xmm2,poly; addps xmm2,poly; movaps poly,xmm2; pop ebp; ret;", slots);

    constexpr int kVoices = 3;
    pf::LowBuffer main(kBlockSize);
    pf::LowBuffer voices[kVoices]
        = {pf::LowBuffer(kBlockSize), pf::LowBuffer(kBlockSize), pf::LowBuffer(kBlockSize)};
    pf::LowBuffer table(16 * kVoices);
    pf::LowBuffer count(16);
    float expected = 0.0f;
    for (int k = 0; k < kVoices; ++k) {
        table.As<uint32_t>()[k] = pf::Low32(voices[k].Get());
        float* lanes = Floats(voices[k], poly);
        int32_t* mask = Ints(voices[k], kMaskOffset);
        for (int lane = 0; lane < 4; ++lane) {
            lanes[lane] = float((k + 1) * 10 + lane);
            // -1 has all bits set, so andps keeps the lane; 0 clears it. Only lane 3 of the middle
            // block is masked out. The lanes kept add up to 46 + 63 + 126 = 235, and doubling
            // gives an expected sum of 470.
            mask[lane] = (k == 1 && lane == 3) ? 0 : -1;
            if (mask[lane])
                expected += 2.0f * lanes[lane];
        }
    }

    const std::string mainBlock = Address(main.Get());
    // ebx is lowered before it is used, so a count of 3 visits entries 2, 1 and 0. Adding ebx four
    // times scales it to the table's four-byte entries. The voice code leaves ebx, esi and edi
    // alone, so the counter, call target and block pointer survive the call. xmm0 carries the
    // masked lanes while ebp switches to the main block.
    const std::string loopUpToCmp = "dec ebx; mov eax," + Address(table.Get())
        + "; add eax,ebx; add eax,ebx; add eax,ebx; add eax,ebx; mov eax,[eax];"
          "mov edi,eax; call esi; mov ebp,edi; movaps xmm0,poly; andps xmm0,mask;"
          "mov ebp,"
        + mainBlock
        + "; movaps xmm1,mono; addps xmm1,xmm0; movaps mono,xmm1;"
          "cmp ebx,0;";
    const std::string loop = loopUpToCmp + "jnz " + Decimal(-AssembleScratch(loopUpToCmp.c_str()) - 6) + ";";
    // mono is cleared first, so a second run does not add to the first one's sum. The jz passes
    // over the whole loop, its closing jnz included. At the end three fst stores keep the total on
    // the x87 stack for the next store, and the fstp removes it.
    const std::string text = "push ebp; push ebx; xorps xmm0,xmm0; mov ebp," + mainBlock
        + "; movaps mono,xmm0;"
          "mov esi,"
        + Address(voice.Get()) + "; mov eax," + Address(count.Get())
        + "; mov eax,[eax]; mov ebx,eax; cmp ebx,0; jz " + Decimal(AssembleScratch(loop.c_str())) + ";" + loop
        + "mov ebp," + mainBlock
        + "; fld mono[0]; fadd mono[1]; fadd mono[2]; fadd mono[3];"
          "fst mono[0]; fst mono[1]; fst mono[2]; fstp mono[3]; pop ebx; pop ebp; ret;";
    CSection section;
    section.Build(text, slots);

    // The section writes the main block and each voice's.
    std::vector<pf_test::WrittenSpan> written = {{main.Get(), main.Size()}};
    for (const pf::LowBuffer& block : voices)
        written.push_back({block.Get(), block.Size()});
    count.As<int32_t>()[0] = kVoices;
    section.Run(main, written);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(Floats(main, mono)[lane], expected, 1e-4f);
    // Lane 1 of the last block was 31 before the voice code doubled it.
    EXPECT_EQ(Floats(voices[2], poly)[1], 62.0f); // the voice code ran on each block

    // No sound process: the loop is skipped.
    count.As<int32_t>()[0] = 0;
    section.Run(main, written);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(Floats(main, mono)[lane], 0.0f);
}
