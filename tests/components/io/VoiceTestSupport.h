// What the MIDI and voice-allocator tests share: a MIDI recorder, the MIDI
// kit's loopback with a few devices, a recording sink that stands where Poly
// to Mono stands, and a scenario runner.
//
// The sink joins the collection walk as Poly to Mono does (it puts itself in
// the list and stops the walk), logs the voice slots it is called with and
// the lane releases (process by letter, lane), and registers one voice
// envelope for every lane started with a voice, whose stage the test sets.
//
// The runner takes steps (a MIDI message, the end of an audio block, a
// stage set), each followed by the expected lane states of every process,
// the process count and the sink's log since the step before. A lane reads
// "<note>[+ gated][F free] s<start count> v<voice id>", the voice id counted
// from the first one the test saw (0 stays 0); processes are named A, B, ...
// in order of first sight, a deleted process's letter is not given again.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <map>
#include <string>
#include <vector>

#include "components/dsp/DspComponents.h"
#include "components/io/midi/MidiToPoly.h"
#include "components/io/midi/MidiToVoices.h"
#include "components/io/IoTestSupport.h"
#include "core/symbol/ConnectorTypes.h"
#include "engine/MidiDevices.h"
#include "engine/SoundProcess.h"
#include "platform/midi/MidiKit.h"
#include "platform/midi/MidiLoopback.h"

namespace io_test {

// Letters for processes in order of first sight.
class ProcessNames {
public:
    std::string Of(const CSoundProcessBase* process)
    {
        auto found = m_names.find(process);
        if (found != m_names.end())
            return found->second;
        const std::string name(1, char('A' + m_next++));
        m_names[process] = name;
        return name;
    }
    // Forgets the processes not in the list (deleted ones).
    void KeepOnly(const std::vector<CSoundProcess*>& living)
    {
        for (auto it = m_names.begin(); it != m_names.end();) {
            bool alive = false;
            for (CSoundProcess* process : living)
                alive = alive || process == it->first;
            it = alive ? std::next(it) : m_names.erase(it);
        }
    }

private:
    std::map<const CSoundProcessBase*, std::string> m_names;
    int m_next = 0;
};

// ---------------------------------------------------------------------------
class VoiceSink : public CInstBase, public CPolySectionBase {
public:
    VoiceSink(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, ProcessNames& names)
        : CInstBase(root, parent, symbol, 0, 0), m_names(names)
    {
    }

    void L2R_GetCompileInsts(int stamp, CInstPtrArray* list, short) override
    {
        if (stamp == m_collectStamp || !list)
            return;
        m_collectStamp = stamp;
        list->push_back(this);
    }
    void OnVoiceLaneStart(int, CSoundProcessBase* process, int lane) override
    {
        Log("Start", process, lane);
        // A voice envelope for the lanes that hold a voice.
        if (m_bEnvelopes && !static_cast<CSoundProcess*>(process)->m_free[size_t(lane)]) {
            m_stages.push_back(0.0f);
            static_cast<CSoundProcess*>(process)->AddVoiceEnvelope(&m_stages.back(), lane, false);
        }
    }
    void OnVoiceLaneCopy(int, CSoundProcessBase* process, int lane) override { Log("Copy", process, lane); }
    void OnVoiceProcessFree(int, CSoundProcessBase* process) override { Log("Free", process, -1); }
    void OnVoiceProcessNew(CSoundProcessBase* process) override { Log("New", process, -1); }
    void OnVoiceLaneUpdate(int, CSoundProcessBase* process, int lane) override { Log("Update", process, lane); }
    int GetVoiceDataSize(int) override { return CSoundProcess::kHeaderSize; }

    void vCompile(int, BYTE*) override { ++m_compiles; }
    void LinkVoiceCode(int, bool) override {}
    void ReregisterLaneEnvelopes(int) override {}
    void ReleaseLane(CSoundProcessBase* process, int lane) override { Log("Release", process, lane); }

    std::vector<std::string> TakeLog() { return std::exchange(m_log, {}); }

