/*
 * Components that turn float arrays into other float arrays, single values or points. Two styles
 * of work meet here: the FFTs, the spectrum, the editable array and the element picker do their
 * work on a trigger, keep the result in members and hand it out when pulled. The biquad responses
 * fill m_result in Compute, with Element supplied by each subclass, while the point array is built
 * anew inside the pull itself. Inputs that are missing or out of range mostly leave the previous
 * result standing, but the spectrum and the point array drop theirs.
 */
#include "components/data/arrays/Transforms.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "components/shared/FftRoutines.h"
#include "platform/mfc/Archive.h"

namespace {

// 2 pi as the sweeps have always used it.
constexpr double kTwoPi = 6.283185307179586;

// The largest spectrum Graph FFT takes.
constexpr int kMaxGraphFftLength = 16384;

// The largest power of two not above `length` and its exponent (0 and -1
// for a length below 1), found by halving.
int PowerOfTwoBelow(size_t length, int& exponent)
{
    exponent = -1;
    if (length < 1)
        return 0;
    exponent = 0;
    // Each halving drops the lowest bit, so the count of halvings is the exponent: 1000 goes 500,
    // 250, 125, 62, 31, 15, 7, 3, 1, nine steps, giving 512.
    while (length >= 2) {
        length /= 2;
        ++exponent;
    }
    return 1 << exponent;
}

// Whether the arrays differ in length or in any element's bits.
bool Differ(const CFloatArray& a, const CFloatArray& b)
{
    if (a.size() != b.size())
        return true;
    // Comparing bits rather than values makes a NaN equal to the same NaN, so an unchanged result
    // holding NaNs is not sent again; 0 and -0 count as different.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return true;
    return false;
}

} // namespace

// ===========================================================================
// CInstFft, CInstInverseFft
// ===========================================================================

void CInstFft::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    pf::data::ReadFloats(archive, m_real);
    pf::data::ReadFloats(archive, m_imaginary);
}

void CInstFft::SaveData(CArchive& archive)
{
    pf::data::WriteFloats(archive, m_real);
    pf::data::WriteFloats(archive, m_imaginary);
}

void CInstFft::L2R_TriggerId(int stamp, short /*index*/)
{
    // Both inputs are taken as copies because they are resized below, and a missing one becomes an
    // empty array, which then counts as all zeros.
    std::vector<float> re = PullFloatArrayCopy(0, stamp).value_or(CFloatArray());
    std::vector<float> im = PullFloatArrayCopy(1, stamp).value_or(CFloatArray());
    const size_t length = std::max(re.size(), im.size());
    int m = 0;
    const int n = PowerOfTwoBelow(length, m);
    // Only when both inputs are empty is n 0; the stored results then stay and nothing is sent.
    if (n == 0)
        return;
    // Padding goes to the longer length so that the first n elements exist in both. With 6 real
    // and 3 imaginary values, both become 6 long and the transform takes the first 4.
    re.resize(length, 0.0f);
    im.resize(length, 0.0f);
    std::vector<double> x(re.begin(), re.begin() + n);
    std::vector<double> y(im.begin(), im.begin() + n);
    pf::FftInPlace(Direction(), m, x.data(), y.data());
    const CFloatArray real(x.begin(), x.end());
    const CFloatArray imaginary(y.begin(), y.end());
    // Each output is compared and sent on its own, under the incoming stamp, so a change in one
    // part does not trigger the other.
    if (Differ(real, m_real)) {
        m_real = real;
        PassOn(stamp, 0);
    }
    if (Differ(imaginary, m_imaginary)) {
        m_imaginary = imaginary;
        PassOn(stamp, 1);
    }
}

CFloatArray* CInstFft::R2L_GetFloatArray(int /*stamp*/, short index)
{
    if (index == 0)
        return &m_real;
    return index == 1 ? &m_imaginary : nullptr;
}

// ===========================================================================
// CInstGraphFft
// ===========================================================================

void CInstGraphFft::OnAfterLoad()
{
    Compute();
}

