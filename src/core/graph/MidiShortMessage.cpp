/*
 * Packs a channel message into the 32-bit word the output device takes, and keeps its two data
 * bytes apart as a word of their own.
 */
#include "core/graph/MidiShortMessage.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the packed word is sent in memory order: status, data 1, data 2");

CMidiShortMessage::CMidiShortMessage(DWORD message, DWORD timeStamp)
    : m_timeStamp(timeStamp), m_message(message), m_dataWord((message >> 8) & 0xFFFF)
{
}

CMidiShortMessage::CMidiShortMessage(int command, int channel, int data1, int data2,
                                     DWORD timeStamp)
    : m_timeStamp(timeStamp),
      m_message(0),
      m_dataWord(DWORD(data1 & 0xFF) | DWORD(data2 & 0xFF) << 8)
{
    // Command 0x90, channel 3 and data 60 and 100 pack to 0x00643C93, in memory 93 3C 64 00.
    m_message = DWORD((command | channel) & 0xFF) | m_dataWord << 8;
}

void CMidiShortMessage::SendMsg(CMidiOutDeviceBase& device)
{
    device.SendShortMessage(m_message);
}

const BYTE* CMidiShortMessage::GetMsg() const
{
    return reinterpret_cast<const BYTE*>(&m_message);
}
