/*
 * Exercises how the ASIO and DirectSound components choose a device and shape their connectors
 * after it. The tests make components through the IoWorld fixture, call SelectItem or send a mouse
 * click, then compare the component's own selection with the engine's audio state and with what
 * m_asio and m_directSound record as open or running. Those two fixture members also inject start
 * failures, so their flags are set before the selection is made. Selections meet in the engine:
 * starting a device in one component can change what another one shows.
 */
#include "components/io/audio/AudioDevices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/StreamTestSupport.h"
#include "components/io/audio/AsioIn.h"
#include "components/io/audio/AudioOutputs.h"
#include "components/io/IoTestSupport.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/module/Schematic.h"

namespace {

using io_test::IoWorld;
using pf::conn::Mono;
using pf::conn::Template;

class AudioDevicesTest : public IoWorld {
protected:
    // The source has no inputs and one Mono output. Returning the connector lets a test check by
    // address that a driver change kept the same object instead of building an equal one.
    CInConnector* Link(CInstASIOSoundOut* out, int input)
    {
        auto* source = Add<stream_test::LaneSource>(OwnSymbol({}, {Mono}), stream_test::LaneSource::Floats({}));
        Connect(source, 0, out, input);
        return out->GetInput(input);
    }
    // The inputs' types and names, "Mono Out 1" or "Template *not applicable".
    static std::vector<std::string> Pins(CInstASIOSoundOut* out)
    {
        std::vector<std::string> pins;
        // A type other than these two is labelled "? ", so it fails the comparison with a readable
        // text. An unnamed Mono input gives "Mono " with its trailing space.
        for (CInConnector* input : out->m_inputs)
            pins.push_back(std::string(input->GetType() == Mono ? "Mono " : input->GetType() == Template
                                                                                 ? "Template "
                                                                                 : "? ") +
                           input->m_name.std());
        return pins;
    }
    // Names count from 1 and indices from 0: MonoOuts(2) gives "Mono Out 1" and "Mono Out 2" for
    // inputs 0 and 1.
    static std::vector<std::string> MonoOuts(int count)
    {
        std::vector<std::string> pins;
        for (int i = 1; i <= count; ++i)
            pins.push_back("Mono Out " + std::to_string(i));
        return pins;
    }
};

// A linked input must survive a driver that lacks its channel. The inputs below it are kept too,
// so the indices stay without gaps.
TEST_F(AudioDevicesTest, AsioOutInputsFollowTheDriversChannelsAndKeepLinkedOnes)
{
    // Input 5 is linked, so a 2-channel driver leaves six inputs: 0 and 1 stay Mono, and 2 to 5
    // become these four Template ones.
    const std::vector<std::string> na(4, "Template *not applicable");
    struct Step {
        int driver; // 0: 2x2, 1: 8x8, 2: 10x10
        std::vector<std::string> pins;
    };
    std::vector<std::string> afterTwo = MonoOuts(2);
    afterTwo.insert(afterTwo.end(), na.begin(), na.end());
    // The order covers both directions: from 8 channels down to 2, up again to 8 and 10, then from
    // the largest driver straight down to 2.
    const Step steps[] = {{0, afterTwo}, {1, MonoOuts(8)}, {2, MonoOuts(10)}, {0, afterTwo}};

    auto* out = Make<CInstASIOSoundOut>(160);
    out->SelectItem(1);
    ASSERT_EQ(Pins(out), MonoOuts(8));
    CInConnector* first = Link(out, 0);
    CInConnector* fifth = Link(out, 5);
    // This is the eighth input and it has no link, so the 2-channel driver takes it out of the
    // list. The 8-channel driver must bring back the same object.
    CInConnector* seventh = out->GetInput(7);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.driver);
        out->SelectItem(step.driver);
        EXPECT_EQ(Pins(out), step.pins);
        EXPECT_EQ(out->GetInput(0), first);
        EXPECT_EQ(out->GetInput(5), fifth);
        EXPECT_EQ(fifth->GetLinkCount(), 1);
        for (int i = 0; i < out->GetInputCount(); ++i) {
            EXPECT_EQ(out->GetInput(i)->m_index, i);
            // Input 0 sits at 3 and input 5 at 13; kept and restored inputs follow the same
            // spacing.
            EXPECT_EQ(out->GetInput(i)->m_pinY, 2 * i + 3);
        }
        if (out->GetInputCount() >= 8) {
            EXPECT_EQ(out->GetInput(7), seventh) << "a parked input comes back in its place";
        }
    }
    // Six inputs outgrow the four drivers' rows and the button.
    EXPECT_EQ(out->GetGridHeight(), 2 * 6 + 3);
}

