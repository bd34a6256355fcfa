/*
 * Carries the host's transport from the audio thread to the components of one engine. Read asks
 * the host at every block and stores the answers in the record the process shares; Announce runs
 * later, elsewhere, and fires what moved. Each side keeps a snapshot of its own, m_read and
 * m_announced, so several blocks may pass between two announcements and their changes merge into
 * one. The two sides meet only in atomics: the record's cells, m_hostTempo and m_hostPlaying.
 */
#include "app/plugin/PluginTransport.h"

#include <vector>

#include "components/io/plugins/HostTransport.h"
#include "core/graph/OutConnector.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"

namespace vst = pf::vst;

namespace {

// The time information a block asks for: tempo, musical position, bars and
// time signature (the sample position and rate come always).
constexpr intptr_t kTimeRequest
    = vst::kTimePpqValid | vst::kTimeTempoValid | vst::kTimeBarsValid | vst::kTimeSignatureValid;

// Relaxed order is enough for single values; a reader may see this block's tempo beside the last
// block's position.
void Store(std::atomic<float>& cell, double value)
{
    cell.store(float(value), std::memory_order_relaxed);
}

// Output 0 of every value component of `list` in `engine`, each with a new
// stamp.
void FireListeners(pf::HostList list, CSynth& engine)
{
    // A copy: what a trigger sets off may add or remove listeners.
    const std::vector<CInstBase*> listeners = pf::GetHostListeners(list);
    // The list is not kept per engine, so components under another root are passed over.
    for (CInstBase* inst : listeners)
        if (inst->GetRoot() == &engine)
            if (COutConnector* output = inst->GetOutput(0))
                output->SendTrigger(inst->NextCallId());
}

} // namespace

// m_announced copies m_read, so the header must keep m_read declared before it.
CPluginTransport::CPluginTransport(vst::VstEffect* effect, vst::HostCallback host)
    : m_effect(effect), m_host(host), m_read(FromRecord()), m_announced(m_read)
{ }

CPluginTransport::Shown CPluginTransport::FromRecord()
{
    const pf::HostTransportRecord& record = pf::HostTransport();
    Shown shown;
    shown.tempo = record.tempo.load(std::memory_order_relaxed);
    shown.playing = record.isPlaying.load(std::memory_order_relaxed);
    shown.offline = record.offline.load(std::memory_order_relaxed);
    shown.editorOpen = record.editorOpen.load(std::memory_order_relaxed);
    return shown;
}

bool CPluginTransport::Read(int32_t frames)
{
    pf::HostTransportRecord& record = pf::HostTransport();
    const auto* time = m_host ? reinterpret_cast<const vst::VstTimeInfo*>(
                           m_host(m_effect, vst::kHostGetTime, 0, kTimeRequest, nullptr, 0.0f))
                              : nullptr;
    // Without an answer the position runs on from the last block: blocks of 512 from the start
    // give 0, 512, 1024. The next answer replaces the count.
    m_position = time ? time->samplePosition : m_nextPosition;
    m_nextPosition = m_position + frames;
    if (time) {
        const bool playing = (time->flags & vst::kTimeTransportPlaying) != 0;
        record.isPlaying.store(playing ? 1.0f : 0.0f, std::memory_order_relaxed);
        m_hostPlaying.store(playing ? 1 : 0, std::memory_order_relaxed);
        // A field whose valid flag is missing is left alone; the record keeps what an earlier
        // block stored.
        if (time->flags & vst::kTimeTempoValid) {
            Store(record.tempo, time->tempo);
            m_hostTempo.store(float(time->tempo), std::memory_order_relaxed);
        }
        if (time->flags & vst::kTimePpqValid)
            Store(record.quarterPosition, time->quarterNotePosition);
        if (time->flags & vst::kTimeBarsValid)
            Store(record.barStartPosition, time->barStartPosition);
        if (time->flags & vst::kTimeSignatureValid) {
            Store(record.numerator, time->signatureNumerator);
            Store(record.denominator, time->signatureDenominator);
        }
    }
    const bool offline = m_host
        && m_host(m_effect, vst::kHostGetCurrentProcessLevel, 0, 0, nullptr, 0.0f)
            == vst::kProcessLevelOffline;
    record.offline.store(offline ? 1.0f : 0.0f, std::memory_order_relaxed);

    const Shown before = m_read;
    m_read = FromRecord();
    // The record is shared, so a change stored by another instance counts too. The editor cell is
    // in the snapshot but not compared: its change alone does not make Read return true.
    return m_read.tempo != before.tempo || m_read.playing != before.playing
        || m_read.offline != before.offline;
}

void CPluginTransport::WritePosition(BYTE* block, int offset) const
{
    const float position = float(m_position + offset);
    for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane)
        pf::StoreDataFloat(block, CSoundProcess::kSamplePositionOffset + lane * int(sizeof(float)), position);
}

void CPluginTransport::Announce(CSynth& engine)
{
    PassToTimingInfo(engine);
    // One snapshot serves both the comparison and the memory: a value the audio thread stores
    // while the outputs fire still differs from m_announced at the next call.
    const Shown now = FromRecord();
    FireChanged(engine, now);
    m_announced = now;
}

void CPluginTransport::FireChanged(CSynth& engine, const Shown& now)
{
    if (now.tempo != m_announced.tempo)
        FireListeners(pf::HostList::kTempo, engine);
    if (now.playing != m_announced.playing)
        FireListeners(pf::HostList::kIsPlaying, engine);
    if (now.offline != m_announced.offline)
        FireListeners(pf::HostList::kOfflineMode, engine);
    if (now.editorOpen != m_announced.editorOpen)
        FireListeners(pf::HostList::kEditorOpen, engine);
}

void CPluginTransport::PassToTimingInfo(CSynth& engine)
{
    const float tempo = m_hostTempo.load(std::memory_order_relaxed);
    const int playing = m_hostPlaying.load(std::memory_order_relaxed);
    const std::vector<CInstBase*> listeners = pf::GetHostListeners(pf::HostList::kTimingInfo);
    for (CInstBase* inst : listeners) {
        auto* timing = dynamic_cast<CInstTimingInfo*>(inst);
        // Done at each announcement, changed or not; a tempo still at 0.0 goes out as -1.
        if (timing && timing->GetRoot() == &engine)
            timing->SetTimingInfo(-1.0f, tempo > 0.0f ? tempo : -1.0f, short(playing));
    }
}
