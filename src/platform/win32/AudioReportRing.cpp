/*
 * Carries numeric reports from pushing threads to a draining thread without locks, and queues them
 * there as warning messages. Push claims a cell and publishes it through the cell's sequence
 * number; Pop takes cells in order and frees each for the next lap. DrainToMessages empties the
 * ring, adds a report for pushes that found it full, and drops repeats by a record kept per kind.
 * Pop and that record have no guard against a second drainer, so drains must not overlap.
 */
#include "platform/win32/AudioReportRing.h"

#include "platform/mfc/MessageBox.h"
#include "platform/mfc/Numbers.h"

namespace pf {
namespace {

// One row per report, in the order of AudioReport; each text formats the
// report's two numbers (both, in their order). Where the numbers only
// count, two reports of the kind say the same.
struct ReportText {
    AudioReport id;
    const char* format;
    bool numbersCount;
};

constexpr ReportText kReportTexts[] = {
    {AudioReport::kEngineBusy,
     "Audio: the engine was busy; a block of %d frames was played as silence (%d so far).", true},
    {AudioReport::kReportsLost,
     "Audio: %d reports were lost while the report queue (%d entries) was full.", true},
    {AudioReport::kSampleRateChanged, "CSynth::AllSampleRateChanged> sampleRate=%d.%06d", false},
};
constexpr bool RowsFollowTheIds()
{
    size_t row = 0;
    for (const ReportText& text : kReportTexts)
        if (size_t(text.id) != row++)
            return false;
    return row == size_t(AudioReport::kCount);
}
static_assert(RowsFollowTheIds(), "one text per report, in the order of the ids");

// Masking stands in for the modulo: with 8 cells, position 10 would land in cell 10 & 7 = 2.
static_assert((AudioReportRing::kCapacity & (AudioReportRing::kCapacity - 1)) == 0,
              "the capacity is a power of two");

} // namespace

AudioReportRing::AudioReportRing()
{
    // A sequence equal to the position means free for that push, position + 1 means filled, so
    // cell i starts at i.
    for (size_t i = 0; i < kCapacity; ++i)
        m_cells[i].sequence.store(i, std::memory_order_relaxed);
}

bool AudioReportRing::Push(AudioReport id, int first, int second)
{
    size_t position = m_pushPosition.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = m_cells[position & (kCapacity - 1)];
        const size_t sequence = cell.sequence.load(std::memory_order_acquire);
        const auto lag = std::ptrdiff_t(sequence) - std::ptrdiff_t(position);
        if (lag == 0) {
            // The cell is free for this position: claim it, or see which
            // position another pusher left us.
            if (m_pushPosition.compare_exchange_weak(position, position + 1,
                                                     std::memory_order_relaxed)) {
                cell.entry = Entry{id, first, second};
                // Stored after the entry with release order, so a Pop that sees position + 1 also
                // sees the whole entry.
                cell.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        } else if (lag < 0) {
            // The cell still holds the report of the lap before: full.
            m_lost.fetch_add(1, std::memory_order_relaxed);
            return false;
        } else {
            position = m_pushPosition.load(std::memory_order_relaxed);
        }
    }
}

bool AudioReportRing::Pop(Entry& entry)
{
    const size_t position = m_popPosition.load(std::memory_order_relaxed);
    Cell& cell = m_cells[position & (kCapacity - 1)];
    if (cell.sequence.load(std::memory_order_acquire) != position + 1)
        return false;
    entry = cell.entry;
    m_popPosition.store(position + 1, std::memory_order_relaxed);
    // The cell is free again for the push one lap later.
    cell.sequence.store(position + kCapacity, std::memory_order_release);
    return true;
}

bool AudioReportRing::Shows(const Entry& entry)
{
    const size_t kind = size_t(entry.id);
    Shown& shown = m_shown[kind];
    // Where the numbers only count, any second report is a repeat; a sample rate repeats only if
    // both numbers match, so 44100 then 48000 shows twice.
    const bool same = shown.any
        && (kReportTexts[kind].numbersCount
            || (shown.last.first == entry.first && shown.last.second == entry.second));
    m_cameThisDrain[kind] = true;
    // A swallowed repeat restarts the quiet count too, so a report that keeps coming stays at one
    // message.
    shown.quietDrains = 0;
    if (same)
        return false;
    shown.any = true;
    shown.last = entry;
    return true;
}

int AudioReportRing::DrainToMessages()
{
    m_cameThisDrain.fill(false);
    int shown = 0;
    const auto show = [&](const Entry& report) {
        if (!Shows(report))
            return;
        MessageService::Instance().ShowLater(TextOf(report), MB_OK | MB_ICONWARNING);
        ++shown;
    };
    Entry entry;
    while (Pop(entry))
        show(entry);
    // Reading and zeroing in one step leaves losses counted from here on to the next drain.
    const int lost = m_lost.exchange(0, std::memory_order_relaxed);
    if (lost > 0)
        show(Entry{AudioReport::kReportsLost, lost, int(kCapacity)});
    // A kind absent for kQuietDrains drains in a row is forgotten, so its next report shows again.
    for (size_t kind = 0; kind < m_shown.size(); ++kind)
        if (!m_cameThisDrain[kind] && m_shown[kind].any && ++m_shown[kind].quietDrains >= kQuietDrains)
            m_shown[kind] = Shown();
    return shown;
}

std::string AudioReportRing::TextOf(const Entry& entry)
{
    return FormatC(kReportTexts[size_t(entry.id)].format, entry.first, entry.second);
}

AudioReportRing& AudioReports()
{
    // Never deleted, so a push during the destruction of statics still finds a live ring.
    static AudioReportRing* ring = new AudioReportRing;
    return *ring;
}

} // namespace pf
