/*
 * Handles MIDI messages one at a time as they are pushed into small graph components, which pass
 * them on, keep values from them or build new ones. A pushed message or trigger enters through an
 * L2R_ method; values go back out through the R2L_ methods when something downstream pulls them.
 * Components that keep a value store it first and trigger their outputs afterwards, so a receiver
 * that pulls in response reads the new value. The helpers at the top look up connectors and accept
 * a missing one, so the components need no checks of their own. Each component's state lives in
 * its own members, and nothing is shared between instances.
 */
#include "components/io/midi/MidiProcessing.h"

#include <algorithm>

#include "engine/Synth.h"
#include "engine/SynthTables.h"

namespace {

constexpr int kNoteOff = 128;
constexpr int kNoteOn = 144;
constexpr int kControlChange = 176;
constexpr int kChannelAftertouch = 208;
constexpr int kPitchBend = 224;

// The middle of the 14-bit bend range, which arrives as data 1 = 0 and data 2 = 64: 0 + 64 * 128 =
// 8192.
constexpr int kBendCentre = 8192;
// The notes a Midi Chord sends: 10, 11, ... 109.
constexpr int kChordFirstNote = 10;
constexpr int kChordNotes = 100;
// Half the sample rate outside an engine.
constexpr float kHalfRateWithoutEngine = 22050.0f;

// The input's pull as an int with the stamp; 0 without the input.
int ReadInt(CInstBase& inst, int input, int stamp)
{
    CInConnector* connector = inst.GetInput(input);
    return connector ? connector->GetInt(stamp) : 0;
}

// A missing connector counts as unlinked, the same as one that is there but has no links.
bool IsLinked(CInstBase& inst, int input)
{
    CInConnector* connector = inst.GetInput(input);
    return connector && connector->GetLinkCount() > 0;
}

// A trigger with a new stamp out of the output, when there is one.
void TriggerWithNewStamp(CInstBase& inst, int output)
{
    // Each call draws its own stamp, so a component that triggers several outputs in a row sends a
    // different stamp from each.
    if (COutConnector* connector = inst.GetOutput(output))
        connector->SendTrigger(inst.NextCallId());
}

void SendOnOutput0(CInstBase& inst, int stamp, int status, int channel, int data1, int data2)
{
    if (COutConnector* connector = inst.GetOutput(0))
        connector->SendMidi(stamp, status, channel, data1, data2);
}

} // namespace

// ===========================================================================
// NoteNameToNumber
// ===========================================================================

namespace pf::io {
namespace {

// Semitones above C. The letter C has no case of its own: it takes the default 0, as does any
// character that is not a note letter.
int PitchClass(char letter)
{
    switch (letter) {
    case 'A':
    case 'a':
        return 9;
    case 'B':
    case 'b':
        return 11;
    case 'D':
    case 'd':
        return 2;
    case 'E':
    case 'e':
        return 4;
    case 'F':
    case 'f':
        return 5;
    case 'G':
    case 'g':
        return 7;
    default:
        return 0;
    }
}

// An octave digit 0 to 8 counts from the octave below C-2's: 12 x (digit + 2).
int OctaveOffset(char digit)
{
    // '3' gives 12 * 5 = 60 and '8' gives 120. Any other character, such as '9' or a space, adds
    // nothing instead of failing.
    return digit >= '0' && digit <= '8' ? 12 * (digit - '0' + 2) : 0;
}

} // namespace

int NoteNameToNumber(const CString& text)
{
    // Trimming changes the string in place, so it works on a copy and leaves the caller's text
    // alone.
    CString name = text;
    name.TrimRight();
    name.TrimLeft();
    const int length = name.GetLength();
    // Must come before name[0] and name[1] are read. A bare letter such as "A" therefore gives 0,
    // not its pitch class.
    if (length <= 1)
        return 0;
    int note = PitchClass(name[0]);
    // The second character is either a sharp or the octave. "C3" is 0 + 60 = 60; "C#3" is 0 + 1 =
    // 1 here, and the third character then adds 60 to make 61.
    note += name[1] == '#' ? 1 : OctaveOffset(name[1]);
    if (length >= 3)
        note += OctaveOffset(name[2]);
    // The sum is not limited to the MIDI range: "G8" is 7 + 120 = 127, but "B8" is 11 + 120 = 131.
    // Callers that index a table of 128 notes must clamp it.
    return note;
}

} // namespace pf::io

