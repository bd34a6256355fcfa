/*
 * Routes message boxes through one mutex-guarded service, which gathers, records, prints, queues
 * or presents them. Show makes that choice in a fixed order, while ShowLater goes straight to the
 * queue or to stderr. The presenter, the notifier and printing run with m_mutex released, so they
 * may come back into the service; the present check is called under the lock. Queued boxes wait in
 * m_queue until DrainQueued takes them on the GUI thread, and m_showing serves both the duplicate
 * test and the detection of nested boxes.
 */
#include "platform/mfc/MessageBox.h"

#include <algorithm>
#include <cstdio>

#include "platform/mfc/Numbers.h"
#include "platform/win32/Locks.h"

namespace pf {

std::vector<int> MessageBoxButtons(UINT type)
{
    // Only the low four bits choose the kind: MB_YESNO | MB_ICONQUESTION is 0x24, masked to 0x4,
    // which gives IDYES and IDNO. AnswerFor relies on the order and on the list never being empty,
    // so an unknown kind still yields IDOK.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

namespace {

// Keeps the configured answer when the box has that button and otherwise takes one end of the
// button list. IDNO asked of MB_OKCANCEL is missing and not affirmative, so the last button,
// IDCANCEL, answers; IDYES there gives IDOK. A lone OK is both first and last.
int AnswerFor(UINT type, int configured)
{
    std::vector<int> buttons = MessageBoxButtons(type);
    if (std::find(buttons.begin(), buttons.end(), configured) != buttons.end())
        return configured;
    bool affirmative = configured == IDOK || configured == IDYES || configured == IDRETRY;
    return affirmative ? buttons.front() : buttons.back();
}

void Echo(const MessageService::Box& box)
{
    // Works on the caller's copy of the box and touches no service state, so it is called without
    // the lock.
    std::string shown = ToDisplayUtf8(CString(box.text));
    if (box.caption.empty())
        std::fprintf(stderr, "%s\n", shown.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", ToDisplayUtf8(CString(box.caption)).c_str(), shown.c_str());
    std::fflush(stderr);
}

} // namespace

MessageService& MessageService::Instance()
{
    // A local static is initialised once even when several threads make the first call together.
    static MessageService* service = new MessageService;   // outlives every thread
    return *service;
}

int MessageService::Show(const std::string& text, UINT type, const std::string& caption)
{
    CheckNotAudioThread();
    const Box box{caption, text, type};
    std::unique_lock<std::mutex> lock(m_mutex);
    // Read under the lock because SetHeadlessAnswer may run on another thread. Each path below
    // that does not present the box returns this value.
    const int fallback = AnswerFor(type, m_headlessAnswer);
    // Comes before RecordNoLock, so a gathered box leaves no record. The thread test lets boxes of
    // other threads pass on to the normal path.
    if (m_gathering > 0 && std::this_thread::get_id() == m_gatheringThread) {
        m_gathered.push_back(text);
        return fallback;
    }
    // Recorded ahead of the duplicate tests, so a repeated text appears in the record each time it
    // is asked for.
    RecordNoLock(box);
    if (!m_presenter) {
        // The flag is copied under the lock and the printing done after it, so a slow stderr does
        // not hold up other threads.
        bool echo = m_echo;
        lock.unlock();
        if (echo)
            Echo(box);
        return fallback;
    }
    // The thread test stands first, so the present check is only asked on the GUI thread. Enqueue
    // releases the lock itself.
    if (std::this_thread::get_id() != m_guiThread || !MayPresentNoLock()) {
        Enqueue(lock, box);
        return fallback;
    }
    // Reached when a box is asked for from inside the presenter of another with the same text. The
    // inner request gets the fallback, not what the user will answer to the outer box.
    if (std::find(m_showing.begin(), m_showing.end(), text) != m_showing.end())
        return fallback;
    // Shown now, so a queued copy would only repeat it.
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [&](const Queued& q) { return q.text == text; }),
                  m_queue.end());
    // A copy, since SetPresenter may replace m_presenter while the box is up. The lock must go
    // first because Present locks the same non-recursive mutex.
    Presenter presenter = m_presenter;
    lock.unlock();
    return Present(presenter, box);
}

void MessageService::ShowLater(const std::string& text, UINT type)
{
    CheckNotAudioThread();
    std::unique_lock<std::mutex> lock(m_mutex);
    // Built under the lock because m_laterCaption is shared with SetLaterCaption.
    const Box box{m_laterCaption, text, type};
    RecordNoLock(box);
    if (m_presenter) {
        Enqueue(lock, box);
        return;
    }
    const bool echo = m_echo;
    lock.unlock();
    if (echo)
        Echo(box);
}

void MessageService::SetLaterCaption(const std::string& caption)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_laterCaption = caption;
}

void MessageService::Enqueue(std::unique_lock<std::mutex>& lock, const Box& box)
{
    // A duplicate adds nothing to the queue, so the GUI loop is not woken for it.
    if (IsDuplicateNoLock(box.text)) {
        lock.unlock();
        return;
    }
    m_queue.push_back(box);
    // Copied under the lock and called after it, so a notifier that calls into the service does
    // not deadlock.
    QueueNotifier notifier = m_notifier;
    lock.unlock();
    if (notifier)
        notifier();
}

