/*
 * Loads small test plug-ins into CVstPluginHost and checks the traffic both ways. What the host
 * sends is read back from a log the plug-in writes, whose path reaches it through an environment
 * variable set before a host is made. What the plug-in sends goes through VstHostCallback to the
 * host's owner, here an object that records it. Failed loads, callbacks without a host and the
 * order of calls at shutdown are covered too, with the process's memory map showing whether a
 * library is still held.
 */
#include "devices/VstPluginHost.h"

#include "platform/mfc/MessageBox.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace pf::vst;

namespace {

std::string PluginPath(const std::string& file)
{
    return std::string(PF_TEST_PLUGINS) + "/" + file;
}

// The owner the plug-in component will be; it records what reaches it.
class RecordingOwner : public CVstHostOwner {
public:
    void SendPluginMidi(int status, int channel, int data1, int data2) override
    {
        midi.push_back({status, channel, data1, data2});
    }
    void OnUpdateDisplay() override { ++displayUpdates; }
    void OnPluginAutomate(int index, float value) override
    {
        // Stored as whole hundredths so that records compare as integers. The cast truncates, so
        // the tests use values that binary floats hold exactly: 0.25 becomes 25 and 0.5 becomes
        // 50.
        automated.push_back({index, static_cast<int>(value * 100)});
    }
    // Differs from the 44100 that the callback answers without a host, so a test can tell which
    // source a rate came from.
    double HostSampleRate() const override { return 48000.0; }

    std::vector<std::array<int, 4>> midi;
    std::vector<std::array<int, 2>> automated;
    int displayUpdates = 0;
};

// Every test gets a fresh dispatcher log from the test plug-ins.
class VstPluginHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_log = pf_test::ScratchDir("vst-host") + "/dispatch.log";
        setenv("PF_VST_TEST_LOG", m_log.c_str(), 1);
    }
    void TearDown() override { unsetenv("PF_VST_TEST_LOG"); }
    std::string Log() const { return pf_test::ReadFileText(m_log); }

    // A fixture member, so it outlives the hosts that the test bodies create with a pointer to it.
    RecordingOwner m_owner;
    std::string m_log;
};

// Linux lists the files mapped into the process in this text, so a library that is still loaded
// appears there by name. The search is for a plain substring.
bool IsMapped(const std::string& file)
{
    return pf_test::ReadFileText("/proc/self/maps").find(file) != std::string::npos;
}