    bool m_bEnvelopes = true;
    int m_compiles = 0;

private:
    void Log(const char* what, CSoundProcessBase* process, int lane)
    {
        std::string entry = std::string(what) + " " + m_names.Of(process);
        if (lane >= 0)
            entry += std::to_string(lane);
        m_log.push_back(entry);
    }

    ProcessNames& m_names;
    std::vector<std::string> m_log;
    std::deque<float> m_stages; // stable addresses
    int m_collectStamp = -1;
};

// Records every MIDI message reaching its input: "stamp status channel
// data1 data2".
class MidiRecorder : public CInstBase {
public:
    MidiRecorder(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol)
        : CInstBase(root, parent, symbol, 0, 0)
    {
    }
    void L2R_MidiEvent(int stamp, int status, int channel, int data1, int data2, short) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stamps.push_back(stamp);
        m_log.push_back(std::to_string(status) + " " + std::to_string(channel) + " " + std::to_string(data1) + " "
                        + std::to_string(data2));
    }
    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_log;
    }

    std::mutex m_mutex;
    std::vector<std::string> m_log;
    std::vector<int> m_stamps;
};

// The MIDI kit on a loopback: input devices "In 0" .. "In 4" and output
// devices "Out 0" .. "Out 4"; In 1 and Out 3 fail to tell their
// capabilities, In 4 and Out 4 fail to open. Every device is closed at the
// end.
class MidiWorld : public IoWorld {
protected:
    using Failure = midi::CMIDILoopback::Failure;

    void SetUp() override
    {
        IoWorld::SetUp();
        // The kit is replaced without the graph mutex, which a delivery of
        // the kit before may be waiting for.
        m_graph.unlock();
        m_loop = midi::InstallLoopbackKit();
        m_graph.lock();
        const Failure in[] = {Failure::None, Failure::Caps, Failure::None, Failure::None, Failure::Open};
        const Failure out[] = {Failure::None, Failure::None, Failure::None, Failure::Caps, Failure::Open};
        for (int d = 0; d < 5; ++d) {
            m_loop.AddInDevice("In " + CString(std::to_string(d).c_str()), in[d]);
            m_loop.AddOutDevice("Out " + CString(std::to_string(d).c_str()), out[d]);
        }
    }
    void TearDown() override
    {
        CloseMidiInDevices();
        CloseMidiOutDevices();
        IoWorld::TearDown();
        m_graph.unlock();
        midi::ShutDownKit();
        m_graph.lock();
    }

    MidiRecorder* Recorder(CInstBase* from)
    {
        auto* recorder = Add<MidiRecorder>(OwnSymbol({pf::conn::Midi}, {}));
        Connect(from, 0, recorder, 0);
        return recorder;
    }
    // Waits for the kit's input thread without holding the graph mutex,
    // which a delivery takes.
    void WaitForDeliveries()
    {
        m_graph.unlock();
        m_loop.WaitUntilDelivered();
        m_graph.lock();
    }

    midi::CMIDILoopback m_loop{nullptr};
};

// A value output answering a set number: R2L_GetInt and R2L_GetBoolean.
class SettingSource : public CInstBase {
public:
    SettingSource(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, int value)
        : CInstBase(root, parent, symbol, 0, 0), m_value(value)
    {
    }
    int R2L_GetInt(int, short) override { return m_value; }
    bool R2L_GetBoolean(int, short) override { return m_value != 0; }

    int m_value;
};

// ---------------------------------------------------------------------------
struct VoiceStep {
    enum Kind { kMidi, kEndOfBlock, kSetStage };

