// The program's MIDI devices over the MIDI kit's loopback: opening and
// closing by index, input to the engine's MIDI In users, output.
//
// Every suite here opens input devices, which starts the kit's input thread,
// so the suites end in Threads and take the graph mutex themselves where the
// graph is changed; never while they wait for a delivery, which needs it.
#include "engine/MidiDevices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/Synth.h"
#include "platform/midi/MidiLoopback.h"
#include "platform/win32/Locks.h"
#include "support/EngineDoubles.h"

using namespace pf_test;

namespace {

using GraphLock = std::lock_guard<pf::RankedRecursiveMutex>;
using Failure = midi::CMIDILoopback::Failure;
using Lines = std::vector<std::string>;

// The loopback's devices, 101 per direction so that the limit of 100 is
// the program's, not the kit's. Every other device works.
constexpr int kDevices = 101;
constexpr int kInOpenFails = 3;
constexpr int kInCannotBeMade = 4;
constexpr int kInCapsFail = 5;
constexpr int kOutOpenFails = 1;
constexpr int kOutCannotBeMade = 2;
constexpr int kOutSendFails = 3;

enum class Side { In, Out };

struct FailingDevice {
    Side direction;
    int device;
    Failure failure;
};

const FailingDevice kFailingDevices[] = {
    {Side::In, kInOpenFails, Failure::Open},
    {Side::In, kInCannotBeMade, Failure::Construction},
    {Side::In, kInCapsFail, Failure::Caps},
    {Side::Out, kOutOpenFails, Failure::Open},
    {Side::Out, kOutCannotBeMade, Failure::Construction},
    {Side::Out, kOutSendFails, Failure::Send},
};

Failure FailureOf(Side direction, int device)
{
    for (const FailingDevice& failing : kFailingDevices)
        if (failing.direction == direction && failing.device == device)
            return failing.failure;
    return Failure::None;
}

class MidiDevicesThreads : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        InstallDevices();
    }
    // A new loopback with the devices; nothing sent yet.
    void InstallDevices()
    {
        m_loop = midi::InstallLoopbackKit();
        for (int d = 0; d < kDevices; ++d) {
            m_loop.AddInDevice("In " + CString(std::to_string(d).c_str()), FailureOf(Side::In, d));
            m_loop.AddOutDevice("Out " + CString(std::to_string(d).c_str()), FailureOf(Side::Out, d));
        }
    }
    // The log without the audio hosts' calls (an engine's destruction).
    Lines LogWithoutHosts() const
    {
        Lines lines;
        for (const std::string& line : m_log.Lines())
            if (line.rfind("asio.", 0) != 0 && line.rfind("directsound.", 0) != 0)
                lines.push_back(line);
        return lines;
    }
    void TearDown() override
    {
        OpenMidiDevices(nullptr);
        midi::ShutDownKit();
        EngineTest::TearDown();
    }

    midi::CMIDILoopback m_loop{nullptr};
};

// ---------------------------------------------------------------------------
// The cases: each runs on a fresh engine with a MIDI In and a MIDI Out double
// ("in" and "out", users of no device until the case says so) and writes its
// results into the log beside what the doubles record.
struct Context {
    CSynth& engine;
    midi::CMIDILoopback& loop;
    CallLog& log;
    MidiInDouble* in;
    MidiOutDouble* out;

    void Note(const std::string& what) { log.Add(what); }
    void Answer(const char* call, bool answer) { Note(std::string(call) + (answer ? " true" : " false")); }
    // Injects and waits for the deliveries, without the graph mutex.
    void Inject(int device, DWORD message)
    {
        loop.Inject(UINT(device), message);
        loop.WaitUntilDelivered();
    }
};

// Which entries of the three tables are set.
std::string Entries(int index)
{
    return std::string("entries ") + (GetMidiInDevice(index) ? "D" : "-") + (GetMidiReceiver(index) ? "R" : "-") +
           (GetMidiOutDevice(index) ? "O" : "-");
}

// Whether another device object could open the device now.
std::string InFree(int index)
{
    midi::CMIDIInDevice device(UINT(index), nullptr);
    try {
        device.Open();
    } catch (const midi::CMIDIInException&) {
        return "in " + std::to_string(index) + " taken";
    }
    return "in " + std::to_string(index) + " free";
}