void CInstGraphFft::L2R_TriggerId(int /*stamp*/, short /*index*/)
{
    Compute();
}

CFloatArray* CInstGraphFft::R2L_GetFloatArray(int /*stamp*/, short index)
{
    if (index == 0)
        return &m_magnitudes;
    return index == 1 ? &m_phases : nullptr;
}

void CInstGraphFft::Compute()
{
    // The input is pulled under a new id, not the trigger's stamp, which lets loading and triggers
    // share this method.
    const CFloatArray* array = PullFloatArray(0, NextCallId());
    m_magnitudes.clear();
    m_phases.clear();
    // Without an array both results are left empty and no output is sent; an empty array, by
    // contrast, gives n = 0 below and the empty results are sent.
    if (!array)
        return;
    int m = 0;
    // Both operands of the minimum are powers of two, so the capped length still is one: 40000
    // samples give 32768, cut to 16384.
    const int n = std::min(PowerOfTwoBelow(array->size(), m), kMaxGraphFftLength);
    if (n > 0) {
        // The transform works in place: m_magnitudes goes in holding the samples and comes out
        // holding the magnitudes.
        m_magnitudes.assign(array->begin(), array->begin() + n);
        m_phases.assign(size_t(n), 0.0f);
        pf::MagnitudePhaseSpectrum(m_magnitudes.data(), m_phases.data(), n);
    }
    // Sent only after both arrays are complete, so a receiver of the first output can already pull
    // matching phases.
    SendFresh(0);
    SendFresh(1);
}

// ===========================================================================
// The biquad responses
// ===========================================================================

bool CInstBiquadResponseBase::TriggerOnNewLink(short /*inIndex*/)
{
    return false;
}

void CInstBiquadResponseBase::Compute(int stamp)
{
    double a[3];
    double b[3];
    for (int i = 0; i < 3; ++i)
        a[i] = PullFloat(i, stamp);
    for (int i = 0; i < 3; ++i)
        b[i] = PullFloat(3 + i, stamp);
    const double start = PullFloat(6, stamp);
    const double end = PullFloat(7, stamp);
    const int n = PullInt(8, stamp);
    const double rate = PullFloat(9, stamp);
    // The comparison comes first so that a response without this input, index -1, never pulls it.
    const bool logA = LogAmplitudeInput() >= 0 && PullBoolean(LogAmplitudeInput(), stamp);
    const bool logF = PullBoolean(LogFrequencyInput(), stamp);
    // A count above the limit keeps the previous result, whereas zero or a negative count empties
    // it.
    if (n > pf::data::kMaxArrayElements)
        return;
    m_result.clear();
    if (n <= 0)
        return;
    m_result.resize(size_t(n));
    const double logStart = std::log10(start);
    const double logEnd = std::log10(end);
    for (int i = 0; i < n; ++i) {
        // Dividing by n, not n - 1, leaves the end out: 100 to 200 in 4 steps gives 100, 125, 150,
        // 175. The logarithmic sweep spaces the exponents the same way, so 10 to 1000 in 2 steps
        // gives 10 and 100.
        const double f
            = logF ? std::pow(10.0, logStart + i * (logEnd - logStart) / n) : start + i * (end - start) / n;
        m_result[size_t(i)] = float(Element(a, b, kTwoPi * f / rate, logA));
    }
}

double CInstBiquadFrequencyResponse::Element(const double* a, const double* b, double w, bool logA) const
{
    // The squared magnitude of a0 + a1 z^-1 + a2 z^-2 on the unit circle, expanded into cosines so
    // that no complex numbers are needed. For 1, 2, 1 at w = 0 it is 6 + 8 + 2 = 16, the square of
    // their sum.
    const double numerator = a[0] * a[0] + a[1] * a[1] + a[2] * a[2] + 2 * a[1] * (a[0] + a[2]) * std::cos(w)
        + 2 * a[0] * a[2] * std::cos(2 * w);
    const double denominator = b[0] * b[0] + b[1] * b[1] + b[2] * b[2]
        + 2 * b[1] * (b[0] + b[2]) * std::cos(w) + 2 * b[0] * b[2] * std::cos(2 * w);
    const double power = numerator / denominator;
    // The value is already a power, hence the factor 10 rather than 20 for decibels.
    return logA ? 10 * std::log10(power) : power;
}