    // A MIDI message (status without channel, channel 1).
    static VoiceStep Midi(int status, int data1, int data2) { return {kMidi, status, data1, data2, 0, 0, 0.0f}; }
    static VoiceStep NoteOn(int note, int velocity = 100) { return Midi(144, note, velocity); }
    static VoiceStep NoteOff(int note) { return Midi(128, note, 64); }
    static VoiceStep Pedal(int value) { return Midi(176, 64, value); }
    static VoiceStep EndOfBlock() { return {kEndOfBlock, 0, 0, 0, 0, 0, 0.0f}; }
    // Every voice envelope of the lane of the process (by its position in
    // the source's list) to the stage.
    static VoiceStep SetStage(int process, int lane, float stage)
    {
        return {kSetStage, 0, 0, 0, process, lane, stage};
    }

    Kind kind;
    int status, data1, data2;
    int process, lane;
    float stage;
};

struct VoiceCase {
    VoiceStep step;
    // "A: ... | B: ..." (empty: no process).
    std::string lanes;
    // Entries of the sink's log; {"*"} leaves the log unchecked.
    std::vector<std::string> log;
};

class VoiceWorld : public IoWorld {
protected:
    void SetUp() override
    {
        IoWorld::SetUp();
        CInstMidiToVoices::RestartVoiceIdsForTest();
    }

    // A sink on output 0 of the source, linked in through the engine's
    // entry after a compile.
    VoiceSink* SinkOn(CInstVoiceLanesBase* source, int output = 0)
    {
        VoiceSink* sink = Add<VoiceSink>(OwnSymbol({pf::conn::Poly}, {}), m_names);
        Connect(source, output, sink, 0);
        source->RebuildVoiceLinks(Engine().NextCallId(), nullptr);
        return sink;
    }

    std::string LaneText(const CSoundProcess& process, int lane)
    {
        const size_t i = size_t(lane);
        const int id = process.m_voiceIds[i];
        if (id != 0 && m_firstVoiceId == 0)
            m_firstVoiceId = id;
        const float starts = pf::LoadDataFloat(process.GetDataBlock(), CSoundProcess::kStartCounterOffset + 4 * lane);
        std::string text = std::to_string(process.m_notes[i]);
        if (process.m_gate[i])
            text += "+";
        if (process.m_free[i])
            text += "F";
        text += " s" + std::to_string(int(starts));
        text += " v" + std::to_string(id == 0 ? 0 : id - m_firstVoiceId + 1);
        return text;
    }
    std::string LanesText(const CInstVoiceLanesBase& source)
    {
        std::string text;
        for (CSoundProcess* process : source.GetProcesses()) {
            if (!text.empty())
                text += " | ";
            text += m_names.Of(process) + ":";
            for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane)
                text += " " + LaneText(*process, lane);
        }
        return text;
    }

    void Apply(const VoiceStep& step, CInstBase* midiTarget, CInstVoiceLanesBase& source)
    {
        switch (step.kind) {
        case VoiceStep::kMidi:
            midiTarget->L2R_MidiEvent(Engine().NextCallId(), step.status, 1, step.data1, step.data2, 0);
            break;
        case VoiceStep::kEndOfBlock:
            Engine().FreeFinishedVoices(256);
            Engine().CollectRetiredProcesses();
            break;
        case VoiceStep::kSetStage: {
            CSoundProcess* process = source.GetProcesses().at(size_t(step.process));
            for (const CEnvelopeStageRef& ref : process->GetVoiceEnvelopes(step.lane))
                *ref.m_pStage = step.stage;
            break;
        }
        }
    }

    // Runs the cases in order: each step, then its expectations.
    template <size_t N>
    void RunScenario(const VoiceCase (&cases)[N], CInstBase* midiTarget, CInstVoiceLanesBase& source, VoiceSink& sink)
    {
        sink.TakeLog();
        for (size_t i = 0; i < N; ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            Apply(cases[i].step, midiTarget, source);
            m_names.KeepOnly(source.GetProcesses());
            EXPECT_EQ(LanesText(source), cases[i].lanes);
            const std::vector<std::string> log = sink.TakeLog();
            if (!(cases[i].log.size() == 1 && cases[i].log[0] == "*")) {
                EXPECT_EQ(log, cases[i].log);
            }
        }
    }

    ProcessNames m_names;
    int m_firstVoiceId = 0;
};

} // namespace io_test
