// Message boxes: one process-wide service that every report goes through.
//
// Headless (no presenter installed: tests, the program without a display) a
// box is recorded and printed to stderr, and boxes with a choice answer a
// settable default. Once the window layer installs a presenter, boxes asked
// for on the GUI thread are shown modally at once; boxes asked for on any
// other thread (audio, MIDI, timers) are queued and shown when the GUI thread
// calls DrainQueued, so those threads never wait on a user. A text that is
// already waiting or on screen is not queued or shown a second time.
//
// The presenter may refuse the moment (SetPresentCheck): a box the GUI
// thread asks for while it holds what a box must not be shown under (the
// engine's locks, which the audio threads wait for) is queued as boxes of
// other threads are, and shown once the loop drains the queue.
//
// A box may carry a caption (its title), recorded with its text; the
// presenter titles a box without one itself.
//
// An audio callback never asks for a box (debug builds assert it): taking
// the service's lock and building the text could make it miss its deadline.
// It pushes a report into the audio report ring (AudioReportRing.h), which
// the GUI thread drains into this service.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

// Box kinds (buttons), icons and options; combine one of each with |.
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_TYPEMASK = 0xF;
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0xF0;
inline constexpr UINT MB_DEFBUTTON1 = 0x000;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_DEFBUTTON3 = 0x200;
inline constexpr UINT MB_DEFMASK = 0xF00;
inline constexpr UINT MB_APPLMODAL = 0x0000;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
inline constexpr UINT MB_TASKMODAL = 0x2000;
inline constexpr UINT MB_SETFOREGROUND = 0x10000;
inline constexpr UINT MB_TOPMOST = 0x40000;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Shows text in a box of the given kind and gives the answer. [any]
int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpId = 0);
// The same with a caption ("Error", "ASIO Panel" ...). [any]
int AfxMessageBox(const char* text, const char* caption, UINT type = MB_OK);

// Formats in the C locale and shows the result with MB_OK. Reports read
// "Class::Method> detail". [any]
void ReportMessage(const char* fmt, ...) PF_PRINTF_FORMAT(1, 2);

namespace pf {

// The answers of a box kind's buttons, in the order they are shown. [any]
std::vector<int> MessageBoxButtons(UINT type);

class MessageService {
public:
    // Shows one box now and gives the answer; runs on the GUI thread only.
    // The caption is empty when the asker gave none.
    using Presenter = std::function<int(const std::string& text, UINT type, const std::string& caption)>;
    // Told (on the asking thread) that a box was queued, so the GUI loop can
    // be woken to call DrainQueued. Must not block.
    using QueueNotifier = std::function<void()>;
    // Asked on the GUI thread before a box is shown there: whether it may be
    // shown now. Must not block or ask for a box.
    using PresentCheck = std::function<bool()>;

    static MessageService& Instance();

    // Shows, queues or records the box; see the file comment. A box queued
    // (from another thread, or while the present check refuses) answers at
    // once with the headless answer. Any thread but an audio callback. [any]
    int Show(const std::string& text, UINT type = MB_OK, const std::string& caption = std::string());
    // A report that nobody has to answer before the program goes on: on
    // any thread it is queued as boxes from other threads are, and shown
    // once the GUI loop runs; headless it is recorded and printed at once.
    // It carries the later caption. Any thread but an audio callback. [any]
    void ShowLater(const std::string& text, UINT type = MB_OK);
    // The caption of the boxes shown later (none: the presenter titles
    // them, and stderr gets their text alone). Such a box is shown at a
    // moment of its own, before the window it concerns is there or after
    // it has gone, so that a program gives them all its own name: its line
    // on stderr then reads the same whenever the box comes. [any]
    void SetLaterCaption(const std::string& caption);

    // Installs the window layer's presenter and makes the calling thread the
    // GUI thread; an empty presenter goes back to headless. [gui]
    void SetPresenter(Presenter presenter);
    void SetQueueNotifier(QueueNotifier notifier);
    // None: every moment will do. [gui]
    void SetPresentCheck(PresentCheck check);
    void SetGuiThread(std::thread::id id);
    bool IsHeadless() const;

    // Shows the queued boxes, oldest first. Does nothing when called inside
    // a box (the outer call goes on), off the GUI thread or while the
    // present check refuses. [gui]
    void DrainQueued();
    size_t QueuedCount() const;

    // Every box asked for, oldest first (the last kMaxRecord are kept):
    // their texts, or whole.
    struct Box {
        std::string caption;
        std::string text;
        UINT type;
    };
    std::vector<std::string> Recorded() const;
    std::vector<Box> RecordedBoxes() const;
    void ClearRecord();

    // The answer of boxes with a choice when nobody can be asked (headless,
    // or queued from another thread); IDNO unless set. A box without that
    // button answers its first button for IDOK/IDYES/IDRETRY, its last one
    // otherwise.
    void SetHeadlessAnswer(int answer);
    int HeadlessAnswerFor(UINT type) const;

    // Headless boxes go to stderr unless turned off (noisy stress tests).
    void SetEchoToStderr(bool echo);
    bool EchoesToStderr() const;

    static constexpr size_t kMaxRecord = 1000;

private:
    friend class GatheredBoxes;

    MessageService() = default;

    using Queued = Box;

    bool IsDuplicateNoLock(const std::string& text) const;
    // Queues the box unless the same text waits or shows, then tells the
    // notifier; `lock` holds m_mutex and is released.
    void Enqueue(std::unique_lock<std::mutex>& lock, const Box& box);
    void RecordNoLock(const Box& box);
    int Present(const Presenter& presenter, const Box& box);
    bool MayPresentNoLock() const;

    mutable std::mutex m_mutex;
    Presenter m_presenter;
    QueueNotifier m_notifier;
    PresentCheck m_presentCheck;
    std::thread::id m_guiThread;
    std::deque<Queued> m_queue;
    std::vector<std::string> m_showing;   // texts on screen, innermost last
    std::deque<Box> m_record;
    int m_headlessAnswer = IDNO;
    bool m_echo = true;
    std::string m_laterCaption;
    bool m_draining = false;
    int m_gathering = 0;                  // GatheredBoxes alive
    std::thread::id m_gatheringThread;    // the thread they live on
    std::vector<std::string> m_gathered;  // their texts, oldest first
};

// While one lives, the boxes its thread (the GUI thread) asks for are
// neither shown, recorded nor printed, but gathered: an operation that
// tells the user of its outcome in one plain box of its own, such as a
// device switch that falls back to another device, keeps the detailed
// reports of the layers below it from the screen and from stderr, where a
// run without a display prints its boxes. Boxes of other threads go on as
// ever. Nests. [gui]
class GatheredBoxes {
public:
    GatheredBoxes();
    ~GatheredBoxes();
    GatheredBoxes(const GatheredBoxes&) = delete;
    GatheredBoxes& operator=(const GatheredBoxes&) = delete;

    // The texts gathered since this scope began.
    std::vector<std::string> Texts() const;

private:
    size_t m_first;
};

} // namespace pf