TEST_F(AudioDevicesTest, AsioInOutputsFollowTheDriversInputChannels)
{
    auto* in = Make<CInstASIOSoundIn>(158);
    EXPECT_EQ(in->GetOutputCount(), 0);
    in->SelectItem(2);
    ASSERT_EQ(in->GetOutputCount(), 10);
    EXPECT_EQ(in->GetOutput(9)->m_name, CString("In 10"));
    EXPECT_EQ(in->GetOutput(9)->GetType(), Mono);
    // Output 9 sits at 2 x 9 + 3 = 21, the same spacing as the inputs of an ASIO Out.
    EXPECT_EQ(in->GetOutput(9)->m_pinY, 21);
    in->SelectItem(0);
    EXPECT_EQ(in->GetOutputCount(), 2);
    // Two outputs would need only 2 x 2 + 3 = 7, so the driver rows and the button decide the
    // height: 8 + 3 + 2 = 13.
    EXPECT_EQ(in->GetGridHeight(), 2 * 4 + 3 + 2);
}

// With no driver present, the connectors are rebuilt from the saved count alone, and a saved
// driver index that matches nothing becomes -1.
TEST_F(AudioDevicesTest, SavedConnectorsComeBackWithoutADriver)
{
    m_asio.m_drivers.clear();
    auto* out = Make<CInstASIOSoundOut>(160);
    // The saved form is two floats, the selected index and the connector count, appended in the
    // order in which Load reads them.
    std::vector<BYTE> bytes;
    Put(bytes, 12.0f);
    Put(bytes, 8.0f);
    Put(bytes, int32_t(0)); // a driver of the saving machine
    Put(bytes, int32_t(4));
    Load(*out, bytes);
    out->OnAfterLoad();
    EXPECT_EQ(Pins(out), (std::vector<std::string>(4, "Mono ")));
    EXPECT_EQ(out->GetItemCount(), 0);
    EXPECT_EQ(out->GetSelectedIndex(), -1);
    EXPECT_EQ(out->GetEmptyListText(), CString("<no devices>"));
    std::vector<BYTE> saved;
    Put(saved, 12.0f);
    Put(saved, 8.0f);
    // Saving again writes -1 for the index but still 4 for the count, so the connectors survive
    // another round trip.
    Put(saved, int32_t(-1));
    Put(saved, int32_t(4));
    EXPECT_EQ(Saved(*out), saved);

    auto* in = Make<CInstASIOSoundIn>(158);
    std::vector<BYTE> many;
    Put(many, 12.0f);
    Put(many, 8.0f);
    Put(many, int32_t(-1));
    // The count is not taken as it stands: 100000 is cut down to kMaxSavedConnectors.
    Put(many, int32_t(100000));
    Load(*in, many);
    EXPECT_EQ(in->GetOutputCount(), pf::kMaxSavedConnectors);
}

// Nothing is selected on the ASIO In itself. It follows the engine, taking over driver 1 and
// building that driver's 8 outputs.
TEST_F(AudioDevicesTest, StartingAsioFromOneComponentSelectsTheDriverInTheOther)
{
    auto* in = Make<CInstASIOSoundIn>(158);
    auto* out = Make<CInstASIOSoundOut>(160);
    out->SelectItem(1);
    EXPECT_EQ(CSynth::GetAudioState(), CSynth::kAudioAsio);
    EXPECT_EQ(in->GetSelectedIndex(), 1);
    EXPECT_EQ(in->GetOutputCount(), 8);
    EXPECT_TRUE(Engine().HasAsioIo());
    // A second ASIO In made while ASIO runs shows the driver at once.
    auto* later = Make<CInstASIOSoundIn>(158);
    EXPECT_EQ(later->GetSelectedIndex(), 1);
}

