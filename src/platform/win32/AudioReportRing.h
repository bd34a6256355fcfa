// AudioReportRing: how audio threads report.
//
// An audio callback may not show a message, take a lock, allocate or wait on
// the GUI. It pushes a report instead: a message id and two numbers, into a
// fixed-size lock-free ring. The GUI thread drains the ring into the message
// service (on its redraw timer), where each report becomes the text its id
// names. Reports arrive once each, in the order in which they were pushed;
// a push into a full ring is dropped and counted, and the next drain says
// how many were lost. Several audio threads may push at once; one thread
// drains.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pf {

// The reports, each with its text in the table of AudioReportRing.cpp.
enum class AudioReport : uint16_t {
    // An audio callback gave up waiting for the engine mutex and played a
    // block as silence: the block's frame count, and the blocks so
    // silenced since the engine started.
    kEngineBusy,
    // Made by the drain: the reports dropped while the ring was full, and
    // the ring's capacity.
    kReportsLost,
    // A driver changed its sample rate: the whole hertz and the millionths
    // of a hertz.
    kSampleRateChanged,
    kCount
};

class AudioReportRing {
public:
    static constexpr size_t kCapacity = 256; // a power of two

    struct Entry {
        AudioReport id = AudioReport::kEngineBusy;
        int first = 0;
        int second = 0;
    };

    AudioReportRing();
    AudioReportRing(const AudioReportRing&) = delete;
    AudioReportRing& operator=(const AudioReportRing&) = delete;

    // Adds a report; false, counting it as lost, when the ring is full. [rt]
    bool Push(AudioReport id, int first = 0, int second = 0);
    // Takes the oldest report; false when there is none. [gui]
    bool Pop(Entry& entry);
    // Shows every waiting report through the message service, oldest first,
    // then one report of those lost since the last drain; answers how many
    // boxes it asked for. [gui]
    int DrainToMessages();

    // The text of a report. [any]
    static std::string TextOf(const Entry& entry);

private:
    // A cell is free for the push of position p while its sequence is p,
    // and holds that push's entry once its sequence is p + 1.
    struct Cell {
        std::atomic<size_t> sequence{0};
        Entry entry;
    };

    std::array<Cell, kCapacity> m_cells;
    alignas(64) std::atomic<size_t> m_pushPosition{0};
    alignas(64) std::atomic<size_t> m_popPosition{0};
    std::atomic<int> m_lost{0};
};

// The program's ring: audio threads push, the GUI thread drains. Never
// destroyed, so that an audio thread still running at exit can push. [rt]
AudioReportRing& AudioReports();

} // namespace pf
