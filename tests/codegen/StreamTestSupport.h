// Helpers of the stream code-generation tests (also used by the
// signal-processing component tests): stream components made from a text,
// a source whose output holds set lane values, texts of the conventions'
// own examples, and a small section owner over a test sound process.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "codegen/stream/Comp.h"
#include "codegen/stream/StreamBase.h"
#include "core/GraphTestSupport.h"
#include "core/graph/InConnector.h"
#include "platform/lowmem/LowMem.h"
#include "support/RegisterPatterns.h"

namespace stream_test {

// ---------------------------------------------------------------------------
// Texts
// One sample of delay: the input taken in stage 2, put out in stage 3.
inline const char* const kOneSampleDelay
    = "float temp=0.0;\r\nstage 2;\r\nmovaps xmm0,in0;\r\nmovaps temp,xmm0;\r\n"
      "stage 3;\r\nmovaps xmm0,temp;\r\nmovaps out0,xmm0;\r\n";
// out0 = in0 + in1.
inline const char* const kAdd = "movaps xmm0,in0;addps xmm0,in1;movaps out0,xmm0;";
// out0 counts 1, 2, 3 ... one per sample.
inline const char* const kCounter = "float one=1.0;movaps xmm0,out0;addps xmm0,one;movaps out0,xmm0;";

// ---------------------------------------------------------------------------
// A stream component whose text is given: assembled for the instance, or
// into a class-wide block when one is given.
class TextInst : public CInstDynBase2 {
public:
    TextInst(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, const CString& text,
        std::unique_ptr<CCode>* shared = nullptr)
        : CInstDynBase2(root, parent, symbol, 0, 0)
    {
        m_asmText = text;
        if (shared)
            CompileShared(*shared);
        else
            BuildCode();
    }

    // A setting changed: a new text, built again.
    void Rebuild(const CString& text)
    {
        m_asmText = text;
        BuildCode();
    }

    void InitSoundLane(int, CSoundProcessBase*, int lane, short) override { m_initLanes.push_back(lane); }

    std::vector<int> m_initLanes;
};

// A source of set lane values: no code; output 0 gets its four 32-bit lanes
// when the section initialises each lane.
class LaneSource : public CInstDynBase2 {
public:
    LaneSource(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, const std::array<uint32_t, 4>& bits)
        : CInstDynBase2(root, parent, symbol, 0, 0), m_bits(bits)
    { }

    static std::array<uint32_t, 4> Floats(const std::array<float, 4>& values)
    {
        std::array<uint32_t, 4> bits;
        std::memcpy(bits.data(), values.data(), sizeof bits);
        return bits;
    }
    static std::array<uint32_t, 4> Ints(const std::array<int32_t, 4>& values)
    {
        std::array<uint32_t, 4> bits;
        std::memcpy(bits.data(), values.data(), sizeof bits);
        return bits;
    }

    void InitSoundLane(int, CSoundProcessBase* process, int lane, short) override
    {
        if (m_outOffsets.empty() || !process || !process->GetDataBlock())
            return;
        std::memcpy(process->GetDataBlock() + m_outOffsets[0] + 4 * lane, &m_bits[size_t(lane)], 4);
    }

    std::array<uint32_t, 4> m_bits;
};

// ---------------------------------------------------------------------------
// The 32-bit lane of a data block, as a float or as its bits.
inline float LaneFloat(const BYTE* block, int offset, int lane)
{
    float value;
    std::memcpy(&value, block + offset + 4 * lane, 4);
    return value;
}

inline uint32_t LaneBits(const BYTE* block, int offset, int lane)
{
    uint32_t bits;
    std::memcpy(&bits, block + offset + 4 * lane, 4);
    return bits;
}

// Where `needle` (a block's finished stage code) first stands in the
// `size` bytes at `code`; -1 when nowhere.
inline int FindCode(const BYTE* code, size_t size, const BYTE* needle, size_t length)
{
    if (length == 0 || length > size)
        return -1;
    for (size_t at = 0; at + length <= size; ++at)
        if (std::memcmp(code + at, needle, length) == 0)
            return int(at);
    return -1;
}

// ---------------------------------------------------------------------------
// The section above the inputs of one component, run on a test process: its
// offsets from 4176, its code through CComp, a block of exactly its size,
// lanes 0 to 3 initialised with one stamp, the init code once.
class TestSection {
public:
    static constexpr int kBufferSize = 50000;
    static constexpr int kFirstOffset = 4176;

    TestSection(CSynthBase& root, std::vector<CInConnector*> inputs)
        : m_root(root), m_inputs(std::move(inputs)), m_code(kBufferSize, true), m_init(kBufferSize, true)
    { }

    bool Build()
    {
        const int stamp = m_root.NextCallId();
        m_size = kFirstOffset;
        for (CInConnector* input : m_inputs)
            input->AllocateOffsets(stamp, m_size);
        m_process = std::make_unique<pf_test::TestSoundProcess>(size_t(m_size));
        CComp::Buffer code{m_code.As<BYTE>(), m_code.Size(), 40000, "code", {}};
        CComp::Buffer init{m_init.As<BYTE>(), m_init.Size(), 40000, "init", {}};
        m_result = CComp::CompileAll(stamp, m_inputs, init, code, m_process->m_pBlock);
        for (int lane = 0; lane < 4; ++lane)
            for (CInConnector* input : m_inputs)
                input->InitSound(stamp, m_process.get(), lane);
        if (!m_result.code.runs || !m_result.init.runs)
            return false;
        pf_test::CallSectionDefined(m_init.Get(), m_process->m_pBlock, 0, Written());
        return true;
    }

    // ecx is the frame's index in blocks of blockSize frames. Each frame
    // runs from both register patterns.
    void Run(int frames, int blockSize = 256)
    {
        for (int frame = 0; frame < frames; ++frame)
            pf_test::CallSectionDefined(m_code.Get(), m_process->m_pBlock, frame % blockSize, Written());
    }

    float Lane(int input, int lane) const
    {
        return LaneFloat(m_process->m_pBlock, m_inputs[size_t(input)]->GetOffset(), lane);
    }
    const BYTE* Block() const { return m_process->m_pBlock; }
    const BYTE* Code() const { return m_code.As<BYTE>(); }
    const BYTE* InitCode() const { return m_init.As<BYTE>(); }
    // The block: the only memory the sections of these tests write.
    std::vector<pf_test::WrittenSpan> Written() const { return {{m_process->m_pBlock, size_t(m_size)}}; }

    CSynthBase& m_root;
    std::vector<CInConnector*> m_inputs;
    pf::LowBuffer m_code;
    pf::LowBuffer m_init;
    std::unique_ptr<pf_test::TestSoundProcess> m_process;
    CComp::Result m_result;
    int m_size = 0;
};

} // namespace stream_test
