// The PC keyboard as a MIDI source: CSynth::OnKeyDown, OnKeyUp and
// ReleaseHeldKeys, with the real US key table behind MapVirtualKey.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/AppSettings.h"
#include "settings/ProductFlags.h"
#include "engine/Synth.h"
#include "platform/window/input/KeyCodes.h"
#include "support/EngineDoubles.h"

using namespace pf_test;

namespace {

using Lines = std::vector<std::string>;

// The three punctuation keys that follow M on the lower row of a US keyboard; they belong to the
// keys that must stay silent.
constexpr UINT kVkComma = 0xBC;
constexpr UINT kVkPeriod = 0xBE;
constexpr UINT kVkSlash = 0xBF;

// A note key: its virtual key, the X hardware keycode of the key that gives
// it on a US layout, and its note.
struct NoteKeyCase {
    // Upper-case letters and digits have virtual-key codes equal to their ASCII codes, so the test
    // casts this character directly: 'Z' is 90.
    char key;
    UINT keycode;
    int note;
};

const NoteKeyCase kNoteKeys[] = {
    {'Z', 52, 48}, {'S', 39, 49}, {'X', 53, 50}, {'D', 40, 51}, {'C', 54, 52},
    {'V', 55, 53}, {'G', 42, 54}, {'B', 56, 55}, {'H', 43, 56}, {'N', 57, 57},
    {'J', 44, 58}, {'M', 58, 59}, {'Q', 24, 60}, {'2', 11, 61}, {'W', 25, 62},
    {'3', 12, 63}, {'E', 26, 64}, {'R', 27, 65}, {'5', 14, 66}, {'T', 28, 67},
    {'6', 15, 68}, {'Y', 29, 69}, {'7', 16, 70}, {'U', 30, 71}, {'I', 31, 72},
};

// Gives each test a fresh engine with one key-down and one key-up listener. Listeners and MIDI
// targets write to the same log, so a comparison of the whole log also checks the order between
// them. The targets are not there until a test calls AddTargets.
class PcKeyboardTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The settings outlive the test, so the old channel is kept here and put back in TearDown.
        m_channel = GetAppSettings().m_pcKeybdMidiChannel;
        // This is the 3 in the expected messages, as in "144 3 60 127".
        GetAppSettings().m_pcKeybdMidiChannel = 3;
        m_keyDown = AddToRoot<KeyListenerDouble>(m_engine, PlainSymbol(), &m_log, "down");
        m_keyUp = AddToRoot<KeyListenerDouble>(m_engine, PlainSymbol(), &m_log, "up");
        m_engine.AddKeyDownInst(m_keyDown);
        m_engine.AddKeyUpInst(m_keyUp);
    }
    void TearDown() override
    {
        GetAppSettings().m_pcKeybdMidiChannel = m_channel;
        EngineTest::TearDown();
    }

    // Both MIDI targets: the XMIDI In "x" and the MIDI In "in" taking the
    // keyboard.
    void AddTargets()
    {
        m_xMidiIn = AddToRoot<XMidiInDouble>(m_engine, PlainSymbol(), &m_log, "x");
        m_midiIn = AddToRoot<MidiInDouble>(m_engine, PlainSymbol(144), &m_log, "in");
        // The engine finds its targets through these two pointers; a test silences one of them by
        // setting it to null.
        m_engine.m_pXMidiIn = m_xMidiIn;
        m_engine.m_pPcKeyboardMidiIn = m_midiIn;
    }

    // The defaults describe a first press: a repeat count of 1 and the previous-state bit 0x4000
    // clear.
    void Press(UINT vk, UINT repeat = 1, UINT flags = 0) { m_engine.OnKeyDown(vk, repeat, flags); }
    // A key-up carries the previous-state and transition bits, 0xC000, which the listeners log as
    // 49152.
    void Release(UINT vk) { m_engine.OnKeyUp(vk, 1, 0xC000); }

    // The notes the MIDI In got, without the listeners' calls.
    Lines Notes() const { return m_log.Starting("in.SendMidiMessage"); }

    WORD m_channel = 0;
    CSynth m_engine;
    KeyListenerDouble* m_keyDown = nullptr;
    KeyListenerDouble* m_keyUp = nullptr;
    XMidiInDouble* m_xMidiIn = nullptr;
    MidiInDouble* m_midiIn = nullptr;
};

