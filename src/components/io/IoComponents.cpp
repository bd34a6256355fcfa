/*
 * Ties the numeric ids of the input/output components to functions that construct them. Each table
 * row holds an id, a class name and the address of one Create instantiation, so a component can be
 * built from its row without the caller knowing the concrete class. The table is private to this
 * source file and constant; it leaves through two functions, one handing out a pointer with a row
 * count, the other passing the rows to RegisterComponents. A new component needs its header
 * included here as well as a row, because Create needs the complete type.
 */
#include "components/io/IoComponents.h"

#include "components/io/audio/AsioIn.h"
#include "components/io/audio/AudioOutputs.h"
#include "components/io/plugins/BuiltPlugin.h"
#include "components/io/plugins/HostAudio.h"
#include "components/io/plugins/HostMidi.h"
#include "components/io/plugins/HostTransport.h"
#include "components/io/midi/MidiBuffer.h"
#include "components/io/midi/MidiDevices.h"
#include "components/io/midi/MidiProcessing.h"
#include "components/io/midi/MidiToPoly.h"
#include "components/io/midi/MidiToVoices.h"
#include "components/io/midi/NoteEvent.h"
#include "components/io/presets/PresetManager.h"
#include "components/io/presets/PresetTextFile.h"
#include "components/io/plugins/VstParameters.h"
#include "components/io/plugins/VstPlugin.h"
#include "components/io/plugins/VstPluginInfo.h"
#include "components/io/plugins/VstQueries.h"

namespace {

// Gives every component class a constructing function of one and the same signature, which is what
// lets their addresses share a table column. T must convert to CInstBase and have a constructor
// taking these five arguments, otherwise its row does not compile. Calling the function in row 13,
// for example, builds a CInstMidiToPoly. The grid position is held in bytes, so a cell must lie in
// 0 to 255; 256 would arrive as 0.
template <class T>
CInstBase* Create(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
{
    // The object comes back as a raw pointer that nothing here keeps or deletes, so its lifetime
    // is up to the caller.
    return new T(root, parent, symbol, gridX, gridY);
}

// clang-format off
const pf::ComponentRow kIoComponents[] = {
    {6,   "CInstXMidiIn",        &Create<CInstXMidiIn>},
    {9,   "CInstXLeftOut",       &Create<CInstXLeftOut>},
    {10,  "CInstXRightOut",      &Create<CInstXRightOut>},
    {13,  "CInstMidiToPoly",     &Create<CInstMidiToPoly>},
    {34,  "CInstMidiChord",      &Create<CInstMidiChord>},
    {140, "CInstVstPlugin",      &Create<CInstVstPlugin>},
    {141, "CInstVstCanDo",       &Create<CInstVstCanDo>},
    {142, "CInstVstPluginParameter", &Create<CInstVstPluginParameter>},
    {143, "CInstVstParameterChange", &Create<CInstVstParameterChange>},
    {144, "CInstMidiIn",         &Create<CInstMidiIn>},
    {150, "CInstBuiltPlugin",    &Create<CInstBuiltPlugin>},
    {158, "CInstASIOSoundIn",    &Create<CInstASIOSoundIn>},
    {160, "CInstASIOSoundOut",   &Create<CInstASIOSoundOut>},
    {166, "CInstMidiControlChange", &Create<CInstMidiControlChange>},
    {169, "CInstDirectSoundOut", &Create<CInstDirectSoundOut>},
    {179, "CInstTimingInfo",     &Create<CInstTimingInfo>},
    {180, "CInstSamplePosition", &Create<CInstSamplePosition>},
    {189, "CInstVstParameter",   &Create<CInstVstParameter>},
    {190, "CInstPresetManager",  &Create<CInstPresetManager>},
    {191, "CInstPresetTextFile", &Create<CInstPresetTextFile>},
    {199, "CInstMidiEvent",      &Create<CInstMidiEvent>},
    {207, "CInstVstInput",       &Create<CInstVstInput>},
    {212, "CInstNoteEqual",      &Create<CInstNoteEqual>},
    {228, "CInstMidiPitchBend",  &Create<CInstMidiPitchBend>},
    {234, "CInstMidiAftertouch", &Create<CInstMidiAftertouch>},
    {235, "CInstMidiSplitter",   &Create<CInstMidiSplitter>},
    {239, "CInstMidiMono",       &Create<CInstMidiMono>},
    {263, "CInstNoteEvent",      &Create<CInstNoteEvent>},
    {267, "CInstNoteToInt",      &Create<CInstNoteToInt>},
    {330, "CInstMidiOut",        &Create<CInstMidiOut>},
    {331, "CInstXMidiOut",       &Create<CInstXMidiOut>},
    {332, "CInstMonoOut",        &Create<CInstMonoOut>},
    {339, "CInstMidiBuffer",     &Create<CInstMidiBuffer>},
    {365, "CInstMidiToVoices",   &Create<CInstMidiToVoices>},
    {366, "CInstVoicesToPoly",   &Create<CInstVoicesToPoly>},
    {367, "CInstMidiChannelFilter", &Create<CInstMidiChannelFilter>},
    {409, "CInstVstParameterArray", &Create<CInstVstParameterArray>},
    {427, "CInstVstPluginInfo",  &Create<CInstVstPluginInfo>},
    {453, "CInstDelayCompensation", &Create<CInstDelayCompensation>},
    {467, "CInstPpqPosition",    &Create<CInstPpqPosition>},
    {468, "CInstBarStartPosition", &Create<CInstBarStartPosition>},
    {469, "CInstTimeSignature",  &Create<CInstTimeSignature>},
    {470, "CInstTempoStream",    &Create<CInstTempoStream>},
    {471, "CInstIsPlayingStream", &Create<CInstIsPlayingStream>},
    {472, "CInstSampleRate",     &Create<CInstSampleRate>},
    {473, "CInstOfflineMode",    &Create<CInstOfflineMode>},
    {474, "CInstTempo",          &Create<CInstTempo>},
    {475, "CInstIsPlaying",      &Create<CInstIsPlaying>},
    {476, "CInstVstEditorOpen",  &Create<CInstVstEditorOpen>},
};
// clang-format on

} // namespace

namespace pf {

// The pointer stays valid for the whole run, since the table has static storage; callers must not
// free it.
IoComponentTable GetIoComponentTable()
{
    // Dividing the size of the array by that of one row gives the count, 49 for the rows above,
    // and it follows by itself when a row is added or removed.
    return {kIoComponents, sizeof kIoComponents / sizeof kIoComponents[0]};
}

// Nothing in this source file calls this at load time, so the program has to. The result is that
// of RegisterComponents, passed on unchanged.
bool RegisterIoComponents()
{
    return RegisterComponents(kIoComponents);
}

} // namespace pf
