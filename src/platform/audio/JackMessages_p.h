// Process-wide dealings with libjack.
#pragma once

#include <functional>

namespace pf {

// Turns libjack's printing of errors and information off for the process:
// a library that only probes for a server must not talk on stderr. [any]
void SilenceJackMessages();

// Closes the JACK drivers' clients whose server has gone. libjack, asked
// for a new client once a server has gone, closes and frees every client
// the process still has open, under the feet of their owners: whoever
// opens a client (a probe, a driver, the audio library's JACK host) calls
// this first, so that none of the drivers' is left to that. False while a
// client of a gone server stays open that only its owner may close (the
// audio library's, until it terminates): no client may be opened then. [any]
bool CloseJackClientsOfGoneServer();

// Whether a client whose server has gone is still open. [any]
bool JackClientOfGoneServerOpen();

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
