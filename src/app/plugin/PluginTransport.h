// CPluginTransport: the host's transport for one instance of an exported
// plug-in. At every block it asks the host for its time information and its
// process level and writes them into the process-wide host transport record
// (tempo, play state, quarter and bar start positions, time signature,
// offline), and keeps the block's sample position for the sample-position
// slot of the instance's data block. A host that answers no time
// information has its position counted in the frames it had played.
//
// What the schematic is told of a change goes on the GUI thread or the
// instance's worker: Timing Info takes the host's tempo and play state
// (SetTimingInfo), and the value components of the record (Tempo, Is
// Playing, Offline Mode, VST Editor Open) fire their output when the value
// they answer has changed since the last announcement.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/mfc/Types.h"
#include "platform/vst/VstAbi.h"

class CSynth;

class CPluginTransport {
public:
    // The values already in the record count as announced. [gui]
    CPluginTransport(pf::vst::VstEffect* effect, pf::vst::HostCallback host);
    CPluginTransport(const CPluginTransport&) = delete;
    CPluginTransport& operator=(const CPluginTransport&) = delete;

    // Asks the host for the time and process level of the block of `frames`
    // that comes and writes them into the record; true when a value the
    // schematic is told of has changed since the block before. Never
    // allocates or waits. [audio]
    bool Read(int32_t frames);
    // The sample position of frame `offset` of the block into all four
    // lanes of the sample-position slot of `block`. [audio] (engine lock
    // held)
    void WritePosition(BYTE* block, int offset) const;
    // Tells the components of `engine` what changed since the last call.
    // [gui or the instance's worker] (graph mutex held)
    void Announce(CSynth& engine);

private:
    // The values of the record that value components answer, as last
    // announced.
    struct Shown {
        float tempo = 0.0f;
        float playing = 0.0f;
        float offline = 0.0f;
        uint32_t editorOpen = 0;
    };
    static Shown FromRecord();
    void FireChanged(CSynth& engine, const Shown& now);
    void PassToTimingInfo(CSynth& engine);

    pf::vst::VstEffect* m_effect;
    pf::vst::HostCallback m_host;
    // The position of the block's first frame, and the block after it.
    double m_position = 0.0;
    double m_nextPosition = 0.0;
    // What the host's blocks told, for Timing Info: 0.0 until the host gave
    // a tempo, -1 until it answered its time at all.
    std::atomic<float> m_hostTempo{0.0f};
    std::atomic<int> m_hostPlaying{-1};
    // The record's values when the block before was read. [audio]
    Shown m_read;
    Shown m_announced;
};