double CInstBiquadPhaseResponse::Element(const double* a, const double* b, double w, bool /*logA*/) const
{
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = std::polar(1.0, -2 * w);
    const std::complex<double> h = (a[0] + a[1] * z1 + a[2] * z2) / (b[0] + b[1] * z1 + b[2] * z2);
    // Swapping the parts this way adds the quarter turn: H = 1 gives pi/2 and H = -i gives 0.
    return std::atan2(h.real(), -h.imag());
}

// ===========================================================================
// CInstGraphCreate
// ===========================================================================

void CInstGraphCreate::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    pf::data::ReadFloats(archive, m_values);
}

void CInstGraphCreate::SaveData(CArchive& archive)
{
    pf::data::WriteFloats(archive, m_values);
}

void CInstGraphCreate::OnAfterLoad()
{
    SendFresh(0);
}

void CInstGraphCreate::L2R_TriggerId(int /*stamp*/, short index)
{
    if (index == 0) {
        const int count = PullInt(0, NextCallId());
        // A count equal to the current length changes nothing and is not sent; resizing keeps the
        // leading values and fills new places with zeros.
        if (count <= 0 || size_t(count) == m_values.size() || count > pf::data::kMaxArrayElements)
            return;
        m_values.resize(size_t(count), 0.0f);
        SendFresh(0);
    } else if (index == 3) {
        const int at = PullInt(1, NextCallId());
        const float value = PullFloat(2, NextCallId());
        if (!pf::IsValidIndex(m_values, at))
            return;
        const float old = m_values[size_t(at)];
        m_values[size_t(at)] = value;
        if (old != value)
            SendFresh(0);
    }
}

CFloatArray* CInstGraphCreate::R2L_GetFloatArray(int /*stamp*/, short /*index*/)
{
    return &m_values;
}

// ===========================================================================
// CInstGraphToFloat
// ===========================================================================

float CInstGraphToFloat::R2L_GetFloat(int /*stamp*/, short /*index*/)
{
    return m_value;
}

void CInstGraphToFloat::L2R_TriggerId(int /*stamp*/, short /*index*/)
{
    const CFloatArray* array = PullFloatArray(0, NextCallId());
    if (!array || array->empty())
        return;
    const int at = PullInt(1, NextCallId());
    if (!pf::IsValidIndex(*array, at))
        return;
    const float value = (*array)[size_t(at)];
    // m_value starts at 0, so a first picked element of 0 is not sent either.
    if (value == m_value)
        return;
    m_value = value;
    SendFresh(0);
}

// ===========================================================================
// CInstGraphToPointArray
// ===========================================================================

CPointBuffer* CInstGraphToPointArray::R2L_GetPointArray(int stamp, short /*index*/)
{
    // The x array is copied so that it stays as pulled whatever the pull of y does to the array
    // behind it.
    const std::optional<CFloatArray> x = PullFloatArrayCopy(0, stamp);
    const CFloatArray* y = PullFloatArray(1, stamp);
    if (!x || !y)
        return m_points.Replace(nullptr);
    const int count = int(std::min(x->size(), y->size()));
    // The buffer is replaced only when the count differs; otherwise the points handed out by the
    // former pull are overwritten in place.
    if (!m_points || m_points->m_count != count)
        m_points.Replace(std::make_unique<CPointBuffer>(count));
    for (int i = 0; i < count; ++i)
        m_points->m_pData[i] = {(*x)[size_t(i)], (*y)[size_t(i)]};
    return m_points.get();
}

void CInstGraphToPointArray::L2R_TriggerId(int /*stamp*/, short /*index*/)
{ }

bool CInstGraphToPointArray::TriggerOnNewLink(short /*inIndex*/)
{
    return false;
}
