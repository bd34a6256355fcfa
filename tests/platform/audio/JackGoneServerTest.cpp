// libjack's calls as the program takes them over for the whole process,
// PortAudio's JACK host included, around a server that ends.
#include <gtest/gtest.h>

#include <jack/jack.h>

#include "JackTestServer.h"
#include "platform/audio/JackMessages_p.h"

// PortAudio's JACK host opens its client as the audio library initialises
// and, when the server fails its set-up (one that ends meanwhile does),
// closes it there and asserts that the close succeeded, which libjack does
// not say of a client whose server has gone: the close is reported as done.
TEST(JackGoneServerThreads, TheAudioLibrarysCloseOfItsClientAsTheServerEndsIsDone)
{
    PF_SKIP_WITHOUT_JACKD();
    pf_test::JackTestServer server;
    ASSERT_TRUE(server.Answers()) << server.Log();
    pf::SetLibraryOpeningJackClients(true);
    jack_status_t status;
    jack_client_t* client = jack_client_open("pf-library", JackNoStartServer, &status);
    ASSERT_NE(client, nullptr);
    server.Stop();
    EXPECT_EQ(jack_client_close(client), 0);
    pf::SetLibraryOpeningJackClients(false);
}