// ASIO and DirectSound exclude each other. Deselecting the DirectSound device afterwards leaves
// the audio stopped; the ASIO driver that ran before does not return.
TEST_F(AudioDevicesTest, ADirectSoundSelectionClearsBothAsioSelections)
{
    auto* in = Make<CInstASIOSoundIn>(158);
    auto* out = Make<CInstASIOSoundOut>(160);
    auto* directSound = Make<CInstDirectSoundOut>(169);
    out->SelectItem(0);
    ASSERT_EQ(in->GetSelectedIndex(), 0);
    directSound->SelectItem(1);
    EXPECT_EQ(CSynth::GetAudioState(), CSynth::kAudioDirectSound);
    EXPECT_EQ(out->GetSelectedIndex(), -1);
    EXPECT_EQ(in->GetSelectedIndex(), -1);
    EXPECT_EQ(m_asio.m_open, -1);
    EXPECT_EQ(m_directSound.m_running, 1);
    directSound->DeselectItem(1);
    EXPECT_EQ(CSynth::GetAudioState(), CSynth::kAudioStopped);
    EXPECT_EQ(directSound->GetSelectedIndex(), -1);
}

// SelectItem called directly does not move on to another device: the failed one ends up unselected
// and the audio stopped. A click on a row does fall back, as the next test shows.
TEST_F(AudioDevicesTest, ADeviceThatFailsToOpenLeavesNothingSelected)
{
    m_asio.m_failStarts = true;
    auto* out = Make<CInstASIOSoundOut>(160);
    out->SelectItem(0);
    EXPECT_EQ(out->GetSelectedIndex(), -1);
    EXPECT_EQ(CSynth::GetAudioState(), CSynth::kAudioStopped);
    EXPECT_EQ(Messages(), std::vector<std::string>{"The audio driver \"Dummy 2x2\" could not be started"});

    m_directSound.m_failStarts = true;
    auto* directSound = Make<CInstDirectSoundOut>(169);
    directSound->SelectItem(0);
    EXPECT_EQ(directSound->GetSelectedIndex(), -1);
    EXPECT_EQ(CSynth::GetAudioState(), CSynth::kAudioStopped);
}

// A click on a device row that does not start falls back to the next
// device of the start order (the first audible ASIO driver, the first
// DirectSound device, silence) and says once, in plain words, which device
// could not be opened; the engine's own report of the failure stays off
// the screen.
TEST_F(AudioDevicesTest, AClickedDeviceThatDoesNotStartFallsBackAndSaysSoOnce)
{
    // One click and its expected outcome. In the two "after" fields -1 means that nothing of that
    // kind is selected or running.
    struct Case {
        const char* name;
        bool asioRow; // the ASIO Out's row, else the Direct Sound Out's
        int row;
        bool everyDriverFails; // else the clicked driver alone
        bool directSoundFails;
        int asioAfter;
        int directSoundAfter;
        std::string notice;
    };
    // In the third case the clicked driver is also the first of the start order, so the fallback
    // lands on DirectSound device 0 and not on ASIO driver 1, although that one could start.
    const Case cases[] = {
        {"a DirectSound device, on to the first ASIO driver", false, 1, false, true, 0, -1,
         "The audio device \"Headphones\" could not be opened: playing on \"Dummy 2x2\" instead"},
        {"an ASIO driver, on to the first one", true, 1, false, false, 0, -1,
         "The audio device \"Dummy 8x8\" could not be opened: playing on \"Dummy 2x2\" instead"},
        {"the first ASIO driver, on to the first DirectSound device", true, 0, false, false, -1, 0,
         "The audio device \"Dummy 2x2\" could not be opened: playing on \"Speakers\" instead"},
        {"nothing starts", true, 0, true, true, -1, -1,
         "The audio device \"Dummy 2x2\" could not be opened: playing silently"},
    };
    auto* out = Make<CInstASIOSoundOut>(160, 4, 4);
    auto* directSound = Make<CInstDirectSoundOut>(169, 30, 4);
    // Aims at the middle of the row at scale 1, so the click passes through the component's own
    // hit test before anything is selected.
    const auto clickRow = [](CInstSelectorBase* component, int row) {
        const Gdiplus::RectF rect = component->GetRowRect(row, component->m_gridX, component->m_gridY, 1.0f);
        CMouseEvent event;
        event.m_x = rect.X + rect.Width / 2.0f;
        event.m_y = rect.Y + rect.Height / 2.0f;
        component->OnLButtonDown(&event);
    };
    CInstSelectorBase* const devices[] = {out, directSound};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left running; otherwise a leftover selection could pass
        // for this case's result.
        for (CInstSelectorBase* component : devices)
            if (component->GetSelectedIndex() >= 0)
                component->DeselectItem(component->GetSelectedIndex());
        m_asio.m_failStarts = c.everyDriverFails;
        m_asio.m_failingDriver = c.asioRow ? c.row : -1;
        m_directSound.m_failStarts = c.directSoundFails;
        // The check below compares the whole list, so an older message or a second one for the
        // same click would fail it.
        pf::MessageService::Instance().ClearRecord();

        clickRow(devices[c.asioRow ? 0 : 1], c.row);
        EXPECT_EQ(out->GetSelectedIndex(), c.asioAfter);
        EXPECT_EQ(directSound->GetSelectedIndex(), c.directSoundAfter);
        EXPECT_EQ(m_asio.m_open, c.asioAfter);
        EXPECT_EQ(m_directSound.m_running, c.directSoundAfter);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.notice});
    }
    // A row that starts says nothing.
    m_asio.m_failStarts = false;
    // The last case made ASIO starts fail and barred driver 0; both settings are undone before the
    // click that should succeed.
    m_asio.m_failingDriver = -1;
    pf::MessageService::Instance().ClearRecord();
    clickRow(out, 2);
    EXPECT_EQ(out->GetSelectedIndex(), 2);
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
}