TEST_F(PcKeyboardTest, TheTwentyFiveKeysPlayByPhysicalPosition)
{
    AddTargets();
    for (const NoteKeyCase& c : kNoteKeys) {
        SCOPED_TRACE(std::string(1, c.key));
        const UINT vk = UINT(c.key);
        // Hardware keycode -> virtual key -> scan code, which on the main
        // block is the keycode less 8.
        const pf::ui::KeyRow* row = pf::ui::KeyRowForKeycode(c.keycode);
        // Fatal, because the row is dereferenced on the next line.
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->vk, vk);
        // For 'Z', keycode 52 must give scan code 44.
        EXPECT_EQ(MapVirtualKey(vk, MAPVK_VK_TO_VSC), c.keycode - 8);

        m_log.Clear();
        Press(vk);
        Release(vk);
        const std::string note = std::to_string(c.note);
        // 144 is note on and 128 note off. The channel travels as its own argument instead of
        // being merged into the status, and the note off repeats the velocity 127.
        EXPECT_EQ(Notes(), (Lines{"in.SendMidiMessage 144 3 " + note + " 127",
                                  "in.SendMidiMessage 128 3 " + note + " 127"}));
    }
}

TEST_F(PcKeyboardTest, OtherKeysPlayNothingButReachTheListenersAndKeepTheirFlag)
{
    AddTargets();
    const UINT silent[] = {kVkComma, kVkPeriod, kVkSlash, 'A', 'F', 'K', 'L', '1', '4', '8', '9', '0'};
    for (UINT vk : silent) {
        SCOPED_TRACE(vk);
        m_log.Clear();
        Press(vk);
        EXPECT_EQ(m_engine.m_keyDown[vk], 1);
        Release(vk);
        EXPECT_EQ(m_engine.m_keyDown[vk], 0);
        const std::string code = std::to_string(vk);
        // The whole log is compared, so a stray note to either target would fail here too.
        EXPECT_EQ(m_log.Lines(), (Lines{"down.OnKey " + code + " 1 0", "up.OnKey " + code + " 1 49152"}));
    }
}

TEST_F(PcKeyboardTest, AutoRepeatPlaysOneNoteOnAndItsKeyUpOneNoteOff)
{
    AddTargets();
    Press('Q', 1, 0);
    Press('Q', 1, 0x4000); // repeats carry the previous-state bit
    // A count of 3 stands for several repeats merged into one message; it must not add notes
    // either.
    Press('Q', 3, 0x4000);
    Release('Q');
    EXPECT_EQ(Notes(), (Lines{"in.SendMidiMessage 144 3 60 127", "in.SendMidiMessage 128 3 60 127"}));
    EXPECT_EQ(m_log.Starting("down.OnKey"), (Lines{"down.OnKey 81 1 0", "down.OnKey 81 1 16384", "down.OnKey 81 3 16384"}));
    EXPECT_EQ(m_log.Starting("up.OnKey"), Lines{"up.OnKey 81 1 49152"});
}

TEST_F(PcKeyboardTest, WithoutAMidiTargetTheListenersStillGetEveryKeyAndTheFlagIsKept)
{
    Press('Q');
    Press('Q', 1, 0x4000);
    // The flag is a state and not a counter: two key-downs leave it at 1, and one key-up clears
    // it.
    EXPECT_EQ(m_engine.m_keyDown['Q'], 1);
    Release('Q');
    EXPECT_EQ(m_engine.m_keyDown['Q'], 0);
    EXPECT_EQ(m_log.Lines(), (Lines{"down.OnKey 81 1 0", "down.OnKey 81 1 16384", "up.OnKey 81 1 49152"}));
}

TEST_F(PcKeyboardTest, ACodeBeyondTheFlagsReachesTheListenersOnly)
{
    AddTargets();
    const auto flags = m_engine.m_keyDown;
    // 256 is the first code that does not fit in a byte. The next one, 0xFFFFFFFF, shows up in the
    // listener's log as -1, so a signed upper-bound check alone would let it through.
    Press(256);
    Press(0xFFFFFFFF);
    Release(256);
    EXPECT_EQ(m_engine.m_keyDown, flags);
    EXPECT_EQ(m_log.Lines(), (Lines{"down.OnKey 256 1 0", "down.OnKey -1 1 0", "up.OnKey 256 1 49152"}));
}

