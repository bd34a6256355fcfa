// "JACK": a driver over a running JACK server; it never starts one.
//
// Two inputs and two outputs of Float32 LSB. The outputs are registered as
// ports at init and, on start, connected to the server's first two physical
// playback ports; the inputs are registered and connected to the first two
// capture ports only when the host made buffers for them, so a host that
// only plays never opens a capture device. The buffer size is the server's period (minimum = maximum =
// preferred, granularity 0) and the rate is the server's; setSampleRate takes
// only that rate. Each process cycle copies the input ports into the current
// half, delivers bufferSwitch(half, direct processing) on the server's
// process thread and copies the half's outputs to the output ports. A period
// change or the server going away stops the switches (the ports then carry
// silence) and sends the host a reset request (asioMessage 3); stop and
// release still work after the server is gone, also when another client was
// asked for since (its client is closed before any other is opened:
// pf::CloseJackClientsOfGoneServer).
//
// libjack's own error and information printing is turned off for the whole
// process, so a machine without a server prints nothing.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/audio/AsioDriverBase.h"

namespace pf {

// The name the program's JACK clients register under (the drivers' and the
// audio library's; the server numbers a name already taken, "Patchforge-01"):
// "Patchforge" until set. An exported application sets its own file's name,
// so that a user tells it apart from the program and from other products.
// The name is kept within what JACK takes, with room for that number, and a
// colon (which parts a client's name from its port's) becomes a dash; an
// empty name leaves "Patchforge". Set before any client opens. [gui]
//
// The environment variable PF_JACK_CLIENT_NAME, when set and not empty,
// stands in for "Patchforge" (kept the same way). Only the test programs
// set it, for themselves and the programs they start: libjack names a
// client's socket after the client alone, not its server, so test clients
// named as a user's program playing on another server would take each
// other's sockets.
inline constexpr char kJackClientNameVariable[] = "PF_JACK_CLIENT_NAME";
void SetJackClientName(const std::string& name);
const char* JackClientName();

} // namespace pf

class CJackAsioDriver : public CAsioDriverBase {
public:
    // A client of the server, with the driver's ports once a driver has it.
    struct Client;
    struct ClientDeleter {
        void operator()(Client* client) const;
    };
    using ClientPtr = std::unique_ptr<Client, ClientDeleter>;

    // A driver given a client (the one that found the server answering)
    // takes it at its first init instead of opening a second one: each
    // client costs the server a round of its graph.
    explicit CJackAsioDriver(ClientPtr client = nullptr);
    ~CJackAsioDriver() override;

    // Whether a server answers a client that may not start one; the client
    // is closed again. [any]
    static bool ServerAnswers();
    // A client under the program's name when a server answers, else null;
    // it may not start a server. [any]
    static ClientPtr OpenServerClient();

protected:
    bool OnInit(Layout& layout) override;
    AsioError OnStart() override;
    void OnStop() override;
    bool AcceptsSampleRate(double rate) const override;

private:
    // Whether the host made buffers for any input. [any]
    bool UsesInputs() const;
    // Registers the input ports, or lets them go; the client is inactive.
    // False when the server refused a port. [any]
    bool RegisterInputs(bool wanted);
    static int Process(uint32_t frames, void* driver);
    static int PeriodChanged(uint32_t frames, void* driver);
    static void ServerGone(void* driver);
    // Switches stop until the host reopens the driver. [rt]
    void Halt();

    ClientPtr m_client;
    ClientPtr m_givenClient;  // until the first init takes it
    std::atomic<bool> m_halted{false};
    std::atomic<bool> m_serverGone{false};
    int32_t m_half = 0;  // the process thread's
};
