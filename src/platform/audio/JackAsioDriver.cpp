#include "platform/audio/JackAsioDriver.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <jack/jack.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/JackMessages_p.h"
#include "platform/win32/Locks.h"

namespace pf {
namespace {

void Quiet(const char*) {}

} // namespace

void SilenceJackMessages()
{
    jack_set_error_function(Quiet);
    jack_set_info_function(Quiet);
}

namespace {

// Well within JACK's 63 bytes, with room for the probe's suffix and the
// "-NN" the server adds to a name taken already.
constexpr size_t kMaxClientName = 48;

// The name within what JACK takes; empty for an empty one.
std::string KeptClientName(const std::string& name)
{
    std::string kept = name.substr(0, kMaxClientName);
    // Not inside a UTF-8 character.
    if (kept.size() < name.size())
        while (!kept.empty() && (static_cast<unsigned char>(name[kept.size()]) & 0xC0) == 0x80)
            kept.pop_back();
    std::replace(kept.begin(), kept.end(), ':', '-');
    return kept;
}

// The name when none is given: the test programs' own, else "Patchforge".
std::string DefaultClientName()
{
    const char* named = std::getenv(kJackClientNameVariable);
    const std::string kept = KeptClientName(named ? named : "");
    return kept.empty() ? std::string("Patchforge") : kept;
}

// Never destroyed: the audio library keeps the pointer to its text until it
// terminates, whenever that is.
std::string& ClientNameText()
{
    static std::string* name = new std::string(DefaultClientName());
    return *name;
}

} // namespace

void SetJackClientName(const std::string& name)
{
    const std::string kept = KeptClientName(name);
    ClientNameText() = kept.empty() ? DefaultClientName() : kept;
}

const char* JackClientName()
{
    return ClientNameText().c_str();
}

} // namespace pf