std::string OutFree(int index)
{
    midi::CMIDIOutDevice device{UINT(index)};
    try {
        device.Open();
    } catch (const midi::CMIDIOutException&) {
        return "out " + std::to_string(index) + " taken";
    }
    return "out " + std::to_string(index) + " free";
}

std::string Sent(midi::CMIDILoopback& loop, int device)
{
    std::string text = "sent";
    for (DWORD message : loop.GetSent(UINT(device))) {
        char hex[16];
        snprintf(hex, sizeof hex, " %06X", message);
        text += hex;
    }
    return text;
}

struct DeviceCase {
    const char* name;
    std::function<void(Context&)> run;
    Lines expected;
};

const DeviceCase kDeviceCases[] = {
    {"index 100 and index -1 are refused and open nothing",
     [](Context& c) {
         for (int index : {100, -1}) {
             c.Answer("OpenMidiIn", OpenMidiIn(&c.engine, index));
             c.Answer("OpenMidiOut", OpenMidiOut(&c.engine, index));
             c.Note(Entries(index));
         }
         c.Note(InFree(100));
         c.Note(OutFree(100));
     },
     {"OpenMidiIn false", "OpenMidiOut false", "entries ---", "OpenMidiIn false", "OpenMidiOut false",
      "entries ---", "in 100 free", "out 100 free"}},

    {"a second open of an open input creates nothing",
     [](Context& c) {
         c.Answer("OpenMidiIn", OpenMidiIn(&c.engine, 1));
         const midi::CMIDIInDevice* device = GetMidiInDevice(1);
         const CSynthMidiReceiver* receiver = GetMidiReceiver(1);
         c.Answer("OpenMidiIn", OpenMidiIn(&c.engine, 1));
         c.Note(GetMidiInDevice(1) == device && GetMidiReceiver(1) == receiver ? "same objects" : "new objects");
         c.Note(InFree(1));
         c.Answer("OpenMidiOut", OpenMidiOut(&c.engine, 0));
         c.Answer("OpenMidiOut", OpenMidiOut(&c.engine, 0));
         c.Note(OutFree(0));
     },
     {"OpenMidiIn true", "OpenMidiIn true", "same objects", "in 1 taken", "OpenMidiOut true", "OpenMidiOut true",
      "out 0 taken"}},

    {"a note-on on channel 0 of input 2 reaches the user of device 2 on channel 1",
     [](Context& c) {
         c.engine.m_midiInUsers[2] = c.in;
         c.Answer("OpenMidiIn", OpenMidiIn(&c.engine, 2));
         c.Answer("OpenMidiIn", OpenMidiIn(&c.engine, 1)); // a device without a user
         c.Inject(2, 0x643C90);
         c.Inject(1, 0x643C90);
         c.Inject(2, 0x003C8F);
     },
     {"OpenMidiIn true", "OpenMidiIn true", "in.SendMidiMessage 144 1 60 100", "in.SendMidiMessage 128 16 60 0"}},

    {"channel messages but polyphonic pressure and program change pass; system messages do not",
     [](Context& c) {
         c.engine.m_midiInUsers[0] = c.in;
         OpenMidiIn(&c.engine, 0);
         for (DWORD status : {0x85, 0x95, 0xA5, 0xB5, 0xC5, 0xD5, 0xE5, 0xF0, 0xF2, 0xF8, 0xFF})
             c.Inject(0, 0x403C00 | status);
     },
     {"in.SendMidiMessage 128 6 60 64", "in.SendMidiMessage 144 6 60 64", "in.SendMidiMessage 176 6 60 64",
      "in.SendMidiMessage 208 6 60 64", "in.SendMidiMessage 224 6 60 64"}},

    {"a device that fails to open gives false, leaves no entry and shows nothing",
     [](Context& c) {
         c.engine.m_midiInUsers[kInOpenFails] = c.in;
         c.Answer("OpenMidiIn", OpenMidiIn(&c.engine, kInOpenFails));
         c.Note(Entries(kInOpenFails));
         c.Answer("OpenMidiIn", OpenMidiIn(&c.engine, kInOpenFails));
         c.Answer("OpenMidiOut", OpenMidiOut(&c.engine, kOutOpenFails));
         c.Note(Entries(kOutOpenFails));
         c.Inject(kInOpenFails, 0x643C90);
     },
     {"OpenMidiIn false", "entries ---", "OpenMidiIn false", "OpenMidiOut false", "entries ---"}},

    {"a device object that cannot be made raises the kit's exception and leaves no entry",
     [](Context& c) {
         try {
             OpenMidiIn(&c.engine, kInCannotBeMade);
         } catch (const midi::CMIDIInException& e) {
             c.Note(e.GetErrorMessage().GetString());
         }
         c.Note(Entries(kInCannotBeMade));
         try {
             OpenMidiOut(&c.engine, kOutCannotBeMade);
         } catch (const midi::CMIDIOutException& e) {
             c.Note(e.GetErrorMessage().GetString());
         }
         c.Note(Entries(kOutCannotBeMade));
     },
     {"MIDI input device 4 (In 4) cannot be set up.", "entries ---",
      "MIDI output device 2 (Out 2) cannot be set up.", "entries ---"}},

    {"a device object that cannot be made inside OpenMidiDevices is deselected and the loop goes on",
     [](Context& c) {
         c.engine.m_midiInUsers[kInCannotBeMade] = c.in;
         c.engine.m_midiInUsers[7] = c.in;
         c.engine.m_midiInUsers[kInOpenFails] = c.in; // fails to open: keeps its selection
         c.engine.m_midiOutUsers[kOutCannotBeMade] = c.out;
         c.engine.m_midiOutUsers[6] = c.out;
         OpenMidiDevices(&c.engine);
         c.Note(Entries(kInCannotBeMade));
         c.Note(Entries(7));
         c.Note(Entries(6));
         c.Inject(7, 0x7F3090);
     },
     {"in.DeselectDevice 4", "out.DeselectDevice 2", "entries ---", "entries DR-", "entries --O",
      "in.SendMidiMessage 144 1 48 127"}},

    {"OpenMidiDevices closes every device first, and with no engine opens none",
     [](Context& c) {
         OpenMidiIn(&c.engine, 0);
         OpenMidiIn(&c.engine, 9);
         OpenMidiOut(&c.engine, 9);
         c.engine.m_midiInUsers[8] = c.in;
         OpenMidiDevices(&c.engine);
         c.Note(Entries(0) + " " + Entries(9) + " " + Entries(8));
         OpenMidiDevices(nullptr);
         c.Note(Entries(8));
         c.Note(InFree(8));
         c.Note(InFree(9));
         c.Note(OutFree(9));
         c.Inject(8, 0x643C90);
     },
     {"entries --- entries --- entries DR-", "entries ---", "in 8 free", "in 9 free", "out 9 free"}},

    {"an engine that holds its schematic back opens no device and hears no message",
     [](Context& c) {
         c.engine.m_midiInUsers[2] = c.in;
         c.engine.m_midiOutUsers[3] = c.out;
         OpenMidiIn(&c.engine, 2);
         c.engine.SetHeld(true);
         c.Inject(2, 0x643C90);
         OpenMidiDevices(&c.engine);
         c.Note(Entries(2) + " " + Entries(3));
         c.engine.SetHeld(false);
     },
     {"entries --- entries ---"}},

    {"SendMidiOut: closed devices give false, (144, 3, 60, 100) goes out as 643C93",
     [](Context& c) {
         c.Answer("SendMidiOut", SendMidiOut(0, 144, 3, 60, 100));
         OpenMidiOut(&c.engine, 0);
         c.Answer("SendMidiOut", SendMidiOut(0, 144, 3, 60, 100));
         c.Answer("SendMidiOut", SendMidiOut(0, 128, 15, 60, 0));
         c.Answer("SendMidiOut", SendMidiOut(100, 144, 3, 60, 100));
         c.Answer("SendMidiOut", SendMidiOut(-1, 144, 3, 60, 100));
         c.Note(Sent(c.loop, 0));
     },
     {"SendMidiOut false", "SendMidiOut true", "SendMidiOut true", "SendMidiOut false", "SendMidiOut false",
      "sent 643C93 003C8F"}},

    {"SendMidiOut refuses a channel or a command that would make another message",
     [](Context& c) {
         OpenMidiOut(&c.engine, 0);
         c.Answer("SendMidiOut", SendMidiOut(0, 144, -1, 60, 100)); // would be FF: system reset
         c.Answer("SendMidiOut", SendMidiOut(0, 144, 16, 60, 100));
         c.Answer("SendMidiOut", SendMidiOut(0, 145, 0, 60, 100));
         c.Answer("SendMidiOut", SendMidiOut(0, 240, 0, 60, 100));
         c.Answer("SendMidiOut", SendMidiOut(0, 64, 0, 60, 100));
         c.Answer("SendMidiOut", SendMidiOut(0, 224, 0, 0, 64));
         c.Note(Sent(c.loop, 0));
     },
     {"SendMidiOut false", "SendMidiOut false", "SendMidiOut false", "SendMidiOut false", "SendMidiOut false",
      "SendMidiOut true", "sent 4000E0"}},

    {"a send that fails gives false and shows nothing",
     [](Context& c) {
         c.Answer("OpenMidiOut", OpenMidiOut(&c.engine, kOutSendFails));
         c.Answer("SendMidiOut", SendMidiOut(kOutSendFails, 144, 0, 60, 100));
         c.Note(Entries(kOutSendFails));
     },
     {"OpenMidiOut true", "SendMidiOut false", "entries --O"}},

    {"a failing capability read gives the exception's text",
     [](Context& c) {
         try {
             midi::CMIDIInDevice::GetDevCaps(kInCapsFail);
         } catch (const midi::CMIDIInException& e) {
             c.Note(e.GetErrorMessage().GetString());
         }
         c.Note(midi::CMIDIInDevice::GetDevCaps(6).m_name.GetString());
     },
     {"MIDI input device 5 (In 5) does not tell its capabilities.", "In 6"}},

    {"an engine's destructor detaches its receivers; the devices stay open until they are reopened",
     [](Context& c) {
         c.engine.m_midiInUsers[2] = c.in;
         OpenMidiIn(&c.engine, 2);
         auto* other = new CSynth;
         OpenMidiIn(other, 1);
         c.Note(GetMidiReceiver(1)->GetSynth() == other ? "bound" : "unbound");
         delete other;
         c.Note(GetMidiReceiver(1)->GetSynth() ? "bound" : "unbound");
         c.Note(GetMidiReceiver(2)->GetSynth() == &c.engine ? "bound" : "unbound");
         c.Note(Entries(1));
         c.Inject(1, 0x643C90);
         c.Inject(2, 0x643C90);
     },
     {"bound", "unbound", "bound", "entries DR-", "in.SendMidiMessage 144 1 60 100"}},
};

