#include "components/dsp/DspComponents.h"

#include "components/dsp/PolyToMono.h"
#include "components/dsp/StreamArithmetic.h"
#include "components/dsp/StreamConverters.h"

namespace {

template <class T>
CInstBase* Create(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
{
    return new T(root, parent, symbol, gridX, gridY);
}

// clang-format off
const pf::ComponentRow kDspComponents[] = {
    {8,   "CInstPolyToMono",           &Create<CInstPolyToMono>},
    {15,  "CInstStreamAdd",            &Create<CInstStreamAdd>},            // Stream
    {19,  "CInstFloatToPoly",          &Create<CInstFloatToPoly>},
    {20,  "CInstStreamMultiply",       &Create<CInstStreamMultiply>},       // Stream
    {38,  "CInstPolyInvert",           &Create<CInstPolyInvert>},
    {42,  "CInstPolySine",             &Create<CInstPolySine>},
    {43,  "CInstPolyCosine",           &Create<CInstPolyCosine>},
    {44,  "CInstPolyTangent",          &Create<CInstPolyTangent>},
    {78,  "CInstStreamMultiply",       &Create<CInstStreamMultiply>},       // Mono
    {85,  "CInstStreamMax",            &Create<CInstStreamMax>},            // Stream
    {86,  "CInstStreamMin",            &Create<CInstStreamMin>},            // Stream
    {184, "CInstFloatArrayToPoly",     &Create<CInstFloatArrayToPoly>},
    {185, "CInstPolyToPolyInt",        &Create<CInstPolyToPolyInt>},
    {186, "CInstPolyIntToPoly",        &Create<CInstPolyIntToPoly>},
    {201, "CInstPolyToPoly",           &Create<CInstPolyToPoly>},
    {205, "CInstPack",                 &Create<CInstPack>},
    {206, "CInstUnpack",               &Create<CInstUnpack>},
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
};
// clang-format on

} // namespace

namespace pf {

DspComponentTable GetDspComponentTable()
{
    return {kDspComponents, sizeof kDspComponents / sizeof kDspComponents[0]};
}

bool RegisterDspComponents()
{
    return RegisterComponents(kDspComponents);
}

} // namespace pf
