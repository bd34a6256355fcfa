#include "codegen/stream/Comp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>

#include "codegen/HexText.h"
#include "codegen/assemblers/ProcessorFeatures.h"
#include "codegen/StreamTestSupport.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/win32/Locks.h"
#include "support/RegisterPatterns.h"

using namespace pf::conn;
using namespace stream_test;
using codegen_test::Hex;

namespace {

struct CompileLocks {
    std::lock_guard<pf::RankedRecursiveMutex> m_graph{pf::GraphMutex()};
    std::lock_guard<pf::RankedRecursiveMutex> m_engine{pf::EngineMutex()};
};

class CompTest : public CompileLocks, public pf_test::GraphTest {
protected:
    // A component whose stage s code is "mov eax,marker + s" (B8 and the
    // number), 5 bytes per stage.
    TextInst* Marked(int marker)
    {
        CString text;
        text.Format("mov eax,%d;stage 2;mov eax,%d;stage 3;mov eax,%d;stage 0;mov eax,%d;", marker + 1,
            marker + 2, marker + 3, marker);
        TextInst* inst = m_module.Add(new TextInst(&m_synth, &m_module, MakeSymbol(50, {}, {Poly}), text));
        int offset = 4176;
        inst->R2L_AllocateOffsets(m_synth.NextCallId(), offset, 0);
        return inst;
    }
    // The section's inputs, each linked to one marked component.
    std::vector<CInConnector*> Inputs(const std::vector<int>& markers)
    {
        pf_test::ValueInst* tap = NewInst(std::vector<int>(markers.size(), Poly), {});
        for (size_t i = 0; i < markers.size(); ++i)
            Connect(Marked(markers[i]), 0, tap, int(i));
        return tap->m_inputs;
    }
    // The inputs of a section ending in one component of `text`, with its
    // offsets from the first slot.
    std::vector<CInConnector*> TextSection(const char* text, TextInst*& inst)
    {
        inst = m_module.Add(new TextInst(&m_synth, &m_module, MakeSymbol(50, {}, {Poly}), text));
        int offset = 4176;
        inst->R2L_AllocateOffsets(m_synth.NextCallId(), offset, 0);
        pf_test::ValueInst* tap = NewInst({Poly}, {});
        Connect(inst, 0, tap, 0);
        return tap->m_inputs;
    }
    static CComp::Buffer Buffer(pf::LowBuffer& memory, size_t capacity, int reportLimit, const char* message)
    {
        CComp::Buffer buffer;
        buffer.code = memory.As<BYTE>();
        buffer.capacity = capacity;
        buffer.reportLimit = reportLimit;
        buffer.message = message;
        return buffer;
    }

    // The code on the process's block, the only memory it writes, from both
    // register patterns.
    static void Run(const void* code, const pf_test::TestSoundProcess& process)
    {
        pf_test::CallSectionDefined(code, process.m_pBlock, 0, {{process.m_pBlock, process.m_size}});
    }

    pf::LowBuffer m_code{256, true};
    pf::LowBuffer m_init{256, true};
    pf_test::TestSoundProcess m_process{4192};
};

// "B8 xx 00 00 00": mov eax with a small number.
std::string Mov(int value)
{
    const BYTE bytes[5] = {0xB8, BYTE(value), 0, 0, 0};
    return Hex(bytes, 5);
}

// Stages 1, 2 and 3 of the whole section in that order in the code buffer,
// stage 0 in the init buffer; within a stage the inputs in list order.
TEST_F(CompTest, StagesOfEveryInputInStageOrder)
{
    const std::vector<CInConnector*> inputs = Inputs({0x10, 0x20});
    const CComp::Result result = CComp::CompileAll(m_synth.NextCallId(), inputs,
        Buffer(m_init, 256, 200, "init"), Buffer(m_code, 256, 200, "code"), m_process.m_pBlock);
    ASSERT_TRUE(result.code.runs && result.init.runs);
    EXPECT_TRUE(result.messages.empty());
    EXPECT_EQ(Hex(m_code.As<BYTE>(), result.code.size),
        "55 8B EF " + Mov(0x11) + " " + Mov(0x21) + " " + Mov(0x12) + " " + Mov(0x22) + " " + Mov(0x13) + " "
            + Mov(0x23) + " 5D C3");
    EXPECT_EQ(Hex(m_init.As<BYTE>(), result.init.size), "55 8B EF " + Mov(0x10) + " " + Mov(0x20) + " 5D C3");
    Run(m_init.Get(), m_process);
    Run(m_code.Get(), m_process);
}

// A function longer than the report limit is reported and still runs while
// it fits; one past the capacity is not written and never runs.
TEST_F(CompTest, LimitsOfTheBuffers)
{
    struct Case {
        size_t capacity;
        int reportLimit;
        bool runs;
        bool reported;
    };
    // The code function is 3 + 3 x 5 + 2 = 20 bytes.
    const Case cases[] = {
        {64, 20, true, false},
        {64, 19, true, true},
        {20, 10, true, true},
        {19, 10, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.capacity << " " << c.reportLimit);
        std::memset(m_code.Writable<BYTE>(), 0xCC, 256);
        const CComp::Result result
            = CComp::CompileAll(m_synth.NextCallId(), Inputs({0x30}), Buffer(m_init, 256, 200, "init"),
                Buffer(m_code, c.capacity, c.reportLimit, "code too long"), m_process.m_pBlock);
        EXPECT_EQ(result.code.size, 20u);
        EXPECT_EQ(result.code.runs, c.runs);
        EXPECT_TRUE(result.init.runs);
        EXPECT_EQ(
            result.messages, c.reported ? std::vector<CString>{"code too long"} : std::vector<CString>{});
        const BYTE* code = m_code.As<BYTE>();
        EXPECT_EQ(code[0], c.runs ? 0x55 : 0xC3);
        EXPECT_EQ(code[c.capacity], 0xCC); // nothing past the capacity
        Run(code, m_process);
    }
    EXPECT_TRUE(Messages().empty()); // the driver shows nothing itself
}

TEST_F(CompTest, MessagesAreShownOnRequest)
{
    CComp::Result result;
    result.messages = {"first", "second"};
    result.ShowMessages();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"first", "second"}));
}

