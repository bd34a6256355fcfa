/*
 * Ties the signal-processing components to the component factory through one constant table. Each
 * row pairs a type id and a class name with an instantiation of Create, which the factory can call
 * through a plain function pointer. RegisterDspComponents first installs drop routines for the
 * types that read or write memory blocks, then hands the table to the factory;
 * GetDspComponentTable exposes the same rows without registering anything. When a block dies, the
 * routine installed for a type id receives the component and passes the block to its OnMemDeleted.
 */
#include "components/dsp/DspComponents.h"

#include "components/dsp/envelopes/AdsrCtrl.h"
#include "components/dsp/filters/BiquadFilters.h"
#include "components/dsp/streams/CaptureComponents.h"
#include "components/dsp/filters/Delays.h"
#include "components/dsp/filters/DownSample.h"
#include "components/dsp/envelopes/Envelopes.h"
#include "components/dsp/streams/FrameComponents.h"
#include "components/dsp/sources/Oscillators.h"
#include "components/dsp/sources/PitchToFreq.h"
#include "components/dsp/streams/PolyToMono.h"
#include "components/dsp/sources/Sources.h"
#include "components/dsp/wavefiles/WaveFilePlayer.h"
#include "components/dsp/streams/StreamArithmetic.h"
#include "components/dsp/streams/StreamConverters.h"
#include "components/dsp/wavefiles/WaveReaders.h"
#include "components/dsp/sources/WaveTable.h"
#include "components/dsp/wavefiles/WaveWriters.h"
#include "engine/MemBlock.h"

