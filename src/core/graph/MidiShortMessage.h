// MIDI messages as the MIDI device layer hands them to and receives them
// from the devices. Between components MIDI travels as the four values of
// L2R_MidiEvent, not as these objects.
#pragma once

#include "platform/mfc/Types.h"
#include "platform/midi/MidiOutDeviceBase.h"

// A MIDI message of the device layer.
class CMidiMessage {
public:
    virtual ~CMidiMessage() = default;
    // Hands the message to the device (device errors propagate).
    virtual void SendMsg(CMidiOutDeviceBase& device) = 0;
    // The number of bytes of the message.
    virtual DWORD GetLength() const = 0;
    // The message's bytes in the order they are sent.
    virtual const BYTE* GetMsg() const = 0;
};

// One three-byte channel message with its time stamp.
class CMidiShortMessage : public CMidiMessage {
public:
    // From the packed word a MIDI input delivers: bits 0-7 the status byte
    // (command in the high nibble, channel in the low), bits 8-15 data 1,
    // bits 16-23 data 2.
    CMidiShortMessage(DWORD message, DWORD timeStamp);
    // For sending: the command with its value in the high nibble (0x80 note
    // off, 0x90 note on, 0xB0 control change ...), the channel 0 to 15; each
    // value is taken as its low 8 bits.
    CMidiShortMessage(int command, int channel, int data1, int data2, DWORD timeStamp = 0);

    BYTE GetChannel() const { return BYTE(m_message & 0x0F); }
    BYTE GetCommand() const { return BYTE(m_message & 0xF0); }
    BYTE GetData1() const { return BYTE(m_message >> 8); }
    BYTE GetData2() const { return BYTE(m_message >> 16); }
    DWORD GetTimeStamp() const { return m_timeStamp; }
    // The short-message word of the device interface (bits 24-31 zero).
    DWORD GetPackedMessage() const { return m_message; }
    // Data 1 in bits 0-7, data 2 in bits 8-15.
    DWORD GetDataWord() const { return m_dataWord; }

    void SendMsg(CMidiOutDeviceBase& device) override;
    DWORD GetLength() const override { return 3; }
    // Status, data 1, data 2, 0.
    const BYTE* GetMsg() const override;

private:
    DWORD m_timeStamp;
    DWORD m_message;
    DWORD m_dataWord;
};
