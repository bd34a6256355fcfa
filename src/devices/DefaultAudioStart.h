// Which device the stand-alone program's default audio components start on
// a Linux desktop.
//
// The default components are made as the document's load makes them (an
// ASIO Out and a Direct Sound Out for the top module's Mono outputs, an ASIO
// In for its Mono inputs), but instead of each selecting its first item,
// which would leave the last one made (Direct Sound Out) running, the ASIO
// ones select a driver as they are made (they need its channels for their
// connectors before they are linked; SelectDefaultAsioDriver), and once
// everything is linked one device is chosen in this order:
//   1. the first ASIO driver that reaches a device or a file: "JACK" when a
//      JACK server (or PipeWire's JACK service) answers, so the program
//      appears there under its own name and runs at the server's rate and
//      period; "WAV File" in a render;
//   2. the first DirectSound device (the audio library's default output),
//      opened at the rate it takes;
//   3. the "Null" driver, which keeps time without a device; then the user
//      is told once that nothing can be heard.
// A device that fails to start is not reported on its own: the next one is
// tried, and the user is told once which device could not be opened and
// where the schematic plays; one that stops while the program runs (a JACK
// server that ends, a sound card that goes) falls back the same way, with
// one notice. Every choice stays open in the device menus. When the
// audible ASIO driver plays, the DirectSound devices are listed (and the
// Direct Sound Out made) only once the load has compiled: listing them
// starts the audio library, which probes every device of every sound system,
// and that need not lie between the start and the first block.
#pragma once

#include <string>

#include "platform/mfc/Collections.h"

class CInstBase;
class CSynth;

inline constexpr const char* kPlayingSilentlyNotice = "No audio device could be opened: playing silently";

// The default audio components the document made; null where it made none.
struct DefaultAudioComponents {
    CInstBase* asioIn = nullptr;
    CInstBase* asioOut = nullptr;
    CInstBase* directSoundOut = nullptr;
};

// The engine's own device components (its ASIO In and Out and its Direct
// Sound Out), null where it has none. [gui]
DefaultAudioComponents EngineAudioComponents(const CSynth& engine);

// The index of the first driver of the list that is not "Null"; -1 when
// there is none. [any]
int FirstAudibleAsioDriver(const CStringArray& asioDrivers);
// The index of "Null"; -1 when it is not listed. [any]
int SilentAsioDriver(const CStringArray& asioDrivers);

// Selects the first audible driver on a new ASIO component, or "Null" when
// there is none or it did not start. The name of the audible driver that
// did not start, whose reports are kept back for the one notice of
// StartDefaultAudio; else empty. (graph lock held) [gui]
std::string SelectDefaultAsioDriver(CInstBase* component, const CStringArray& asioDrivers);

// Whether the ASIO components run the first audible driver of the list.
// [gui]
bool AudibleAsioDriverPlays(const DefaultAudioComponents& components, const CStringArray& asioDrivers);

// Once the components are linked: keeps the audible ASIO driver they run,
// else selects the first DirectSound device, else the silent driver again
// (a DirectSound start clears the ASIO selections). Answers the one notice
// the user is due, which the caller shows once its locks are released:
// none while an audible device plays that did not take the place of one
// that failed, nor for components without outputs, nor where the list has
// no silent driver (a render's, whose file is its one device: nothing
// falls back there, and the render tells its own failure); where a device
// could not be opened (`failedDriver`, the audible driver that did not
// start as the components were made, else the DirectSound device), it
// names the device and says where the schematic plays now; kPlayingSilentlyNotice
// when there was no device to open. The hosts' reports of the device that
// failed are kept back. (graph lock held) [gui]
std::string StartDefaultAudio(const DefaultAudioComponents& components, const CStringArray& asioDrivers,
                              const std::string& failedDriver = std::string());

// A switch to an audio device (`item` of `failed`, one of the components)
// that did not start leaves nothing playing: this starts the first device
// of the order above other than that one (the audible ASIO driver, the
// first DirectSound device, the silent driver) and answers the one notice
// the user is due, which names the device that could not be opened and
// says where the schematic plays now. (graph lock held) [gui]
std::string FallBackAfterFailedSwitch(const DefaultAudioComponents& components, const CStringArray& asioDrivers,
                                      CInstBase* failed, int item);

// A driver that stopped under the running program (GetAsioHost().
// TakeStoppedDriver: its JACK server ended, its period changed) is opened
// again; when it does not start, the device lists are read again and the
// first device of the order above other than that driver starts. A
// DirectSound stream whose device went away (GetDirectSoundHost().
// TakeStoppedStream) is closed, the lists are read again and the first
// device of the order other than that one starts. Answers the one notice
// the user is then due, which names the device and says where the
// schematic plays now; empty when nothing stopped or the driver plays
// again. The hosts' own reports are kept off the screen meanwhile. Takes
// the graph lock. [gui]
std::string RecoverStoppedAudioDevice();

// The GUI thread's look at the audio devices, ten times a second: the
// notice of RecoverStoppedAudioDevice, when one is due, in a box (on
// stderr without a display); then what the audio threads reported since
// the last look (pf::AudioReports: a driver's new rate, an engine busy),
// shown once while it goes on. [gui]
void WatchAudioDevices();

// The name of the device the engine plays through now (the selected item of
// its ASIO or Direct Sound Out component, as the audio state says); empty
// when it plays through none. [gui]
std::string PlayingAudioDevice(const CSynth& engine);

// A user's choice of `item` of `target` (one of the components: a menu
// command, a click on its row): toggles the item, and when that was a
// switch to a device that did not start, falls back as above. The hosts'
// own reports of the failure are kept off the screen meanwhile
// (pf::GatheredBoxes), since the notice answered, empty when none is due,
// says what happened. (graph lock held) [gui]
std::string SwitchAudioDevice(const DefaultAudioComponents& components, CInstBase* target, int item);