namespace {

// Turns a class into the function pointer a row needs. T must be concrete and have a constructor
// taking these five arguments, or its row does not compile. The type id is not among the
// arguments: rows 15 and 298 share Create<CInstStreamAdd>, so the call itself does not tell the
// Stream id from the Mono id.
template <class T>
CInstBase* Create(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
{
    // The new component is returned as a raw pointer and nothing here keeps it, so the caller
    // takes over its lifetime.
    return new T(root, parent, symbol, gridX, gridY);
}

// clang-format off
const pf::ComponentRow kDspComponents[] = {
    {8,   "CInstPolyToMono",           &Create<CInstPolyToMono>},
    {12,  "CInstMonoTestOsc",          &Create<CInstMonoTestOsc>},
    {15,  "CInstStreamAdd",            &Create<CInstStreamAdd>},            // Stream
    {19,  "CInstFloatToPoly",          &Create<CInstFloatToPoly>},
    {20,  "CInstStreamMultiply",       &Create<CInstStreamMultiply>},       // Stream
    {27,  "CInstSawtooth",             &Create<CInstSawtooth>},
    {28,  "CInstAdsr4Automatic",       &Create<CInstAdsr4Automatic>},
    {30,  "CInstDelayByOneSample",     &Create<CInstDelayByOneSample>},
    {32,  "CInstRamp",                 &Create<CInstRamp>},
    {33,  "CInstSine",                 &Create<CInstSine>},
    {35,  "CInstPitchToFreq",          &Create<CInstPitchToFreq>},
    {36,  "CInstImpulse",              &Create<CInstImpulse>},
    {38,  "CInstPolyInvert",           &Create<CInstPolyInvert>},
    {40,  "CInstBiquadFilterCoeff",    &Create<CInstBiquadFilterCoeff>},
    {41,  "CInstFilterCoefficients",   &Create<CInstFilterCoefficients>},
    {42,  "CInstPolySine",             &Create<CInstPolySine>},
    {43,  "CInstPolyCosine",           &Create<CInstPolyCosine>},
    {44,  "CInstPolyTangent",          &Create<CInstPolyTangent>},
    {45,  "CInstRampLfo",              &Create<CInstRampLfo>},
    {46,  "CInstSineLfo",              &Create<CInstSineLfo>},
    {47,  "CInstBiquadFilter",         &Create<CInstBiquadFilter>},         // Stream
    {50,  "CInstAdsrCtrl",             &Create<CInstAdsrCtrl>},
    {72,  "CInstSawtoothNi",           &Create<CInstSawtoothNi>},
    {77,  "CInstDelay",                &Create<CInstDelay>},
    {78,  "CInstStreamMultiply",       &Create<CInstStreamMultiply>},       // Mono
    {79,  "CInstBiquadFilter",         &Create<CInstBiquadFilter>},         // Mono
    {85,  "CInstStreamMax",            &Create<CInstStreamMax>},            // Stream
    {86,  "CInstStreamMin",            &Create<CInstStreamMin>},            // Stream
    {151, "CInstFrameToPolyConverter", &Create<CInstFrameToPolyConverter>},
    {152, "CInstFramesSine",           &Create<CInstFramesSine>},
    {153, "CInstPolyToFrameConverter", &Create<CInstPolyToFrameConverter>},
    {156, "CInstWaveFilePlayer",       &Create<CInstWaveFilePlayer>},
    {157, "CInstSawtoothHb",           &Create<CInstSawtoothHb>},
    {159, "CInstMonoToGraphBuffer",    &Create<CInstMonoToGraphBuffer>},
    {161, "CInstFramesTriangle",       &Create<CInstFramesTriangle>},
    {165, "CInstTriangle",             &Create<CInstTriangle>},
    {177, "CInstPolyToGraph",          &Create<CInstPolyToGraph>},
    {184, "CInstFloatArrayToPoly",     &Create<CInstFloatArrayToPoly>},
    {185, "CInstPolyToPolyInt",        &Create<CInstPolyToPolyInt>},
    {186, "CInstPolyIntToPoly",        &Create<CInstPolyIntToPoly>},
    {196, "CInstSawtoothDb",           &Create<CInstSawtoothDb>},
    {201, "CInstPolyToPoly",           &Create<CInstPolyToPoly>},
    {205, "CInstPack",                 &Create<CInstPack>},
    {206, "CInstUnpack",               &Create<CInstUnpack>},
    {217, "CInstADSRAuto",             &Create<CInstADSRAuto>},
    {227, "CInstMonoToFloat",          &Create<CInstMonoToFloat>},
    {233, "CInstMonoToGraph",          &Create<CInstMonoToGraph>},
    {294, "CInstStreamDivide",         &Create<CInstStreamDivide>},         // Stream
    {295, "CInstStreamSubtract",       &Create<CInstStreamSubtract>},       // Stream
    {296, "CInstStreamDivide",         &Create<CInstStreamDivide>},         // Mono
    {297, "CInstStreamSubtract",       &Create<CInstStreamSubtract>},       // Mono
    {298, "CInstStreamAdd",            &Create<CInstStreamAdd>},            // Mono
    {307, "CInstStreamMin",            &Create<CInstStreamMin>},            // Mono
    {308, "CInstStreamMax",            &Create<CInstStreamMax>},            // Mono
    {318, "CInstStreamLess",           &Create<CInstStreamLess>},           // Stream
    {319, "CInstStreamLessOrEqual",    &Create<CInstStreamLessOrEqual>},    // Stream
    {320, "CInstStreamGreater",        &Create<CInstStreamGreater>},        // Stream
    {321, "CInstStreamGreaterOrEqual", &Create<CInstStreamGreaterOrEqual>}, // Stream
    {322, "CInstStreamLess",           &Create<CInstStreamLess>},           // Mono
    {323, "CInstStreamLessOrEqual",    &Create<CInstStreamLessOrEqual>},    // Mono
    {324, "CInstStreamGreater",        &Create<CInstStreamGreater>},        // Mono
    {325, "CInstStreamGreaterOrEqual", &Create<CInstStreamGreaterOrEqual>}, // Mono
    {342, "CInstWaveReadStereo",       &Create<CInstWaveReadStereo>},
    {343, "CInstMonoCounter",          &Create<CInstMonoCounter>},
    {345, "CInstWaveWriteStereo",      &Create<CInstWaveWriteStereo>},
    {349, "CInstWaveReadMono",         &Create<CInstWaveReadMono>},
    {355, "CInstWaveWrite",            &Create<CInstWaveWrite>},
    {363, "CInstWaveArrayMonoRead",    &Create<CInstWaveArrayMonoRead>},
    {368, "CInstDownSample",           &Create<CInstDownSample>},
    {369, "CInstStreamDelay",          &Create<CInstStreamDelay>},
    {377, "CInstWaveWriteByte",        &Create<CInstWaveWriteByte>},
    {379, "CInstWaveReadByte",         &Create<CInstWaveReadByte>},
    {451, "CInstWaveRead",             &Create<CInstWaveRead>},
    {452, "CInstWaveArrayRead",        &Create<CInstWaveArrayRead>},
    {461, "CInstAdsrManual",           &Create<CInstAdsrManual>},
    {481, "CInstEnvelopeControl",      &Create<CInstEnvelopeControl>},
    {608, "CInstWaveTableRead",        &Create<CInstWaveTableRead>},
    {621, "CInstWaveTable",            &Create<CInstWaveTable>},
};
// clang-format on

// A dying block reaches its readers through their type's drop routine.
template <class T>
void Drop(CInstBase* reader, CMemBlock* block)
{
    // The routine is chosen by type id, while the cast checks the real class. A component that
    // does not derive from T, or a null pointer, gives null here and the call does nothing, so an
    // id listed with the wrong base would leave its component untold of the block's end.
    if (auto* inst = dynamic_cast<T*>(reader))
        inst->OnMemDeleted(block);
}

} // namespace

namespace pf {

// Hands out a view of the constant table, not a copy; the rows have static storage, so the pointer
// stays valid for the whole run and callers must not free it.
DspComponentTable GetDspComponentTable()
{
    // The count comes from the array itself, so a new row is included without further change. The
    // order is not checked here: a row must be placed by hand to keep the ids ascending, for
    // example id 300 between 298 and 307.
    return {kDspComponents, sizeof kDspComponents / sizeof kDspComponents[0]};
}

// Installs the drop routines, then the rows. The result reports the rows alone; the drop routines
// are already in place when the factory refuses one.
bool RegisterDspComponents()
{
    // These seven ids cover both the wave readers and the wave writers, which share the base
    // CInstWaveMemBase. A new component on that base needs its id here as well as a row in the
    // table, since the table says nothing about memory blocks.
    for (int typeId : {342, 345, 349, 355, 377, 379, 451})
        RegisterMemDropRoutine(typeId, &Drop<CInstWaveMemBase>);
    // The array readers have a base of their own, so they need their own instantiation of Drop;
    // under the one above, the cast would succeed only for a class that also derives from
    // CInstWaveMemBase.
    for (int typeId : {363, 452})
        RegisterMemDropRoutine(typeId, &Drop<CInstWaveArrayReadBase>);
    // A single class without a shared list: the cast goes straight to the component's own type.
    RegisterMemDropRoutine(608, &Drop<CInstWaveTableRead>);
    // The array is passed whole, the same rows in the same order that GetDspComponentTable shows.
    return RegisterComponents(kDspComponents);
}

} // namespace pf
