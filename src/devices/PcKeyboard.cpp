// CSynth: the PC keyboard as a MIDI source. Two rows of the main key block
// play a piano octave and a half; notes follow the physical key position
// (the set-1 scan code), whatever the layout prints on the keys.
#include <mutex>

#include "core/graph/InstBase.h"
#include "settings/AppSettings.h"
#include "engine/EngineNeighbours.h"
#include "settings/ProductFlags.h"
#include "engine/Synth.h"
#include "platform/win32/Locks.h"
#include "platform/window/input/KeyCodes.h"

namespace {

using GraphLock = std::lock_guard<pf::RankedRecursiveMutex>;

constexpr int kNoteOn = 144;
constexpr int kNoteOff = 128;
constexpr int kKeyVelocity = 127;

// The virtual-key ranges whose keys may play a note.
struct VkRange {
    UINT first;
    UINT last;
};

constexpr VkRange kNoteKeyRanges[] = {
    {0x51, 0x5A}, {0x4D, 0x4E}, {0x47, 0x4A}, {0x42, 0x45}, {0x32, 0x33}, {0x35, 0x4B},
};

// Scan code -> note. The lower row (Z to M) is 48-59, the upper row (Q to I)
// 60-72, the black keys on the row above each.
struct NoteKey {
    UINT scan;
    int note;
};

constexpr NoteKey kNoteKeys[] = {
    {44, 48}, // Z
    {31, 49}, // S
    {45, 50}, // X
    {32, 51}, // D
    {46, 52}, // C
    {47, 53}, // V
    {34, 54}, // G
    {48, 55}, // B
    {35, 56}, // H
    {49, 57}, // N
    {36, 58}, // J
    {50, 59}, // M
    {16, 60}, // Q
    {3, 61},  // 2
    {17, 62}, // W
    {4, 63},  // 3
    {18, 64}, // E
    {19, 65}, // R
    {6, 66},  // 5
    {20, 67}, // T
    {7, 68},  // 6
    {21, 69}, // Y
    {8, 70},  // 7
    {22, 71}, // U
    {23, 72}, // I
};
static_assert(sizeof(kNoteKeys) / sizeof(kNoteKeys[0]) == 25, "two rows: 25 keys");

// The note of a virtual key, -1 for a key that plays none.
int KeyboardNote(UINT keyCode)
{
    bool qualifies = false;
    for (const VkRange& range : kNoteKeyRanges)
        qualifies = qualifies || (keyCode >= range.first && keyCode <= range.last);
    if (!qualifies)
        return -1;
    const UINT scan = MapVirtualKey(keyCode, MAPVK_VK_TO_VSC);
    for (const NoteKey& key : kNoteKeys)
        if (key.scan == scan)
            return key.note;
    return -1;
}

void TellListeners(const std::vector<CKeyListenerBase*>& listeners, UINT keyCode, UINT repeatCount, UINT flags)
{
    // By index: a listener may leave the list while it handles the key.
    for (size_t i = 0; i < listeners.size(); ++i)
        listeners[i]->OnKey(keyCode, repeatCount, flags);
}

} // namespace

void CSynth::OnKeyDown(UINT keyCode, UINT repeatCount, UINT flags)
{
    GraphLock graph(pf::GraphMutex());
    TellListeners(m_keyDownInsts, keyCode, repeatCount, flags);
    if (IsPluginProduct() || keyCode >= m_keyDown.size())
        return;
    // Auto-repeat: the note is already playing.
    if (m_keyDown[keyCode])
        return;
    m_keyDown[keyCode] = 1;
    const int note = KeyboardNote(keyCode);
    if (note >= 0)
        SendKeyboardNote(kNoteOn, note);
}

void CSynth::OnKeyUp(UINT keyCode, UINT repeatCount, UINT flags)
{
    GraphLock graph(pf::GraphMutex());
    TellListeners(m_keyUpInsts, keyCode, repeatCount, flags);
    if (IsPluginProduct() || keyCode >= m_keyDown.size() || !m_keyDown[keyCode])
        return;
    const int note = KeyboardNote(keyCode);
    if (note >= 0)
        SendKeyboardNote(kNoteOff, note);
    m_keyDown[keyCode] = 0;
}

void CSynth::ReleaseHeldKeys()
{
    GraphLock graph(pf::GraphMutex());
    for (UINT keyCode = 0; keyCode < m_keyDown.size(); ++keyCode) {
        if (!m_keyDown[keyCode])
            continue;
        const int note = KeyboardNote(keyCode);
        if (note >= 0)
            SendKeyboardNote(kNoteOff, note);
        m_keyDown[keyCode] = 0;
    }
}

void CSynth::SendKeyboardNote(int status, int note)
{
    const int channel = GetAppSettings().m_pcKeybdMidiChannel;
    if (auto* xMidiIn = dynamic_cast<CXMidiInBase*>(m_pXMidiIn))
        xMidiIn->SendMidiMessage(NextCallId(), status, channel, note, kKeyVelocity);
    if (m_pPcKeyboardMidiIn)
        m_pPcKeyboardMidiIn->SendMidiMessage(status, channel, note, kKeyVelocity);
}
