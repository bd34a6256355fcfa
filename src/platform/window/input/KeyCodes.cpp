/*
 * Translates between X hardware keycodes, Win32 virtual keys, scan codes and US-layout characters,
 * all from one constant table. The lookups scan it from the top and return the first match, so the
 * order of rows decides whenever several keys share a value. The Win32-style functions at the end
 * are built on these lookups and add what a row alone doesn't say: which hand a modifier belongs
 * to and which control characters have a key. Nothing here is changed at run time, so the row
 * pointers handed out stay valid for the whole run.
 */
#include "platform/window/input/KeyCodes.h"

namespace pf::ui {

namespace {

// clang-format off
// keycode  virtual key     scan  ext    normal shifted
constexpr KeyRow kKeys[] = {
    {  9, VK_ESCAPE,        0x01, false, 0,    0   },
    { 10, '1',              0x02, false, '1',  '!' },
    { 11, '2',              0x03, false, '2',  '@' },
    { 12, '3',              0x04, false, '3',  '#' },
    { 13, '4',              0x05, false, '4',  '$' },
    { 14, '5',              0x06, false, '5',  '%' },
    { 15, '6',              0x07, false, '6',  '^' },
    { 16, '7',              0x08, false, '7',  '&' },
    { 17, '8',              0x09, false, '8',  '*' },
    { 18, '9',              0x0A, false, '9',  '(' },
    { 19, '0',              0x0B, false, '0',  ')' },
    { 20, VK_OEM_MINUS,     0x0C, false, '-',  '_' },
    { 21, VK_OEM_PLUS,      0x0D, false, '=',  '+' },
    { 22, VK_BACK,          0x0E, false, 0,    0   },
    { 23, VK_TAB,           0x0F, false, 0,    0   },
    { 24, 'Q',              0x10, false, 'q',  'Q' },
    { 25, 'W',              0x11, false, 'w',  'W' },
    { 26, 'E',              0x12, false, 'e',  'E' },
    { 27, 'R',              0x13, false, 'r',  'R' },
    { 28, 'T',              0x14, false, 't',  'T' },
    { 29, 'Y',              0x15, false, 'y',  'Y' },
    { 30, 'U',              0x16, false, 'u',  'U' },
    { 31, 'I',              0x17, false, 'i',  'I' },
    { 32, 'O',              0x18, false, 'o',  'O' },
    { 33, 'P',              0x19, false, 'p',  'P' },
    { 34, VK_OEM_4,         0x1A, false, '[',  '{' },
    { 35, VK_OEM_6,         0x1B, false, ']',  '}' },
    { 36, VK_RETURN,        0x1C, false, 0,    0   },
    { 37, VK_CONTROL,       0x1D, false, 0,    0   },
    { 38, 'A',              0x1E, false, 'a',  'A' },
    { 39, 'S',              0x1F, false, 's',  'S' },
    { 40, 'D',              0x20, false, 'd',  'D' },
    { 41, 'F',              0x21, false, 'f',  'F' },
    { 42, 'G',              0x22, false, 'g',  'G' },
    { 43, 'H',              0x23, false, 'h',  'H' },
    { 44, 'J',              0x24, false, 'j',  'J' },
    { 45, 'K',              0x25, false, 'k',  'K' },
    { 46, 'L',              0x26, false, 'l',  'L' },
    { 47, VK_OEM_1,         0x27, false, ';',  ':' },
    { 48, VK_OEM_7,         0x28, false, '\'', '"' },
    { 49, VK_OEM_3,         0x29, false, '`',  '~' },
    { 50, VK_SHIFT,         0x2A, false, 0,    0   },
    { 51, VK_OEM_5,         0x2B, false, '\\', '|' },
    { 52, 'Z',              0x2C, false, 'z',  'Z' },
    { 53, 'X',              0x2D, false, 'x',  'X' },
    { 54, 'C',              0x2E, false, 'c',  'C' },
    { 55, 'V',              0x2F, false, 'v',  'V' },
    { 56, 'B',              0x30, false, 'b',  'B' },
    { 57, 'N',              0x31, false, 'n',  'N' },
    { 58, 'M',              0x32, false, 'm',  'M' },
    { 59, VK_OEM_COMMA,     0x33, false, ',',  '<' },
    { 60, VK_OEM_PERIOD,    0x34, false, '.',  '>' },
    { 61, VK_OEM_2,         0x35, false, '/',  '?' },
    { 62, VK_SHIFT,         0x36, false, 0,    0   }, // right Shift
    { 63, VK_MULTIPLY,      0x37, false, '*',  '*' },
    { 64, VK_MENU,          0x38, false, 0,    0   },
    { 65, VK_SPACE,         0x39, false, ' ',  ' ' },
    { 66, VK_CAPITAL,       0x3A, false, 0,    0   },
    { 67, VK_F1,            0x3B, false, 0,    0   },
    { 68, VK_F1 + 1,        0x3C, false, 0,    0   },
    { 69, VK_F1 + 2,        0x3D, false, 0,    0   },
    { 70, VK_F1 + 3,        0x3E, false, 0,    0   },
    { 71, VK_F1 + 4,        0x3F, false, 0,    0   },
    { 72, VK_F1 + 5,        0x40, false, 0,    0   },
    { 73, VK_F1 + 6,        0x41, false, 0,    0   },
    { 74, VK_F1 + 7,        0x42, false, 0,    0   },
    { 75, VK_F1 + 8,        0x43, false, 0,    0   },
    { 76, VK_F10,           0x44, false, 0,    0   },
    { 77, VK_NUMLOCK,       0x45, false, 0,    0   },
    { 78, VK_SCROLL,        0x46, false, 0,    0   },
    { 79, VK_NUMPAD7,       0x47, false, '7',  '7' },
    { 80, VK_NUMPAD8,       0x48, false, '8',  '8' },
    { 81, VK_NUMPAD9,       0x49, false, '9',  '9' },
    { 82, VK_SUBTRACT,      0x4A, false, '-',  '-' },
    { 83, VK_NUMPAD4,       0x4B, false, '4',  '4' },
    { 84, VK_NUMPAD5,       0x4C, false, '5',  '5' },
    { 85, VK_NUMPAD6,       0x4D, false, '6',  '6' },
    { 86, VK_ADD,           0x4E, false, '+',  '+' },
    { 87, VK_NUMPAD1,       0x4F, false, '1',  '1' },
    { 88, VK_NUMPAD2,       0x50, false, '2',  '2' },
    { 89, VK_NUMPAD3,       0x51, false, '3',  '3' },
    { 90, VK_NUMPAD0,       0x52, false, '0',  '0' },
    { 91, VK_DECIMAL,       0x53, false, '.',  '.' },
    { 94, VK_OEM_102,       0x56, false, '\\', '|' },
    { 95, VK_F11,           0x57, false, 0,    0   },
    { 96, VK_F12,           0x58, false, 0,    0   },
    {104, VK_RETURN,        0x1C, true,  0,    0   }, // keypad Enter
    {105, VK_CONTROL,       0x1D, true,  0,    0   }, // right Ctrl
    {106, VK_DIVIDE,        0x35, true,  '/',  '/' },
    {107, VK_SNAPSHOT,      0x37, true,  0,    0   },
    {108, VK_MENU,          0x38, true,  0,    0   }, // right Alt
    {110, VK_HOME,          0x47, true,  0,    0   },
    {111, VK_UP,            0x48, true,  0,    0   },
    {112, VK_PRIOR,         0x49, true,  0,    0   },
    {113, VK_LEFT,          0x4B, true,  0,    0   },
    {114, VK_RIGHT,         0x4D, true,  0,    0   },
    {115, VK_END,           0x4F, true,  0,    0   },
    {116, VK_DOWN,          0x50, true,  0,    0   },
    {117, VK_NEXT,          0x51, true,  0,    0   },
    {118, VK_INSERT,        0x52, true,  0,    0   },
    {119, VK_DELETE,        0x53, true,  0,    0   },
    {127, VK_PAUSE,         0x45, false, 0,    0   },
    {133, VK_LWIN,          0x5B, true,  0,    0   },
    {134, VK_RWIN,          0x5C, true,  0,    0   },
    {135, VK_APPS,          0x5D, true,  0,    0   },
    {191, VK_F13,           0x64, false, 0,    0   },
    {192, VK_F13 + 1,       0x65, false, 0,    0   },
    {193, VK_F13 + 2,       0x66, false, 0,    0   },
    {194, VK_F13 + 3,       0x67, false, 0,    0   },
    {195, VK_F13 + 4,       0x68, false, 0,    0   },
    {196, VK_F13 + 5,       0x69, false, 0,    0   },
    {197, VK_F13 + 6,       0x6A, false, 0,    0   },
    {198, VK_F13 + 7,       0x6B, false, 0,    0   },
    {199, VK_F13 + 8,       0x6C, false, 0,    0   },
    {200, VK_F13 + 9,       0x6D, false, 0,    0   },
    {201, VK_F13 + 10,      0x6E, false, 0,    0   },
    {202, VK_F24,           0x76, false, 0,    0   },
};
// clang-format on

} // namespace

// Gives the whole table for callers that need their own search, as VkKeyScanA does; count must not
// be null.
const KeyRow* KeyTable(size_t* count)
{
    *count = sizeof kKeys / sizeof kKeys[0];
    return kKeys;
}

// Keycodes are unique in the table, so this is the one lookup where the order of rows doesn't
// matter. Gaps such as 92 give null.
const KeyRow* KeyRowForKeycode(UINT keycode)
{
    for (const KeyRow& row : kKeys)
        if (row.keycode == keycode)
            return &row;
    return nullptr;
}

// For a shared virtual key the earlier row wins: VK_RETURN finds the main Return (36) and not the
// keypad's Enter (104), VK_SHIFT the left Shift (50). The left- and right-hand modifier keys have
// no rows and give null.
const KeyRow* KeyRowForVk(UINT vk)
{
    for (const KeyRow& row : kKeys)
        if (row.vk == vk)
            return &row;
    return nullptr;
}

const KeyRow* KeyRowForScan(UINT scan, bool extended)
{
    // Both parts are needed, because the extended keys reuse scan codes: 0x1C is Return without
    // the flag and keypad Enter with it.
    for (const KeyRow& row : kKeys)
        if (row.scan == scan && row.extended == extended)
            return &row;
    return nullptr;
}

char KeyCharacter(const KeyRow& row, bool shift, bool capsLock)
{
    // The unshifted character tells whether the key is a letter, which is what Caps Lock applies
    // to.
    const bool letter = row.normal >= 'a' && row.normal <= 'z';
    // For letters Shift and Caps Lock cancel out: 'a' with either gives 'A', with both 'a' again.
    // Other keys follow Shift alone, so '1' stays '1' under Caps Lock. Keys that type nothing give
    // 0.
    const bool upper = letter ? shift != capsLock : shift;
    return upper ? row.shifted : row.normal;
}

} // namespace pf::ui

