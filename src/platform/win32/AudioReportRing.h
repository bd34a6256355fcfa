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
//
// A report that goes on is shown once: an engine that stays busy reports
// every block it silences, a driver may tell the same rate again and
// again, and a box for each would bury the user (or a headless run's
// stderr). So a report the same as the last one shown of its kind (the
// same rate; for the busy engine and lost reports, whose numbers only
// count, any) is not shown again until that kind has been quiet for
// kQuietDrains drains in a row: a trouble that stops and comes back is
// told again, one that changes (a new rate) at once.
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
    // Ten seconds at the program's drain, ten times a second.
    static constexpr int kQuietDrains = 100;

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
    // then one report of those lost since the last drain, each unless it
    // goes on (see above); answers how many boxes it asked for. A box is
    // asked for without waiting on the user: on the GUI thread with a
    // display it shows once the loop runs again. [gui]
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

    // The last report shown of a kind, and the drains since one of that
    // kind came. [gui]
    struct Shown {
        bool any = false;
        Entry last;
        int quietDrains = 0;
    };

    // Whether the report is shown, noting it as the kind's last. [gui]
    bool Shows(const Entry& entry);

    std::array<Cell, kCapacity> m_cells;
    std::array<Shown, size_t(AudioReport::kCount)> m_shown;
    std::array<bool, size_t(AudioReport::kCount)> m_cameThisDrain{};
    alignas(64) std::atomic<size_t> m_pushPosition{0};
    alignas(64) std::atomic<size_t> m_popPosition{0};
    std::atomic<int> m_lost{0};
};

// The program's ring: audio threads push, the GUI thread drains. Never
// destroyed, so that an audio thread still running at exit can push. [rt]
AudioReportRing& AudioReports();

} // namespace pf
