/*
 * Checks how a MIDI short message is packed into one word, read back apart and handed to an output
 * device. The status byte lies lowest and joins command and channel; the two data bytes follow.
 */
#include "core/graph/MidiShortMessage.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

class RecordingDevice : public CMidiOutDeviceBase {
public:
    void SendShortMessage(DWORD message) override
    {
        if (m_fail)
            throw std::runtime_error("device error");
        m_sent.push_back(message);
    }
    bool m_fail = false;
    std::vector<DWORD> m_sent;
};

TEST(MidiShortMessageTest, ANoteOnPacksToStatusDataDataZero)
{
    CMidiShortMessage message(0x90, 2, 60, 100);
    const BYTE* bytes = message.GetMsg();
    EXPECT_EQ(std::vector<BYTE>(bytes, bytes + 4), (std::vector<BYTE>{0x92, 0x3C, 0x64, 0x00}));
    EXPECT_EQ(message.GetCommand(), 0x90);
    EXPECT_EQ(message.GetChannel(), 2);
    EXPECT_EQ(message.GetData1(), 60);
    EXPECT_EQ(message.GetData2(), 100);
    EXPECT_EQ(message.GetLength(), 3u);
    EXPECT_EQ(message.GetTimeStamp(), 0u);
    EXPECT_EQ(message.GetDataWord(), 0x643Cu);
}

TEST(MidiShortMessageTest, APackedWordReadsApart)
{
    // From the low byte up, 0x80 gives command 0x80 and channel 0, 0x3C gives 60 and 0x7F gives
    // 127.
    CMidiShortMessage message(0x007F3C80, 5);
    EXPECT_EQ(message.GetCommand(), 0x80);
    EXPECT_EQ(message.GetChannel(), 0);
    EXPECT_EQ(message.GetData1(), 60);
    EXPECT_EQ(message.GetData2(), 127);
    EXPECT_EQ(message.GetTimeStamp(), 5u);
    EXPECT_EQ(message.GetDataWord(), 0x7F3Cu);
}

TEST(MidiShortMessageTest, ValuesAreTakenAsTheirLowBytes)
{
    // 0x1B0 is cut to 0xB0, 0x107 to 7, and both 0x1FF and -1 to 0xFF, so the status byte becomes
    // 0xB7.
    CMidiShortMessage message(0x1B0, 0x107, 0x1FF, -1);
    EXPECT_EQ(message.GetPackedMessage(), 0x00FFFFB7u);
}

TEST(MidiShortMessageTest, SendingHandsThePackedWordToTheDevice)
{
    RecordingDevice device;
    CMidiShortMessage message(0xB0, 15, 7, 64);
    message.SendMsg(device);
    EXPECT_EQ(device.m_sent, std::vector<DWORD>{0x004007BF});
    // SendMsg lets the device's exception through to its caller.
    device.m_fail = true;
    EXPECT_THROW(message.SendMsg(device), std::runtime_error) << "the device layer catches it";
}

} // namespace