TEST_F(MidiDevicesThreads, OpenCloseReceiveAndSendThroughTheLoopback)
{
    for (const DeviceCase& c : kDeviceCases) {
        SCOPED_TRACE(c.name);
        InstallDevices();
        m_log.Clear();
        {
            CSynth engine;
            MidiInDouble* in;
            MidiOutDouble* out;
            {
                GraphLock graph(pf::GraphMutex());
                in = AddToRoot<MidiInDouble>(engine, PlainSymbol(144), &m_log, "in");
                out = AddToRoot<MidiOutDouble>(engine, PlainSymbol(330), &m_log, "out");
            }
            Context context{engine, m_loop, m_log, in, out};
            c.run(context);
            EXPECT_EQ(LogWithoutHosts(), c.expected);
            EXPECT_TRUE(Messages().empty());
            OpenMidiDevices(nullptr);
        }
    }
}

// ---------------------------------------------------------------------------
// Engines come and go while a device plays

constexpr int kStressDevices = 2;
constexpr DWORD kStressMessages = 10000;

// Message seq: a note-on from device seq % kStressDevices carrying seq in
// its two data bytes.
DWORD StressMessage(DWORD seq)
{
    return 0x90 | (seq & 0x7F) << 8 | (seq >> 7) << 16;
}

