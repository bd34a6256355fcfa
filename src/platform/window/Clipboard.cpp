/*
 * Keeps the last copied text and the display's hook in one mutex-guarded static, so that any
 * thread can read the text back. SetClipboardText stores the text first and then passes it on.
 */
#include "platform/window/Clipboard.h"

#include <mutex>

namespace pf {

namespace {

struct ClipboardState {
    std::mutex mutex;
    std::string text;
    std::function<void(const std::string&)> sink;
};

ClipboardState& State() {
    static ClipboardState state;
    return state;
}

}  // namespace

void SetClipboardText(const std::string& text) {
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        State().text = text;
        // A copy, so that replacing the sink during the call cannot destroy the function being
        // run.
        sink = State().sink;
    }
    // Called outside the lock: a sink may read the clipboard back.
    if (sink) sink(text);
}

std::string GetClipboardText() {
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().text;
}

void SetClipboardSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().sink = std::move(sink);
}

}  // namespace pf