TEST_F(VstPluginHostTest, FailedLoadsGiveTheirCodeAndHoldNothing)
{
    std::string dir = pf_test::ScratchDir("vst-host-bad");
    pf_test::WriteFileText(dir + "/x.so", "not a library");
    struct Case {
        std::string path;
        int expected;
    };
    // The codes tell three stages apart: the library does not open, it has no entry point, or the
    // entry point yields no usable effect. The last two plug-ins fail differently but share
    // kNoEffect.
    const Case cases[] = {
        {PluginPath("pf-test-nomain.so"), CVstPluginHost::kNoEntry},
        {PluginPath("pf-test-badmagic.so"), CVstPluginHost::kNoEffect},
        {PluginPath("pf-test-nullmain.so"), CVstPluginHost::kNoEffect},
        {dir + "/x.so", CVstPluginHost::kLibraryFailed},
        {dir + "/missing.so", CVstPluginHost::kLibraryFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CVstPluginHost host(&m_owner);
        EXPECT_EQ(c.expected, host.Load(c.path.c_str()));
        EXPECT_FALSE(host.IsLoaded());
        EXPECT_EQ(nullptr, host.GetEffect());
        // A host without an effect must still take calls, answering 0 or false.
        EXPECT_EQ(0, host.Dispatch(kEffOpen, 0, 0, nullptr, 0.0f));
        EXPECT_FALSE(host.CanDo("receiveVstMidiEvent"));
        // The slash stays in the search text, so that "/x.so" cannot match a mapped library whose
        // name merely ends in "x.so".
        EXPECT_FALSE(IsMapped(c.path.substr(c.path.rfind('/'))));
    }
}

TEST_F(VstPluginHostTest, LoadOpensTheEffectAtTheEngineRate)
{
    CVstPluginHost host(&m_owner);
    ASSERT_EQ(CVstPluginHost::kLoaded, host.Load(PluginPath("pf-test-gain.so").c_str()));
    EXPECT_TRUE(host.IsLoaded());
    EXPECT_FALSE(host.IsSynth());
    EXPECT_EQ(2, host.GetInputCount());
    EXPECT_EQ(2, host.GetOutputCount());
    EXPECT_EQ(host.GetEffect()->user, &host);
    EXPECT_EQ("PF Test Gain", std::string(host.GetEffectName()));
    // Each line holds opcode, value and float argument. The effect is opened, given the owner's
    // rate, then given block sizes 11025 and 256 with a resume after each; the name is asked for
    // last.
    EXPECT_EQ("0 0 0\n10 0 48000\n11 11025 0\n12 1 0\n11 256 0\n12 1 0\n45 0 0\n", Log());
    EXPECT_EQ(48000.0, host.GetTimeInfo().sampleRate);
    EXPECT_TRUE(host.CanReceiveMidi());
    EXPECT_FALSE(host.CanSendMidi());
}

TEST_F(VstPluginHostTest, ANewRateIsSentWhileSuspended)
{
    CVstPluginHost host(&m_owner);
    ASSERT_EQ(CVstPluginHost::kLoaded, host.Load(PluginPath("pf-test-synth.so").c_str()));
    EXPECT_TRUE(host.IsSynth());
    EXPECT_EQ(0, host.GetInputCount());
    // Drops the calls made by Load, leaving only those of SetSampleRate: suspend, new rate,
    // resume.
    std::remove(m_log.c_str());
    host.SetSampleRate(96000.0);
    EXPECT_EQ("12 0 0\n10 0 96000\n12 1 0\n", Log());
    EXPECT_EQ(96000, VstHostCallback(host.GetEffect(), kHostGetSampleRate, 0, 0, nullptr, 0.0f));
}

TEST_F(VstPluginHostTest, AnEffectWithoutANameIsCalledAfterItsFile)
{
    CVstPluginHost host(&m_owner);
    ASSERT_EQ(CVstPluginHost::kLoaded, host.Load(PluginPath("pf-test-synth.so").c_str()));
    // The fallback name keeps the extension but not the folder.
    EXPECT_EQ("pf-test-synth.so", std::string(host.GetEffectName()));
}

TEST_F(VstPluginHostTest, CallbacksAnswerWithAndWithoutHost)
{
    CVstPluginHost host(&m_owner);
    ASSERT_EQ(CVstPluginHost::kLoaded, host.Load(PluginPath("pf-test-gain.so").c_str()));
    VstEffect* effect = host.GetEffect();
    // Its user pointer is null, so no host can be found through it and it must get the same
    // answers as a null effect.
    VstEffect orphan{};
    struct Case {
        int32_t opcode;
        intptr_t withHost;
        intptr_t withoutHost;
    };
    // Only two answers depend on the host: the sample rate and the display update. Opcodes without
    // a handler, such as 99, answer 0.
    const Case cases[] = {
        {kHostAutomate, 0, 0},
        {kHostVersion, 7, 7},
        {kHostCurrentId, 0x616F6678, 0x616F6678},
        {kHostIdle, 0, 0},
        {kHostPinConnected, 0, 0},
        {5, 0, 0},
        {kHostWantMidi, 0, 0},
        {kHostTempoAt, 960000, 960000},
        {kHostParameterQuantization, 1001, 1001},
        {kHostNeedIdle, 1, 1},
        {kHostGetSampleRate, 48000, 44100},
        {kHostGetBlockSize, 256, 256},
        {kHostWillReplaceOrAccumulate, 0, 0},
        {kHostGetVendorVersion, 90, 90},
        {kHostVendorSpecific, 0, 0},
        {kHostGetLanguage, 1, 1},
        {kHostUpdateDisplay, 1, 0},
        {99, 0, 0},
    };
    pf::MessageService::Instance().ClearRecord();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        EXPECT_EQ(c.withHost, VstHostCallback(effect, c.opcode, 3, 0, nullptr, 0.25f));
        EXPECT_EQ(c.withoutHost, VstHostCallback(&orphan, c.opcode, 3, 0, nullptr, 0.25f));
        EXPECT_EQ(c.withoutHost, VstHostCallback(nullptr, c.opcode, 3, 0, nullptr, 0.25f));
    }
    EXPECT_TRUE(pf::MessageService::Instance().Recorded().empty());
    // Three update calls were made per opcode, but only the one with a host may reach the owner.
    // The same holds for the automation record, which carries index 3 and 0.25 as 25.
    EXPECT_EQ(1, m_owner.displayUpdates);
    ASSERT_EQ(1u, m_owner.automated.size());
    EXPECT_EQ((std::array<int, 2>{3, 25}), m_owner.automated[0]);
}

