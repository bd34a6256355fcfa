// libjack's jack_client_open, jack_on_shutdown, jack_deactivate,
// jack_port_unregister and jack_client_close, taken over for the whole
// process, PortAudio's JACK host included (the program's definitions come
// first in the dynamic linker's order), each passing the call on to
// libjack's own.
//
// Why: PortAudio's JACK host asserts that unregistering a closed stream's
// ports, and deactivating and closing its client when the library
// terminates, succeed; libjack fails them all once the client's server has
// gone, so the program aborted at a device switch and at exit. For a client
// whose server has gone they are done as far as that server lets, and
// reported as done. And since libjack frees every client still open when a
// new one is opened after its server has gone, no client is opened while
// one of a gone server stays open (see pf::CloseJackClientsOfGoneServer):
// PortAudio's stays valid until its Terminate closes it.
//
// Every open of a client closes the drivers' clients of a gone server
// first, under the lock under which the drivers use theirs: the audio
// library's JACK host opens its client long after its initialisation began
// (its other sound systems are probed first), and a check made before that
// would leave the window wide. A notice of the server's end that comes
// while libjack opens a client may come after libjack freed the others,
// and an open that cannot reach the server may follow libjack's own mark of
// the end, before its notice: the drivers' clients of the gone server are
// then forgotten, not closed.
// A client's requests are written to the server's socket, so the program
// ignores SIGPIPE from its first open on: a server that has just ended
// would otherwise end it.
//
// PortAudio's JACK host, asked to stop a stream, also waits up to ten
// minutes for its process callback, which no longer runs once the server
// has gone; only its own notice of the server's end wakes it, and libjack
// gives that once. The notice only marks its streams stopped and wakes the
// waiter, so a stream's stop is run while it is given again and again
// (pf::RunWakingLibraryOfGoneServer).
//
// PortAudio's JACK host also asserts those calls for a server that is still
// ending, before libjack has given the notice of its end, and asserts its
// own close of the client it opened when its set-up fails (the server ends
// while the library initialises): for the library's clients the three are
// reported as done whatever libjack answers. The library's calls are the
// only ones so taken: the program's drivers read the answers.
//
// libjack's close of a client stops the client's notification thread by
// cancelling it. That thread takes a lock of libjack's own while it
// handles a notice of a client coming or going, and a server that ends
// sends such notices after its first notice of the end: a thread cancelled
// there leaves the lock taken, and the close, and every later one, waits
// for it for ever. So a client of a gone server is closed only once its
// notification thread has had time to read the server's last notices
// (kGoneServerSettling after the first notice of the end).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <dlfcn.h>
#include <jack/jack.h>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/JackMessages_p.h"
#include "platform/mfc/File.h"

namespace {

constexpr std::chrono::milliseconds kGoneServerSettling{1000};

struct WatchedClient {
    jack_client_t* client;
    JackShutdownCallback callback; // its owner's
    void* arg;
    bool library; // opened by the audio library's JACK host
    bool serverGone;
    bool ownerTold; // of the server's end
};

// When the first notice of a server's end came: the epoch until then.
std::chrono::steady_clock::time_point g_serverGoneAt;
// How many notices of a server's end came.
unsigned long g_serverGoneNotices = 0;

// Set on the thread that initialises the audio library, while it does:
// PortAudio's JACK host asks for its notice there.
thread_local bool t_libraryOpening = false;

std::mutex& WatchedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<WatchedClient>& Watched()
{
    static std::vector<WatchedClient> clients;
    return clients;
}

// What is known of a client: whether its server has gone, and whether the
// audio library owns it (one it opens while it initialises, also before it
// asked for the notice of the server's end).
struct ClientState {
    bool serverGone = false;
    bool library = false;
};

// The client's state; with erase, the client is forgotten. `goneAt` gets
// when the first notice of the end came.
ClientState StateOf(jack_client_t* client, bool erase, std::chrono::steady_clock::time_point* goneAt = nullptr)
{
    std::lock_guard<std::mutex> lock(WatchedMutex());
    std::vector<WatchedClient>& watched = Watched();
    auto it = std::find_if(
        watched.begin(), watched.end(), [client](const WatchedClient& w) { return w.client == client; });
    ClientState state;
    state.library = t_libraryOpening;
    if (it == watched.end())
        return state;
    state.serverGone = it->serverGone;
    state.library = state.library || it->library;
    if (goneAt != nullptr)
        *goneAt = g_serverGoneAt;
    if (erase)
        watched.erase(it);
    return state;
}

// What a call on the client answers: done, for a client of a gone server
// and for the library's, whose JACK host asserts it; else libjack's answer.
int Answer(const ClientState& state, int result)
{
    return state.serverGone || state.library ? 0 : result;
}

template <class Function> Function LibJack(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// libjack's thread of the client whose server has gone. The clients of a
// process all talk to one server, and libjack marks the server gone for all
// of them at the first one's notice: so are they all here, before any of
// their owners hears of it.
void ServerGone(void* arg)
{
    auto* gone = static_cast<jack_client_t*>(arg);
    JackShutdownCallback callback = nullptr;
    void* callbackArg = nullptr;
    {
        std::lock_guard<std::mutex> lock(WatchedMutex());
        const auto now = std::chrono::steady_clock::now();
        if (g_serverGoneAt < now - kGoneServerSettling)
            g_serverGoneAt = now;
        ++g_serverGoneNotices;
        for (WatchedClient& watched : Watched()) {
            watched.serverGone = true;
            if (watched.client == gone) {
                callback = watched.callback;
                callbackArg = watched.arg;
            }
        }
    }
    if (callback != nullptr)
        callback(callbackArg);
    std::lock_guard<std::mutex> lock(WatchedMutex());
    for (WatchedClient& watched : Watched())
        if (watched.client == gone)
            watched.ownerTold = true;
}

unsigned long ServerGoneNotices()
{
    std::lock_guard<std::mutex> lock(WatchedMutex());
    return g_serverGoneNotices;
}

void IgnoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] { pf::IgnoreSignalLeftAtDefault(SIGPIPE); });
}

} // namespace

