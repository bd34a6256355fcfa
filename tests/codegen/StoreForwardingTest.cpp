#include "codegen/stream/StoreForwarding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codegen/SlotCodeTestSupport.h"
#include "codegen/StagedTestSupport.h"
#include "platform/lowmem/LowMem.h"
#include "support/RegisterPatterns.h"

using namespace staged_test;

namespace {

// A stage 1 text assembled and bound from the first component slot; its
// code runs as written and as the pass rewrites it, each on its own copy of
// one data block filled with numbers.
class ForwardRun {
public:
    explicit ForwardRun(const std::string& text) : m_assembly(AssembleText(text))
    {
        EXPECT_EQ(m_assembly.emittingStop, int(text.size())) << text.substr(size_t(m_assembly.emittingStop));
        CCode& block = *m_assembly.block;
        int32_t offset = kFirstSlot;
        for (const auto& var : block.m_vars) {
            block.BindVar(var->m_name, offset);
            offset += 16;
        }
        m_size = size_t(offset);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> numbers(-2.0f, 2.0f);
        m_initial.resize(m_size / 4);
        for (float& number : m_initial)
            number = numbers(random);
    }

    const BYTE* Code() const { return m_assembly.block->StageCode(1); }
    size_t Size() const { return size_t(m_assembly.block->StageSize(1)); }

