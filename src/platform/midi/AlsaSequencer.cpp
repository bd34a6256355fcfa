// The MIDI kit's back end over the ALSA sequencer: one client "Patchforge"
// with an input and an output port. Opening input device i subscribes the
// device's port to our input port; opening output device i subscribes our
// output port to the device's port, and messages go straight to that port
// (not to every subscriber), so each device gets only its own messages.
#include <algorithm>
#include <cerrno>
#include <mutex>

#include <alsa/asoundlib.h>
#include <unistd.h>

#include "platform/midi/MidiBackEnd_p.h"

namespace midi {
namespace {

// Room for the longest byte sequence one event decodes to: a 14-bit
// (N)RPN change is four control changes.
constexpr size_t kCoderBytes = 16;

constexpr unsigned kReadable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned kWritable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;

struct CPort {
    snd_seq_addr_t address;
    CString name;
};

bool operator<(const CPort& a, const CPort& b)
{
    return a.address.client != b.address.client ? a.address.client < b.address.client
                                                : a.address.port < b.address.port;
}

struct CPending {
    UINT device;
    DWORD message;
};

class CSequencerBackEnd final : public CMIDIBackEnd {
public:
    explicit CSequencerBackEnd(snd_seq_t* seq) : m_seq(seq) {}
    ~CSequencerBackEnd() override;

    // Names the client, makes the ports and the coders and lists the
    // devices; false when any of it fails.
    bool SetUp();

    UINT GetCount(Direction direction) const override { return UINT(m_ports[int(direction)].size()); }
    CString GetName(Direction direction, UINT device) const override;
    void Prepare(Direction, UINT) override {}
    void Open(Direction direction, UINT device) override;
    void Close(Direction direction, UINT device) override;
    void Send(UINT device, DWORD message) override;
    std::vector<pollfd> GetInputDescriptors() override;
    void ReadInput(CMIDIDelivery& delivery) override;

private:
    void ListPorts();
    // Appends the short messages of one input event. (sequencer lock held)
    void DecodeNoLock(const snd_seq_event_t& event, std::vector<CPending>& pending);
    // The input device whose port sent the event; -1 for none.
    int FindInDevice(const snd_seq_addr_t& source) const;
    [[noreturn]] void Fail(Direction direction, UINT device, const char* what, int error) const;