// Keeps the text in m_showing for as long as the presenter runs. Must be entered with m_mutex
// free.
int MessageService::Present(const Presenter& presenter, const Box& box)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_showing.push_back(box.text);
    }
    // Boxes queued while this one was up could not be drained from inside
    // it; wake the GUI loop again once the last box closes.
    struct Shown {
        // The destructor does the closing work, so the text also leaves m_showing when the
        // presenter throws. Nested boxes close in reverse order, which is why popping the last
        // entry removes the right one.
        MessageService& service;
        ~Shown()
        {
            QueueNotifier notifier;
            {
                std::lock_guard<std::mutex> lock(service.m_mutex);
                service.m_showing.pop_back();
                // With B opened inside A the list is {A, B}. Closing B leaves {A} and wakes
                // nobody; closing A empties it, and the notifier is called if boxes still wait.
                if (service.m_showing.empty() && !service.m_queue.empty())
                    notifier = service.m_notifier;
            }
            if (notifier)
                notifier();
        }
    } shown{*this};
    return presenter(box.text, box.type, box.caption);
}

void MessageService::SetPresenter(Presenter presenter)
{
    std::deque<Queued> orphans;
    bool echo;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_presenter = std::move(presenter);
        m_guiThread = std::this_thread::get_id();
        // Only a return to headless takes the waiting boxes; replacing one presenter with another
        // leaves the queue as it is.
        if (!m_presenter)
            orphans.swap(m_queue);
        echo = m_echo;
    }
    // Nobody is left to show what was waiting: print it like any headless box.
    if (echo) {
        // These boxes were recorded when they were asked for, so they are only printed here.
        for (const Queued& q : orphans)
            Echo(q);
    }
}

void MessageService::SetQueueNotifier(QueueNotifier notifier)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notifier = std::move(notifier);
}

void MessageService::SetPresentCheck(PresentCheck check)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_presentCheck = std::move(check);
}

bool MessageService::MayPresentNoLock() const
{
    // Runs with m_mutex held: a check that called any locking method of the service, even
    // IsHeadless, would deadlock.
    return !m_presentCheck || m_presentCheck();
}

void MessageService::SetGuiThread(std::thread::id id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_guiThread = id;
}

bool MessageService::IsHeadless() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_presenter;
}

void MessageService::DrainQueued()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_draining is needed besides m_showing: between two boxes nothing is on screen, and a
        // notifier that called DrainQueued directly would otherwise start a second loop inside the
        // first.
        if (m_draining || !m_showing.empty() || std::this_thread::get_id() != m_guiThread || !MayPresentNoLock())
            return;
        m_draining = true;
    }
    for (;;) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Tested afresh under the lock in each round, so boxes queued while one was up are shown
        // too, and removing the presenter ends the loop.
        if (m_queue.empty() || !m_presenter) {
            m_draining = false;
            return;
        }
        Queued next = std::move(m_queue.front());
        m_queue.pop_front();
        Presenter presenter = m_presenter;
        lock.unlock();
        Present(presenter, next);
    }
}

size_t MessageService::QueuedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

std::vector<std::string> MessageService::Recorded() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> texts;
    texts.reserve(m_record.size());
    for (const Box& box : m_record)
        texts.push_back(box.text);
    return texts;
}

std::vector<MessageService::Box> MessageService::RecordedBoxes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::vector<Box>(m_record.begin(), m_record.end());
}

void MessageService::ClearRecord()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_record.clear();
}

void MessageService::SetHeadlessAnswer(int answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_headlessAnswer = answer;
}

int MessageService::HeadlessAnswerFor(UINT type) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Uses the same rule as Show, so a caller can learn the answer without a box being recorded or
    // shown.
    return AnswerFor(type, m_headlessAnswer);
}

void MessageService::SetEchoToStderr(bool echo)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_echo = echo;
}

bool MessageService::EchoesToStderr() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_echo;
}

// Only the text is compared: the same text with another caption or other buttons still counts as a
// duplicate.
bool MessageService::IsDuplicateNoLock(const std::string& text) const
{
    if (std::find(m_showing.begin(), m_showing.end(), text) != m_showing.end())
        return true;
    return std::any_of(m_queue.begin(), m_queue.end(), [&](const Queued& q) { return q.text == text; });
}

void MessageService::RecordNoLock(const Box& box)
{
    // Drops the oldest entry first, so the 1001st box pushes out the first.
    if (m_record.size() >= kMaxRecord)
        m_record.pop_front();
    m_record.push_back(box);
}

GatheredBoxes::GatheredBoxes()
{
    MessageService& service = MessageService::Instance();
    std::lock_guard<std::mutex> lock(service.m_mutex);
    // Only the outermost scope sets the thread; nested ones just raise the count.
    if (service.m_gathering++ == 0)
        service.m_gatheringThread = std::this_thread::get_id();
    // Marks where this scope's texts begin. If an outer scope has gathered two, an inner one
    // starts at 2 and its Texts leaves those two out.
    m_first = service.m_gathered.size();
}

GatheredBoxes::~GatheredBoxes()
{
    MessageService& service = MessageService::Instance();
    std::lock_guard<std::mutex> lock(service.m_mutex);
    // Cleared only when the last scope ends, so an outer scope still sees what an inner one
    // gathered and each m_first stays within the list.
    if (--service.m_gathering == 0)
        service.m_gathered.clear();
}

std::vector<std::string> GatheredBoxes::Texts() const
{
    MessageService& service = MessageService::Instance();
    std::lock_guard<std::mutex> lock(service.m_mutex);
    return std::vector<std::string>(service.m_gathered.begin() + std::ptrdiff_t(m_first), service.m_gathered.end());
}

} // namespace pf

int AfxMessageBox(const char* text, UINT type, UINT /*helpId*/)
{
    return pf::MessageService::Instance().Show(text ? text : "", type);
}

int AfxMessageBox(const char* text, const char* caption, UINT type)
{
    return pf::MessageService::Instance().Show(text ? text : "", type, caption ? caption : "");
}

void ReportMessage(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = pf::VFormatC(fmt, args);
    va_end(args);
    // The text is already formatted, so a percent sign that came from an argument is shown as it
    // is.
    AfxMessageBox(text.c_str(), MB_OK);
}