    // The block after `code` ran on it with ecx = arg, from both register
    // patterns.
    std::vector<BYTE> RunOn(const std::vector<BYTE>& code, int32_t arg) const
    {
        pf::LowBuffer data(m_size);
        std::memcpy(data.Get(), m_initial.data(), m_size);
        pf::LowBuffer buffer(code.size() + 3, true);
        BYTE* bytes = buffer.Writable<BYTE>();
        bytes[0] = 0x8B; // mov ebp,edi
        bytes[1] = 0xEF;
        std::copy(code.begin(), code.end(), bytes + 2);
        bytes[2 + code.size()] = 0xC3;
        pf_test::CallSectionDefined(buffer.Get(), data, arg);
        const BYTE* after = data.As<BYTE>();
        return std::vector<BYTE>(after, after + m_size);
    }

private:
    SAssembly m_assembly;
    size_t m_size = 0;
    std::vector<float> m_initial;
};

// Texts whose forwarded code must leave the block exactly as the code as
// written does, for every frame index given.
struct RunCase {
    const char* name;
    std::string text;
    bool forwards; // whether the pass finds a read to forward
};

const RunCase kRunCases[] = {
    {"output into the next component",
        "movaps xmm0,a;mulps xmm0,b;movaps out,xmm0;movaps xmm1,out;addps xmm1,c;movaps res,xmm1;", true},
    {"register reused before the reads",
        "movaps xmm0,a;movaps out,xmm0;subps xmm0,xmm0;movaps xmm2,b;addps xmm2,out;mulps xmm2,out;"
        "cmpps xmm2,out,1;movaps res,xmm2;",
        true},
    {"integer forms read the copy",
        "movaps xmm0,a;cvtps2dq xmm0,xmm0;movaps i,xmm0;movaps xmm1,b;cvtps2dq xmm1,xmm1;paddd xmm1,i;"
        "pand xmm1,i;cvtdq2ps xmm2,i;movaps r1,xmm1;movaps r2,xmm2;",
        true},
    {"a lane written by a general register",
        "movaps xmm0,a;movaps out,xmm0;movaps xmm3,out;movaps r1,xmm3;"
        "mov eax,b[1];mov out[2],eax;movaps xmm1,out;movaps res,xmm1;",
        true},
    {"a lane written by x87",
        "movaps xmm0,a;movaps out,xmm0;addps xmm0,out;movaps r1,xmm0;fld b[0];fstp out[3];"
        "movaps xmm1,out;movaps res,xmm1;",
        true},
    {"the slot written through an index",
        "movaps xmm0,a;movaps out,xmm0;movaps xmm3,out;movaps r1,xmm3;mov eax,0;movaps xmm2,b;"
        "movaps out[eax],xmm2;movaps xmm1,out;movaps res,xmm1;",
        true},
    {"a store on one path only",
        "movaps xmm0,a;movaps out,xmm0;addps xmm0,out;movaps r1,xmm0;mov eax,ecx;and eax,1;cmp eax,0;jnz "
        "skip;movaps xmm1,b;"
        "movaps out,xmm1;skip: movaps xmm2,out;addps xmm2,out;movaps res,xmm2;",
        true},
    {"other stores on one path",
        "movaps xmm0,a;movaps out,xmm0;mov eax,ecx;and eax,1;cmp eax,0;jnz skip;movaps xmm1,b;"
        "movaps p,xmm1;movaps q,xmm1;movaps r,xmm1;movaps s,xmm1;movaps t,xmm1;movaps u,xmm1;"
        "movaps v,xmm1;movaps w,xmm1;movaps x,xmm1;mulps xmm1,p;mulps xmm1,q;mulps xmm1,r;mulps xmm1,s;"
        "mulps xmm1,t;mulps xmm1,u;mulps xmm1,v;mulps xmm1,w;mulps xmm1,x;movaps res2,xmm1;"
        "skip: movaps xmm2,out;addps xmm2,x;movaps res,xmm2;",
        true},
    {"a loop back over the store",
        "mov eax,3;top: movaps xmm0,acc;addps xmm0,a;movaps acc,xmm0;mulps xmm0,acc;movaps sq,xmm0;"
        "sub eax,1;cmp eax,0;jnz top;movaps xmm1,acc;movaps res,xmm1;",
        true},
    {"more copies than registers",
        "movaps xmm0,a;movaps s1,xmm0;addps xmm0,b;movaps s2,xmm0;addps xmm0,b;movaps s3,xmm0;"
        "addps xmm0,b;movaps s4,xmm0;addps xmm0,b;movaps s5,xmm0;addps xmm0,b;movaps s6,xmm0;"
        "addps xmm0,b;movaps s7,xmm0;addps xmm0,b;movaps s8,xmm0;addps xmm0,b;movaps s9,xmm0;"
        "addps xmm0,b;movaps s10,xmm0;movaps xmm1,s1;addps xmm1,s2;addps xmm1,s3;addps xmm1,s4;"
        "addps xmm1,s5;addps xmm1,s6;addps xmm1,s7;addps xmm1,s8;addps xmm1,s9;addps xmm1,s10;"
        "movaps res,xmm1;",
        true},
    {"lanes into general registers",
        "movaps xmm0,a;cvtps2dq xmm0,xmm0;movaps i,xmm0;mov eax,i[0];mov out[0],eax;mov eax,i[1];"
        "mov out[1],eax;movaps xmm0,b;mov eax,i[3];mov out[3],eax;mov ecx,i[2];mov eax,ecx;mov out[2],eax;",
        true},
    {"nothing read back", "movaps xmm0,a;addps xmm0,b;movaps out,xmm0;", false},
};

TEST(StoreForwardingTest, ForwardedCodeLeavesTheBlockAsWritten)
{
    CScopedTables tables;
    for (const RunCase& c : kRunCases) {
        SCOPED_TRACE(c.name);
        const ForwardRun run(c.text);
        const std::vector<BYTE> written(run.Code(), run.Code() + run.Size());
        std::vector<BYTE> forwarded;
        ASSERT_EQ(pf::ForwardStoredSlots(run.Code(), run.Size(), forwarded), c.forwards);
        if (!c.forwards) {
            EXPECT_TRUE(forwarded.empty());
            continue;
        }
        EXPECT_NE(forwarded, written);
        for (int32_t frame : {0, 1, 2, 3})
            EXPECT_EQ(run.RunOn(forwarded, frame), run.RunOn(written, frame)) << "frame " << frame;
    }
}

// Reads take the register the slot was stored from while nothing wrote it;
// past a write of it they take a spare copy made right after the store. A
// lane read into a general register takes lane 0 through "movd", another
// lane through "pshufd" into xmm15 first.
TEST(StoreForwardingTest, ReadsTakeTheStoredRegisterThenACopy)
{
    CScopedTables tables;
    const std::pair<const char*, const char*> cases[] = {
        {"movaps out,xmm3;mulps xmm1,out;cmpps xmm2,out,5;movaps xmm3,xmm0;paddd xmm4,out;",
            "0F 29 9D 50 10 00 00 44 0F 28 C3 0F 59 CB 0F C2 D3 05 0F 28 D8 66 41 0F FE E0"},
        {"movaps out,xmm3;mov eax,out[0];mov ebx,out[2];movaps xmm3,xmm0;mov ecx,out[1];",
            "0F 29 9D 50 10 00 00 44 0F 28 C3 66 0F 7E D8 66 44 0F 70 FB 02 66 44 0F 7E FB 0F 28 D8 "
            "66 45 0F 70 F8 01 66 44 0F 7E F9"},
    };
    for (const auto& [text, hex] : cases) {
        SCOPED_TRACE(text);
        const ForwardRun run(text);
        std::vector<BYTE> forwarded;
        ASSERT_TRUE(pf::ForwardStoredSlots(run.Code(), run.Size(), forwarded));
        EXPECT_EQ(codegen_test::Hex(forwarded.data(), forwarded.size()), hex);
    }
}

// Table offsets from a slot in [-2, 2]: four lanes of whole numbers,
// wrapped into the test table and scaled to bytes.
const std::string kTableIndex
    = "int tmask=4095;float scale=1000.0;movaps xmm0,a;mulps xmm0,scale;cvtps2dq xmm0,xmm0;pand xmm0,tmask;"
      "pslld xmm0,2;";

// The four lane reads of `slot`, each with the table added and a load of
// the entry.
std::string LaneLoads(const char* slot, const char* load = "movss xmm%d,[eax];")
{
    std::string text;
    for (int lane = 0; lane < 4; ++lane) {
        char line[96];
        std::snprintf(line, sizeof line, "mov eax,%s[%d];add eax,sine;", slot, lane);
        text += line;
        std::snprintf(line, sizeof line, load, 4 + lane);
        text += line;
    }
    return text;
}

const std::string kPack = "unpcklps xmm4,xmm5;unpcklps xmm6,xmm7;movlhps xmm4,xmm6;movaps res,xmm4;";

// Table reads through four lane reads of one slot become two 64-bit moves
// into r11 and four loads at [r11d+table], where eax is not read
// afterwards and nothing jumps into them; the block is left as the code as
// written leaves it, the index slot taken from the register it was stored
// from, from a spare copy, or from memory.
TEST(StoreForwardingTest, TableReadsAreGatheredFourLanesAtATime)
{
    struct Case {
        const char* name;
        std::string text;
        bool gathered;
    };
    const Case cases[] = {
        {"index in the register it was stored from",
            kTableIndex + "movaps idx,xmm0;" + LaneLoads("idx") + kPack, true},
        {"index in a spare copy", kTableIndex + "movaps idx,xmm0;movaps xmm0,a;" + LaneLoads("idx") + kPack,
            true},
        {"index in memory", "int idx=8;" + LaneLoads("idx") + kPack + "movaps xmm1,res;movaps r2,xmm1;",
            true},
        {"x87 loads",
            kTableIndex + "movaps idx,xmm0;" + LaneLoads("idx", "fld [eax];")
                + "fstp r[3];fstp r[2];fstp r[1];fstp r[0];movaps xmm1,r;movaps res,xmm1;",
            true},
        {"eax read afterwards",
            kTableIndex + "movaps idx,xmm0;" + LaneLoads("idx") + kPack + "mov out[0],eax;", false},
        {"a jump into the reads",
            kTableIndex
                + "movaps idx,xmm0;movaps xmm4,a;mov eax,ecx;and eax,1;cmp eax,0;jnz mid;mov eax,idx[0];add eax,sine;"
                  "movss xmm4,[eax];mid: mov eax,idx[1];add eax,sine;movss xmm5,[eax];mov eax,idx[2];"
                  "add eax,sine;movss xmm6,[eax];mov eax,idx[3];add eax,sine;movss xmm7,[eax];"
                + kPack,
            false},
    };
    // "add eax,<table>" as written, and the first gathered load's prefixes.
    const uint32_t table = slot_test::TableAddress(kTableSine);
    const std::vector<BYTE> add = {0x05, BYTE(table), BYTE(table >> 8), BYTE(table >> 16), BYTE(table >> 24)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const slot_test::CSlotRun run(c.text);
        const std::vector<BYTE> written = run.Body();
        std::vector<BYTE> forwarded;
        ASSERT_TRUE(pf::ForwardStoredSlots(written.data(), written.size(), forwarded));
        const bool added
            = std::search(forwarded.begin(), forwarded.end(), add.begin(), add.end()) != forwarded.end();
        EXPECT_EQ(added, !c.gathered);
        for (int32_t frame : {0, 1, 2, 3}) {
            pf::LowBuffer asWritten = run.NewBlock(), rewritten = run.NewBlock();
            slot_test::RunBody(written, asWritten, frame);
            slot_test::RunBody(forwarded, rewritten, frame);
            EXPECT_EQ(slot_test::Bytes(rewritten, run.Size()), slot_test::Bytes(asWritten, run.Size()))
                << "frame " << frame;
        }
    }
}

// The gathered form from the stored register: lanes 2 and 3 to xmm15 and
// both pairs through r11, each load with an address-size prefix.
TEST(StoreForwardingTest, GatheredReadsTakeTheLanesThroughR11)
{
    const slot_test::CSlotRun run(kTableIndex + "movaps idx,xmm0;" + LaneLoads("idx") + kPack);
    const std::vector<BYTE> written = run.Body();
    std::vector<BYTE> forwarded;
    ASSERT_TRUE(pf::ForwardStoredSlots(written.data(), written.size(), forwarded));
    const uint32_t t = slot_test::TableAddress(kTableSine);
    const BYTE address[] = {BYTE(t), BYTE(t >> 8), BYTE(t >> 16), BYTE(t >> 24)};
    const std::string table = codegen_test::Hex(address, 4);
    const std::string expected = "66 44 0F 70 F8 EE 66 49 0F 7E C3 67 F3 41 0F 10 A3 " + table
        + " 49 C1 EB 20 67 F3 41 0F 10 AB " + table + " 66 4D 0F 7E FB 67 F3 41 0F 10 B3 " + table
        + " 49 C1 EB 20 67 F3 41 0F 10 BB " + table;
    const std::string hex = codegen_test::Hex(forwarded.data(), forwarded.size());
    EXPECT_NE(hex.find(expected), std::string::npos) << hex;
}

// Code with an instruction the pass does not know, a jump leaving the code
// or a truncated instruction is refused whole.
TEST(StoreForwardingTest, RefusesCodeItCannotFollow)
{
    // "movaps [ebp+4176],xmm0" and "movaps xmm1,[ebp+4176]" around each case.
    const std::vector<BYTE> store = {0x0F, 0x29, 0x85, 0x50, 0x10, 0x00, 0x00};
    const std::vector<BYTE> load = {0x0F, 0x28, 0x8D, 0x50, 0x10, 0x00, 0x00};
    struct Case {
        const char* name;
        std::vector<BYTE> middle;
    };
    const Case cases[] = {
        {"call rel32", {0xE8, 0x00, 0x00, 0x00, 0x00}},
        {"short jump", {0xEB, 0x00}},
        {"jump past the end", {0x0F, 0x85, 0x08, 0x00, 0x00, 0x00}},
        {"jump into an instruction", {0x0F, 0x85, 0x01, 0x00, 0x00, 0x00}},
        {"jump before the start", {0x0F, 0x85, 0xE0, 0xFF, 0xFF, 0xFF}},
        {"RIP-relative operand", {0x0F, 0x28, 0x05, 0x00, 0x00, 0x00, 0x00}},
        {"16-bit operand", {0x66, 0x89, 0xC0}},
        {"indirect jump", {0xFF, 0xE0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> code = store;
        code.insert(code.end(), c.middle.begin(), c.middle.end());
        code.insert(code.end(), load.begin(), load.end());
        std::vector<BYTE> out = {0x90};
        EXPECT_FALSE(pf::ForwardStoredSlots(code.data(), code.size(), out));
        EXPECT_EQ(out, std::vector<BYTE>{0x90});
    }
    std::vector<BYTE> truncated = store;
    truncated.insert(truncated.end(), load.begin(), load.end() - 1);
    std::vector<BYTE> out;
    EXPECT_FALSE(pf::ForwardStoredSlots(truncated.data(), truncated.size(), out));
    EXPECT_FALSE(pf::ForwardStoredSlots(nullptr, 0, out));
}

} // namespace
