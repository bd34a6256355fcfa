// The fixture of the signal-processing component tests: the program's
// start-up as far as these components need it (the built-in symbols, the
// core's and this folder's components), an engine root per test whose root
// module holds the test's components, and helpers that make components by
// type id, link them, and feed them set lane values.
//
// Every test holds the graph mutex for its whole life, destruction included,
// as the GUI thread holds it around the walks it starts.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "codegen/assemblers/ProcessorFeatures.h"
#include "codegen/StreamTestSupport.h"
#include "components/dsp/DspComponents.h"
#include "components/dsp/streams/OfflineSection.h"
#include "components/dsp/streams/PolyToMono.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/Symbol.h"
#include "core/symbol/SymbolLibrary.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "support/CoreWorld.h"
#include "support/RootComponents.h"
#include "symbols/BuiltinSymbols.h"

namespace dsp_test {

using namespace pf::conn;
using stream_test::LaneSource;
using stream_test::TextInst;

// A value output whose answers are set: R2L_GetFloat, R2L_GetInt and
// R2L_GetBoolean.
class ValueSource : public CInstBase {
public:
    ValueSource(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, float value)
        : CInstBase(root, parent, symbol, 0, 0), m_value(value)
    { }
    float R2L_GetFloat(int, short) override { return m_value; }
    int R2L_GetInt(int, short) override { return int(m_value); }
    bool R2L_GetBoolean(int, short) override { return m_value != 0; }

    float m_value;
};

// A Mem output answering the block set (the wave readers', writers' and
// tables' suites).
class MemSource : public CInstBase {
public:
    using CInstBase::CInstBase;
    CMemBlock* R2L_GetMem(int, short) override { return m_block; }

    CMemBlock* m_block = nullptr;
};

struct ProcessDelete {
    void operator()(CSoundProcess* process) const { process->Delete(nullptr); }
};
using ProcessPtr = std::unique_ptr<CSoundProcess, ProcessDelete>;

struct GraphLock {
    std::lock_guard<pf::RankedRecursiveMutex> m_graph{pf::GraphMutex()};
};

class DspTest : public GraphLock, public ::testing::Test, protected pf_test::RootComponents {
protected:
    CSynth* BuilderEngine() override { return m_engine.get(); }

    static void SetUpTestSuite()
    {
        s_world = std::make_unique<pf_test::CoreWorld>(pf::BuiltinSymbolBuilders(), pf::EngineServices(),
            std::vector<pf::ComponentFolderRegistration>{&pf::RegisterDspComponents});
        ASSERT_TRUE(s_world->AllComponentsRegistered());
    }
    static void TearDownTestSuite()
    {
        ClearOwnSymbols();
        s_world.reset();
    }
    void SetUp() override
    {
        pf::MessageService::Instance().ClearRecord();
        pf::MessageService::Instance().SetEchoToStderr(false);
    }
    void TearDown() override
    {
        SetSse2Flag(ProcessorReportsSse2());
        SetLaneFormsFlag(true);
        pf::MessageService::Instance().SetEchoToStderr(true);
    }

    static std::vector<std::string> Messages() { return pf::MessageService::Instance().Recorded(); }

    LaneSource* Source(const std::array<uint32_t, 4>& bits, int type = Poly)
    {
        return Add<LaneSource>(OwnSymbol({}, {type}), bits);
    }
    LaneSource* Floats(const std::array<float, 4>& values, int type = Poly)
    {
        return Source(LaneSource::Floats(values), type);
    }
    TextInst* Text(const std::vector<int>& inputs, const std::vector<int>& outputs, const CString& text)
    {
        return Add<TextInst>(OwnSymbol(inputs, outputs), text);
    }

    // A Float, Int or Boolean output answering `value`.
    ValueSource* Value(float value, int type = Float)
    {
        return Add<ValueSource>(OwnSymbol({}, {type}), value);
    }

