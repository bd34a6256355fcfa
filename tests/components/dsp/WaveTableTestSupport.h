// Pieces the wave table suites share: a set source of float arrays, a
// trigger probe, and the waves tables are built from.
#pragma once

#include <cmath>
#include <vector>

#include "components/dsp/SignalAnalysis.h"
#include "components/dsp/sources/WaveTable.h"
#include "core/graph/ValueRecords.h"

namespace wave_table_test {

using namespace signal_analysis;

constexpr int kPoints = CInstWaveTable::kPoints;

// A float array output answering the values set (null when `m_none`).
class ArraySource : public CInstBase {
public:
    using CInstBase::CInstBase;
    CFloatArray* R2L_GetFloatArray(int, short) override { return m_none ? nullptr : &m_values; }

    CFloatArray m_values;
    bool m_none = false;
};

// A trigger input that records the stamps it receives.
class TriggerProbe : public CInstBase {
public:
    using CInstBase::CInstBase;
    void L2R_TriggerId(int stamp, short) override { m_stamps.push_back(stamp); }

    std::vector<int> m_stamps;
};

inline std::vector<float> Saw()
{
    std::vector<float> points(kPoints);
    for (int i = 0; i < kPoints; ++i)
        points[size_t(i)] = 1.0f - 2.0f * float(i) / float(kPoints);
    return points;
}

inline std::vector<float> Square()
{
    std::vector<float> points(kPoints);
    for (int i = 0; i < kPoints; ++i)
        points[size_t(i)] = i < kPoints / 2 ? 1.0f : -1.0f;
    return points;
}

// The DFT of 256 values, in double precision.
inline std::vector<Complex> Spectrum(const float* values)
{
    std::vector<Complex> bins(values, values + kPoints);
    Fft(bins);
    return bins;
}

inline std::vector<float> Sine(float sign)
{
    std::vector<float> points(kPoints);
    for (int i = 0; i < kPoints; ++i)
        points[size_t(i)] = sign * float(std::sin(2 * kPi * i / kPoints));
    return points;
}

} // namespace wave_table_test
