// Spectra of float arrays, shared by the displays, the wave table and the
// FFT value components: two radix-2 complex transforms, a checking wrapper
// round the first (fft_1d), the magnitude and magnitude-and-phase spectra
// built on it, decibels and three array scans. The transforms compute in
// double precision; the array interfaces are single precision where they
// say so. Every function allocates what it needs per call. [any]
#pragma once

namespace pf {

// In place on n complex values held as interleaved (re, im) doubles, n a
// power of two: X[k] = sum of x[j] e^(+sign 2 pi i jk/n), unscaled. Answers
// 0. The caller checks n (fft_1d does).
int FftInterleaved(double* data, int n, int sign);

// out = (1/n) times FftInterleaved (sign +1) of the input; the inputs stay
// as they are. False, the outputs untouched, for a null array, n < 1, n not
// a power of two, or when the work array cannot be allocated.
bool fft_1d(int n, const double* inRe, const double* inIm, double* outRe, double* outIm);

// In place on 2^m points in two arrays: direction 1 is the forward
// transform, e^(-2 pi i jk/n) scaled by 1/n; any other direction the inverse,
// unscaled. False, nothing changed, for null arrays or m outside 0..30.
bool FftInPlace(short direction, int m, double* x, double* y);

// Replaces n real samples by n times the magnitudes of their fft_1d (the
// magnitudes of the unscaled transform). False, nothing changed, where
// fft_1d refuses.
bool MagnitudeSpectrum(float* samples, int n);

// As MagnitudeSpectrum, and writes each bin's phase in degrees (-180 to
// 180; 0 where both parts are below 1e-18 in size) into `phases`.
bool MagnitudePhaseSpectrum(float* samples, float* phases, int n);

// The phase of one bin in degrees: 0 when both parts are below 1e-18 in
// size, else the arctangent of im/re, moved by a half-turn when re < 0 (180
// or -180 when im is a tiny non-zero value; unmoved when im is exactly 0).
double BinPhaseDegrees(double re, double im);

// Each of count values x becomes 20 log10 x (0 gives -inf, a negative value
// NaN); nothing for a null array.
void AmplitudeToDecibels(float* values, int count);

// The largest and smallest of count (at least 1) values, and the index of
// the first largest.
float FloatArrayMax(const float* values, int count);
float FloatArrayMin(const float* values, int count);
int FloatArrayMaxIndex(const float* values, int count);

} // namespace pf