extern "C" jack_client_t* jack_client_open(const char* name, jack_options_t options, jack_status_t* status, ...)
{
    static const auto real =
        LibJack<jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...)>("jack_client_open");
    // The texts that follow, one for each of these options given, in this
    // order.
    const char* texts[4] = {};
    int count = 0;
    va_list args;
    va_start(args, status);
    for (const int option : {JackServerName, JackLoadName, JackLoadInit, JackSessionID})
        if (options & option)
            texts[count++] = va_arg(args, const char*);
    va_end(args);
    IgnoreBrokenPipes();
    std::lock_guard<std::recursive_mutex> lock(pf::JackClientsMutex());
    if (!pf::CloseJackClientsOfGoneServer()) {
        if (status != nullptr)
            *status = jack_status_t(JackFailure | JackServerFailed);
        return nullptr;
    }
    const unsigned long notices = ServerGoneNotices();
    jack_status_t opened = jack_status_t(0);
    jack_client_t* client = real(name, options, &opened, texts[0], texts[1], texts[2], texts[3]);
    if (status != nullptr)
        *status = opened;
    // libjack's thread that hears of the server's end first marks it gone
    // for the process and then tells its owner: an open between the two
    // frees the other clients unheard of. It cannot reach the server then.
    const bool unreachable = client == nullptr && (opened & JackServerFailed);
    if (unreachable || ServerGoneNotices() != notices)
        pf::ForgetJackClientsOfGoneServer(unreachable);
    return client;
}

extern "C" void jack_on_shutdown(jack_client_t* client, JackShutdownCallback callback, void* arg)
{
    static const auto real
        = LibJack<void (*)(jack_client_t*, JackShutdownCallback, void*)>("jack_on_shutdown");
    {
        std::lock_guard<std::mutex> lock(WatchedMutex());
        std::vector<WatchedClient>& watched = Watched();
        auto it = std::find_if(
            watched.begin(), watched.end(), [client](const WatchedClient& w) { return w.client == client; });
        const bool library = t_libraryOpening;
        if (it == watched.end())
            watched.push_back({client, callback, arg, library, false, false});
        else
            *it = {client, callback, arg, library, it->serverGone, it->ownerTold};
    }
    real(client, &ServerGone, client);
}

extern "C" int jack_deactivate(jack_client_t* client)
{
    static const auto real = LibJack<int (*)(jack_client_t*)>("jack_deactivate");
    const ClientState state = StateOf(client, false);
    return Answer(state, real(client));
}

extern "C" int jack_port_unregister(jack_client_t* client, jack_port_t* port)
{
    static const auto real = LibJack<int (*)(jack_client_t*, jack_port_t*)>("jack_port_unregister");
    const ClientState state = StateOf(client, false);
    return Answer(state, real(client, port));
}

extern "C" int jack_client_close(jack_client_t* client)
{
    static const auto real = LibJack<int (*)(jack_client_t*)>("jack_client_close");
    std::chrono::steady_clock::time_point goneAt;
    const ClientState state = StateOf(client, true, &goneAt);
    if (state.serverGone)
        std::this_thread::sleep_until(goneAt + kGoneServerSettling);
    else if (t_libraryOpening)
        // The library's JACK host gives its client up while it initialises
        // only when the server failed its set-up, which one that ends does,
        // before any notice of the end: its last notices are read first.
        std::this_thread::sleep_for(kGoneServerSettling);
    return Answer(state, real(client));
}

void pf::ForgetJackClient(jack_client_t* client)
{
    StateOf(client, true);
}

bool pf::JackClientOfGoneServerOpen()
{
    std::lock_guard<std::mutex> lock(WatchedMutex());
    const std::vector<WatchedClient>& watched = Watched();
    return std::any_of(watched.begin(), watched.end(), [](const WatchedClient& w) { return w.serverGone; });
}

bool pf::JackServerGoneNoticed()
{
    std::lock_guard<std::mutex> lock(WatchedMutex());
    const std::vector<WatchedClient>& watched = Watched();
    return std::any_of(watched.begin(), watched.end(), [](const WatchedClient& w) { return w.serverGone; })
        && std::all_of(watched.begin(), watched.end(), [](const WatchedClient& w) { return w.ownerTold; });
}

void pf::SetLibraryOpeningJackClients(bool opening)
{
    t_libraryOpening = opening;
}

void pf::RunWakingLibraryOfGoneServer(const std::function<void()>& work)
{
    std::vector<std::pair<JackShutdownCallback, void*>> owners;
    {
        std::lock_guard<std::mutex> lock(WatchedMutex());
        for (const WatchedClient& watched : Watched())
            if (watched.library && watched.serverGone && watched.callback != nullptr)
                owners.emplace_back(watched.callback, watched.arg);
    }
    if (owners.empty()) {
        work();
        return;
    }
    // Until the stop waits, a notice wakes nobody: it is given again a
    // moment later.
    std::atomic<bool> done{false};
    std::thread waker([&] {
        while (!done.load()) {
            for (const auto& owner : owners)
                owner.first(owner.second);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    work();
    done.store(true);
    waker.join();
}