TEST_F(AudioDevicesTest, TheControlPanelButtonOpensThePanelOnlyWithADriver)
{
    auto* out = Make<CInstASIOSoundOut>(160, 4, 4);
    // With the component at (4, 4) and scale 1, the button starts at x = 4 + 12 - 2.1 = 13.9 and
    // two units above the component's lower edge.
    const Gdiplus::RectF button = out->GetButtonRect(4.0f, 4.0f, 1.0f);
    EXPECT_NEAR(button.X, 4.0f + 12.0f - 2.1f, 1e-5f);
    EXPECT_NEAR(button.Y, 4.0f + float(out->GetGridHeight()) - 2.0f, 1e-5f);
    const auto click = [&](float x, float y) {
        CMouseEvent event;
        event.m_x = x;
        event.m_y = y;
        out->OnLButtonDown(&event);
    };
    // Without a driver the click must neither open a panel nor count as a click on a device row.
    click(button.X + 0.8f, button.Y + 0.8f);
    EXPECT_EQ(m_asio.m_panels, 0);
    EXPECT_EQ(out->GetSelectedIndex(), -1);
    // Double-click positions are relative to the component, hence the 4 taken off; the mouse event
    // above carries absolute ones.
    EXPECT_FALSE(out->OnLButtonDblClk(button.X - 4.0f + 0.8f, button.Y - 4.0f + 0.8f));
    click(10.0f, 4.0f + 2.0f * 1.0f + 3.0f); // row 1
    EXPECT_EQ(out->GetSelectedIndex(), 1);
    // Selecting the driver gave the component new inputs, which can change its height and so move
    // the button; the old rectangle may no longer hit it.
    const Gdiplus::RectF moved = out->GetButtonRect(4.0f, 4.0f, 1.0f);
    click(moved.X + 0.8f, moved.Y + 0.8f);
    EXPECT_EQ(m_asio.m_panels, 1);
    EXPECT_EQ(out->GetSelectedIndex(), 1);
    EXPECT_TRUE(out->OnLButtonDblClk(moved.X - 4.0f + 0.8f, moved.Y - 4.0f + 0.8f));
}

// Detaching clears the engine's pointer to the output and stops the audio. The component keeps its
// choice, so reattaching the DirectSound output starts its device again.
TEST_F(AudioDevicesTest, AnUnlinkedOutputStopsItsDeviceAndLeavesItsEngine)
{
    auto* directSound = Make<CInstDirectSoundOut>(169);
    directSound->SelectItem(0);
    Root()->GetContent()->DetachInst(directSound);
    EXPECT_EQ(Engine().m_pDirectSoundOut, nullptr);
    EXPECT_EQ(CSynth::GetAudioState(), CSynth::kAudioStopped);
    Root()->GetContent()->ReattachInst(directSound);
    EXPECT_EQ(Engine().m_pDirectSoundOut, directSound);
    EXPECT_EQ(CSynth::GetAudioState(), CSynth::kAudioDirectSound);

    // The DirectSound output is still attached and running here, and ASIO takes over from it.
    // Detaching the ASIO output then stops the audio without going back to DirectSound.
    auto* out = Make<CInstASIOSoundOut>(160);
    out->SelectItem(0);
    Root()->GetContent()->DetachInst(out);
    EXPECT_EQ(Engine().m_pAsioOut, nullptr);
    EXPECT_EQ(CSynth::GetAudioState(), CSynth::kAudioStopped);
    Root()->GetContent()->ReattachInst(out);
    EXPECT_EQ(Engine().m_pAsioOut, out);
}

} // namespace
