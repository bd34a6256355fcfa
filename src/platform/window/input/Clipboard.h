// The system clipboard, as plain 8-bit text.
//
// Until the window layer links it to the display (a sink that places text
// there and a source that reads it back) the text only stays with this
// process, so headless runs and tests can read back what was copied.
#pragma once

#include <functional>
#include <string>

namespace pf {

// Places text on the clipboard (the window layer's sink, when installed, puts
// it on the display's clipboard). [gui]
void SetClipboardText(const std::string& text);

// The display's clipboard text where the source answers (on the GUI
// thread), else the text this process last placed on the clipboard; empty
// before the first. [any]
std::string GetClipboardText();

// Installs the sink that hands clipboard text to the display; an empty
// function removes it. The sink is called on the thread of SetClipboardText.
// [gui]
void SetClipboardSink(std::function<void(const std::string&)> sink);

// Installs the source that reads the display's clipboard: it fills the text
// and answers true, or answers false (not on the GUI thread, no text) so
// that the process's own text is given. An empty function removes it. [gui]
void SetClipboardSource(std::function<bool(std::string&)> source);

} // namespace pf