namespace {

// The probe has a name of its own: libjack removes a closed client's
// notification socket late, and a client opened at once under the same name
// can lose its socket to that removal.
constexpr char kProbeSuffix[] = "-probe";
constexpr int kPorts = 2;

// A server error can be that same removal under a reopened driver; a few
// tries a moment apart get past it.
jack_client_t* OpenClient(const char* name)
{
    pf::SilenceJackMessages();
    for (int attempt = 0;; ++attempt) {
        jack_status_t status;
        jack_client_t* client = jack_client_open(name, JackNoStartServer, &status);
        if (client != nullptr || !(status & JackServerError) || attempt == 2)
            return client;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The names of the first physical ports of one direction (the capture
// ports are outputs of the server's). Listing them walks every slot of the
// server's port table, which costs a new client tens of milliseconds: only
// done when the usual names are not there.
std::vector<std::string> PhysicalPorts(jack_client_t* client, bool capture)
{
    const unsigned long flags = JackPortIsPhysical | (capture ? JackPortIsOutput : JackPortIsInput);
    const char** physical = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
    std::vector<std::string> names;
    if (physical == nullptr)
        return names;
    for (int i = 0; i < kPorts && physical[i] != nullptr; ++i)
        names.emplace_back(physical[i]);
    jack_free(physical);
    return names;
}

// Connects one of our ports to a port of the server's; true also when the
// two were connected already.
bool Connect(jack_client_t* client, jack_port_t* ours, const std::string& theirs, bool ourInput)
{
    const char* name = jack_port_name(ours);
    const int result = ourInput ? jack_connect(client, theirs.c_str(), name) : jack_connect(client, name, theirs.c_str());
    return result == 0 || result == EEXIST;
}

// Connects our ports, in order, to the server's first physical ports of
// that direction: by the names a JACK server gives them ("system:playback_1"
// and on), and only when one of those is not found, by the server's list.
void ConnectPhysical(jack_client_t* client, jack_port_t* const* ports, bool ourInputs)
{
    const char* pattern = ourInputs ? "system:capture_" : "system:playback_";
    bool allFound = true;
    for (int i = 0; i < kPorts; ++i)
        allFound = Connect(client, ports[i], pattern + std::to_string(i + 1), ourInputs) && allFound;
    if (allFound)
        return;
    const std::vector<std::string> physical = PhysicalPorts(client, ourInputs);
    for (size_t i = 0; i < physical.size(); ++i)
        Connect(client, ports[i], physical[i], ourInputs);
}

// The drivers' clients alive in the process, and the lock under which they
// are made, listed, closed and forgotten, and under which a driver uses its
// own outside the server's threads: a thread that opens a client closes
// those of a gone server first, a driver's among them, which that driver
// may be using on another thread at that moment. Recursive: a driver that
// holds it opens its client under it.
using ClientsLock = std::lock_guard<std::recursive_mutex>;
using pf::JackClientsMutex;

std::vector<CJackAsioDriver::Client*>& JackClientsAlive()
{
    static std::vector<CJackAsioDriver::Client*> clients;
    return clients;
}

} // namespace

struct CJackAsioDriver::Client {
    jack_client_t* client = nullptr;  // null once closed for a server gone
    jack_port_t* inputs[kPorts] = {};
    jack_port_t* outputs[kPorts] = {};
    std::atomic<int32_t> period{0};  // read by the notification thread
    double rate = 0.0;
    std::atomic<bool> serverGone{false};
    std::atomic<CJackAsioDriver*> driver{nullptr};  // the driver that took it

    Client()
    {
        ClientsLock lock(JackClientsMutex());
        JackClientsAlive().push_back(this);
    }
    ~Client()
    {
        ClientsLock lock(JackClientsMutex());
        std::vector<Client*>& alive = JackClientsAlive();
        alive.erase(std::remove(alive.begin(), alive.end(), this), alive.end());
        Close();
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // (clients' lock held)
    void Close()
    {
        if (client != nullptr)
            jack_client_close(client);
        Forget();
    }

    // libjack may have freed it. (clients' lock held)
    void Forget()
    {
        if (client != nullptr)
            pf::ForgetJackClient(client);
        client = nullptr;
        std::fill(std::begin(inputs), std::end(inputs), nullptr);
        std::fill(std::begin(outputs), std::end(outputs), nullptr);
    }

    // libjack's thread of the client, once the server has gone. [any]
    static void ServerGone(void* arg)
    {
        auto* self = static_cast<Client*>(arg);
        self->serverGone.store(true);
        if (CJackAsioDriver* owner = self->driver.load())
            CJackAsioDriver::ServerGone(owner);
    }
};

std::recursive_mutex& pf::JackClientsMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

bool pf::CloseJackClientsOfGoneServer()
{
    ClientsLock lock(JackClientsMutex());
    for (CJackAsioDriver::Client* client : JackClientsAlive())
        if (client->serverGone.load())
            client->Close();
    return !JackClientOfGoneServerOpen();
}

void pf::ForgetJackClientsOfGoneServer(bool unheard)
{
    ClientsLock lock(JackClientsMutex());
    for (CJackAsioDriver::Client* client : JackClientsAlive()) {
        if (client->client == nullptr || !(client->serverGone.load() || unheard))
            continue;
        client->Forget();
        if (!client->serverGone.load())
            CJackAsioDriver::Client::ServerGone(client);
    }
}

void CJackAsioDriver::ClientDeleter::operator()(Client* client) const
{
    delete client;
}

CJackAsioDriver::CJackAsioDriver(ClientPtr client) : CAsioDriverBase("JACK"), m_givenClient(std::move(client)) {}

CJackAsioDriver::~CJackAsioDriver()
{
    Shutdown();
}

bool CJackAsioDriver::ServerAnswers()
{
    jack_client_t* client = OpenClient((std::string(pf::JackClientName()) + kProbeSuffix).c_str());
    if (client == nullptr)
        return false;
    jack_client_close(client);
    return true;
}

CJackAsioDriver::ClientPtr CJackAsioDriver::OpenServerClient()
{
    ClientPtr client(new Client);
    client->client = OpenClient(pf::JackClientName());
    if (client->client == nullptr)
        return nullptr;
    jack_on_shutdown(client->client, &Client::ServerGone, client.get());
    return client;
}

bool CJackAsioDriver::OnInit(Layout& layout)
{
    ClientsLock lock(JackClientsMutex());
    // A client closed under it (its server has gone) is replaced as one
    // whose server the driver heard go.
    if (m_client == nullptr || m_client->client == nullptr || m_serverGone.load()) {
        m_client.reset();
        m_serverGone.store(false);
        ClientPtr client = m_givenClient ? std::move(m_givenClient) : OpenServerClient();
        // A client whose server has gone is not asked anything more: libjack
        // would write to the server's closed socket and read its shared
        // memory.
        if (client == nullptr || client->client == nullptr || client->serverGone.load())
            return false;
        for (int i = 0; i < kPorts; ++i) {
            const std::string out = "out_" + std::to_string(i + 1);
            client->outputs[i] = jack_port_register(client->client, out.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                                    JackPortIsOutput, 0);
            if (client->outputs[i] == nullptr)
                return false;
        }
        if (jack_set_process_callback(client->client, &CJackAsioDriver::Process, this) != 0
            || jack_set_buffer_size_callback(client->client, &CJackAsioDriver::PeriodChanged, this) != 0)
            return false;
        client->driver.store(this);
        m_client = std::move(client);
    }
    // Read again at every init: the period may have changed since.
    m_client->period = int32_t(jack_get_buffer_size(m_client->client));
    m_client->rate = double(jack_get_sample_rate(m_client->client));
    layout.inputs = kPorts;
    layout.outputs = kPorts;
    layout.minimumSize = layout.maximumSize = layout.preferredSize = m_client->period;
    layout.granularity = 0;
    layout.sampleRate = m_client->rate;
    return true;
}

bool CJackAsioDriver::AcceptsSampleRate(double rate) const
{
    return m_client != nullptr && rate == m_client->rate;
}

AsioError CJackAsioDriver::OnStart()
{
    ClientsLock lock(JackClientsMutex());
    if (m_serverGone.load() || m_client->client == nullptr || m_client->serverGone.load())
        return kAsioNotPresent;
    m_half = 0;
    m_halted.store(false);
    const bool inputs = UsesInputs();
    if (!RegisterInputs(inputs))
        return kAsioHardwareFailure;
    if (jack_activate(m_client->client) != 0)
        return kAsioHardwareFailure;
    if (inputs)
        ConnectPhysical(m_client->client, m_client->inputs, true);
    ConnectPhysical(m_client->client, m_client->outputs, false);
    return kAsioOk;
}

bool CJackAsioDriver::UsesInputs() const
{
    for (int i = 0; i < kPorts; ++i)
        if (ChannelHalf(true, i, 0) != nullptr)
            return true;
    return false;
}

bool CJackAsioDriver::RegisterInputs(bool wanted)
{
    Client& c = *m_client;
    for (int i = 0; i < kPorts; ++i) {
        if (wanted && c.inputs[i] == nullptr) {
            const std::string in = "in_" + std::to_string(i + 1);
            c.inputs[i] = jack_port_register(c.client, in.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            if (c.inputs[i] == nullptr)
                return false;
        } else if (!wanted && c.inputs[i] != nullptr) {
            jack_port_unregister(c.client, c.inputs[i]);
            c.inputs[i] = nullptr;
        }
    }
    return true;
}

void CJackAsioDriver::OnStop()
{
    ClientsLock lock(JackClientsMutex());
    if (!m_serverGone.load() && m_client->client != nullptr && !m_client->serverGone.load())
        jack_deactivate(m_client->client);
}

void CJackAsioDriver::Halt()
{
    if (!m_halted.exchange(true))
        SendAsioMessage(kAsioResetRequest, 0);
}

int CJackAsioDriver::Process(uint32_t frames, void* driver)
{
    auto* self = static_cast<CJackAsioDriver*>(driver);
    pf::AudioThreadScope audio;
    Client& c = *self->m_client;
    pf::CallbackGateScope inside(self->Gate());
    const bool switching = inside.Entered() && !self->m_halted.load() && int32_t(frames) == self->BufferSize();
    const size_t bytes = size_t(frames) * sizeof(float);
    if (switching) {
        for (int i = 0; i < kPorts; ++i)
            if (void* half = c.inputs[i] ? self->ChannelHalf(true, i, self->m_half) : nullptr)
                std::memcpy(half, jack_port_get_buffer(c.inputs[i], frames), bytes);
        self->DeliverSwitch(self->m_half, true);
    }
    for (int i = 0; i < kPorts; ++i) {
        void* port = jack_port_get_buffer(c.outputs[i], frames);
        const void* half = switching ? self->ChannelHalf(false, i, self->m_half) : nullptr;
        if (half != nullptr)
            std::memcpy(port, half, bytes);
        else
            std::memset(port, 0, bytes);
    }
    if (switching)
        self->m_half ^= 1;
    return 0;
}

int CJackAsioDriver::PeriodChanged(uint32_t frames, void* driver)
{
    auto* self = static_cast<CJackAsioDriver*>(driver);
    if (int32_t(frames) != self->m_client->period)
        self->Halt();
    return 0;
}

void CJackAsioDriver::ServerGone(void* driver)
{
    auto* self = static_cast<CJackAsioDriver*>(driver);
    self->m_serverGone.store(true);
    self->Halt();
}
