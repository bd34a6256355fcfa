// The keyboard as the program sees it: one US-layout table of physical keys,
// read in both directions. A key is named by its X hardware keycode (the
// evdev code plus 8), carries the Windows virtual key that key messages give
// and the scan code that their lParam holds (the set-1 code; navigation keys
// and the right-hand modifiers carry the extended flag, bit 24 of lParam), and
// the characters it types without and with Shift.
//
// On the main block the set-1 code is the evdev code itself, so a PC-keyboard
// note found through MapVirtualKey follows the physical key position.
#pragma once

#include <cstddef>

#include "platform/window/WinDefs.h"

namespace pf::ui {

struct KeyRow {
    UINT keycode;  // X hardware keycode
    UINT vk;       // virtual key of the key messages
    UINT scan;     // set-1 scan code, without the extended prefix
    bool extended; // bit 24 of lParam
    char normal;   // typed without Shift; 0: none
    char shifted;  // typed with Shift; 0: none
};

// The whole table, in keycode order. [any]
const KeyRow* KeyTable(size_t* count);

// The row of a hardware keycode; null for keys the table does not know. [any]
const KeyRow* KeyRowForKeycode(UINT keycode);
// The first row that gives a virtual key (the left-hand key where there are
// two); null when none does. [any]
const KeyRow* KeyRowForVk(UINT vk);
// The row of a scan code with its extended flag; null when none. [any]
const KeyRow* KeyRowForScan(UINT scan, bool extended);

// The character a key types with Shift up or down (Caps Lock turning letters
// to upper case); 0 for keys that type nothing. [any]
char KeyCharacter(const KeyRow& row, bool shift, bool capsLock);

} // namespace pf::ui

// Translates between virtual keys, scan codes and characters of the US
// layout: MAPVK_VK_TO_VSC, MAPVK_VSC_TO_VK, MAPVK_VK_TO_CHAR (upper-case
// letters, unshifted otherwise) and MAPVK_VSC_TO_VK_EX (left and right
// modifiers told apart). 0 when there is no translation. [any]
UINT MapVirtualKey(UINT code, UINT mapType);

// The virtual key that types a character in the low byte and the shift state
// it needs in the high byte (1 Shift); -1 for characters no key types. [any]
SHORT VkKeyScanA(char ch);