namespace {

// The left- and right-hand virtual keys of the three modifiers.
UINT SidedModifier(const pf::ui::KeyRow& row)
{
    switch (row.vk) {
    case VK_SHIFT:
        // Neither Shift key is extended, so the scan code has to tell them apart; Ctrl and Alt
        // differ by the extended flag.
        return row.scan == 0x36 ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL:
        return row.extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU:
        return row.extended ? VK_RMENU : VK_LMENU;
    default:
        return row.vk;
    }
}

} // namespace

UINT MapVirtualKey(UINT code, UINT mapType)
{
    using pf::ui::KeyRow;
    switch (mapType) {
    case MAPVK_VK_TO_VSC: {
        // The result carries no extended flag: VK_UP gives 0x48, the same as VK_NUMPAD8. A caller
        // that must tell them apart needs the row itself.
        const KeyRow* row = pf::ui::KeyRowForVk(code);
        return row ? row->scan : 0;
    }
    case MAPVK_VSC_TO_VK:
    case MAPVK_VSC_TO_VK_EX: {
        // An extended key is passed with the prefix 0xE0 in the second byte: 0xE01D is scan 0x1D
        // with the flag set, right Ctrl, while plain 0x1D is left Ctrl.
        const KeyRow* row = pf::ui::KeyRowForScan(code & 0xFF, (code & 0xE000) == 0xE000);
        if (!row)
            return 0;
        // Scan 0x36 gives VK_SHIFT in the plain mapping and VK_RSHIFT in the extended one, which
        // UpdateKeyTable relies on to track each side.
        return mapType == MAPVK_VSC_TO_VK ? row->vk : SidedModifier(*row);
    }
    case MAPVK_VK_TO_CHAR: {
        const KeyRow* row = pf::ui::KeyRowForVk(code);
        if (!row || !row->normal)
            return 0;
        // Caps Lock without Shift yields capitals for letters and the unshifted sign for other
        // keys: the A key gives 'A', the 2 key '2' and not '@'.
        return UINT(static_cast<unsigned char>(pf::ui::KeyCharacter(*row, false, true)));
    }
    default:
        return 0;
    }
}