// What the GUI thread and the MIDI thread share: the engines alive, and
// per device the last sequence number that arrived. Guarded by the graph
// mutex, which both sides hold where they touch it.
struct StressRecord {
    std::set<const CSynthBase*> liveEngines;
    long last[kStressDevices] = {-1, -1};
    long arrived = 0;
    long faults = 0;
};

// A MIDI In user that checks each message as it arrives: on the MIDI
// thread, with the graph mutex, in an engine still alive, its own device,
// and later than every message before from that device.
class SequenceMidiIn : public DoubleInst, public CMidiInBase {
public:
    SequenceMidiIn(CSynth* engine, const CSymbol* symbol, StressRecord* record, int device)
        : DoubleInst(engine, symbol, nullptr, "seq"), m_record(record), m_device(device)
    {
    }

    void SendMidiMessage(int status, int channel, int data1, int data2) override
    {
        const long seq = long(data1) | long(data2) << 7;
        const bool fine = pf::GraphMutex().IsHeldByCurrentThread() &&
                          pf::CurrentThreadRole() == pf::ThreadRole::Midi &&
                          m_record->liveEngines.count(GetRoot()) == 1 && status == 144 && channel == 1 &&
                          seq % kStressDevices == m_device && seq > m_record->last[m_device];
        m_record->faults += fine ? 0 : 1;
        m_record->last[m_device] = seq;
        ++m_record->arrived;
    }
    void DeselectDevice(int) override {}

private:
    StressRecord* m_record;
    const int m_device;
};

