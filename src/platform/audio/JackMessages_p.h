// Process-wide dealings with libjack.
#pragma once

#include <functional>
#include <mutex>

typedef struct _jack_client jack_client_t;

namespace pf {

// Turns libjack's printing of errors and information off for the process:
// a library that only probes for a server must not talk on stderr. [any]
void SilenceJackMessages();

// The lock under which the JACK drivers' clients are made, used outside the
// server's threads, closed and forgotten, and under which every client of
// the process is opened (JackGoneServer.cpp). Recursive. [any]
std::recursive_mutex& JackClientsMutex();

// Closes the JACK drivers' clients whose server has gone. libjack, asked
// for a new client once a server has gone, closes and frees every client
// the process still has open, under the feet of their owners: every open
// of a client (a probe's, a driver's, the audio library's JACK host's) is
// preceded by this, so that none of the drivers' is left to that. False
// while a client of a gone server stays open that only its owner may close
// (the audio library's, until it terminates): no client is opened then.
// (clients' lock held) [any]
bool CloseJackClientsOfGoneServer();

// Forgets the JACK drivers' clients whose server has gone, without closing
// them: an open during the server's end may have freed them, as above.
// With `unheard`, also those whose server's end was not heard yet, which
// then hear of it. (clients' lock held) [any]
void ForgetJackClientsOfGoneServer(bool unheard);

// Whether a client whose server has gone is still open. [any]
bool JackClientOfGoneServerOpen();

// Forgets what is known of the client (libjack has freed it). [any]
void ForgetJackClient(jack_client_t* client);

// Whether a server has gone and the owners of all its clients still open
// have been told. [any]
bool JackServerGoneNoticed();

// The clients this thread opens between true and false are the audio
// library's.
void SetLibraryOpeningJackClients(bool opening);

// Runs the work (a stop of the audio library's stream) while the library's
// clients whose server has gone are told so again and again: PortAudio's
// JACK host waits for a stream's stop until its notice of the server's end
// wakes it. Without such a client, the work alone. [any]
void RunWakingLibraryOfGoneServer(const std::function<void()>& work);

} // namespace pf
