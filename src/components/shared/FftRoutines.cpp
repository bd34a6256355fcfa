/*
 * Provides two radix-2 Fourier transforms and helpers for spectra and float arrays. The magnitude
 * functions pass real samples through RealSpectrum to fft_1d, which interleaves them, runs
 * FftInterleaved and divides by n; they then multiply by n again. FftInPlace is separate and works
 * on split real and imaginary arrays. Lengths have to be powers of two. Sign 1 in FftInterleaved
 * and direction 1 in FftInPlace rotate opposite ways, so for real input their results are complex
 * conjugates, apart from scale.
 */
#include "components/shared/FftRoutines.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

// 2 pi as the transforms have always written it.
constexpr double kTwoPi = 6.28318530717959;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kTiny = 1e-18;

// n as 2^m with m = (int)(log2 n + 0.5); -1 when n is not such a power.
int Log2Exact(int n)
{
    // Adding 0.5 rounds, so a quotient that comes out just below a whole number still gives the
    // right power. For 8 this is 3; for 6 it is also 3, and the check below refuses it because 8
    // is not 6. Callers exclude n below 1 first.
    const int m = int(std::log(double(n)) / std::log(2.0) + 0.5);
    if (m < 0 || m > 30 || n != int(std::pow(2.0, m) + 0.5))
        return -1;
    return m;
}

void BitReverseInterleaved(double* data, int n)
{
    // 1-based indices over data[1..2n], as the butterflies below use them.
    double* d = data - 1;
    int j = 1;
    for (int i = 1; i < 2 * n; i += 2) {
        // Each pair is swapped only when j is ahead of i; a second swap would undo the first. For
        // n = 4, i runs 1, 3, 5, 7 while j runs 1, 5, 3, 7, so only the two middle pairs change
        // places.
        if (j > i) {
            std::swap(d[j], d[i]);
            std::swap(d[j + 1], d[i + 1]);
        }
        // Adds one to the index with its bits reversed: the carry runs from the highest bit
        // downwards.
        int m = n;
        while (m >= 2 && j > m) {
            j -= m;
            m /= 2;
        }
        j += m;
    }
}

} // namespace

namespace pf {

double BinPhaseDegrees(double re, double im)
{
    // Without this test rounding noise in an empty bin would give an arbitrary angle, and 0 / 0
    // would give NaN.
    if (std::fabs(im) < kTiny && std::fabs(re) < kTiny)
        return 0.0;
    double phase = std::atan(im / re) * kDegreesPerRadian;
    // atan covers only -90 to 90 degrees, so for a negative re the sign of im selects the half
    // turn to add. With re = -1, im = 1 gives -45 + 180 = 135 and im = -1 gives 45 - 180 = -135.
    if (re < 0.0) {
        if (im > 0.0 && im < kTiny)
            phase = 180.0;
        else if (im < 0.0 && im > -kTiny)
            phase = -180.0;
        else if (im > 0.0)
            phase += 180.0;
        else if (im < 0.0)
            phase -= 180.0;
    }
    return phase;
}

} // namespace pf

namespace {

// fft_1d of n real samples; false where fft_1d refuses.
bool RealSpectrum(const float* samples, int n, std::vector<double>& re, std::vector<double>& im)
{
    // Has to come before the vectors, whose sizes are taken from n.
    if (!samples || n < 1)
        return false;
    std::vector<double> inRe(samples, samples + n);
    std::vector<double> inIm(size_t(n), 0.0);
    re.assign(size_t(n), 0.0);
    im.assign(size_t(n), 0.0);
    return pf::fft_1d(n, inRe.data(), inIm.data(), re.data(), im.data());
}

} // namespace