    // Lane `lane` of input `input` after each of `frames` frames.
    static std::vector<double> Render(
        pf::OfflineSection& section, int frames, int input = 0, int lane = 0, int blockSize = 256)
    {
        std::vector<double> samples(static_cast<size_t>(frames));
        for (double& sample : samples) {
            section.Run(1, blockSize);
            sample = section.GetLane(input, lane);
        }
        return samples;
    }

    // Whether the signal changes only on samples whose index in its block
    // of `blockSize` frames has its two low bits 0, and does change there.
    static ::testing::AssertionResult ChangesAtQuarterRate(const std::vector<double>& x, int blockSize)
    {
        int changes = 0;
        for (size_t n = 1; n < x.size(); ++n) {
            if (x[n] == x[n - 1])
                continue;
            if ((int(n) % blockSize & 3) != 0)
                return ::testing::AssertionFailure() << "changes at sample " << n;
            ++changes;
        }
        if (changes == 0)
            return ::testing::AssertionFailure() << "never changes";
        return ::testing::AssertionSuccess() << changes << " changes";
    }

    // A StreamBoolean that turns true on sample `at` and stays true.
    CInstBase* TrueFrom(int at)
    {
        CString text;
        text.Format("float n=0.0;float one=1.0;float at=%d;movaps xmm0,n;cmpps xmm0,at,5;movaps out0,xmm0;"
                    "movaps xmm1,n;addps xmm1,one;movaps n,xmm1;",
            at);
        return Text({}, {StreamBoolean}, text);
    }

    // The four lanes of an input of the section, as bits.
    static std::array<uint32_t, 4> Bits(const pf::OfflineSection& section, int input = 0)
    {
        std::array<uint32_t, 4> bits;
        for (int lane = 0; lane < 4; ++lane)
            bits[size_t(lane)] = section.GetLaneBits(input, lane);
        return bits;
    }

    std::unique_ptr<CSynth> m_engine = std::make_unique<CSynth>();

    static inline std::unique_ptr<pf_test::CoreWorld> s_world;
};

// ---------------------------------------------------------------------------
// A poly section ended by Poly to Mono, whose Mono output a main section
// reads, compiled as the engine compiles it; voices are started in sound
// processes of the test's own.
class PolySectionTest : public DspTest {
protected:
    // Poly to Mono reading output `output` of `head`, and the main section
    // reading its Mono output.
    CInstPolyToMono* PolyToMono(CInstBase* head, int output = 0)
    {
        auto* polyToMono = Make<CInstPolyToMono>(8);
        if (head)
            Connect(head, output, polyToMono, 0);
        m_section = std::make_unique<pf::OfflineSection>(*m_engine, 1, Mono);
        m_section->Connect(polyToMono, 0, 0);
        return polyToMono;
    }
    // An engine compile's steps for the poly section and the main section.
    void Compile(CInstPolyToMono* polyToMono)
    {
        const int stamp = m_engine->NextCallId();
        int size = CSoundProcess::kHeaderSize;
        polyToMono->SetVoiceData(stamp, size);
        ASSERT_TRUE(m_section->Build());
        polyToMono->RebuildVoiceLinks(stamp, m_section->GetDataBlock());
    }
    CSoundProcess* NewProcess(CInstPolyToMono* polyToMono, int extra = 0)
    {
        m_processes.emplace_back(new CSoundProcess(m_engine.get(), polyToMono->GetVoiceDataSize(0) + extra));
        return m_processes.back().get();
    }
    // A voice in the lane of a process registered with Poly to Mono: the
    // lane gated and started as a voice source starts it.
    void StartVoice(CInstPolyToMono* polyToMono, CSoundProcess* process, int lane)
    {
        polyToMono->OnVoiceProcessNew(process);
        process->StartLane(lane, 60, 100);
        polyToMono->OnVoiceLaneStart(m_engine->NextCallId(), process, lane);
    }

    std::unique_ptr<pf::OfflineSection> m_section;
    std::vector<ProcessPtr> m_processes;
};

} // namespace dsp_test
