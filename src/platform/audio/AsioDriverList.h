// The drivers a host can open, by index, built from the settings the
// program (or a test) gives; in list order:
//   "WAV File"  when the settings name a render (alone when they say so),
//   "JACK"      when a JACK server answers at the time the list is built
//               (with a check the settings give: at the list's first use, so
//               that a worker may still be asking while the program starts),
//   "Null"      always, last of the list as built;
//   "JACK"      after it when no server answered then but one does at a
//               later Refresh.
// A "JACK" entry whose server has gone by a later Refresh stays where it is
// but is not available until a Refresh finds a server again: the index of
// every entry is what the device components store and the menus' commands
// carry, so an entry that came and went must not move the others.
// The client that found the JACK server answering is kept for the first
// "JACK" driver opened, so a start that goes to JACK opens one client, not
// two; it is let go of as soon as another driver is opened, or when asked.
// Tests build lists of their own, typically of Manual drivers they keep.
//
// Opening gives the driver object of an index (the same object while it is
// open); releasing deletes it, or lets go of a kept one. The list releases
// whatever is still open when it goes. Used from one thread. [any]
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AsioDriver.h"
#include "platform/audio/JackAsioDriver.h"

class CAsioDriverBase;
class CWavRender;
namespace pf {
class AsioPacer;
}

// Size of a driver-name buffer, the ending zero included.
inline constexpr int32_t kAsioDriverNameSize = 128;

struct CAsioDriverSettings {
    std::shared_ptr<CWavRender> wavRender;     // lists "WAV File", rendering this
    bool wavRenderOnly = false;                // and nothing else
    bool listJack = true;                      // "JACK" when a server answers
    std::shared_ptr<pf::AsioPacer> nullPacer;  // "Null"'s clock; null: the monotonic clock
    // The client that checks for a JACK server (a start may have asked for
    // it on a worker), called at the list's first use; empty: opened when
    // the list is built.
    std::function<CJackAsioDriver::ClientPtr()> jackClient = nullptr;
};

class CAsioDriverList {
public:
    using Factory = std::function<std::shared_ptr<CAsioDriver>()>;
    struct Entry {
        std::string name;
        Factory create;
    };

    explicit CAsioDriverList(const CAsioDriverSettings& settings);
    explicit CAsioDriverList(std::vector<Entry> entries);
    ~CAsioDriverList();
    CAsioDriverList(const CAsioDriverList&) = delete;
    CAsioDriverList& operator=(const CAsioDriverList&) = delete;

    // An entry that opens a driver object its creator keeps (a Manual
    // driver), under the driver's own name.
    static Entry Kept(std::shared_ptr<CAsioDriverBase> driver);

    int32_t Count() const;
    // Copies the index's name into a buffer of kAsioDriverNameSize bytes,
    // cut to fit; false for an index outside the list.
    bool GetName(int32_t index, char* name) const;
    // 0 and the driver object, or -1 for an index outside the list.
    int32_t Open(int32_t index, CAsioDriver** driver);
    // Nothing when the index is not open.
    void Release(int32_t index);
    // Closes the kept JACK client unless a driver has taken it.
    void LetGoOfUntakenClient();
    // A list that may hold "JACK" asks whether a server answers now: when
    // it holds no "JACK" yet (no server answered when it was made) and one
    // does, "JACK" is added at its end; when it holds one, that entry is
    // available or not by the answer. The other entries keep their indices.
    void Refresh();
    // Whether the index's driver may be opened as far as the last look
    // went: false for an index outside the list and for "JACK" while its
    // server is gone.
    bool IsAvailable(int32_t index) const;

private:
    // Puts "JACK" in its place once the check has answered that a server
    // does; the check runs (or is waited for) once.
    // (The list is the same whenever it is read: completing it is no
    // change a reader could see, hence const.)
    void CompleteJackEntry() const;

    mutable std::vector<Entry> m_entries;
    mutable std::function<CJackAsioDriver::ClientPtr()> m_jackCheck;
    bool m_listsJack = false;
    bool m_jackAnswered = true;  // at the last look, while "JACK" is listed
    size_t m_jackPosition = 0;
    mutable CJackAsioDriver::ClientPtr m_untakenJackClient;
    mutable std::vector<std::shared_ptr<CAsioDriver>> m_open;  // by index
};
