// The small MIDI components of the event side: filters that pass a message
// on unchanged (Filter 367, Note Equal 212, Midi Chord 34), extractors that
// keep values taken from messages, trigger the output whose value changed
// and answer pulls of it (MIDI Splitter 235, MIDI Aftertouch 234, MIDI Pitch
// Bend 228, MIDI Control Change 166, Midi Mono 239), and the builders of a
// message or a number (Midi Event 199, Note to Int 267). None saves data of
// its own. The extractors of one value (Aftertouch, Pitch Bend, Control
// Change) share CInstMidiValueBase.
//
// A message inside the graph carries the status without the channel bits
// (128 note-off, 144 note-on, 176 control change, 208 channel aftertouch,
// 224 pitch bend), the channel as 1 to 16 and two data bytes. A pass-through
// forwards the stamp it received; every trigger or message a component
// starts itself carries a new stamp.
//
// Threads: these run on the thread that delivers the message or trigger
// (MIDI input, the GUI thread, a Note Event worker), which holds the graph
// mutex; they keep no lock of their own.
#pragma once

#include <vector>

#include "core/graph/InstBase.h"

namespace pf::io {

// The MIDI note number of a note name, middle C written "C3" (60): the text
// is trimmed of white space on the right, then on the left; one character
// or none gives 0, and only the first three count. The first gives the pitch
// class (A 9, B 11, D 2, E 4, F 5, G 7, either case; anything else 0); the
// second adds 1 for "#" or 12 x (digit + 2) for a digit 0 to 8; the third
// adds 12 x (digit + 2) for a digit 0 to 8. There are no flats: "Bb3" is
// 11 + 60. [any]
int NoteNameToNumber(const CString& text);

} // namespace pf::io

// ---------------------------------------------------------------------------
// Passes messages of one channel (input 1, read with the message's stamp).
class CInstMidiChannelFilter : public CInstBase {
public:
    CInstMidiChannelFilter(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    void L2R_MidiEvent(
        int stamp, int status, int channel, int data1, int data2, short index) override; // [any]
    CString GetTypeName() override;                                                      // [any]
    CString GetHelpText() override;                                                      // [any]
};

// ---------------------------------------------------------------------------
// Passes messages whose data 1 equals the note of input 1, whatever their
// status; only inside an engine.
class CInstNoteEqual : public CInstBase {
public:
    CInstNoteEqual(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    void L2R_MidiEvent(
        int stamp, int status, int channel, int data1, int data2, short index) override; // [any]
    CString GetTypeName() override;                                                      // [any]
    CString GetHelpText() override;                                                      // [any]
};

// ---------------------------------------------------------------------------
// Keeps the four values of the last message (outputs 0-3) and triggers
// every output, 0 to 4, on each message.
class CInstMidiSplitter : public CInstBase {
public:
    CInstMidiSplitter(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    void L2R_MidiEvent(
        int stamp, int status, int channel, int data1, int data2, short index) override; // [any]
    float R2L_GetFloat(int stamp, short index) override;                                 // [any]
    int R2L_GetInt(int stamp, short index) override;                                     // [any]
    CString GetTypeName() override;                                                      // [any]
    CString GetHelpText() override;                                                      // [any]

private:
    // Status, channel, data 1, data 2 of the last message.
    short m_values[4] = {0, 0, 0, 0};
};

// ---------------------------------------------------------------------------
// What the extractors of one value share: the value kept, which the pulls
// of every output answer, and a change of it, which triggers output 0.
class CInstMidiValueBase : public CInstBase {
public:
    float R2L_GetFloat(int stamp, short index) override; // [any]
    int R2L_GetInt(int stamp, short index) override;     // [any]

protected:
    CInstMidiValueBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
        BYTE gridY, int initialValue);

    // Stores a value that differs from the one kept and triggers output 0
    // with a new stamp; nothing for the same value.
    void ChangeValue(int value);

