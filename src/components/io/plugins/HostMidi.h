// The components that stand for the host rather than a device the user
// picks: XMIDI In (6) delivers the host's MIDI (in this program the
// computer keyboard), XMIDI Out (331) hands MIDI to the host of an exported
// plug-in, XLeft Out (9) and XRight Out (10) stand for the host's left and
// right channel. An engine holds at most one of each registering kind (the
// factory refuses a second one); the engine keeps the registrations, and no
// section compile reads the inputs of XLeft Out and XRight Out.
//
// Registration follows the engine convention: from construction or relink
// to unlink or destruction. The left and right registrations change under
// the engine mutex, the XMIDI In's on the GUI thread with the graph mutex
// held.
#pragma once

#include "core/graph/InstBase.h"
#include "engine/EngineNeighbours.h"

class CSynth;

// ---------------------------------------------------------------------------
class CInstXMidiIn : public CInstBase, public CXMidiInBase {
public:
    // With an engine, becomes the engine's XMIDI In. [gui]
    CInstXMidiIn(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstXMidiIn() override; // leaves the engine when it holds the place [gui]

    void UnlinkAll() override; // the base's, then leaves the engine [gui]
    void RelinkAll() override; // the base's, then rejoins it [gui]
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]

    // Sends the message from output 0 with the given stamp. (graph lock
    // held) [gui]
    void SendMidiMessage(int stamp, int status, int channel, int data1, int data2) override;
};

// ---------------------------------------------------------------------------
class CInstXMidiOut : public CInstBase {
public:
    CInstXMidiOut(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    // With an engine, to the host (CSynth::HostSendMidi, which drops it
    // unless an exported plug-in has its host callback installed). [midi]
    // or [gui]
    void L2R_MidiEvent(int stamp, int status, int channel, int data1, int data2, short index) override;
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
};

// ---------------------------------------------------------------------------
// XLeft Out and XRight Out: one class over the engine place it registers in.
class CInstXChannelOut : public CInstBase {
public:
    enum class Side { kLeft, kRight };

    CInstXChannelOut(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY,
                     Side side);
    ~CInstXChannelOut() override; // leaves the place, engine lock taken [gui]

    void UnlinkAll() override; // the base's, then leaves the place (engine lock taken) [gui]
    void RelinkAll() override; // the base's, then takes the place [gui]
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]

private:
    // The engine's place for this side; null outside an engine.
    CInstBase** Place();
    void Join();
    void Leave();

    Side m_side;
};

class CInstXLeftOut : public CInstXChannelOut {
public:
    CInstXLeftOut(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
        : CInstXChannelOut(root, parent, symbol, gridX, gridY, Side::kLeft)
    {
    }
};

class CInstXRightOut : public CInstXChannelOut {
public:
    CInstXRightOut(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
        : CInstXChannelOut(root, parent, symbol, gridX, gridY, Side::kRight)
    {
    }
};