// Finds the key and Shift state that type a character: the virtual key in the low byte, 1 in the
// high byte if Shift is needed. 'a' gives 0x41, 'A' gives 0x141 and '!' gives 0x131.
SHORT VkKeyScanA(char ch)
{
    size_t count = 0;
    const pf::ui::KeyRow* rows = pf::ui::KeyTable(&count);
    // Main-block keys come first in the table, so digits and signs map to
    // them rather than to the keypad.
    for (size_t i = 0; i < count; ++i) {
        // Both columns of a row are tried before the next row, so '*' is found as Shift+8 (0x138)
        // and not as the keypad's VK_MULTIPLY further down.
        if (rows[i].normal == ch)
            return SHORT(rows[i].vk);
        if (rows[i].shifted == ch)
            return SHORT(0x100 | rows[i].vk);
    }
    // The rows of these keys hold 0 for their characters, since TypedCharacter makes them from the
    // virtual key, so the search above can't find them.
    if (ch == '\t')
        return SHORT(VK_TAB);
    // Line feed counts as Return too, so text with either line ending maps to the same key.
    if (ch == '\r' || ch == '\n')
        return SHORT(VK_RETURN);
    if (ch == '\b')
        return SHORT(VK_BACK);
    if (ch == 27)
        return SHORT(VK_ESCAPE);
    // No key types the character. Test for -1 before splitting the result, as both of its bytes
    // are then 0xFF.
    return -1;
}
