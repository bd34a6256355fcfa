#include "engine/SynthTableMath.h"

#include <cmath>
#include <cstring>

namespace {

// 2 pi / 65536 in double precision.
constexpr double kTrigStep = 9.587379924285257e-05;

// Scales the table by the reciprocal of its largest value (reciprocal first,
// then one multiplication per value: the stored files depend on it).
void Normalise(float* table)
{
    float largest = -1000.0f;
    for (int i = 0; i < kWaveTableValues; ++i)
        if (table[i] > largest)
            largest = table[i];
    const float scale = 1.0f / largest;
    for (int i = 0; i < kWaveTableValues; ++i)
        table[i] = table[i] * scale;
}

// Row r is the sum of the terms of rows 1..r: each row is the previous row
// plus its own harmonic, which are the same float additions, in the same
// order, as adding every harmonic k to all rows r >= k.
void SumHarmonics(float* table, const float* trig, int (*harmonicOfRow)(int), float (*amplitude)(int))
{
    std::memset(table, 0, kWaveTableBytes);
    for (int row = 1; row < kWaveRows; ++row) {
        const int k = harmonicOfRow(row);
        const float a = amplitude(k);
        const float* previous = table + size_t(row - 1) * kWaveRowLength;
        float* values = table + size_t(row) * kWaveRowLength;
        for (int n = 0; n < kWaveRowLength; ++n) {
            const float term = a * trig[(32 * k * n) % kTrigTableSize];
            values[n] = previous[n] + term;
        }
    }
    Normalise(table);
}

int SawHarmonic(int row) { return row; }
float SawAmplitude(int k) { return 1.0f / float(k); }
int TriangleHarmonic(int row) { return 2 * row - 1; }
float TriangleAmplitude(int k) { return 1.0f / float(k * k); }

} // namespace

void ComputeNoteTable(double* notes)
{
    const double ratio = std::pow(2.0, 1.0 / 12.0);
    notes[69] = 440.0;
    for (int n = 70; n < kNoteCount; ++n)
        notes[n] = notes[n - 1] * ratio;
    const double down = 1.0 / ratio;
    for (int n = 68; n >= 0; --n)
        notes[n] = notes[n + 1] * down;
}

void ComputeTrigTables(float* sine, float* cosine)
{
    for (int i = 0; i < kTrigTableSize; ++i) {
        const double angle = double(i) * kTrigStep;
        sine[i] = float(std::sin(angle));
        cosine[i] = float(std::cos(angle));
    }
}

void ComputeSawTable(float* table, const float* sine)
{
    SumHarmonics(table, sine, SawHarmonic, SawAmplitude);
}

void ComputeTriangleTable(float* table, const float* cosine)
{
    SumHarmonics(table, cosine, TriangleHarmonic, TriangleAmplitude);
}
