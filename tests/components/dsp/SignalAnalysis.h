// Measurements of rendered signals, in double precision: the Goertzel value
// at any frequency, a radix-2 FFT, the 4-term Blackman-Harris window, the
// alias floor of a periodic signal and the period from zero crossings.
// Frequencies are in cycles per sample (the sample rate is 1).
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <vector>

namespace signal_analysis {

using Complex = std::complex<double>;
using Signal = std::vector<double>;

constexpr double kPi = 3.14159265358979323846;

inline double Db(double ratio)
{
    return ratio > 0 ? 20.0 * std::log10(ratio) : -std::numeric_limits<double>::infinity();
}

// The 4-term Blackman-Harris window of n points (sidelobes below -92 dB).
inline Signal BlackmanHarris(size_t n)
{
    Signal w(n);
    for (size_t i = 0; i < n; ++i) {
        const double x = 2.0 * kPi * double(i) / double(n);
        w[i] = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    }
    return w;
}

// The signal less its mean, times the window.
inline Signal Windowed(const Signal& x, const Signal& window)
{
    double mean = 0;
    for (double v : x)
        mean += v;
    mean /= double(x.size());
    Signal out(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = (x[i] - mean) * window[i];
    return out;
}

// Sum over n of x[n] e^(-2 pi i f n) by the Goertzel recurrence, at any
// frequency f (not only a bin's).
inline Complex Goertzel(const Signal& x, double f)
{
    const double w = 2.0 * kPi * f;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double v : x) {
        const double s = v + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // y[N-1] = s1 - e^(-iw) s2 is the sum phased to the last sample.
    const Complex y = s1 - std::polar(1.0, -w) * s2;
    return y * std::polar(1.0, -w * double(x.size() - 1));
}

// The amplitude of a sinusoid of frequency f in a windowed signal.
inline double Amplitude(const Signal& windowed, const Signal& window, double f)
{
    double gain = 0;
    for (double v : window)
        gain += v;
    return 2.0 * std::abs(Goertzel(windowed, f)) / gain;
}

// The DFT by its definition, to check the FFT against.
inline std::vector<Complex> NaiveDft(const std::vector<Complex>& x)
{
    const size_t n = x.size();
    std::vector<Complex> out(n);
    for (size_t k = 0; k < n; ++k)
        for (size_t i = 0; i < n; ++i)
            out[k] += x[i] * std::polar(1.0, -2.0 * kPi * double((k * i) % n) / double(n));
    return out;
}

// In-place iterative radix-2 FFT; the size is a power of two.
inline void Fft(std::vector<Complex>& x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const Complex step = std::polar(1.0, -2.0 * kPi / double(length));
        for (size_t start = 0; start < n; start += length) {
            Complex w = 1.0;
            for (size_t k = 0; k < length / 2; ++k, w *= step) {
                const Complex even = x[start + k];
                const Complex odd = x[start + k + length / 2] * w;
                x[start + k] = even + odd;
                x[start + k + length / 2] = even - odd;
            }
        }
    }
}

// The power of each bin from 0 to n/2 of the windowed signal.
inline Signal PowerSpectrum(const Signal& windowed)
{
    std::vector<Complex> bins(windowed.begin(), windowed.end());
    Fft(bins);
    Signal power(bins.size() / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm(bins[k]);
    return power;
}

// The share of the signal's power (its mean removed) that lies farther than
// `guardBins` bins from every harmonic of f below half the sample rate,
// DC included, as dB: what aliasing and other spurious components add.
inline double AliasFloorDb(const Signal& x, double f, double guardBins = 6)
{
    const Signal window = BlackmanHarris(x.size());
    const Signal power = PowerSpectrum(Windowed(x, window));
    const double n = double(x.size());
    const double highest = std::floor(0.5 / f);
    double total = 0, alias = 0;
    for (size_t k = 0; k < power.size(); ++k) {
        const double bin = double(k);
        const double harmonic = std::min(std::round(bin / (f * n)), highest);
        const double distance = std::fabs(bin - harmonic * f * n);
        total += power[k];
        if (distance > guardBins)
            alias += power[k];
    }
    return 10.0 * std::log10(alias / total);
}

// The mean period, in samples, between the rising crossings of the
// signal's mean (positions interpolated linearly); 0 with fewer than two.
inline double ZeroCrossingPeriod(const Signal& x)
{
    double mean = 0;
    for (double v : x)
        mean += v;
    mean /= double(x.size());
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        const double a = x[i - 1] - mean, b = x[i] - mean;
        if (a < 0 && b >= 0) {
            const double at = double(i - 1) + a / (a - b);
            if (crossings == 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings < 2 ? 0.0 : (last - first) / double(crossings - 1);
}

} // namespace signal_analysis