TEST_F(VstPluginHostTest, TimeRecordAndHostNames)
{
    CVstPluginHost host(&m_owner);
    ASSERT_EQ(CVstPluginHost::kLoaded, host.Load(PluginPath("pf-test-gain.so").c_str()));
    // The callback returns the record's address as an integer. It must be the host's own record
    // and not a copy; without a host the plug-in gets a null pointer.
    auto* time = reinterpret_cast<VstTimeInfo*>(
        VstHostCallback(host.GetEffect(), kHostGetTime, 0, 0, nullptr, 0.0f));
    ASSERT_EQ(&host.GetTimeInfo(), time);
    EXPECT_EQ(120.0, time->tempo);
    EXPECT_EQ(4, time->signatureNumerator);
    EXPECT_EQ(4, time->signatureDenominator);
    EXPECT_EQ(0.0, time->samplePosition);
    EXPECT_EQ(0, VstHostCallback(nullptr, kHostGetTime, 0, 0, nullptr, 0.0f));

    for (int32_t opcode : {kHostGetVendorString, kHostGetProductString}) {
        char text[16];
        // The filler shows how much is written: ten letters and a terminator, with the last five
        // of the 16 bytes untouched.
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(0, VstHostCallback(host.GetEffect(), opcode, 0, 0, text, 0.0f));
        EXPECT_EQ(0, std::memcmp(text, "Patchforge\0xxxxx", sizeof text));
        EXPECT_EQ(0, VstHostCallback(host.GetEffect(), opcode, 0, 0, nullptr, 0.0f));
    }
}

TEST_F(VstPluginHostTest, HostCapabilities)
{
    char sendEvents[] = "sendVstEvents";
    char sendMidi[] = "sendVstMidiEvent";
    char other[] = "x";
    // The beginning of a known capability, which must be refused: the whole string has to match.
    char prefix[] = "sendVstMidi";
    EXPECT_EQ(1, VstHostCallback(nullptr, kHostCanDo, 0, 0, sendMidi, 0.0f));
    EXPECT_EQ(1, VstHostCallback(nullptr, kHostCanDo, 0, 0, sendEvents, 0.0f));
    EXPECT_EQ(-1, VstHostCallback(nullptr, kHostCanDo, 0, 0, other, 0.0f));
    EXPECT_EQ(-1, VstHostCallback(nullptr, kHostCanDo, 0, 0, prefix, 0.0f));
    EXPECT_EQ(-1, VstHostCallback(nullptr, kHostCanDo, 0, 0, nullptr, 0.0f));
}

