#pragma once

// The binary interface between this host and VST 2 plug-ins on Linux x86-64,
// declared from what the host and its test plug-ins use. Plug-ins are built
// apart from us, so every record's layout is pinned by the static_asserts
// below; the test plug-ins include this header and nothing else of ours.

#include <cstddef>
#include <cstdint>

namespace pf::vst {

struct VstEffect;

using HostCallback = intptr_t (*)(
    VstEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* pointer, float option);
using DispatcherProc = intptr_t (*)(
    VstEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* pointer, float option);
using ProcessProc = void (*)(VstEffect* effect, float** inputs, float** outputs, int32_t frames);
using ProcessDoubleProc = void (*)(VstEffect* effect, double** inputs, double** outputs, int32_t frames);
using SetParameterProc = void (*)(VstEffect* effect, int32_t index, float value);
using GetParameterProc = float (*)(VstEffect* effect, int32_t index);
// The entry point every plug-in library exports under the name "main".
using EntryProc = VstEffect* (*)(HostCallback host);

// "VstP" read as a big-endian number.
constexpr int32_t kEffectMagic = 0x56737450;

// Bits of VstEffect::flags.
constexpr int32_t kFlagHasEditor = 0x1;
constexpr int32_t kFlagCanReplace = 0x10;
constexpr int32_t kFlagProgramChunks = 0x20;
constexpr int32_t kFlagIsSynth = 0x100;

struct VstEffect {
    int32_t magic;
    DispatcherProc dispatcher;
    ProcessProc process; // accumulating
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    int32_t programCount;
    int32_t paramCount;
    int32_t inputCount;
    int32_t outputCount;
    int32_t flags;
    intptr_t reserved1;
    intptr_t reserved2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object; // the plug-in's own
    void* user;   // the host's own
    int32_t uniqueId;
    int32_t version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    char future[56];
};
static_assert(sizeof(VstEffect) == 192);
static_assert(offsetof(VstEffect, dispatcher) == 8);
static_assert(offsetof(VstEffect, paramCount) == 44);
static_assert(offsetof(VstEffect, inputCount) == 48);
static_assert(offsetof(VstEffect, flags) == 56);
static_assert(offsetof(VstEffect, object) == 96);
static_assert(offsetof(VstEffect, user) == 104);
static_assert(offsetof(VstEffect, processReplacing) == 120);

// VstEvent::type of a MIDI event; every other type is skipped.
constexpr int32_t kEventTypeMidi = 1;

// The common head of every event; byteSize is the record's size less the
// first two fields.
struct VstEvent {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    char data[16];
};
static_assert(sizeof(VstEvent) == 32);

struct VstMidiEvent {
    int32_t type;
    int32_t byteSize; // 24
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    unsigned char midiData[4];
    char detune;
    unsigned char noteOffVelocity;
    char reserved1;
    char reserved2;
};
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
constexpr int32_t kMidiEventByteSize = 24;

// A list of events; the array runs on past its declared two entries for as
// many events as eventCount says.
struct VstEventList {
    int32_t eventCount;
    intptr_t reserved;
    VstEvent* events[2];
};
static_assert(offsetof(VstEventList, events) == 16);

// Bits of the host's request for time information and of the flags of the
// record it answers with; the sample position and rate are always valid.
constexpr int32_t kTimeTransportPlaying = 0x2;
constexpr int32_t kTimePpqValid = 0x200;
constexpr int32_t kTimeTempoValid = 0x400;
constexpr int32_t kTimeBarsValid = 0x800;
constexpr int32_t kTimeSignatureValid = 0x2000;

struct VstTimeInfo {
    double samplePosition;
    double sampleRate;
    double nanoSeconds;
    double quarterNotePosition;
    double tempo;
    double barStartPosition;
    double cycleStartPosition;
    double cycleEndPosition;
    int32_t signatureNumerator;
    int32_t signatureDenominator;
    int32_t timeCodeOffset;
    int32_t timeCodeFrameRate;
    int32_t samplesToNextClock;
    int32_t flags;
};
static_assert(sizeof(VstTimeInfo) == 88);
static_assert(offsetof(VstTimeInfo, tempo) == 32);
static_assert(offsetof(VstTimeInfo, signatureNumerator) == 64);
static_assert(offsetof(VstTimeInfo, signatureDenominator) == 68);

struct VstEditorRect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};
static_assert(sizeof(VstEditorRect) == 8);

// What an effect answers to the host's question for one parameter's
// properties: the label in full where the name may be cut short, and flags
// for what the host may take beyond the plain 0 to 1 range.
struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[64];
    int32_t flags;
    int32_t minInteger;
    int32_t maxInteger;
    int32_t stepInteger;
    int32_t largeStepInteger;
    char shortLabel[8];
    int16_t displayIndex;
    int16_t category;
    int16_t parametersInCategory;
    int16_t reserved;
    char categoryLabel[24];
    char future[16];
};
static_assert(sizeof(VstParameterProperties) == 152);
static_assert(offsetof(VstParameterProperties, flags) == 76);
static_assert(offsetof(VstParameterProperties, shortLabel) == 96);

// The categories a plug-in names for itself (effGetPlugCategory).
constexpr intptr_t kPlugCategoryEffect = 1;
constexpr intptr_t kPlugCategorySynth = 2;

// The host's process level whose processing is offline
// (audioMasterGetCurrentProcessLevel).
constexpr intptr_t kProcessLevelOffline = 4;

// What the host asks of an effect through its dispatcher.
enum EffectOpcode : int32_t {
    kEffOpen = 0,
    kEffClose = 1,
    kEffSetProgram = 2,
    kEffGetProgram = 3,
    kEffGetProgramName = 5,
    kEffGetParamLabel = 6,
    kEffGetParamDisplay = 7,
    kEffGetParamName = 8,
    kEffSetSampleRate = 10,
    kEffSetBlockSize = 11,
    kEffMainsChanged = 12,
    kEffEditGetRect = 13,
    kEffEditOpen = 14,
    kEffEditClose = 15,
    kEffEditIdle = 19,
    kEffEditTop = 20,
    kEffGetChunk = 23,
    kEffSetChunk = 24,
    kEffProcessEvents = 25,
    kEffCanBeAutomated = 26,
    kEffGetProgramNameIndexed = 29,
    kEffGetPlugCategory = 35,
    kEffGetEffectName = 45,
    kEffGetVendorString = 47,
    kEffGetProductString = 48,
    kEffGetVendorVersion = 49,
    kEffVendorSpecific = 50,
    kEffCanDo = 51,
    kEffIdle = 53,
    kEffGetParameterProperties = 56,
    kEffGetVstVersion = 58,
};

// What an effect asks of the host through its callback.
enum HostOpcode : int32_t {
    kHostAutomate = 0,
    kHostVersion = 1,
    kHostCurrentId = 2,
    kHostIdle = 3,
    kHostPinConnected = 4,
    kHostWantMidi = 6,
    kHostGetTime = 7,
    kHostProcessEvents = 8,
    kHostIoChanged = 13,
    kHostTempoAt = 10,
    kHostParameterQuantization = 12,
    kHostNeedIdle = 14,
    kHostGetSampleRate = 16,
    kHostGetBlockSize = 17,
    kHostWillReplaceOrAccumulate = 22,
    kHostGetCurrentProcessLevel = 23,
    kHostGetVendorString = 32,
    kHostGetProductString = 33,
    kHostGetVendorVersion = 34,
    kHostVendorSpecific = 35,
    kHostCanDo = 37,
    kHostGetLanguage = 38,
    kHostUpdateDisplay = 42,
};

} // namespace pf::vst
