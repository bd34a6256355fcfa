// The system clipboard, as plain 8-bit text.
//
// Until a window layer installs its own sink the text only stays with this
// process, so headless runs and tests can read back what was copied.
#pragma once

#include <functional>
#include <string>

namespace pf {

// Places text on the clipboard (the window layer's sink, when installed, puts
// it on the display's clipboard). [gui]
void SetClipboardText(const std::string& text);

// The text this process last placed on the clipboard; empty before the first.
// [any]
std::string GetClipboardText();

// Installs the sink that hands clipboard text to the display; an empty
// function removes it. The sink is called on the thread of SetClipboardText.
// [gui]
void SetClipboardSink(std::function<void(const std::string&)> sink);

}  // namespace pf
