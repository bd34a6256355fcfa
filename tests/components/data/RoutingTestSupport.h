// The fixture of the Selector's and the Multiplexer's stream tests: the
// signal-processing tests' engine and lane sources with this folder's
// components registered, links made as the editor makes them (both
// connectors told), and components that record what the routing
// components pass on in a compiled section.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "components/data/DataComponents.h"
#include "components/dsp/DspTestSupport.h"
#include "core/graph/InitDataContext.h"
#include "engine/SoundProcess.h"
#include "platform/win32/Locks.h"

namespace routing_test {

using namespace pf::conn;
using stream_test::LaneSource;

// A stream output that records the initialisation requests reaching it:
// the request's active flag, and the sound process's.
class InitRecorder : public CInstBase {
public:
    using CInstBase::CInstBase;

    void R2L_InitData(int, CInitDataContext* context, short) override
    {
        m_dataActive.push_back(context->m_bActive);
    }
    void R2L_InitSound(int, CSoundProcessBase* process, int, short) override
    {
        m_soundActive.push_back(static_cast<CSoundProcess*>(process)->m_bAccepting);
    }

    std::vector<int> m_dataActive;
    std::vector<int> m_soundActive;
};

// A stream input that records the recompile requests coming down to it and
// whether the engine mutex was held; with a section, it rebuilds it as an
// audio output recompiles.
class RecompileRecorder : public CInstBase {
public:
    using CInstBase::CInstBase;

    void L2R_ReLink(int, short) override
    {
        m_engineHeld.push_back(pf::EngineMutex().IsHeldByCurrentThread());
        if (m_section)
            m_section->Build();
    }

    std::vector<bool> m_engineHeld;
    pf::OfflineSection* m_section = nullptr;
};

class RoutingStreamTest : public dsp_test::DspTest {
protected:
    static void SetUpTestSuite()
    {
        s_world = std::make_unique<pf_test::CoreWorld>(pf::BuiltinSymbolBuilders(), pf::EngineServices(),
            std::vector<pf::ComponentFolderRegistration>{
                &pf::RegisterDspComponents, &pf::RegisterDataComponents});
        ASSERT_TRUE(s_world->AllComponentsRegistered());
    }

    // A link of the root module with both connectors told.
    CLink* LinkNotified(CInstBase* from, int out, CInstBase* to, int in)
    {
        CLink* link = Root()->CreateLink(from, to, out, in);
        if (link) {
            link->GetStart()->LinksChanged();
            link->GetEnd()->OnLinksChanged();
        }
        return link;
    }
    // Poly sources whose four lanes are n + 0.25 * lane for n = 1, 2, ...
    std::vector<LaneSource*> LaneSources(int count)
    {
        std::vector<LaneSource*> sources;
        for (int n = 1; n <= count; ++n)
            sources.push_back(Floats({float(n), n + 0.25f, n + 0.5f, n + 0.75f}));
        return sources;
    }
    InitRecorder* NewInitRecorder() { return Add<InitRecorder>(OwnSymbol({}, {Poly}), BYTE(0), BYTE(0)); }
    RecompileRecorder* NewRecompileRecorder()
    {
        return Add<RecompileRecorder>(OwnSymbol({Poly}, {}), BYTE(0), BYTE(0));
    }
    // The 14 bytes of the copy from one slot to another.
    static std::vector<BYTE> SlotCopy(int from, int to)
    {
        std::vector<BYTE> bytes = {0x0F, 0x28, 0x85, 0, 0, 0, 0, 0x0F, 0x29, 0x85, 0, 0, 0, 0};
        std::memcpy(&bytes[3], &from, 4);
        std::memcpy(&bytes[10], &to, 4);
        return bytes;
    }
    static bool CodeHas(const pf::OfflineSection& section, const std::vector<BYTE>& needle)
    {
        return stream_test::FindCode(
                   section.GetCode(), pf::OfflineSection::kBufferSize, needle.data(), needle.size())
            >= 0;
    }
    static std::array<float, 4> Lanes(const pf::OfflineSection& section, int input = 0)
    {
        return {section.GetLane(input, 0), section.GetLane(input, 1), section.GetLane(input, 2),
            section.GetLane(input, 3)};
    }
    static std::array<float, 4> LanesOf(int n) { return {float(n), n + 0.25f, n + 0.5f, n + 0.75f}; }
};

} // namespace routing_test