// ===========================================================================
// CInstMidiChannelFilter
// ===========================================================================

CInstMidiChannelFilter::CInstMidiChannelFilter(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{ }

void CInstMidiChannelFilter::L2R_MidiEvent(
    int stamp, int status, int channel, int data1, int data2, short /*index*/)
{
    // If input 1 does not exist the read gives 0, which matches none of the channels 1 to 16, so
    // no such message passes.
    if (ReadInt(*this, 1, stamp) == channel)
        SendOnOutput0(*this, stamp, status, channel, data1, data2);
}

CString CInstMidiChannelFilter::GetTypeName()
{
    return "Filter";
}

CString CInstMidiChannelFilter::GetHelpText()
{
    return "Filters out all the Midi channels except the specified one with range 1 to 16";
}

// ===========================================================================
// CInstNoteEqual
// ===========================================================================

CInstNoteEqual::CInstNoteEqual(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{ }

void CInstNoteEqual::L2R_MidiEvent(int stamp, int status, int channel, int data1, int data2, short /*index*/)
{
    if (!GetRoot())
        return;
    // The note is pulled with a new stamp, while the message itself goes on with the stamp it came
    // with. Since the status is not tested, the note-off of the chosen note passes as well as its
    // note-on, and so does a control change whose controller number equals the note.
    if (ReadInt(*this, 1, NextCallId()) == data1)
        SendOnOutput0(*this, stamp, status, channel, data1, data2);
}

CString CInstNoteEqual::GetTypeName()
{
    return "Note Equal";
}

CString CInstNoteEqual::GetHelpText()
{
    return "Filters out all midi notes allowing only those relating to the specified note to pass through";
}

// ===========================================================================
// CInstMidiSplitter
// ===========================================================================

CInstMidiSplitter::CInstMidiSplitter(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{ }

void CInstMidiSplitter::L2R_MidiEvent(
    int /*stamp*/, int status, int channel, int data1, int data2, short /*index*/)
{
    // All four values are stored before the first trigger. If storing and triggering were
    // interleaved, a receiver pulling several outputs on the first trigger would mix this message
    // with the previous one.
    m_values[0] = short(status);
    m_values[1] = short(channel);
    m_values[2] = short(data1);
    m_values[3] = short(data2);
    // Output 4 comes last and carries no value; a pull of it gives 0. When it triggers, outputs 0
    // to 3 have already been triggered for this message.
    for (int output = 0; output <= 4; ++output)
        TriggerWithNewStamp(*this, output);
}

float CInstMidiSplitter::R2L_GetFloat(int stamp, short index)
{
    // Goes through the int pull so that both kinds of pull share one range check and give the same
    // number.
    return float(R2L_GetInt(stamp, index));
}

int CInstMidiSplitter::R2L_GetInt(int /*stamp*/, short index)
{
    return index >= 0 && index < 4 ? m_values[index] : 0;
}

CString CInstMidiSplitter::GetTypeName()
{
    return "MIDI Splitter";
}

CString CInstMidiSplitter::GetHelpText()
{
    return "Splits midi messages into component parts comprising status byte, midi channel, first data byte "
           "and "
           "second data byte\nYou'll need to refer to a MIDI resource in order to interpret these values.";
}

// ===========================================================================
// CInstMidiValueBase
// ===========================================================================

CInstMidiValueBase::CInstMidiValueBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
    BYTE gridX, BYTE gridY, int initialValue)
    : CInstBase(root, parent, symbol, gridX, gridY), m_value(initialValue)
{ }

float CInstMidiValueBase::R2L_GetFloat(int /*stamp*/, short /*index*/)
{
    return float(m_value);
}

int CInstMidiValueBase::R2L_GetInt(int /*stamp*/, short /*index*/)
{
    return m_value;
}

// The value is stored before the trigger goes out, so a pull made in response sees the new one. A
// repeat is silent: pressure 64 received twice in a row triggers once.
void CInstMidiValueBase::ChangeValue(int value)
{
    if (value == m_value)
        return;
    m_value = value;
    TriggerWithNewStamp(*this, 0);
}

// ===========================================================================
// CInstMidiAftertouch
// ===========================================================================

CInstMidiAftertouch::CInstMidiAftertouch(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstMidiValueBase(root, parent, symbol, gridX, gridY, 0)
{ }

void CInstMidiAftertouch::L2R_MidiEvent(
    int /*stamp*/, int status, int /*channel*/, int data1, int /*data2*/, short /*index*/)
{
    // Channel pressure has a single data byte, so the value is in data 1 and data 2 is ignored.
    if (status == kChannelAftertouch)
        ChangeValue(data1);
}

CString CInstMidiAftertouch::GetTypeName()
{
    return "MIDI Aftertouch";
}

CString CInstMidiAftertouch::GetHelpText()
{
    return "Allows you to extract Aftertouch (channel pressure) messages from MIDI data";
}

// ===========================================================================
// CInstMidiPitchBend
// ===========================================================================

CInstMidiPitchBend::CInstMidiPitchBend(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstMidiValueBase(root, parent, symbol, gridX, gridY, kBendCentre)
{ }

void CInstMidiPitchBend::OnInLinkChanged(short /*inIndex*/)
{
    // Set directly and not through ChangeValue, so relinking sends no trigger from here; the new
    // value is seen at the next pull.
    m_value = IsLinked(*this, 0) ? kBendCentre : 0;
}

void CInstMidiPitchBend::L2R_MidiEvent(
    int /*stamp*/, int status, int /*channel*/, int data1, int data2, short /*index*/)
{
    // Data 1 holds the low 7 bits and data 2 the high 7 bits: 0 and 0 give 0, 127 and 127 give 127
    // + 16256 = 16383.
    if (status == kPitchBend)
        ChangeValue(data1 + data2 * 128);
}

CString CInstMidiPitchBend::GetTypeName()
{
    return "MIDI Pitch Bend";
}

CString CInstMidiPitchBend::GetHelpText()
{
    return "Allows you to extract pitch bend messages from MIDI data";
}

// ===========================================================================
// CInstMidiControlChange
// ===========================================================================

CInstMidiControlChange::CInstMidiControlChange(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstMidiValueBase(root, parent, symbol, gridX, gridY, 0)
{ }

void CInstMidiControlChange::L2R_MidiEvent(
    int /*stamp*/, int status, int /*channel*/, int data1, int data2, short /*index*/)
{
    // The status is tested first, so input 1 is pulled only for control changes and other messages
    // cost no pull.
    if (status != kControlChange || ReadInt(*this, 1, NextCallId()) != data1)
        return;
    // Must run before output 1 triggers, so that both outputs answer with the new value. Starting
    // from 0, a controller sending 100 twice triggers outputs 0 and 1 the first time and only
    // output 1 the second time.
    ChangeValue(data2);
    TriggerWithNewStamp(*this, 1);
}

CString CInstMidiControlChange::GetTypeName()
{
    return "MIDI Control Change";
}

CString CInstMidiControlChange::GetHelpText()
{
    return "Allows you to extract control change messages from MIDI data";
}

// ===========================================================================
// CInstMidiEvent
// ===========================================================================

CInstMidiEvent::CInstMidiEvent(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{ }

void CInstMidiEvent::L2R_TriggerId(int stamp, short index)
{
    // Only input 4 sends. Triggers arriving at the value inputs are dropped, so changing a status
    // or data value does not emit a message by itself.
    if (index != 4)
        return;
    // Each input is pulled with a new stamp of its own; the trigger's stamp is kept for the
    // outgoing message.
    const int status = ReadInt(*this, 0, NextCallId());
    // Channels count from 1, so an unlinked input gets 1 in place of whatever a pull would return.
    // A linked input is used as read.
    const int channel = IsLinked(*this, 1) ? ReadInt(*this, 1, NextCallId()) : 1;
    const int data1 = ReadInt(*this, 2, NextCallId());
    const int data2 = ReadInt(*this, 3, NextCallId());
    SendOnOutput0(*this, stamp, status, channel, data1, data2);
}

CString CInstMidiEvent::GetTypeName()
{
    return "Midi Event";
}

CString CInstMidiEvent::GetHelpText()
{
    return "Generates a MIDI event";
}

// ===========================================================================
// CInstMidiChord
// ===========================================================================

CInstMidiChord::CInstMidiChord(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{ }

void CInstMidiChord::L2R_MidiEvent(
    int stamp, int status, int channel, int /*data1*/, int data2, short /*index*/)
{
    // Everything but note messages is dropped. Note-on and note-off go to the same set of notes,
    // so a release reaches every note that the press started.
    if (status != kNoteOff && status != kNoteOn)
        return;
    // One message in becomes 100 out, each with the received channel and data 2, so all notes
    // share one velocity.
    for (int note = kChordFirstNote; note < kChordFirstNote + kChordNotes; ++note)
        SendOnOutput0(*this, stamp, status, channel, note, data2);
}

CString CInstMidiChord::GetTypeName()
{
    return "Midi Chord";
}

// ===========================================================================
// CInstMidiMono
// ===========================================================================

CInstMidiMono::CInstMidiMono(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{ }

float CInstMidiMono::R2L_GetFloat(int /*stamp*/, short index)
{
    switch (index) {
    case 0:
        return float(m_currentNote);
    case 1:
        return float(m_heldNotes.size());
    case 2:
        return NormalisedFrequency();
    default:
        return 0.0f;
    }
}

int CInstMidiMono::R2L_GetInt(int /*stamp*/, short index)
{
    switch (index) {
    case 0:
        return m_currentNote;
    case 1:
        return int(m_heldNotes.size());
    case 2:
        // The cast drops the fraction, so any frequency below half the sample rate reads as 0
        // here; pull this output as a float to get the ratio.
        return int(NormalisedFrequency());
    default:
        return 0;
    }
}

void CInstMidiMono::L2R_MidiEvent(
    int /*stamp*/, int status, int /*channel*/, int data1, int data2, short /*index*/)
{
    // By MIDI convention a note-on with velocity 0 is a release, so it joins the note-off branch.
    // The channel is ignored: the same note on two channels counts as one key.
    if (status == kNoteOn && data2 > 0)
        NoteOn(data1);
    else if (status == kNoteOff || (status == kNoteOn && data2 == 0))
        NoteOff(data1);
}

void CInstMidiMono::NoteOn(int note)
{
    const short held = short(note);
    // A note already held is not added again and sends no trigger. NoteOff erases one entry, so a
    // duplicate would stay in the list as a held key after its release.
    if (std::find(m_heldNotes.begin(), m_heldNotes.end(), held) != m_heldNotes.end())
        return;
    // Appending keeps the list in the order pressed, which NoteOff relies on to find the key to
    // fall back to.
    m_heldNotes.push_back(held);
    m_currentNote = note;
    TriggerOutputs();
}

void CInstMidiMono::NoteOff(int note)
{
    // Searches with the same narrowing to short that NoteOn stored with, so the two match. A
    // release of a note not held, such as one pressed before the input was linked, changes
    // nothing.
    const auto found = std::find(m_heldNotes.begin(), m_heldNotes.end(), short(note));
    if (found == m_heldNotes.end())
        return;
    m_heldNotes.erase(found);
    // With no key left the last note stays current, so a release tail keeps
    // its pitch.
    if (!m_heldNotes.empty())
        m_currentNote = m_heldNotes.back();
    // Press 60, 64, 67: releasing 67 returns to 64, releasing 60 leaves 64 current with one key
    // held, and releasing 64 keeps 64 with none held. The triggers go out even when the note is
    // unchanged, because the number of held keys is different.
    TriggerOutputs();
}

void CInstMidiMono::TriggerOutputs()
{
    // Call only once the held list and the current note are both updated, since a receiver of any
    // of these triggers may pull all three outputs.
    for (int output = 0; output <= 2; ++output)
        TriggerWithNewStamp(*this, output);
}

float CInstMidiMono::NormalisedFrequency()
{
    // The engine builds the table; before any engine there is none.
    const double* table = GetNoteTable();
    if (!table)
        return 0.0f;
    // A Midi Event can send any number as a note; the table has 128 entries.
    const float frequency = float(table[std::clamp(m_currentNote, 0, kNoteCount - 1)]);
    // The cast gives null both without a root and for a root that is not an engine; either way the
    // fixed half rate is used.
    auto* engine = dynamic_cast<CSynth*>(GetRoot());
    const float halfRate = engine ? engine->GetSampleRate() * 0.5f : kHalfRateWithoutEngine;
    // A table entry of 440 Hz at a sample rate of 44100 gives 440 / 22050, about 0.02. The value 1
    // stands for half the sample rate.
    return frequency / halfRate;
}

CString CInstMidiMono::GetTypeName()
{
    return "Midi Mono";
}

CString CInstMidiMono::GetHelpText()
{
    return "Generates data that can be used to control a simple mono synth.\nA more flexible voice "
           "management "
           "scheme is available through the Midi To Poly voice management module";
}

bool CInstMidiMono::TriggerOnNewLink(short /*inIndex*/)
{
    return false;
}

// ===========================================================================
// CInstNoteToInt
// ===========================================================================

CInstNoteToInt::CInstNoteToInt(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{ }

void CInstNoteToInt::OnInLinkChanged(short /*inIndex*/)
{
    // Acts only when the last link is gone; while one remains, the number stays as it was until
    // the next trigger.
    if (!IsLinked(*this, 0))
        m_noteNumber = 0;
}

int CInstNoteToInt::R2L_GetInt(int stamp, short /*index*/)
{
    // Only the first pull evaluates. Later pulls return the kept number whatever their stamp, so
    // new text takes effect through a trigger and not through a pull.
    if (m_evaluatedStamp == kNeverEvaluated) {
        Evaluate();
        m_evaluatedStamp = stamp;
    }
    return m_noteNumber;
}

void CInstNoteToInt::L2R_TriggerId(int stamp, short /*index*/)
{
    // A trigger that arrives again with the same stamp, for instance by two routes through the
    // graph, is neither evaluated nor passed on a second time.
    if (stamp == m_evaluatedStamp)
        return;
    Evaluate();
    // Recorded before the trigger is sent, so the same stamp coming back during the send stops at
    // the test above.
    m_evaluatedStamp = stamp;
    if (COutConnector* output = GetOutput(0))
        output->SendTrigger(stamp);
}

void CInstNoteToInt::Evaluate()
{
    // Cleared first so that a missing input leaves 0 and not the number from an earlier
    // evaluation.
    m_noteNumber = 0;
    CInConnector* input = GetInput(0);
    if (input)
        m_noteNumber = pf::io::NoteNameToNumber(input->GetString(NextCallId(), 0));
}

CString CInstNoteToInt::GetTypeName()
{
    return "Note to Int";
}

CString CInstNoteToInt::GetHelpText()
{
    return "Converts a note name to the corresponding Midi note number.";
}
