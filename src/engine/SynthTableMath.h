// The arithmetic of the engine's lookup tables. Its unit is compiled without
// contracting multiply-adds (-ffp-contract=off), so that every build makes
// the same bits and a table file written by one build is the table another
// build would compute.
#pragma once

#include <cstddef>

inline constexpr int kTrigTableSize = 65536;
inline constexpr int kNoteCount = 128;
inline constexpr int kWaveRows = 256;
inline constexpr int kWaveRowLength = 2048;
inline constexpr int kWaveTableValues = kWaveRows * kWaveRowLength;
inline constexpr size_t kWaveTableBytes = size_t(kWaveTableValues) * sizeof(float);

// Entry n: the frequency of MIDI note n in Hz; entry 69 is 440. Each entry
// is its neighbour's times 2^(1/12) (upwards) or 1 / 2^(1/12) (downwards).
void ComputeNoteTable(double* notes);

// sine[i] = sin(2 pi i / 65536) and cosine[i] = cos(2 pi i / 65536), each
// computed in double and rounded to float.
void ComputeTrigTables(float* sine, float* cosine);

// Row r (0..255) of 2,048 values: harmonics 1..r of sin(2 pi k n / 2048) / k,
// scaled so that the largest value of the table is 1. Row 0 is all zeros.
void ComputeSawTable(float* table, const float* sine);

// Row r: odd harmonics 1, 3, ..., 2r - 1 of cos(2 pi k n / 2048) / k^2, scaled
// the same way.
void ComputeTriangleTable(float* table, const float* cosine);
