#pragma once
// Helpers of the array, transform and Mem component tests: a fixture that
// puts a source of the matching type on every input of a component and a
// probe on its outputs; a Mem reader that re-reads on every trigger and logs
// what it takes and what it is told, and a Mem source whose block the test
// owns and destroys itself (the death of a block with no trigger before it).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "components/data/DataTestSupport.h"
#include "engine/MemBlock.h"

namespace pf_data_test {

class ArrayTest : public DataTest {
protected:
    // A component of the type id with a source of the pin's type on each
    // input and one probe input on each output.
    template <class T> T* Build(short typeId)
    {
        T* inst = Add<T>(typeId);
        m_sources.clear();
        for (int i = 0; i < inst->GetInputCount(); ++i) {
            m_sources.push_back(NewSource(inst->m_inputs[size_t(i)]->GetType()));
            Wire(m_sources.back(), 0, inst, i);
        }
        WatchOutputs(inst);
        return inst;
    }
    // A new probe on every output of the component.
    void WatchOutputs(CInstBase* inst)
    {
        m_probe = NewProbe(Trigger, nullptr, std::max(1, inst->GetOutputCount()));
        for (int i = 0; i < inst->GetOutputCount(); ++i)
            Wire(inst, i, m_probe, i);
    }
    static void SetArray(ValueSource* source, const std::vector<float>& values)
    {
        source->m_array = std::make_unique<CFloatArray>(values);
    }
    // The pulls the sources answered.
    size_t Pulls() const
    {
        size_t count = 0;
        for (const ValueSource* source : m_sources)
            count += source->m_pullStamps.size();
        return count;
    }
    // The outputs the probe heard from, in order.
    std::vector<short> ProbePins() const
    {
        std::vector<short> pins;
        for (const TriggerProbe::Trigger& trigger : m_probe->m_triggers)
            pins.push_back(trigger.pin);
        return pins;
    }

    std::vector<ValueSource*> m_sources;
    TriggerProbe* m_probe = nullptr;
};

// A reader of a type whose drop routine the fixture installs (345, the
// stereo wave writer's id, which no component of the data folder uses).
class ReaderProbe : public CInstBase {
public:
    using CInstBase::CInstBase;
    ~ReaderProbe() override { pf::LeaveMemBlock(m_block, this); }

    void L2R_TriggerId(int /*stamp*/, short /*index*/) override
    {
        if (!m_rereads)
            return;
        CMemBlock* block = m_inputs[0]->GetMem(NextCallId());
        if (block == m_block)
            return;
        pf::LeaveMemBlock(m_block, this);
        m_block = block;
        pf::TakeMemBlock(m_block, this);
        m_log.push_back("take " + std::to_string(block ? block->m_size : 0));
    }
    static void Drop(CInstBase* reader, CMemBlock* block)
    {
        auto* probe = static_cast<ReaderProbe*>(reader);
        probe->m_log.push_back("drop " + std::to_string(block->m_size));
        if (block == probe->m_block)
            probe->m_block = nullptr;
    }

    CMemBlock* m_block = nullptr;
    bool m_rereads = true;
    std::vector<std::string> m_log;
};

// Answers its block, which the test fills and destroys.
class MemSource : public CInstBase {
public:
    using CInstBase::CInstBase;
    CMemBlock* R2L_GetMem(int /*stamp*/, short /*index*/) override { return m_block.get(); }

    // A block over `count` floats of m_data.
    CMemBlock* Make(const std::vector<float>& values)
    {
        m_data = values;
        m_block = std::make_unique<CMemBlock>(m_data.data(), int(m_data.size() * sizeof(float)), 0);
        return m_block.get();
    }

    std::vector<float> m_data;
    std::unique_ptr<CMemBlock> m_block;
};

class MemTest : public ArrayTest {
protected:
    static constexpr short kProbeType = 345;
    static constexpr short kSourceType = 901;

    // The probes' drop routine and symbols outlive every test's engine,
    // whose teardown destroys blocks that probes may still hold.
    static void SetUpTestSuite()
    {
        ArrayTest::SetUpTestSuite();
        pf::RegisterMemDropRoutine(kProbeType, &ReaderProbe::Drop);
    }
    static void TearDownTestSuite()
    {
        pf::RegisterMemDropRoutine(kProbeType, nullptr);
        Symbols().clear();
        ArrayTest::TearDownTestSuite();
    }

    ReaderProbe* NewReader(CInstBase* from, int output = 0)
    {
        CSymbol* symbol = NewPinSymbol(kProbeType, true);
        auto* reader = new ReaderProbe(&m_synth, m_top, symbol, 0, 0);
        m_top->GetContent()->AddInst(reader);
        Wire(from, output, reader, 0);
        return reader;
    }
    MemSource* NewMemSource()
    {
        auto* source = new MemSource(&m_synth, m_top, NewPinSymbol(kSourceType, false), 0, 0);
        m_top->GetContent()->AddInst(source);
        return source;
    }

private:
    static std::vector<std::unique_ptr<CSymbol>>& Symbols()
    {
        static std::vector<std::unique_ptr<CSymbol>> symbols;
        return symbols;
    }
    static CSymbol* NewPinSymbol(short typeId, bool input)
    {
        Symbols().push_back(pf::GetSymbolLibrary()->NewSymbol(typeId));
        CSymbol* symbol = Symbols().back().get();
        symbol->SetExtent(-1, 0, 8, 3);
        if (input)
            symbol->AddInput(pf::conn::Mem, 0, 1, "in");
        else
            symbol->AddOutput(pf::conn::Mem, 6, 1, "out");
        return symbol;
    }
};

} // namespace pf_data_test
