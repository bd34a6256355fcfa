#include "components/data/arrays/Mipmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/graph/InConnector.h"
#include "components/shared/FftRoutines.h"

namespace {

constexpr int kSampleRate = 44100;
constexpr int kNyquist = 22050;
constexpr int kMaxStages = 5;
// Pi as the pre-filter's coefficient has always used it.
constexpr double kFilterPi = 3.14159;

// The level's tables, one stream after the other, through `stages` pairs of
// one-pole low-passes at coefficient a, states from 0.
void PreFilter(float* samples, int64_t count, int stages, double a)
{
    double s1[kMaxStages] = {};
    double s2[kMaxStages] = {};
    for (int64_t i = 0; i < count; ++i) {
        double x = samples[i];
        for (int j = 0; j < stages; ++j) {
            s1[j] = s1[j] + (x - s1[j]) * a;
            s2[j] = s2[j] + (s1[j] - s2[j]) * a;
            x = s2[j];
        }
        samples[i] = float(x);
    }
}

// One table band-limited by removing every partial from bin `low` up: bins
// low to n - low of its n = 2^m-point spectrum (both parts), forward and
// back; nothing when the band low..high-1 is empty. A real table's partial
// lives in a bin and its mirror, so a band cleared on one side only would
// leave each partial above the limit at half its amplitude; and level 0's
// band stops short of the Nyquist bin, which the mirrored band takes in.
void ClearBins(float* table, int size, int m, int low, int high)
{
    const int64_t n = int64_t(1) << m;
    if (low >= high)
        return;
    std::vector<double> re(size_t(n), 0.0);
    std::vector<double> im(size_t(n), 0.0);
    std::copy(table, table + size, re.begin());
    pf::FftInPlace(1, m, re.data(), im.data());
    for (int64_t k = low; k <= n - low; ++k) {
        re[size_t(k)] = 0.0;
        im[size_t(k)] = 0.0;
    }
    pf::FftInPlace(-1, m, re.data(), im.data());
    for (int i = 0; i < size; ++i)
        table[i] = float(re[size_t(i)]);
}

int CeilLog2(int size)
{
    int m = 0;
    while ((int64_t(1) << m) < size)
        ++m;
    return m;
}

} // namespace

void CInstMemToWaveArray::OnInLinkChanged(short inIndex)
{
    const CInConnector* in = GetInput(0);
    if (inIndex == 0 && in && in->GetLinkCount() == 0)
        OnAfterLoad();
}

int CInstMemToWaveArray::R2L_GetInt(int /*stamp*/, short index)
{
    if (index != 1 || m_tables == 0)
        return 0;
    return int(m_built.Blocks().size()) / m_tables;
}

void CInstMemToWaveArray::OnMemDeleted(CMemBlock* block)
{
    if (block == m_source)
        m_source = nullptr;
}

void CInstMemToWaveArray::Build(int stamp, const CMemBlock* source)
{
    m_tables = 0;
    if (!source)
        return;
    Settings settings;
    settings.size = PullInt(1, stamp);
    settings.maxc = PullFloat(2, stamp);
    settings.stack = std::clamp(PullInt(4, stamp), 0, kMaxStages);
    settings.temp = PullBoolean(5, stamp);
    settings.mmpo = PullFloat(3, stamp);
    if (settings.size <= 0 || settings.size > pf::data::kMaxArrayElements || !source->m_pData
        || source->m_size <= 0)
        return;

    const int64_t tables = source->m_size / (int64_t(4) * settings.size);
    const int base = kSampleRate / settings.size;
    const double levels
        = settings.mmpo > 0 && base > 0 ? std::trunc(settings.mmpo * std::log2(double(kNyquist) / base)) : 0;
    // Every count in 64 bits, and the whole under the Mem cap, before
    // anything is allocated.
    if (tables <= 0 || levels <= 0 || levels * double(tables) > pf::data::kMaxArrayElements
        || levels * double(tables) * settings.size * 4 > pf::kMaxMemBlockBytes)
        return;

    const int levelCount = int(levels);
    const int64_t levelFloats = tables * settings.size;
    pf::OwnedMem built(pf::NewMemBuffer(levelCount * levelFloats * 4));
    if (!built.Data())
        return;
    for (int i = 0; i < levelCount; ++i) {
        float* place = built.Data() + i * levelFloats;
        std::memcpy(place, source->m_pData, size_t(levelFloats) * sizeof(float));
        BuildLevel(settings, i, int(tables), place);
        for (int64_t k = 0; k < tables; ++k)
            built.AddBlock(place + k * settings.size, settings.size * 4, 0);
    }
    m_built = std::move(built);
    m_tables = int(tables);
}

void CInstMemToWaveArray::BuildLevel(const Settings& settings, int level, int tables, float* place) const
{
    const int size = settings.size;
    const float step = float(1.0 / settings.mmpo); // a fraction of an octave, as a 32-bit float
    if (!settings.temp) {
        const double cutoff = settings.maxc / std::pow(2.0, level * double(step));
        const double a = 1.0 - std::exp(-2.0 * kFilterPi * cutoff / kSampleRate);
        PreFilter(place, int64_t(tables) * size, settings.stack, a);
        return;
    }
    const int high = int((1.0 - 1.0 / std::pow(2.0, level * double(step) + 1.0)) * size - 1.0);
    const int low = int((size - high + 1) * 0.5);
    const int m = CeilLog2(size);
    for (int k = 0; k < tables; ++k)
        ClearBins(place + int64_t(k) * size, size, m, low, high);
}
