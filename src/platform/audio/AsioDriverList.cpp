/*
 * Keeps two parallel vectors, the entries with their factories and the open driver objects, under
 * one index. The JACK check can be left pending by the constructor, so the methods that use an
 * index complete it first; after that, entries are only appended and indices stay fixed. Open
 * fills a slot through the entry's factory and Release empties it.
 */
#include "platform/audio/AsioDriverList.h"

#include <algorithm>
#include <cstdio>

#include "platform/audio/JackAsioDriver.h"
#include "platform/audio/NullAsioDriver.h"
#include "platform/audio/WavFileAsioDriver.h"

namespace {

constexpr char kJackEntryName[] = "JACK";

} // namespace

CAsioDriverList::CAsioDriverList(const CAsioDriverSettings& settings)
{
    if (const std::shared_ptr<CWavRender> render = settings.wavRender) {
        m_entries.push_back({"WAV File", [render] { return std::make_shared<CWavFileAsioDriver>(render); }});
        if (settings.wavRenderOnly) {
            // Returning here leaves no check pending and m_listsJack false, so Refresh can never
            // add "JACK" to this list.
            m_open.resize(m_entries.size());
            return;
        }
    }
    if (settings.listJack) {
        m_listsJack = true;
        // 1 after "WAV File", otherwise 0; inserting there later keeps "Null" last.
        m_jackPosition = m_entries.size();
        m_jackCheck = settings.jackClient ? settings.jackClient : &CJackAsioDriver::OpenServerClient;
    }
    const std::shared_ptr<pf::AsioPacer> pacer = settings.nullPacer;
    m_entries.push_back({kNullAsioDriverName, [pacer] { return std::make_shared<CNullAsioDriver>(pacer); }});
    m_open.resize(m_entries.size());
    // A check of the list's own runs now; one the settings give (a worker
    // asking meanwhile) is waited for at the first use.
    if (!settings.jackClient)
        CompleteJackEntry();
}

CAsioDriverList::CAsioDriverList(std::vector<Entry> entries) : m_entries(std::move(entries))
{
    m_open.resize(m_entries.size());
}

CAsioDriverList::~CAsioDriverList()
{
    for (int32_t i = 0; i < Count(); ++i)
        Release(i);
}

CAsioDriverList::Entry CAsioDriverList::Kept(std::shared_ptr<CAsioDriverBase> driver)
{
    std::string name = driver->Name();
    // The factory holds its own reference, so a kept driver outlives Release and the next Open
    // gives the same object.
    return {std::move(name), [driver] { return std::shared_ptr<CAsioDriver>(driver); }};
}

void CAsioDriverList::CompleteJackEntry() const
{
    if (!m_jackCheck)
        return;
    // Taken out and cleared before the call, so the check cannot run twice; a moved-from function
    // is not certain to be empty.
    const std::function<CJackAsioDriver::ClientPtr()> check = std::move(m_jackCheck);
    m_jackCheck = nullptr;
    m_untakenJackClient = check();
    if (!m_untakenJackClient)
        return;
    // The factory moves the kept client into the driver, and it captures this list, which
    // therefore must stay at its address; copying is deleted.
    m_entries.insert(m_entries.begin() + std::ptrdiff_t(m_jackPosition),
                     {kJackEntryName, [this] { return std::make_shared<CJackAsioDriver>(std::move(m_untakenJackClient)); }});
    // Growing at the end is enough despite the insertion in the middle: nothing can be open yet,
    // as Open completes the entry first.
    m_open.resize(m_entries.size());
}

int32_t CAsioDriverList::Count() const
{
    CompleteJackEntry();
    return int32_t(m_entries.size());
}

bool CAsioDriverList::GetName(int32_t index, char* name) const
{
    if (index < 0 || index >= Count())
        return false;
    std::snprintf(name, kAsioDriverNameSize, "%s", m_entries[size_t(index)].name.c_str());
    return true;
}

int32_t CAsioDriverList::Open(int32_t index, CAsioDriver** driver)
{
    // Has to precede the reference into m_open below, which a later resize could leave dangling.
    CompleteJackEntry();
    if (index < 0 || index >= Count())
        return -1;
    std::shared_ptr<CAsioDriver>& open = m_open[size_t(index)];
    if (!open) {
        // Created before letting go: a "JACK" factory has taken the client by then, while for any
        // other driver it is closed.
        open = m_entries[size_t(index)].create();
        LetGoOfUntakenClient();
    }
    *driver = open.get();
    return open ? 0 : -1;
}

void CAsioDriverList::LetGoOfUntakenClient()
{
    CompleteJackEntry();
    m_untakenJackClient.reset();
}

void CAsioDriverList::Refresh()
{
    CompleteJackEntry();
    if (!m_listsJack)
        return;
    m_jackAnswered = CJackAsioDriver::ServerAnswers();
    const bool listed = std::any_of(m_entries.begin(), m_entries.end(),
                                    [](const Entry& entry) { return entry.name == kJackEntryName; });
    // An entry already listed is never removed or added twice; only m_jackAnswered changes.
    if (listed || !m_jackAnswered)
        return;
    m_entries.push_back({kJackEntryName, [] { return std::make_shared<CJackAsioDriver>(); }});
    m_open.resize(m_entries.size());
}

bool CAsioDriverList::IsAvailable(int32_t index) const
{
    if (index < 0 || index >= Count())
        return false;
    // The answer counts for "JACK" alone, and it starts as true, so the entry is available until a
    // Refresh finds no server.
    return !m_listsJack || m_jackAnswered || m_entries[size_t(index)].name != kJackEntryName;
}

void CAsioDriverList::Release(int32_t index)
{
    CompleteJackEntry();
    if (index >= 0 && index < Count())
        m_open[size_t(index)].reset();
}