TEST_F(VstPluginHostTest, OnlyMidiEventsSentByThePluginReachTheOwner)
{
    CVstPluginHost host(&m_owner);
    ASSERT_EQ(CVstPluginHost::kLoaded, host.Load(PluginPath("pf-test-synth.so").c_str()));
    VstMidiEvent noteOn{};
    noteOn.type = kEventTypeMidi;
    noteOn.byteSize = kMidiEventByteSize;
    noteOn.midiData[0] = 0x92;
    noteOn.midiData[1] = 60;
    noteOn.midiData[2] = 100;
    VstEvent sysex{};
    sysex.type = 6;
    // Mirrors the layout of the plug-in interface's event block, a count and a reserved field
    // followed by event pointers. The count of 3 includes a non-MIDI event and a null pointer,
    // both of which must be skipped.
    struct {
        int32_t eventCount;
        intptr_t reserved;
        VstEvent* events[3];
    } list{3, 0, {reinterpret_cast<VstEvent*>(&noteOn), &sysex, nullptr}};
    // The synth echoes what it is given through the host's opcode 8.
    EXPECT_EQ(1, host.Dispatch(kEffProcessEvents, 0, 0, &list, 0.0f));
    EXPECT_EQ(0, host.Dispatch(kEffProcessEvents, 0, 0, nullptr, 0.0f));
    ASSERT_EQ(1u, m_owner.midi.size());
    // The status byte 0x92 arrives split into the status 0x90 and the channel 2.
    EXPECT_EQ((std::array<int, 4>{0x90, 2, 60, 100}), m_owner.midi[0]);
}

TEST_F(VstPluginHostTest, PluginCallsReachTheOwner)
{
    CVstPluginHost host(&m_owner);
    ASSERT_EQ(CVstPluginHost::kLoaded, host.Load(PluginPath("pf-test-synth.so").c_str()));
    // The test synth passes this call on to the host's callback, with the index as opcode and the
    // value as index. The second call thus automates parameter 2 with 0.5.
    EXPECT_EQ(1, host.Dispatch(kEffVendorSpecific, kHostUpdateDisplay, 0, nullptr, 0.0f));
    EXPECT_EQ(0, host.Dispatch(kEffVendorSpecific, kHostAutomate, 2, nullptr, 0.5f));
    EXPECT_EQ(1, m_owner.displayUpdates);
    ASSERT_EQ(1u, m_owner.automated.size());
    EXPECT_EQ((std::array<int, 2>{2, 50}), m_owner.automated[0]);
}

TEST_F(VstPluginHostTest, DestroySuspendsClosesAndUnmaps)
{
    {
        // The inner scope makes the destructor run before the log is read.
        CVstPluginHost host(&m_owner);
        ASSERT_EQ(CVstPluginHost::kLoaded, host.Load(PluginPath("pf-test-gain.so").c_str()));
        std::remove(m_log.c_str());
    }
    // The gain plug-in asks for a display update while it closes: no host.
    EXPECT_EQ("12 0 0\n1 0 0\nclose-callback 0 0 0\n", Log());
    // The request made during closing must not reach the owner, so the effect has to be cut off
    // from its host before the close call is sent.
    EXPECT_EQ(0, m_owner.displayUpdates);
    EXPECT_FALSE(IsMapped("pf-test-gain.so"));
}

TEST_F(VstPluginHostTest, TextsAreReadThroughATerminatedBuffer)
{
    CVstPluginHost host(&m_owner);
    ASSERT_EQ(CVstPluginHost::kLoaded, host.Load(PluginPath("pf-test-gain.so").c_str()));
    EXPECT_EQ("Pan", std::string(host.DispatchText(kEffGetParamName, 1)));
    EXPECT_EQ("%", std::string(host.DispatchText(kEffGetParamLabel, 1)));
    // An index outside the plug-in's parameters gives an empty text, not the "%" of the call
    // before.
    EXPECT_EQ("", std::string(host.DispatchText(kEffGetParamName, 7)));
}

} // namespace