TEST_F(MidiDevicesThreads, MessagesReachTheLiveEngineInOrderWhileEnginesComeAndGo)
{
    StressRecord record;
    // Each round the GUI side closes and reopens the devices, or opens them
    // again, or lets the engine go with its devices open and takes a new
    // one, while the device plays the round's first messages, which may
    // arrive while the devices are closed (dropped by design). The round's
    // other messages are played once the devices are open again, and the
    // round ends when they are delivered: those always arrive.
    constexpr int kRacing = 20;
    constexpr int kWhileOpen = 20;
    constexpr int kRounds = int(kStressMessages) / (kRacing + kWhileOpen);
    std::atomic<int> started{0}; // rounds whose change has begun
    std::atomic<int> opened{0};  // rounds whose devices are open again
    std::atomic<int> played{0};  // rounds whose messages are all injected
    std::thread device([&] {
        DWORD seq = 0;
        for (int round = 0; round < kRounds; ++round) {
            while (started < round + 1)
                std::this_thread::yield();
            for (int i = 0; i < kRacing; ++i, ++seq)
                m_loop.Inject(seq % kStressDevices, StressMessage(seq));
            while (opened < round + 1)
                std::this_thread::yield();
            for (int i = 0; i < kWhileOpen; ++i, ++seq)
                m_loop.Inject(seq % kStressDevices, StressMessage(seq));
            played = round + 1;
        }
    });

    auto newEngine = [&] {
        auto* engine = new CSynth;
        GraphLock graph(pf::GraphMutex());
        record.liveEngines.insert(engine);
        for (int d = 0; d < kStressDevices; ++d)
            engine->m_midiInUsers[d] = AddToRoot<SequenceMidiIn>(*engine, PlainSymbol(144), &record, d);
        return engine;
    };
    CSynth* engine = newEngine();
    OpenMidiDevices(engine);
    for (int round = 0; round < kRounds; ++round) {
        started = round + 1;
        switch (round % 3) {
        case 0:
            CloseMidiInDevices();
            std::this_thread::yield();
            OpenMidiDevices(engine);
            break;
        case 1:
            OpenMidiDevices(engine);
            break;
        default: {
            GraphLock graph(pf::GraphMutex());
            record.liveEngines.erase(engine);
            delete engine;
            engine = nullptr;
        }
            engine = newEngine();
            OpenMidiDevices(engine);
            break;
        }
        opened = round + 1;
        while (played < round + 1)
            std::this_thread::yield();
        m_loop.WaitUntilDelivered();
    }
    device.join();
    m_loop.WaitUntilDelivered();

    // Nothing lost once the devices stay open.
    long arrived;
    {
        GraphLock graph(pf::GraphMutex());
        arrived = record.arrived;
    }
    for (DWORD seq = kStressMessages; seq < kStressMessages + 100; ++seq)
        m_loop.Inject(seq % kStressDevices, StressMessage(seq));
    m_loop.WaitUntilDelivered();
    GraphLock graph(pf::GraphMutex());
    EXPECT_EQ(record.faults, 0) << "a message came out of order, twice, elsewhere or to a destroyed engine";
    EXPECT_EQ(record.arrived, arrived + 100);
    EXPECT_GE(arrived, long(kRounds * kWhileOpen)) << "a message played while the devices were open was lost";
    EXPECT_LE(arrived, long(kStressMessages));
    record.liveEngines.erase(engine);
    delete engine;
}

} // namespace
