// Conversions between driver sample buffers and the engine's 32-bit floats,
// and the channel masks a host asks buffers for.
#pragma once

#include <cstdint>

#include "platform/audio/AsioDriver.h"

// Bytes one sample of the type takes in a driver buffer; 0 for numbers no
// type is assigned to. [rt]
int AsioSampleBytes(AsioSampleType type);

// Reads frames samples of the type into floats. Int16, Int24 and Int32 LSB
// are scaled to [-1, 1), Float32 LSB is copied; every other type reads as
// zeros. [rt]
void AsioToFloat(const void* source, float* target, int32_t frames, AsioSampleType type);

// Writes frames floats as samples of the type. Each value is first held to
// [-1, 1] (NaN becomes 0), so a loud sample clips instead of wrapping to the
// other sign; integers are truncated toward zero from x × full scale.
// Int16, Int24, Int32 and Float32 LSB are converted; the other assigned
// types get zero bytes of their width; unassigned numbers get nothing. [rt]
void FloatToAsio(const float* source, void* target, int32_t frames, AsioSampleType type);

// Writes frames of two channels interleaved (left, right, left...) as
// samples of the type, each converted as FloatToAsio converts it; a null
// channel is silent. Int16 and Float32 LSB; false, writing nothing, for
// every other type. `target` needs no alignment. [rt]
bool FloatsToInterleavedPair(const float* left, const float* right, int32_t frames, AsioSampleType type,
                             void* target);

// Bits 0 to count - 1 set; 32 or more gives all bits, 0 or less none. [rt]
uint32_t AsioChannelMask(int32_t count);

// How many channels a mask selects: its set bits among bits 0 to 30 (a host
// handles at most 31 channels per direction). [rt]
int32_t AsioChannelsInMask(uint32_t mask);
