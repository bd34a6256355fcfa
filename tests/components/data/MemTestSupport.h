#pragma once
// Helpers of the Mem component tests: a Mem reader that re-reads on every
// trigger and logs what it takes and what it is told, and a Mem source
// whose block the test owns and destroys itself (the death of a block with
// no trigger before it).
#include <memory>
#include <string>
#include <vector>

#include "components/data/DataTestSupport.h"
#include "exe/MemBlock.h"

namespace pf_data_test {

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

class MemTest : public DataTest {
protected:
    static constexpr short kProbeType = 345;
    static constexpr short kSourceType = 901;

    void SetUp() override
    {
        DataTest::SetUp();
        pf::RegisterMemDropRoutine(kProbeType, &ReaderProbe::Drop);
    }
    void TearDown() override
    {
        pf::RegisterMemDropRoutine(kProbeType, nullptr);
        DataTest::TearDown();
    }
    // The symbols outlive every test's engine.
    static void TearDownTestSuite()
    {
        Symbols().clear();
        DataTest::TearDownTestSuite();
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