TEST_F(PcKeyboardTest, TheXMidiInGetsTheNoteFirstWithTheNextStampThenTheMidiIn)
{
    AddTargets();
    // Asking for the id uses one up. If the call returns 10, the note on must carry 11 and the
    // note off 12, and the next call then returns 13, which is stamp + 2.
    const int stamp = m_engine.NextCallId() + 1;
    Press('Z');
    Release('Z');
    EXPECT_EQ(m_engine.NextCallId(), stamp + 2) << "one stamp per note";
    const std::string on = std::to_string(stamp);
    const std::string off = std::to_string(stamp + 1);
    EXPECT_EQ(m_log.Lines(), (Lines{
                                 "down.OnKey 90 1 0",
                                 "x.SendMidiMessage " + on + " 144 3 48 127",
                                 "in.SendMidiMessage 144 3 48 127",
                                 "up.OnKey 90 1 49152",
                                 "x.SendMidiMessage " + off + " 128 3 48 127",
                                 "in.SendMidiMessage 128 3 48 127",
                             }));

    // Either target alone.
    m_engine.m_pPcKeyboardMidiIn = nullptr;
    m_log.Clear();
    Press('Q');
    Release('Q');
    // One note on and one note off.
    EXPECT_EQ(m_log.Starting("x.").size(), 2u);
    EXPECT_TRUE(Notes().empty());
    m_engine.m_pPcKeyboardMidiIn = m_midiIn;
    m_engine.m_pXMidiIn = nullptr;
    m_log.Clear();
    Press('Q');
    Release('Q');
    EXPECT_TRUE(m_log.Starting("x.").empty());
    EXPECT_EQ(Notes().size(), 2u);
}

struct ProductCase {
    BYTE exported;
    BYTE standalone;
    bool plays;
};

TEST_F(PcKeyboardTest, APlugInProductTellsOnlyTheListeners)
{
    AddTargets();
    // Only an exported product that is not standalone keeps the keyboard silent.
    const ProductCase cases[] = {{0, 0, true}, {1, 1, true}, {1, 0, false}};
    for (const ProductCase& c : cases) {
        // Shows both flags as two digits in a failure message: {1, 0} reads 10.
        SCOPED_TRACE(int(c.exported) * 10 + c.standalone);
        g_bExportedProduct = c.exported;
        g_bStandaloneApp = c.standalone;
        m_log.Clear();
        Press('Q');
        // In the silent case the key is not even marked as held.
        EXPECT_EQ(m_engine.m_keyDown['Q'], c.plays ? 1 : 0);
        Release('Q');
        EXPECT_EQ(Notes().size(), c.plays ? 2u : 0u);
        EXPECT_EQ(m_log.Starting("down.OnKey").size(), 1u);
        EXPECT_EQ(m_log.Starting("up.OnKey").size(), 1u);
    }
}

TEST_F(PcKeyboardTest, TheChannelSettingIsSentAsStored)
{
    AddTargets();
    // 0 lies outside the usual 1 to 16 and shows that the value is neither clamped nor shifted.
    for (WORD channel : {WORD(1), WORD(16), WORD(0)}) {
        GetAppSettings().m_pcKeybdMidiChannel = channel;
        m_log.Clear();
        Press('I');
        EXPECT_EQ(Notes(), Lines{"in.SendMidiMessage 144 " + std::to_string(channel) + " 72 127"});
        // Without this release the next round's press would count as a repeat of a held key and
        // play nothing.
        Release('I');
    }
}

TEST_F(PcKeyboardTest, LosingTheFocusReleasesEachHeldNoteOnce)
{
    AddTargets();
    Press('Q');
    Press('Z');
    Press('A'); // held, no note
    // Drops the presses, so that what follows shows the releases alone.
    m_log.Clear();
    m_engine.ReleaseHeldKeys();
    // The two note offs took one stamp each and this call takes the next: if it returns 22, they
    // carried 20 and 21. The held 'A' uses no stamp.
    const int stamp = m_engine.NextCallId() - 2;
    EXPECT_EQ(m_log.Lines(), (Lines{
                                 "x.SendMidiMessage " + std::to_string(stamp) + " 128 3 60 127",
                                 "in.SendMidiMessage 128 3 60 127",
                                 "x.SendMidiMessage " + std::to_string(stamp + 1) + " 128 3 48 127",
                                 "in.SendMidiMessage 128 3 48 127",
                             }))
        << "in code order: Q (81) before Z (90); the listeners are not told";
    for (BYTE flag : m_engine.m_keyDown)
        EXPECT_EQ(flag, 0);

    // The key-ups that arrive later, and a second focus loss, send nothing.
    m_log.Clear();
    Release('Q');
    Release('A');
    m_engine.ReleaseHeldKeys();
    EXPECT_EQ(m_log.Lines(), (Lines{"up.OnKey 81 1 49152", "up.OnKey 65 1 49152"}));
    // A new press plays again.
    Press('Q');
    // The log still holds the two key-ups from above, but Notes filters them out.
    EXPECT_EQ(Notes(), Lines{"in.SendMidiMessage 144 3 60 127"});
}

} // namespace