    // The handle is used by the GUI side (under the kit lock) and by the
    // input thread; this lock serialises the two.
    std::mutex m_lock;
    snd_seq_t* m_seq;
    int m_inPort = -1;
    int m_outPort = -1;
    snd_midi_event_t* m_encoder = nullptr; // output, under m_lock
    snd_midi_event_t* m_decoder = nullptr; // input, under m_lock
    std::vector<CPort> m_ports[2];         // the devices by direction, fixed at start
};

CSequencerBackEnd::~CSequencerBackEnd()
{
    if (m_encoder)
        snd_midi_event_free(m_encoder);
    if (m_decoder)
        snd_midi_event_free(m_decoder);
    snd_seq_close(m_seq); // removes our ports and every subscription to them
}

bool CSequencerBackEnd::SetUp()
{
    if (snd_seq_set_client_name(m_seq, "Patchforge") < 0)
        return false;
    m_inPort = snd_seq_create_simple_port(m_seq, "Patchforge In", kWritable,
                                          SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    m_outPort = snd_seq_create_simple_port(m_seq, "Patchforge Out", kReadable,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (m_inPort < 0 || m_outPort < 0)
        return false;
    if (snd_midi_event_new(kCoderBytes, &m_encoder) < 0 || snd_midi_event_new(kCoderBytes, &m_decoder) < 0)
        return false;
    snd_midi_event_no_status(m_decoder, 1); // every message with its status byte
    ListPorts();
    return true;
}

void CSequencerBackEnd::ListPorts()
{
    const int self = snd_seq_client_id(m_seq);
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(m_seq, client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        if (id == SND_SEQ_CLIENT_SYSTEM || id == self) // client 0: timer and announcements
            continue;
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(m_seq, port) >= 0) {
            const unsigned caps = snd_seq_port_info_get_capability(port);
            if (caps & SND_SEQ_PORT_CAP_NO_EXPORT)
                continue;
            const CPort entry{*snd_seq_port_info_get_addr(port), snd_seq_port_info_get_name(port)};
            if ((caps & kReadable) == kReadable)
                m_ports[int(Direction::In)].push_back(entry);
            if ((caps & kWritable) == kWritable)
                m_ports[int(Direction::Out)].push_back(entry);
        }
    }
    for (std::vector<CPort>& ports : m_ports)
        std::sort(ports.begin(), ports.end());
}

void CSequencerBackEnd::Fail(Direction direction, UINT device, const char* what, int error) const
{
    CString text;
    text.Format("MIDI %s device %u (%s) %s: %s", DirectionName(direction), device,
                m_ports[int(direction)][device].name.GetString(), what, snd_strerror(error));
    ThrowMIDIError(direction, text);
}

CString CSequencerBackEnd::GetName(Direction direction, UINT device) const
{
    return m_ports[int(direction)][device].name;
}

void CSequencerBackEnd::Open(Direction direction, UINT device)
{
    const snd_seq_addr_t& address = m_ports[int(direction)][device].address;
    std::lock_guard<std::mutex> lock(m_lock);
    const int result = direction == Direction::In
                           ? snd_seq_connect_from(m_seq, m_inPort, address.client, address.port)
                           : snd_seq_connect_to(m_seq, m_outPort, address.client, address.port);
    if (result < 0)
        Fail(direction, device, "cannot be opened", result);
}

void CSequencerBackEnd::Close(Direction direction, UINT device)
{
    const snd_seq_addr_t& address = m_ports[int(direction)][device].address;
    std::lock_guard<std::mutex> lock(m_lock);
    // A device that went away took its subscription with it: nothing to undo.
    if (direction == Direction::In)
        snd_seq_disconnect_from(m_seq, m_inPort, address.client, address.port);
    else
        snd_seq_disconnect_to(m_seq, m_outPort, address.client, address.port);
}

void CSequencerBackEnd::Send(UINT device, DWORD message)
{
    const unsigned char bytes[3] = {BYTE(message), BYTE(message >> 8), BYTE(message >> 16)};
    const long length = ShortMessageLength(bytes[0]);
    const snd_seq_addr_t& address = m_ports[int(Direction::Out)][device].address;
    std::lock_guard<std::mutex> lock(m_lock);
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    snd_midi_event_reset_encode(m_encoder);
    const long encoded = snd_midi_event_encode(m_encoder, bytes, length, &event);
    if (encoded < 0)
        Fail(Direction::Out, device, "cannot take the message", int(encoded));
    if (event.type == SND_SEQ_EVENT_NONE)
        Fail(Direction::Out, device, "cannot take the message", -EINVAL);
    snd_seq_ev_set_source(&event, m_outPort);
    snd_seq_ev_set_dest(&event, address.client, address.port);
    snd_seq_ev_set_direct(&event);
    const int result = snd_seq_event_output_direct(m_seq, &event);
    if (result < 0)
        Fail(Direction::Out, device, "cannot send", result);
}

std::vector<pollfd> CSequencerBackEnd::GetInputDescriptors()
{
    std::lock_guard<std::mutex> lock(m_lock);
    const int count = snd_seq_poll_descriptors_count(m_seq, POLLIN);
    std::vector<pollfd> descriptors(size_t(std::max(count, 0)));
    const int filled = snd_seq_poll_descriptors(m_seq, descriptors.data(), unsigned(descriptors.size()), POLLIN);
    descriptors.resize(size_t(std::max(filled, 0)));
    return descriptors;
}

int CSequencerBackEnd::FindInDevice(const snd_seq_addr_t& source) const
{
    const std::vector<CPort>& ports = m_ports[int(Direction::In)];
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i].address.client == source.client && ports[i].address.port == source.port)
            return int(i);
    return -1;
}

void CSequencerBackEnd::DecodeNoLock(const snd_seq_event_t& event, std::vector<CPending>& pending)
{
    if (event.type == SND_SEQ_EVENT_SYSEX) // long messages are not delivered
        return;
    const int device = FindInDevice(event.source);
    if (device < 0)
        return;
    unsigned char bytes[kCoderBytes];
    snd_midi_event_reset_decode(m_decoder);
    const long count = snd_midi_event_decode(m_decoder, bytes, long(sizeof bytes), &event);
    // Events that are no MIDI message (port and client notices) give none.
    for (long at = 0; at < count;) {
        const int length = ShortMessageLength(bytes[at]);
        if (length == 0 || at + length > count)
            break;
        DWORD message = 0;
        for (int i = 0; i < length; ++i)
            message |= DWORD(bytes[at + i]) << (8 * i);
        pending.push_back(CPending{UINT(device), message});
        at += length;
    }
}

void CSequencerBackEnd::ReadInput(CMIDIDelivery& delivery)
{
    std::vector<CPending> pending;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (;;) {
            snd_seq_event_t* event = nullptr;
            const int result = snd_seq_event_input(m_seq, &event);
            if (result == -ENOSPC) // our input queue overflowed; what is left reads on
                continue;
            if (result < 0) // -EAGAIN: nothing more for now
                break;
            DecodeNoLock(*event, pending);
        }
    }
    for (const CPending& message : pending)
        delivery.Deliver(message.device, message.message);
}

} // namespace

std::unique_ptr<CMIDIBackEnd> OpenSequencer(const char* sequencerDevice)
{
    // The library prints a complaint of its own when the device is missing,
    // and a machine without a sequencer is no error: look first.
    if (access(sequencerDevice, R_OK | W_OK) != 0)
        return nullptr;
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
        return nullptr;
    auto backEnd = std::make_unique<CSequencerBackEnd>(seq);
    if (!backEnd->SetUp())
        return nullptr;
    return backEnd;
}

} // namespace midi
