/*
 * Keeps one process-wide text beside two optional hooks, all behind a single mutex: a write stores
 * the text and then passes it to the sink, while a read asks the source first and falls back on
 * the stored text.
 */
#include "platform/window/input/Clipboard.h"

#include <mutex>

namespace pf {

namespace {

struct ClipboardState {
    std::mutex mutex;
    std::string text;
    std::function<void(const std::string&)> sink;
    std::function<bool(std::string&)> source;
};

ClipboardState& State()
{
    static ClipboardState state;
    return state;
}

} // namespace

void SetClipboardText(const std::string& text)
{
    // The local copy stays callable after the mutex is released, even if another call replaces the
    // installed sink meanwhile.
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        State().text = text;
        sink = State().sink;
    }
    // Called outside the lock: a sink may read the clipboard back.
    if (sink)
        sink(text);
}

std::string GetClipboardText()
{
    std::function<bool(std::string&)> source;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        source = State().source;
    }
    // Asked outside the lock: reading the display runs its loop.
    std::string text;
    // With no source, or one that answers false, the stored text is given and whatever the source
    // wrote is dropped.
    if (source && source(text))
        return text;
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().text;
}

void SetClipboardSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().sink = std::move(sink);
}

void SetClipboardSource(std::function<bool(std::string&)> source)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().source = std::move(source);
}

} // namespace pf