namespace pf {

int FftInterleaved(double* data, int n, int sign)
{
    // n has to be a power of two, which is not tested here; fft_1d tests it before the call. The
    // result is left unscaled.
    BitReverseInterleaved(data, n);
    double* d = data - 1;
    int mmax = 2;
    while (2 * n > mmax) {
        const int istep = 2 * mmax;
        const double theta = sign * (kTwoPi / mmax);
        double wtemp = std::sin(0.5 * theta);
        // This is cos(theta) - 1 written with the half angle, which keeps its precision when theta
        // is small. The factor can then be advanced by adding a small correction instead of
        // calling sin and cos for each step.
        const double wpr = -2.0 * wtemp * wtemp;
        const double wpi = std::sin(theta);
        double wr = 1.0;
        double wi = 0.0;
        for (int m = 1; m < mmax; m += 2) {
            for (int i = m; i <= 2 * n; i += istep) {
                const int j = i + mmax;
                const double tempr = wr * d[j] - wi * d[j + 1];
                const double tempi = wr * d[j + 1] + wi * d[j];
                d[j] = d[i] - tempr;
                d[j + 1] = d[i + 1] - tempi;
                d[i] += tempr;
                d[i + 1] += tempi;
            }
            // The update of wi needs wr from before its own update.
            wtemp = wr;
            wr = wr * wpr - wi * wpi + wr;
            wi = wi * wpr + wtemp * wpi + wi;
        }
        mmax = istep;
    }
    return 0;
}

bool fft_1d(int n, const double* inRe, const double* inIm, double* outRe, double* outIm)
{
    if (!inRe || !inIm || !outRe || !outIm || n < 1 || Log2Exact(n) < 0)
        return false;
    std::unique_ptr<double[]> work(new (std::nothrow) double[2 * size_t(n)]);
    if (!work)
        return false;
    // All input is copied before any output is written, so the output arrays may be the input
    // arrays.
    for (int k = 0; k < n; ++k) {
        work[2 * size_t(k)] = inRe[k];
        work[2 * size_t(k) + 1] = inIm[k];
    }
    FftInterleaved(work.get(), n, 1);
    const double scale = 1.0 / n;
    for (int k = 0; k < n; ++k) {
        outRe[k] = work[2 * size_t(k)] * scale;
        outIm[k] = work[2 * size_t(k) + 1] * scale;
    }
    return true;
}

bool FftInPlace(short direction, int m, double* x, double* y)
{
    if (!x || !y || m < 0 || m > 30)
        return false;
    const int n = 1 << m;
    int j = 0;
    // Stops before the last index: there j has all bits set, k would fall to 0 and the inner loop
    // would never end.
    for (int i = 0; i < n - 1; ++i) {
        if (i < j) {
            std::swap(x[i], x[j]);
            std::swap(y[i], y[j]);
        }
        int k = n / 2;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
    // Cosine and sine of the first stage's half turn. The half-angle formulas below turn (-1, 0)
    // into a quarter turn (0, 1), then into an eighth, with the sine negated for direction 1.
    double c1 = -1.0;
    double c2 = 0.0;
    int l2 = 1;
    for (int stage = 0; stage < m; ++stage) {
        const int l1 = l2;
        l2 = 2 * l1;
        double u1 = 1.0;
        double u2 = 0.0;
        for (j = 0; j < l1; ++j) {
            for (int i = j; i < n; i += l2) {
                const int i1 = i + l1;
                const double t1 = u1 * x[i1] - u2 * y[i1];
                const double t2 = u1 * y[i1] + u2 * x[i1];
                x[i1] = x[i] - t1;
                y[i1] = y[i] - t2;
                x[i] += t1;
                y[i] += t2;
            }
            const double z = u1 * c1 - u2 * c2;
            u2 = u1 * c2 + u2 * c1;
            u1 = z;
        }
        // c2 has to be computed first, because it needs c1 of the current stage.
        c2 = std::sqrt((1.0 - c1) / 2.0);
        if (direction == 1)
            c2 = -c2;
        c1 = std::sqrt((1.0 + c1) / 2.0);
    }
    // Only direction 1 is scaled, so a run with direction 1 followed by one with another value
    // gives back the input, up to rounding.
    if (direction == 1) {
        for (int i = 0; i < n; ++i) {
            x[i] /= n;
            y[i] /= n;
        }
    }
    return true;
}

bool MagnitudeSpectrum(float* samples, int n)
{
    std::vector<double> re;
    std::vector<double> im;
    if (!RealSpectrum(samples, n, re, im))
        return false;
    for (int k = 0; k < n; ++k) {
        const float magnitude
            = float(std::sqrt(re[size_t(k)] * re[size_t(k)] + im[size_t(k)] * im[size_t(k)]));
        // Undoes the division by n in fft_1d: four samples of 1 give 1 in bin 0 there and 4 here.
        // All n bins are written, so for real input the upper half mirrors the lower. On failure
        // samples is left as it was.
        samples[k] = float(n) * magnitude;
    }
    return true;
}

bool MagnitudePhaseSpectrum(float* samples, float* phases, int n)
{
    if (!phases)
        return false;
    std::vector<double> re;
    std::vector<double> im;
    if (!RealSpectrum(samples, n, re, im))
        return false;
    for (int k = 0; k < n; ++k) {
        const double r = re[size_t(k)];
        const double i = im[size_t(k)];
        samples[k] = float(n) * float(std::sqrt(r * r + i * i));
        // The phase comes from the values scaled by 1 / n. That leaves the angle alone but counts
        // in the test for tiny values.
        phases[k] = float(BinPhaseDegrees(r, i));
    }
    return true;
}

// Computes 20 log10 of each value by way of the natural logarithm: 10 gives about 20 and 0.1 about
// -20. Zero gives minus infinity and a negative value NaN.
void AmplitudeToDecibels(float* values, int count)
{
    if (!values || count < 1)
        return;
    const float inverseLn10 = float(1.0 / std::log(10.0));
    std::vector<float> decibels(size_t(count), 0.0f);
    for (int i = 0; i < count; ++i)
        decibels[size_t(i)] = float(20.0 * std::log(double(values[i])) * inverseLn10);
    std::copy(decibels.begin(), decibels.end(), values);
}

float FloatArrayMax(const float* values, int count)
{
    // The first element is read unconditionally, so an empty array is not allowed; the assert
    // vanishes in builds with NDEBUG.
    assert(values && count >= 1);
    float best = values[0];
    for (int i = 1; i < count; ++i)
        if (values[i] > best)
            best = values[i];
    return best;
}

float FloatArrayMin(const float* values, int count)
{
    assert(values && count >= 1);
    float best = values[0];
    for (int i = 1; i < count; ++i)
        if (values[i] < best)
            best = values[i];
    return best;
}

int FloatArrayMaxIndex(const float* values, int count)
{
    assert(values && count >= 1);
    int best = 0;
    // The strict comparison keeps the first of equal maxima: 1, 3, 3 gives index 1.
    for (int i = 1; i < count; ++i)
        if (values[i] > values[best])
            best = i;
    return best;
}

} // namespace pf
