#pragma once
// The frame's menu bar as the document's device menus find it: the MIDI In,
// MIDI Out and Audio popups with their placeholders, then Zoom.

#include "platform/window/controls/Menu.h"

namespace pf_test {

// Fills an empty menu; false when it cannot be made.
inline bool MakeDeviceMenuBar(CMenu& bar)
{
    if (!bar.CreateMenu())
        return false;
    const struct {
        const char* text;
        UINT placeholder;
    } popups[] = {{"MIDI &In", 32777}, {"MIDI &Out", 32779}, {"&Audio", 32778}, {"Zoom", 32780}};
    for (const auto& popup : popups) {
        CMenu sub;
        sub.CreatePopupMenu();
        sub.AppendMenu(MF_STRING, popup.placeholder, "Dummy");
        bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), popup.text);
    }
    return true;
}

} // namespace pf_test
