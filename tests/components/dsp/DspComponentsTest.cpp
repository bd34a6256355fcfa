#include "components/dsp/DspComponents.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "codegen/assemblers/Disassembler.h"
#include "codegen/assemblers/StagedAssembler.h"
#include "components/dsp/DspTestSupport.h"

using namespace dsp_test;

namespace {

class DspComponentsTest : public DspTest {
protected:
    template <class F> void ForEachType(F check)
    {
        for (const pf::ComponentRow& row : pf::GetDspComponentTable()) {
            SCOPED_TRACE(testing::Message() << row.typeId << " " << row.className);
            check(row.typeId);
        }
    }
};

TEST_F(DspComponentsTest, OneRowPerTypeIdSortedAndRegistered)
{
    short last = 0;
    for (const pf::ComponentRow& row : pf::GetDspComponentTable()) {
        EXPECT_GT(row.typeId, last);
        last = row.typeId;
        const pf::ComponentRow* registered = pf::FindComponentRow(row.typeId);
        ASSERT_NE(registered, nullptr) << row.typeId;
        EXPECT_EQ(registered->create, row.create) << row.typeId;
    }
    EXPECT_EQ(pf::GetDspComponentTable().count, 78u);
}

// Made by the factory, every type has the pins of its symbol, and goes again
// without a trace, inside an engine and outside one.
TEST_F(DspComponentsTest, CreateAndDestroyEveryTypeWithTheSymbolsPins)
{
    ForEachType([&](short typeId) {
        for (CSynth* engine : {m_engine.get(), static_cast<CSynth*>(nullptr)}) {
            std::unique_ptr<CInstBase> inst(CreateInst(engine, engine ? Root() : nullptr, typeId, 3, 4));
            ASSERT_NE(inst, nullptr);
            ExpectSymbolPins(*inst, typeId);
            EXPECT_FALSE(inst->GetTypeName().IsEmpty());
        }
    });
}

// Every text is read to its end by both passes, which agree on every stage's
// size; every stage disassembles to its end, no instruction starts with a
// byte 40 to 4F (a prefix, not an instruction, in 64-bit mode), and every
// address an instruction carries (a table's, a cell's) lies below 2^31.
TEST_F(DspComponentsTest, EveryTextAssemblesToItsEndAndDisassembles)
{
    for (bool sse2 : {true, false}) {
        SCOPED_TRACE(sse2 ? "SSE2" : "x87");
        SetSse2Flag(sse2);
        ForEachType([&](short typeId) {
            auto* inst = Make<CInstDynBase2>(typeId);
            if (!inst || typeId == 368)
                return; // no text: Poly to Mono, Float to Poly, Poly To Poly, Down-sample
            const CString& text = inst->GetAsmText();
            ASSERT_FALSE(text.IsEmpty());
            int sizes[4] = {0, 0, 0, 0};
            CStagedLabels labels;
            EXPECT_EQ(CAssCodeSize().Size(text, 0, sizes, &labels), text.GetLength());
            const CCode* code = inst->GetCode();
            ASSERT_NE(code, nullptr);
            for (int stage = 0; stage < 4; ++stage) {
                SCOPED_TRACE(stage);
                EXPECT_EQ(code->StageSize(stage), sizes[stage]);
                const BYTE* bytes = code->StageCode(stage);
                int offset = 0;
                while (offset < code->StageSize(stage)) {
                    const int at = offset;
                    EXPECT_FALSE(bytes[at] >= 0x40 && bytes[at] <= 0x4F) << "at " << at;
                    const CString line = DisassembleInstruction(bytes, code->StageSize(stage), offset);
                    if (line.IsEmpty()) {
                        ADD_FAILURE() << "unknown encoding at " << at;
                        break;
                    }
                    int immediate = 0;
                    if (std::sscanf(line, "mov eax,%d", &immediate) == 1
                        || std::sscanf(line, "add eax,%d", &immediate) == 1) {
                        EXPECT_GE(immediate, 0) << line.GetString();
                    }
                }
            }
        });
    }
}

// Run in a section for 1,000 frames with every output read, no type writes
// the zero slot that every unlinked input reads.
TEST_F(DspComponentsTest, NoTypeWritesTheZeroSlot)
{
    ForEachType([&](short typeId) {
        CInstBase* inst = Make(typeId);
        ASSERT_NE(inst, nullptr);
        for (size_t i = 0; i < inst->m_inputs.size(); ++i)
            Connect(Floats({1.5f, -2, 1e9f, 0}), 0, inst, int(i));
        const int outputs = inst->GetOutputCount();
        pf::OfflineSection section(*m_engine, outputs);
        for (int i = 0; i < outputs; ++i)
            section.Connect(inst, i, i);
        ASSERT_TRUE(section.Build());
        section.Run(1000, 441);
        const BYTE zero[16] = {};
        EXPECT_EQ(std::memcmp(section.GetDataBlock(), zero, 16), 0);
    });
}

} // namespace