    int m_value;
};

// ---------------------------------------------------------------------------
// The pressure of the last channel aftertouch message.
class CInstMidiAftertouch : public CInstMidiValueBase {
public:
    CInstMidiAftertouch(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    void L2R_MidiEvent(
        int stamp, int status, int channel, int data1, int data2, short index) override; // [any]
    CString GetTypeName() override;                                                      // [any]
    CString GetHelpText() override;                                                      // [any]
};

// ---------------------------------------------------------------------------
// The bend of the last pitch bend message, 0 to 16383 with 8192 the centre;
// 8192 again whenever the MIDI input's links change and one is left, 0 when
// none is.
class CInstMidiPitchBend : public CInstMidiValueBase {
public:
    CInstMidiPitchBend(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    void OnInLinkChanged(short inIndex) override; // [gui]
    void L2R_MidiEvent(
        int stamp, int status, int channel, int data1, int data2, short index) override; // [any]
    CString GetTypeName() override;                                                      // [any]
    CString GetHelpText() override;                                                      // [any]
};

// ---------------------------------------------------------------------------
// The value of the last control change of the controller at input 1:
// output 0 triggers when it changed, output 1 on every such message.
class CInstMidiControlChange : public CInstMidiValueBase {
public:
    CInstMidiControlChange(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    void L2R_MidiEvent(
        int stamp, int status, int channel, int data1, int data2, short index) override; // [any]
    CString GetTypeName() override;                                                      // [any]
    CString GetHelpText() override;                                                      // [any]
};

// ---------------------------------------------------------------------------
// A trigger on input 4 sends the message of inputs 0-3 (channel 1 while
// input 1 is unlinked) with the trigger's stamp.
class CInstMidiEvent : public CInstBase {
public:
    CInstMidiEvent(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    void L2R_TriggerId(int stamp, short index) override; // [any]
    CString GetTypeName() override;                      // [any]
    CString GetHelpText() override;                      // [any]
};

// ---------------------------------------------------------------------------
// Each note-on or note-off becomes the same message for the notes 10 to 109
// in turn, with the received stamp; the received note is not used.
class CInstMidiChord : public CInstBase {
public:
    CInstMidiChord(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    void L2R_MidiEvent(
        int stamp, int status, int channel, int data1, int data2, short index) override; // [any]
    CString GetTypeName() override;                                                      // [any]
};

// ---------------------------------------------------------------------------
// Last-note priority over the held keys: output 0 the current note, output
// 1 the number of keys held, output 2 the current note's frequency over half
// the sample rate. A new link on its input sends no trigger.
class CInstMidiMono : public CInstBase {
public:
    CInstMidiMono(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    float R2L_GetFloat(int stamp, short index) override; // [any]
    int R2L_GetInt(int stamp, short index) override;     // [any]
    void L2R_MidiEvent(
        int stamp, int status, int channel, int data1, int data2, short index) override; // [any]
    CString GetTypeName() override;                                                      // [any]
    CString GetHelpText() override;                                                      // [any]
    bool TriggerOnNewLink(short inIndex) override;                                       // false [gui]

private:
    void NoteOn(int note);
    void NoteOff(int note);
    void TriggerOutputs();
    // The current note's frequency over half the sample rate (22,050 Hz
    // outside an engine); notes beyond the table's 0 to 127 read its ends.
    float NormalisedFrequency();

    int m_currentNote = 0;
    std::vector<short> m_heldNotes; // in the order pressed
};

// ---------------------------------------------------------------------------
// The note number of the note name at input 0, evaluated at the first pull
// and at every trigger of a new stamp (which it passes on).
class CInstNoteToInt : public CInstBase {
public:
    CInstNoteToInt(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    void OnInLinkChanged(short inIndex) override;        // [gui]
    int R2L_GetInt(int stamp, short index) override;     // [any]
    void L2R_TriggerId(int stamp, short index) override; // [any]
    CString GetTypeName() override;                      // [any]
    CString GetHelpText() override;                      // [any]

private:
    static constexpr int kNeverEvaluated = -2;

    void Evaluate();

    int m_noteNumber = 0;
    int m_evaluatedStamp = kNeverEvaluated;
};
