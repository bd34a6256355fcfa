// libjack's jack_on_shutdown, jack_deactivate and jack_client_close, taken
// over for the whole process, PortAudio's JACK host included (the program's definitions
// come first in the dynamic linker's order), each passing the call on to
// libjack's own.
//
// Why: PortAudio's JACK host asserts that deactivating and closing its
// client succeed when the library terminates, and libjack fails both once
// the client's server has gone, so the program aborted at a device switch
// and at exit. A client whose server has gone is deactivated and closed as
// far as that server lets, and both are reported as done. And since libjack frees every client still
// open when a new one is opened after its server has gone, no client is
// opened while one of a gone server stays open (see
// pf::CloseJackClientsOfGoneServer): PortAudio's stays valid until its
// Terminate closes it.
#include <algorithm>
#include <dlfcn.h>
#include <jack/jack.h>
#include <mutex>
#include <vector>

#include "platform/audio/JackMessages_p.h"

namespace {

struct WatchedClient {
    jack_client_t* client;
    JackShutdownCallback callback; // its owner's
    void* arg;
    bool serverGone;
};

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
bool ServerGoneFor(jack_client_t* client, bool erase)
{
    std::lock_guard<std::mutex> lock(WatchedMutex());
    std::vector<WatchedClient>& watched = Watched();
    auto it = std::find_if(
        watched.begin(), watched.end(), [client](const WatchedClient& w) { return w.client == client; });
    if (it == watched.end())
        return false;
    const bool gone = it->serverGone;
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
        if (it == watched.end())
            watched.push_back({client, callback, arg, false});
        else
            *it = {client, callback, arg, it->serverGone};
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

extern "C" int jack_client_close(jack_client_t* client)
{
    static const auto real = LibJack<int (*)(jack_client_t*)>("jack_client_close");
    const bool serverGone = ServerGoneFor(client, true);
    const int result = real(client);
    return serverGone ? 0 : result;
}

bool pf::JackClientOfGoneServerOpen()
{
    std::lock_guard<std::mutex> lock(WatchedMutex());
    const std::vector<WatchedClient>& watched = Watched();
    return std::any_of(watched.begin(), watched.end(), [](const WatchedClient& w) { return w.serverGone; });
}
