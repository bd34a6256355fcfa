// libjack's jack_on_shutdown, jack_deactivate, jack_port_unregister and
// jack_client_close, taken over for the whole process, PortAudio's JACK
// host included (the program's definitions come first in the dynamic
// linker's order), each passing the call on to libjack's own.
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
// PortAudio's JACK host, asked to stop a stream, also waits up to ten
// minutes for its process callback, which no longer runs once the server
// has gone; only its own notice of the server's end wakes it, and libjack
// gives that once. The notice only marks its streams stopped and wakes the
// waiter, so a stream's stop is run while it is given again and again
// (pf::RunWakingLibraryOfGoneServer).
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
#include <dlfcn.h>
#include <jack/jack.h>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/JackMessages_p.h"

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

// Whether the client's server has gone; with erase, the client is forgotten.
// `goneAt` gets when the first notice of the end came.
bool ServerGoneFor(jack_client_t* client, bool erase, std::chrono::steady_clock::time_point* goneAt = nullptr)
{
    std::lock_guard<std::mutex> lock(WatchedMutex());
    std::vector<WatchedClient>& watched = Watched();
    auto it = std::find_if(
        watched.begin(), watched.end(), [client](const WatchedClient& w) { return w.client == client; });
    if (it == watched.end())
        return false;
    const bool gone = it->serverGone;
    if (goneAt != nullptr)
        *goneAt = g_serverGoneAt;
    if (erase)
        watched.erase(it);
    return gone;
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

} // namespace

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
    const bool serverGone = ServerGoneFor(client, false);
    const int result = real(client);
    return serverGone ? 0 : result;
}

extern "C" int jack_port_unregister(jack_client_t* client, jack_port_t* port)
{
    static const auto real = LibJack<int (*)(jack_client_t*, jack_port_t*)>("jack_port_unregister");
    const bool serverGone = ServerGoneFor(client, false);
    const int result = real(client, port);
    return serverGone ? 0 : result;
}

extern "C" int jack_client_close(jack_client_t* client)
{
    static const auto real = LibJack<int (*)(jack_client_t*)>("jack_client_close");
    std::chrono::steady_clock::time_point goneAt;
    const bool serverGone = ServerGoneFor(client, true, &goneAt);
    if (serverGone)
        std::this_thread::sleep_until(goneAt + kGoneServerSettling);
    const int result = real(client);
    return serverGone ? 0 : result;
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