// The frame that also saves ebx, for code called from other generated code
// that keeps a counter in ebx.
TEST_F(CompTest, FrameSavingEbx)
{
    CComp::Buffer code = Buffer(m_code, 256, 200, "code");
    code.frame = pf::SectionCodeWriter::Frame::kEbpEbx;
    const CComp::Result result = CComp::CompileAll(
        m_synth.NextCallId(), Inputs({0x40}), Buffer(m_init, 256, 200, "init"), code, m_process.m_pBlock);
    EXPECT_EQ(Hex(m_code.As<BYTE>(), result.code.size),
        "55 53 8B EF " + Mov(0x41) + " " + Mov(0x42) + " " + Mov(0x43) + " 5B 5D C3");
    EXPECT_EQ(Hex(m_init.As<BYTE>(), result.init.size), "55 8B EF " + Mov(0x40) + " 5D C3");
}

// Stages 1 to 3 of a buffer that asks for it go through the store
// forwarding while the lane forms are on; otherwise, and in the init code,
// the bytes are the components' own. Either way the code computes the same.
TEST_F(CompTest, StoreForwardingWithTheLaneForms)
{
    struct Case {
        bool forwardStores;
        bool laneForms;
        bool forwarded;
    };
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.forwardStores << " " << c.laneForms);
        SetLaneFormsFlag(c.laneForms);
        pf_test::TestSoundProcess process(8192);
        TextInst* inst = nullptr;
        const std::vector<CInConnector*> inputs = TextSection(
            "movaps xmm0,a;addps xmm0,a;movaps b,xmm0;movaps xmm1,b;mulps xmm1,b;movaps c,xmm1;stage 0;"
            "movaps xmm0,a;movaps b,xmm0;movaps xmm1,b;movaps c,xmm1;",
            inst);
        CComp::Buffer code = Buffer(m_code, 256, 200, "code");
        code.forwardStores = c.forwardStores;
        const CComp::Result result = CComp::CompileAll(
            m_synth.NextCallId(), inputs, Buffer(m_init, 256, 200, "init"), code, process.m_pBlock);
        SetLaneFormsFlag(true);
        ASSERT_TRUE(result.code.runs && result.init.runs);
        const CCode& block = *inst->GetCode();
        const int32_t a = block.FindVar("a")->m_offset, cOffset = block.FindVar("c")->m_offset;
        // "movaps xmm1,b" as a register move from xmm0, and the init code's
        // load of b as written.
        const std::string code1 = Hex(m_code.As<BYTE>(), result.code.size);
        EXPECT_EQ(code1.find("0F 28 C8 0F 59 C8") != std::string::npos, c.forwarded) << code1;
        EXPECT_EQ(result.init.size, 3 + 4 * 7 + 2u);
        for (int lane = 0; lane < 4; ++lane) {
            const float value = 1.5f + float(lane);
            std::memcpy(process.m_pBlock + a + 4 * lane, &value, 4);
        }
        Run(m_code.Get(), process);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(process.SlotAt(cOffset + 4 * lane),
                (3.0f + 2.0f * float(lane)) * (3.0f + 2.0f * float(lane)));
    }
}

// Forwarding may lengthen code ("mov eax,b[1]" becomes "pshufd" and "movd",
// 11 bytes instead of 6); where that would push the function past the
// report limit or the capacity that the code as written keeps, the code as
// written goes in.
TEST_F(CompTest, StoreForwardingGivesWayWhereItWouldNotFit)
{
    struct Case {
        size_t capacity;
        int reportLimit;
        bool forwarded;
    };
    // As written the function is 3 + 26 + 2 = 31 bytes, forwarded 36.
    const Case cases[] = {{64, 40, true}, {64, 31, false}, {31, 20, false}, {36, 20, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.capacity << " " << c.reportLimit);
        TextInst* inst = nullptr;
        const std::vector<CInConnector*> inputs
            = TextSection("movaps xmm0,a;movaps b,xmm0;mov eax,b[1];mov c[0],eax;", inst);
        CComp::Buffer code = Buffer(m_code, c.capacity, c.reportLimit, "code too long");
        code.forwardStores = true;
        pf_test::TestSoundProcess process(8192);
        const CComp::Result result = CComp::CompileAll(
            m_synth.NextCallId(), inputs, Buffer(m_init, 256, 200, "init"), code, process.m_pBlock);
        EXPECT_TRUE(result.code.runs);
        EXPECT_EQ(result.code.size, c.forwarded ? 36u : 31u);
        const float lanes[4] = {1.0f, 2.0f, 3.0f, 4.0f};
        const CCode& block = *inst->GetCode();
        std::memcpy(process.m_pBlock + block.FindVar("a")->m_offset, lanes, sizeof lanes);
        Run(m_code.Get(), process);
        EXPECT_EQ(process.SlotAt(block.FindVar("c")->m_offset), 2.0f);
    }
}

} // namespace
