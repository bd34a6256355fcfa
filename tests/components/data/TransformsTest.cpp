// Transforms and graph arrays: FFT and iFFT with their change rule and
// stored form, Graph FFT's lengths, the biquad responses, Graph Create,
// Graph to Float and Graph To Point Array.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "components/data/ArrayTestSupport.h"
#include "components/data/arrays/Transforms.h"

namespace pf_data_test {
namespace {

using Transforms = ArrayTest;

TEST_F(Transforms, FftOfAnImpulseAndItsChangeRule)
{
    auto* fft = Build<CInstFft>(479);
    SetArray(m_sources[0], {1, 0, 0, 0});
    fft->L2R_TriggerId(1, 0);
    EXPECT_EQ(fft->m_real, (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(fft->m_imaginary, (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(ProbePins(), (std::vector<short>{0, 1}));
    EXPECT_EQ(fft->R2L_GetFloatArray(0, 1), &fft->m_imaginary);
    // The same input again: nothing changed, nothing sent.
    fft->L2R_TriggerId(2, 0);
    EXPECT_EQ(m_probe->m_triggers.size(), 2u);
    // Lengths 5 and 3: both 5 long, n = 4.
    SetArray(m_sources[0], {1, 1, 1, 1, 9});
    SetArray(m_sources[1], {0, 0, 0});
    fft->L2R_TriggerId(3, 0);
    EXPECT_EQ(fft->m_real, (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(ProbePins(), (std::vector<short>{0, 1, 0}));
    // Nothing in: nothing changes.
    m_sources[0]->m_array.reset();
    m_sources[1]->m_array.reset();
    fft->L2R_TriggerId(4, 0);
    EXPECT_EQ(fft->m_real.size(), 4u);

    // The inverse undoes the forward transform.
    auto* inverse = Build<CInstInverseFft>(480);
    SetArray(m_sources[0], {0.25f, 0.25f, 0.25f, 0.25f});
    inverse->L2R_TriggerId(5, 0);
    ASSERT_EQ(inverse->m_real.size(), 4u);
    EXPECT_NEAR(inverse->m_real[0], 1.0f, 1e-6);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_NEAR(inverse->m_real[i], 0.0f, 1e-6) << i;
}

TEST_F(Transforms, FftStoresBothArrays)
{
    const Bytes own = Bytes().I32(2).F32(1).F32(2).I32(1).F32(-3);
    auto* loaded = LoadRecord<CInstFft>(479, own, 94);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_real, (std::vector<float>{1, 2}));
    EXPECT_EQ(loaded->m_imaginary, (std::vector<float>{-3}));
    EXPECT_EQ(SavedEntry(loaded), EntryOf(479, own).Data());
    ExpectEveryCutRefused(479, own, 94);
    ExpectEveryCutRefused(480, own, 94);
}

TEST_F(Transforms, GraphFftTakesTheLargestPowerOfTwoUpTo16384)
{
    auto* graph = Build<CInstGraphFft>(178);
    struct Case {
        size_t count;
        size_t bins;
    };
    for (const Case& c : {Case{10000, 8192}, Case{20000, 16384}, Case{3, 2}, Case{1, 1}}) {
        SetArray(m_sources[0], std::vector<float>(c.count, 1.0f));
        graph->L2R_TriggerId(1, 0);
        EXPECT_EQ(graph->m_magnitudes.size(), c.bins) << c.count;
        EXPECT_EQ(graph->m_phases.size(), c.bins) << c.count;
        ASSERT_FALSE(graph->m_magnitudes.empty());
        EXPECT_NEAR(graph->m_magnitudes[0], float(c.bins), 1e-3) << c.count;
    }
    // An empty array still sends both; none sends nothing.
    m_probe->m_triggers.clear();
    SetArray(m_sources[0], {});
    graph->L2R_TriggerId(2, 0);
    EXPECT_EQ(ProbePins(), (std::vector<short>{0, 1}));
    m_sources[0]->m_array.reset();
    graph->OnAfterLoad();
    EXPECT_EQ(m_probe->m_triggers.size(), 2u);
    EXPECT_TRUE(graph->m_magnitudes.empty());
}

// Fed by its own output, a Graph FFT sends a new stamp at every pass; the
// loop ends where triggers near the end of the stack instead of running out.
TEST_F(Transforms, GraphFftFedByItsOwnOutputStops)
{
    auto* graph = Add<CInstGraphFft>(178);
    Wire(graph, 0, graph, 0);
    WatchOutputs(graph);
    graph->L2R_TriggerId(1, 0);
    EXPECT_GT(m_probe->m_triggers.size(), 100u);
    // Fed by both outputs, every pass would try twice at every level: once
    // cut, the rest of that push is dropped, and the next push runs again.
    Wire(graph, 1, graph, 0);
    graph->L2R_TriggerId(2, 0);
    m_probe->m_triggers.clear();
    graph->L2R_TriggerId(3, 0);
    EXPECT_GT(m_probe->m_triggers.size(), 100u);
}

TEST_F(Transforms, BiquadResponses)
{
    auto* magnitude = Build<CInstBiquadFrequencyResponse>(356);
    EXPECT_FALSE(magnitude->TriggerOnNewLink(0));
    m_sources[0]->m_float = 1.0f; // a0
    m_sources[3]->m_float = 1.0f; // b0
    m_sources[6]->m_float = 20.0f;
    m_sources[7]->m_float = 20000.0f;
    m_sources[8]->m_int = 8;
    m_sources[9]->m_float = 44100.0f;
    EXPECT_EQ(*magnitude->R2L_GetFloatArray(1, 0), std::vector<float>(8, 1.0f));
    m_sources[10]->m_bool = true; // logA
    m_sources[11]->m_bool = true; // logF
    magnitude->L2R_TriggerId(2, 0);
    EXPECT_EQ(magnitude->m_result, std::vector<float>(8, 0.0f));
    // An n beyond the bound changes nothing; n = 0 empties.
    m_sources[8]->m_int = INT_MAX;
    magnitude->L2R_TriggerId(3, 0);
    EXPECT_EQ(magnitude->m_result.size(), 8u);
    m_sources[8]->m_int = 0;
    magnitude->L2R_TriggerId(4, 0);
    EXPECT_TRUE(magnitude->m_result.empty());

    // A one-sample delay in the numerator (H = z^-1): |H|^2 = 1 and the
    // phase atan2(Re, -Im) = atan2(cos w, sin w) = pi/2 - w.
    auto* phase = Build<CInstBiquadPhaseResponse>(357);
    m_sources[1]->m_float = 1.0f; // a1
    m_sources[3]->m_float = 1.0f; // b0
    m_sources[6]->m_float = 0.0f;
    m_sources[7]->m_float = 11025.0f;
    m_sources[8]->m_int = 4;
    m_sources[9]->m_float = 44100.0f;
    const std::vector<float>& result = *phase->R2L_GetFloatArray(1, 0);
    ASSERT_EQ(result.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const double w = 6.283185307179586 * (11025.0 * i / 4) / 44100.0;
        EXPECT_NEAR(result[size_t(i)], 3.141592653589793 / 2 - w, 1e-6) << i;
    }
}

TEST_F(Transforms, GraphCreateSendsEachChange)
{
    auto* graph = Build<CInstGraphCreate>(182);
    m_sources[0]->m_int = 4;
    graph->L2R_TriggerId(1, 0);
    m_sources[1]->m_int = 2;
    m_sources[2]->m_float = 0.5f;
    graph->L2R_TriggerId(2, 3);
    EXPECT_EQ(graph->m_values, (std::vector<float>{0, 0, 0.5f, 0}));
    EXPECT_EQ(m_probe->m_triggers.size(), 2u);
    graph->L2R_TriggerId(3, 3);
    graph->L2R_TriggerId(4, 0); // the same N
    m_sources[1]->m_int = 4;
    graph->L2R_TriggerId(5, 3); // outside
    graph->L2R_TriggerId(6, 1);
    graph->L2R_TriggerId(7, 2);
    for (int n : {0, -1, INT_MAX}) {
        m_sources[0]->m_int = n;
        graph->L2R_TriggerId(8, 0);
    }
    EXPECT_EQ(m_probe->m_triggers.size(), 2u);
    EXPECT_EQ(graph->m_values.size(), 4u);
    graph->OnAfterLoad();
    EXPECT_EQ(m_probe->m_triggers.size(), 3u);

    const Bytes own = Bytes().I32(3).F32(1).F32(0.5f).F32(-2);
    auto* loaded = LoadRecord<CInstGraphCreate>(182, own, 94);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_values, (std::vector<float>{1, 0.5f, -2}));
    EXPECT_EQ(SavedEntry(loaded), EntryOf(182, own).Data());
    ExpectEveryCutRefused(182, own, 94);
}

TEST_F(Transforms, GraphToFloatAndPoints)
{
    auto* toFloat = Build<CInstGraphToFloat>(183);
    SetArray(m_sources[0], {3, 4});
    m_sources[1]->m_int = 1;
    toFloat->L2R_TriggerId(1, 0);
    EXPECT_EQ(toFloat->R2L_GetFloat(0, 0), 4.0f);
    toFloat->L2R_TriggerId(2, 1);
    m_sources[1]->m_int = 2;
    toFloat->L2R_TriggerId(3, 1);
    EXPECT_EQ(toFloat->R2L_GetFloat(0, 0), 4.0f);
    EXPECT_EQ(m_probe->m_triggers.size(), 1u);

    auto* points = Build<CInstGraphToPointArray>(242);
    EXPECT_FALSE(points->TriggerOnNewLink(1));
    SetArray(m_sources[0], {1, 2, 3});
    SetArray(m_sources[1], {4, 5, 6, 7, 8});
    CPointBuffer* buffer = points->R2L_GetPointArray(1, 0);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->m_count, 3);
    EXPECT_EQ(buffer->m_pData[2].x, 3.0f);
    EXPECT_EQ(buffer->m_pData[2].y, 6.0f);
    EXPECT_EQ(points->R2L_GetPointArray(2, 0), buffer); // kept at the same count
    points->L2R_TriggerId(3, 0);
    EXPECT_TRUE(m_probe->m_triggers.empty());
    m_sources[1]->m_array.reset();
    EXPECT_EQ(points->R2L_GetPointArray(4, 0), nullptr);
    EXPECT_EQ(points->m_points.get(), nullptr);
}

} // namespace
} // namespace pf_data_test
