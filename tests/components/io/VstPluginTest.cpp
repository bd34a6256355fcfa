// The VST plugin component over the test plug-ins: pins and text after a
// load, blocks rendered through the Manual driver in diagnostic mode, MIDI
// both ways, saving and loading with and without the plug-in file, the
// parameter pull, rate changes and the box.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "codegen/StreamTestSupport.h"
#include "components/io/VstPluginTestSupport.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/PixelProbe.h"

using namespace pf::vst;

namespace io_test {
namespace {

// ===========================================================================
// Pins and text
// ===========================================================================

TEST_F(VstPluginWorld, GainGetsMidiAndMonoPinsAndItsText)
{
    // The MIDI pin takes input 0, so the audio inputs are numbered from 1 in the text. There is no
    // MIDI output, so the audio outputs start at out0.
    CInstVstPlugin* plugin = NewPlugin("pf-test-gain.so");
    EXPECT_EQ(Types(*plugin, true), (std::vector<int>{pf::conn::Midi, pf::conn::Mono, pf::conn::Mono}));
    EXPECT_EQ(Types(*plugin, false), (std::vector<int>{pf::conn::Mono, pf::conn::Mono}));
    EXPECT_EQ(plugin->GetMidiOutIndex(), -1);
    for (const char* piece : {"fld in1[0];", "fld in2[0];", "fstp out0[0];", "fstp out1[0];"})
        EXPECT_TRUE(TextHas(*plugin, piece)) << piece;
    EXPECT_FALSE(TextHas(*plugin, "in0"));
    EXPECT_NE(plugin->GetCode(), nullptr);
    // Pins below the title, two rows apart.
    EXPECT_EQ(plugin->m_inputs[0]->m_pinY, 3);
    // A pin's row is 3 + 2 * index: input 2 sits at 7, and output 1 at 5.
    EXPECT_EQ(plugin->m_inputs[2]->m_pinY, 7);
    EXPECT_EQ(plugin->m_outputs[1]->m_pinX, 14);
    EXPECT_EQ(plugin->m_outputs[1]->m_pinY, 5);
}

TEST_F(VstPluginWorld, SynthGetsMidiBothWaysAndShiftedOutputs)
{
    CInstVstPlugin* plugin = NewPlugin("pf-test-synth.so");
    EXPECT_EQ(Types(*plugin, true), (std::vector<int>{pf::conn::Midi}));
    EXPECT_EQ(Types(*plugin, false), (std::vector<int>{pf::conn::Midi, pf::conn::Mono, pf::conn::Mono}));
    // Here MIDI takes output 0, which moves the two audio outputs to out1 and out2 in the text.
    EXPECT_EQ(plugin->GetMidiOutIndex(), 0);
    EXPECT_TRUE(TextHas(*plugin, "fstp out1[0];"));
    EXPECT_TRUE(TextHas(*plugin, "fstp out2[0];"));
    EXPECT_FALSE(TextHas(*plugin, "out0"));
}

TEST_F(VstPluginWorld, NewComponentHasTheSymbolsPinsAndNoPlugin)
{
    CInstVstPlugin* plugin = NewPlugin();
    EXPECT_EQ(plugin->GetInputCount(), 0);
    EXPECT_EQ(plugin->GetOutputCount(), 0);
    EXPECT_EQ(std::string(plugin->GetBoxCaption()), "Load plugin...");
    EXPECT_EQ(std::string(plugin->GetTypeName()), "VST plugin");
    EXPECT_EQ(plugin->GetHost(), nullptr);
    // Saved and read back without a plug-in: the same bytes.
    const std::vector<BYTE> saved = Saved(*plugin);
    // An empty component still writes a full record of seven zero bytes, the first four being the
    // chunk size.
    EXPECT_EQ(saved, (std::vector<BYTE>{0, 0, 0, 0, 0, 0, 0}));
    Load(*plugin, saved);
    EXPECT_EQ(Saved(*plugin), saved);
    // Reading an empty record is no failed load, so nothing is reported.
    EXPECT_TRUE(Messages().empty());
}

// ===========================================================================
// Blocks
// ===========================================================================

// A ramp through the gain (set to 0.5) to both ASIO channels: the first
// block plays the input rings' start value, each later one the ramp of the
// block before. The ramp stays below full scale, where the driver clamps.
TEST_F(VstPluginRender, GainPlaysTheRampOneBlockLate)
{
    // 1/1024 is a power of two and exact in a float, as are its sums here, which is why the
    // samples can be compared for equality. It must match the step in the text below.
    constexpr float kStep = 1.0f / 1024.0f;
    CInstASIOSoundOut* out = StartOut();
    // The text adds the step before it writes the sample, so the first value out is one step and
    // not 0.
    auto* ramp = Add<stream_test::TextInst>(OwnSymbol({}, {pf::conn::Mono}),
        "float n=0.0;float step=0.0009765625;movaps xmm0,n;addps xmm0,step;movaps n,xmm0;movaps out0,xmm0;");
    CInstVstPlugin* plugin = NewPlugin("pf-test-gain.so");
    VstEffect* effect = plugin->GetHost()->GetEffect();
    effect->setParameter(effect, 0, 0.25f); // a factor of 0.5
    // The ramp feeds inputs 1 and 2 because input 0 is the MIDI pin.
    Connect(ramp, 0, plugin, 1);
    Connect(ramp, 0, plugin, 2);
    Connect(plugin, 0, out, 0);
    Connect(plugin, 1, out, 1);
    // Compiled once all links are in place, so that the rendered code includes them.
    Engine().Compile(true);

    // The first block holds 0.5 throughout: a start value of 1.0 times the gain's 0.5.
    Render();
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(Played(channel)[i], 0.5f) << channel << " " << i;
    // Block 1 opens with ramp value 1, or 0.5 * 1/1024. Block 3 ends with value 2 * 256 + 255 + 1
    // = 768, which plays as 0.375.
    for (int block = 1; block < 4; ++block) {
        Render();
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(Played(0)[i], 0.5f * float((block - 1) * 256 + i + 1) * kStep) << block << " " << i;
    }
}

TEST_F(VstPluginRender, LongBlockRunsAsChunksOf256)
{
    m_manual->SetBufferSizes(64, 4096, 1000, 1);
    // The length is deliberately no multiple of 256: 1000 = 3 * 256 + 232.
    m_host->AsioHostCommand(kAsioBufferSize, 1000);
    CInstASIOSoundOut* out = StartOut();
    CInstVstPlugin* plugin = NewPlugin("pf-test-gain.so");
    Connect(plugin, 0, out, 0);
    Engine().Compile(true);
    Render();
    // The remainder runs as a short chunk of 232 and is not filled up to 256.
    EXPECT_EQ(LogLinesOf("process"),
        (std::vector<std::string>{
            "process 256 0 0", "process 256 0 0", "process 256 0 0", "process 232 0 0"}));
    // The position counts the samples really played, 1000, not four full chunks, which would be
    // 1024.
    EXPECT_EQ(plugin->GetHost()->GetTimeInfo().samplePosition, 1000.0);
}

TEST_F(VstPluginRender, WithoutDiagnosticModeThePluginNeverRuns)
{
    CInstASIOSoundOut* out = StartOut();
    // Switched off before the plug-in is added and the graph compiled, so no block is ever built
    // or run with the mode on.
    Engine().SetDiagnosticMode(false);
    CInstVstPlugin* plugin = NewPlugin("pf-test-gain.so");
    Connect(plugin, 0, out, 0);
    Engine().Compile(true);
    // The driver still asks for blocks and gets silence, while the plug-in's log shows no process
    // call.
    Render(3);
    EXPECT_TRUE(LogLinesOf("process").empty());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(Played(0)[i], 0.0f) << i;
}

// The synth echoes what it is given from inside the block: the echo waits
// in the component until the GUI thread drains it, then leaves on the Midi
// output with the channel counted from 1. Of 70 note-ons in one block the
// first 64 reach the plug-in, in order, on its first channel.
TEST_F(VstPluginRender, QueuedMidiReachesTheSynthAndItsEchoComesOutOnTheGuiThread)
{
    // The sound output only makes the driver call for blocks. The synth's audio stays unlinked,
    // yet its events are handled.
    StartOut();
    CInstVstPlugin* plugin = NewPlugin("pf-test-synth.so");
    MidiScript* script = ScriptInto(plugin, 0);
    MidiProbe* probe = ProbeOn(plugin, 0);
    std::vector<MidiMessage> notes;
    // The note number is the loop index, so both the order and the first note lost can be told
    // from the echo.
    for (int i = 0; i < 70; ++i)
        notes.push_back({1, kNoteOn, 3, i, 100});
    script->Push(notes);
    // The limit applies on arrival, before any block is rendered: notes 64 to 69 are already gone.
    EXPECT_EQ(plugin->GetPendingEventCount(), CInstVstPlugin::kMaxEvents);

    Render();
    EXPECT_EQ(plugin->GetPendingEventCount(), 0);
    EXPECT_EQ(probe->Count(), 0u) << "nothing is sent down the graph on the audio thread";
    // Runs the GUI thread's waiting work, which is when the echo is sent on.
    m_driver.Pump();
    const std::vector<MidiProbe::Entry> entries = probe->Entries();
    ASSERT_EQ(entries.size(), size_t(CInstVstPlugin::kMaxEvents));
    for (int i = 0; i < CInstVstPlugin::kMaxEvents; ++i) {
        // The notes went in on channel 3 and come back on 1, since the plug-in is given all of
        // them on its first channel.
        const MidiMessage& m = entries[size_t(i)].message;
        EXPECT_EQ(std::vector<int>({m.status, m.channel, m.data1, m.data2}),
            std::vector<int>({kNoteOn, 1, i, 100}));
        EXPECT_EQ(entries[size_t(i)].thread, std::this_thread::get_id());
    }
    // A second round shows that the queue held nothing back and that the echo is not sent twice.
    Render();
    m_driver.Pump();
    EXPECT_EQ(probe->Count(), size_t(CInstVstPlugin::kMaxEvents)) << "the dropped six stay dropped";
}

// ===========================================================================
// What the plug-in sends from the GUI thread
// ===========================================================================

TEST_F(VstPluginWorld, DisplayUpdatesCountAndTrigger)
{
    CInstVstPlugin* plugin = NewPlugin("pf-test-gain.so");
    TriggerProbe* triggers = TriggersOf(plugin);
    // Calls the host callback the way a plug-in would; the effect pointer says which plug-in is
    // speaking.
    for (int i = 0; i < 3; ++i)
        VstHostCallback(plugin->GetHost()->GetEffect(), kHostUpdateDisplay, 0, 0, nullptr, 0.0f);
    // Both audio outputs answer an integer pull with the number of updates so far.
    EXPECT_EQ(plugin->R2L_GetInt(0, 0), 3);
    EXPECT_EQ(plugin->R2L_GetInt(0, 1), 3);
    // Although two outputs give the count, each update sends just one trigger, and it leaves from
    // pin 0.
    ASSERT_EQ(triggers->m_triggers.size(), 3u);
    for (const TriggerProbe::Trigger& trigger : triggers->m_triggers)
        EXPECT_EQ(trigger.pin, 0);
}

// ===========================================================================
// Saving and loading
// ===========================================================================

TEST_F(VstPluginWorld, SaveAndLoadRestoreTheChunkBeforeTheEditor)
{
    const std::vector<BYTE> chunk{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Three inputs and two outputs, the MIDI pin included, as the gain really has them.
    const std::vector<BYTE> record = Record(chunk, "pf-test-gain.so", 3, 2);
    // Starts empty, so the load has to open the plug-in named by the record by itself.
    CInstVstPlugin* plugin = NewPlugin();
    Load(*plugin, record);
    ASSERT_NE(plugin->GetHost(), nullptr);
    EXPECT_FALSE(plugin->HasLoadFailed());
    // The round trip must be exact to the byte, chunk, name and connector counts included.
    EXPECT_EQ(Saved(*plugin), record);
    // The chunk is set right after the plug-in is opened and resumed.
    const std::vector<std::string> log = LogLines();
    // The 16 in the log line is the length of the chunk above.
    const auto set = std::find(log.begin(), log.end(), "24 16 0");
    ASSERT_NE(set, log.end());
    EXPECT_EQ(*(set - 1), "45 0 0") << "after the effect's name, the last call of its load";
    EXPECT_TRUE(Messages().empty());
}

TEST_F(VstPluginWorld, MissingPluginKeepsPlaceholdersAndItsRecord)
{
    const std::string folder = pf_test::ScratchDir("vst-missing");
    std::filesystem::copy_file(PluginFolder() + "/pf-test-gain.so", folder + "/gone.so",
        std::filesystem::copy_options::overwrite_existing);
    // The name stays inside the plug-ins folder, so it is the missing file alone that makes this
    // load fail.
    std::filesystem::remove(folder + "/gone.so");
    // Set before the load, which looks up the plug-in's name in this folder.
    GetAppSettings().m_pluginsFolder = folder.c_str();
    const std::vector<BYTE> record = Record({9, 8, 7}, "gone.so", 3, 2);
    CInstVstPlugin* plugin = NewPlugin();
    Load(*plugin, record);
    EXPECT_EQ(plugin->GetHost(), nullptr);
    EXPECT_TRUE(plugin->HasLoadFailed());
    EXPECT_EQ(std::string(plugin->GetBoxCaption()), "gone.so");
    // The message shows the absolute path, so the expected text is built from one as well.
    const std::string path = std::filesystem::absolute(folder + "/gone.so").string();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Failed to load the VST plugin:\n " + path}));
    // With no plug-in to ask, the number of pins comes from the record. The Template type keeps
    // their places without settling what they carry.
    ASSERT_EQ(Types(*plugin, true), (std::vector<int>(3, pf::conn::Template)));
    ASSERT_EQ(Types(*plugin, false), (std::vector<int>(2, pf::conn::Template)));
    // Placeholders start at row 1, giving 1, 3 and 5, whereas a loaded plug-in's pins start at row
    // 3. The outputs sit at column 8 instead of 14.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(
            std::vector<int>({plugin->m_inputs[size_t(i)]->m_pinX, plugin->m_inputs[size_t(i)]->m_pinY}),
            std::vector<int>({0, 2 * i + 1}));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(
            std::vector<int>({plugin->m_outputs[size_t(i)]->m_pinX, plugin->m_outputs[size_t(i)]->m_pinY}),
            std::vector<int>({8, 2 * i + 1}));
    // This includes the chunk bytes 9, 8, 7, which no plug-in has taken over, so the component has
    // to keep them itself.
    EXPECT_EQ(Saved(*plugin), record) << "a schematic whose plug-in is missing survives a save";

    // Drops the message of the load, so that only the one from the click is compared.
    pf::MessageService::Instance().ClearRecord();
    CMouseEvent press;
    plugin->OnLButtonDown(&press);
    // After a failed load a click repeats the message with advice added, where an empty component
    // would open the selection dialog.
    EXPECT_EQ(Messages(),
        (std::vector<std::string>{"Failed to load the VST plugin:\n " + path
            + "\n\nCopy gone.so to the VST folder and restart PF."}));
}

TEST_F(VstPluginWorld, HostileRecordsAreRefused)
{
    // A name that leaves the plug-ins folder is a failed load.
    CInstVstPlugin* outside = NewPlugin();
    // The message shows the name as it was stored and not a full path, unlike the one for a file
    // missing from the folder.
    Load(*outside, Record({}, "../pf-test-gain.so", 1, 1));
    EXPECT_EQ(outside->GetHost(), nullptr);
    EXPECT_TRUE(outside->HasLoadFailed());
    // The record itself is sound, so its pins are kept as placeholders here too.
    EXPECT_EQ(Types(*outside, true), (std::vector<int>{pf::conn::Template}));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Failed to load the VST plugin:\n ../pf-test-gain.so"}));

    // A chunk size the record cannot hold is refused before anything is
    // allocated for it; connector counts are capped.
    CInstVstPlugin* huge = NewPlugin();
    // Read with the low byte first this is a chunk size of 0x80000000, while only ten bytes follow
    // it.
    std::vector<BYTE> bytes{0, 0, 0, 0x80};
    bytes.resize(14, 0);
    // A size like this breaks off the load with an exception, where a bad name only marks the
    // component as failed. No pins are made either.
    EXPECT_THROW(Load(*huge, bytes), CArchiveException);
    EXPECT_EQ(huge->GetHost(), nullptr);
    EXPECT_EQ(huge->GetInputCount(), 0);

    CInstVstPlugin* many = NewPlugin();
    // Too many connectors do not refuse the record: 200 and 255 are both cut to kMaxChannels.
    Load(*many, Record({}, "missing.so", 200, 255));
    EXPECT_EQ(many->GetInputCount(), CInstVstPlugin::kMaxChannels);
    EXPECT_EQ(many->GetOutputCount(), CInstVstPlugin::kMaxChannels);
}

// ===========================================================================
// Parameter and capability pulls, rate, box
// ===========================================================================

TEST_F(VstPluginWorld, ParameterPullFillsTheRecord)
{
    CInstVstPlugin* empty = NewPlugin();
    // Even without a plug-in the pull returns a record that can be read, not a null pointer.
    CVstParamInfo* none = empty->R2L_GetVstParamName(0, 1, 0);
    EXPECT_EQ(std::string(none->m_name), "Out of range");

    CInstVstPlugin* plugin = NewPlugin("pf-test-gain.so");
    // The second argument is the parameter's index; the gain's parameter 1 is its pan.
    CVstParamInfo* pan = plugin->R2L_GetVstParamName(0, 1, 0);
    EXPECT_EQ(std::string(pan->m_name), "Pan");
    EXPECT_EQ(std::string(pan->m_label), "%");
    EXPECT_EQ(std::string(pan->m_display), "0.50");
    EXPECT_EQ(pan->m_value, 0.5f);
    // An index past the last parameter puts the same text into all three strings, so a reader
    // never meets an empty field.
    CVstParamInfo* beyond = plugin->R2L_GetVstParamName(0, 7, 0);
    EXPECT_EQ(std::vector<std::string>(
                  {beyond->m_name.GetString(), beyond->m_label.GetString(), beyond->m_display.GetString()}),
        std::vector<std::string>(3, "Out of range"));
    // The value is set as well and does not stay at the 0.5 of the pull before.
    EXPECT_EQ(beyond->m_value, 0.0f);
    // The answers agree with the pins the gain is given: a MIDI input but no MIDI output.
    EXPECT_TRUE(plugin->R2L_GetVstCanDo(0, "receiveVstMidiEvent", 0));
    EXPECT_FALSE(plugin->R2L_GetVstCanDo(0, "sendVstMidiEvent", 0));
    // With no plug-in to ask, the answer is no.
    EXPECT_FALSE(empty->R2L_GetVstCanDo(0, "receiveVstMidiEvent", 0));
}

TEST_F(VstPluginWorld, RateChangeReachesThePlugin)
{
    // Set before the plug-in exists, to show that a new one is given the rate then in force.
    Engine().SetSampleRate(48000);
    CInstVstPlugin* plugin = NewPlugin("pf-test-gain.so");
    EXPECT_EQ(plugin->GetHost()->GetTimeInfo().sampleRate, 48000.0);
    // Removes the calls logged by the load, so that only those of the rate change remain.
    std::filesystem::remove(m_log);
    Engine().SetSampleRate(96000);
    // The order matters: the plug-in is switched off, told the new rate and only then switched on
    // again.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"12 0 0", "10 0 96000", "12 1 0"}));
}

// ===========================================================================
// The mouse
// ===========================================================================

// A click on an empty component runs the selection dialog: a cancelled
// choice loads nothing, a confirmed one loads that plug-in. Off-screen the
// editor dialog exists without an editor, so the box keeps its caption size.
TEST_F(VstPluginWorld, AClickOnAnEmptyComponentLoadsTheChosenPlugin)
{
    CInstVstPlugin* plugin = NewPlugin();
    auto choose = [&](const std::string& name, UINT button) {
        // Arranged before the click, because the dialog runs inside OnLButtonDown.
        ChooseInSelectDialog(m_driver, name, button);
        CMouseEvent press;
        plugin->OnLButtonDown(&press);
    };
    choose("pf-test-gain.so", IDCANCEL);
    EXPECT_EQ(plugin->GetHost(), nullptr);
    EXPECT_EQ(plugin->GetEditorDialog(), nullptr);
    // The dialog is confirmed with no row chosen, which must end like a cancel.
    choose("no such row", IDOK);
    EXPECT_EQ(plugin->GetHost(), nullptr) << "an empty choice loads nothing";

    // The two attempts before left the component empty, so this click opens the dialog once more.
    choose("pf-test-gain.so", IDOK);
    ASSERT_NE(plugin->GetHost(), nullptr);
    EXPECT_EQ(std::string(plugin->GetPluginName()), "pf-test-gain.so");
    EXPECT_EQ(Types(*plugin, false), (std::vector<int>{pf::conn::Mono, pf::conn::Mono}));
    // The dialog object comes with the load; it was still null after the cancelled choice.
    ASSERT_NE(plugin->GetEditorDialog(), nullptr);
    EXPECT_EQ(plugin->GetEditorDialog()->m_bEditorOpen, 0);
    EXPECT_EQ(plugin->GetImageHeight(), 6.0f);
    EXPECT_TRUE(LogLinesOf("14 ").empty());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(VstPluginWorld, BoxDrawsBodyShadowAndCaption)
{
    CInstVstPlugin* plugin = NewPlugin();
    plugin->m_gridX = 2;
    plugin->m_gridY = 1;
    constexpr float kZoom = 8.0f;
    int x = 0, y = 0, width = 0, height = 0;
    plugin->GetExtent(x, y, width, height, kZoom);
    // In cells of 8 pixels the extent is 16 wide and 9 high. It starts at column 1 although the
    // box is placed at column 2.
    EXPECT_EQ(std::vector<int>({x, y, width, height}), std::vector<int>({8, 8, 128, 72}));
    Gdiplus::Bitmap image(200, 120);
    {
        // The inner scope ends the drawing before any pixel of the bitmap is read.
        Gdiplus::Graphics graphics(&image);
        // The ground is fully transparent, so the shadow keeps its own half-transparent grey
        // instead of a blended colour.
        graphics.Clear(Gdiplus::Color(0));
        plugin->Draw(&graphics, kZoom, nullptr, nullptr);
    }
    EXPECT_TRUE(pf_test::ExpectColour(image, 10, 70, 0xFF606060)) << "body, below the caption";
    // The extent ends at x = 8 + 128 = 136, so this pixel lies just outside it, where only the
    // shadow is drawn.
    EXPECT_TRUE(pf_test::ExpectColour(image, 137, 40, 0x80808080)) << "shadow right of the body";
    // The caption, in white, inside the image area.
    int white = 0;
    // Counts pure white only, so smoothed glyph edges are left out. The bound of 20 among 1280
    // pixels shows that text is there without tying the test to one font.
    for (int py = 24; py < 40; ++py)
        for (int px = 32; px < 112; ++px)
            white += pf_test::PixelAt(image, px, py) == 0xFFFFFFFFu;
    EXPECT_GT(white, 20);
    // The points are in grid units: 3 falls on the box placed at column 2, while 1 lies to its
    // left and is not taken.
    EXPECT_TRUE(plugin->OnLButtonDblClk(3.0f, 3.0f));
    EXPECT_FALSE(plugin->OnLButtonDblClk(1.0f, 3.0f));
}

} // namespace
} // namespace io_test
