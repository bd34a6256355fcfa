#pragma once
// A user at the program's schematic editor on the suite's display: the
// program started as a user starts it (patchforge --edit FILE), its windows
// found on the screen, and what a user does there with the pointer and the
// keys, given through xdotool.
//
// Where things lie in the view comes from a mirror of the user's work, made
// in this process with the program's own code: each component placed from
// the toolbox is made here at the same grid place, of the type the toolbox
// picks for the text typed into its filter (a toolbox made here, not shown,
// chooses); each link drawn is made here too, and Make Module is made here as
// the editor makes it. So connectors, values, a new module and its action
// panel are found where the program draws them. The view is a new
// schematic's: zoom 8, origin (0, 0).
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/symbol/Symbol.h"
#include "editor/operations/SchematicModifier.h"
#include "editor/references/InstRef.h"
#include "editor/tools/EditorFrame.h"
#include "editor/tools/Toolbox.h"
#include "engine/Synth.h"
#include "platform/win32/Locks.h"
#include "platform/window/dialogs/Dialog.h"
#include "platform/window/xvfb/XvfbSupport.h"
#include "support/GraphBuilding.h"
#include "support/TestEnv.h"

namespace pf_test {

// Generous bounds for a loaded two-core machine: a wait ends at its event
// and gives up only after this.
constexpr int kUserWaitMs = 60000;

inline std::string Text(int value)
{
    return std::to_string(value);
}

// xdotool with the arguments; its exit code, its output into `out`.
inline int RunXdotool(std::vector<std::string> args, std::string* out = nullptr)
{
    args.insert(args.begin(), "xdotool");
    return RunProgram(args, out, kUserWaitMs);
}

// The visible windows of the process whose names match the pattern (all of
// them for an empty pattern).
inline std::vector<std::string> VisibleWindowsNamed(pid_t pid, const std::string& pattern)
{
    std::vector<std::string> args{"search", "--all", "--onlyvisible", "--pid", Text(pid)};
    if (!pattern.empty())
        args.insert(args.end(), {"--name", pattern});
    std::string out;
    std::vector<std::string> windows;
    const int found = RunXdotool(args, &out);
    for (size_t at = 0; found == 0 && at < out.size();) {
        const size_t end = std::min(out.find('\n', at), out.size());
        if (end > at)
            windows.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    return windows;
}

// A window's place and size on the screen.
inline CRect WindowPlace(const std::string& window)
{
    std::string geometry;
    RunXdotool({"getwindowgeometry", "--shell", window}, &geometry);
    int x = 0, y = 0, width = 0, height = 0;
    for (size_t at = 0; at < geometry.size();) {
        const size_t end = std::min(geometry.find('\n', at), geometry.size());
        const std::string line = geometry.substr(at, end - at);
        const size_t equals = line.find('=');
        const int value = std::atoi(line.c_str() + equals + 1);
        const std::string key = line.substr(0, equals);
        if (key == "X")
            x = value;
        else if (key == "Y")
            y = value;
        else if (key == "WIDTH")
            width = value;
        else if (key == "HEIGHT")
            height = value;
        at = end + 1;
    }
    return CRect(x, y, x + width, y + height);
}

// Where the control lies from its dialog's top-left corner: the dialog made
// in this process from the same template (`probe`), on the same display and
// with the same fonts, and taken down again. Ask before the program shows
// its dialog: a probe made while that one is up leaves it deaf to the
// pointer (this process's window layer takes no more events after the
// probe). [gui]
inline CPoint ControlOffset(CDialog& probe, UINT templateId, int controlId)
{
    CPoint offset;
    if (probe.Create(templateId)) {
        CRect dialog, control;
        probe.GetWindowRect(&dialog);
        if (CWnd* item = probe.GetDlgItem(controlId)) {
            item->GetWindowRect(&control);
            offset = control.CenterPoint() - dialog.TopLeft();
        } else {
            ADD_FAILURE() << "dialog " << templateId << " has no control " << controlId;
        }
        probe.DestroyWindow();
    } else {
        ADD_FAILURE() << "dialog " << templateId << " cannot be made";
    }
    return offset;
}

// Tells when a file of the folder is put in place whole: renamed there (as
// a save does) or closed after writing.
class SaveWatch {
public:
    SaveWatch(const std::string& folder, std::string name)
        : m_fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), m_name(std::move(name))
    {
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~SaveWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SaveWatch(const SaveWatch&) = delete;
    SaveWatch& operator=(const SaveWatch&) = delete;

    // True once the file was put in place, false after `ms` without it.
    bool Wait(int ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{m_fd, POLLIN, 0};
            if (m_fd < 0 || left.count() <= 0 || ::poll(&ready, 1, int(left.count())) <= 0)
                return false;
            alignas(inotify_event) char events[4096];
            const ssize_t got = ::read(m_fd, events, sizeof events);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->len > 0 && m_name == event->name)
                    return true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd;
    std::string m_name;
};

class EditorUser {
public:
    static constexpr float kZoom = 8.0f;

    // The mirror's empty top module. [gui]
    EditorUser()
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        m_mirror = std::make_unique<CSynth>();
        m_top = new CInstCustom(m_mirror.get(), m_mirror->GetRootInstCustom(), nullptr, 10, 10);
        m_mirror->GetRootInstCustom()->AddContentInst(m_top);
    }
    // A program still running is killed.
    ~EditorUser()
    {
        if (m_program && !m_program->Poll()) {
            m_program->Signal(SIGKILL);
            m_program->Wait(kUserWaitMs);
        }
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        m_mirror.reset();
    }
    EditorUser(const EditorUser&) = delete;
    EditorUser& operator=(const EditorUser&) = delete;

    // ----- The program
    // Starts the program; env as Program::Start takes it.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {})
    {
        m_program = std::make_unique<Program>();
        return m_program->Start(argv, std::string(), env);
    }
    // `program` --edit `schematic` as the README starts it: nothing of the
    // build scripts' environment (no PF_MACHINE_SETTINGS), a home and
    // settings in `folder` (so exports go under folder/home), the settings'
    // values given as .reg lines, and any further environment entries
    // given.
    bool StartAsAUser(const std::string& program, const std::string& schematic, const std::string& folder,
        const std::string& settings = std::string(), const std::vector<std::string>& environment = {})
    {
        m_home = folder + "/home";
        const std::string config = folder + "/config";
        std::filesystem::create_directories(m_home);
        WriteFileText(config + "/Vorlan/Patchforge/settings.reg",
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vorlan\\Patchforge]\n" + settings);
        std::vector<std::string> env
            = {"PF_MACHINE_SETTINGS=", "HOME=" + m_home, "XDG_CONFIG_HOME=" + config};
        env.insert(env.end(), environment.begin(), environment.end());
        return Start({program, "--edit", schematic}, env);
    }
    Program& GetProgram() { return *m_program; }
    // The home StartAsAUser gave the program.
    const std::string& Home() const { return m_home; }

    // The first visible window of the program named `pattern`, once it
    // shows; empty when none did (or the program ended).
    std::string WaitForWindow(const std::string& pattern, int boundMs = kUserWaitMs)
    {
        std::string window;
        PollUntil(
            [&] {
                const std::vector<std::string> windows = VisibleWindowsNamed(m_program->Pid(), pattern);
                window = windows.empty() ? std::string() : windows.front();
                return !window.empty() || m_program->Poll();
            },
            boundMs);
        return window;
    }
    // The editor frame named `pattern`, once it shows: where its client area
    // lies on the screen (the frame's bottom part, under its menu bar).
    bool WaitForEditor(const std::string& pattern = " - Patchforge Editor$")
    {
        m_editor = WaitForWindow(pattern);
        if (m_editor.empty())
            return false;
        const CRect frame = WindowPlace(m_editor);
        m_client = CPoint(frame.left, frame.bottom - CEditorFrame::kClientHeight);
        return frame.Height() >= CEditorFrame::kClientHeight;
    }
    const std::string& Editor() const { return m_editor; }
    // A message box of the editor, once it shows: a window titled as the
    // editor frame (named `pattern`) that is not the frame; empty when none
    // showed.
    std::string WaitForBox(const std::string& pattern)
    {
        std::string box;
        PollUntil(
            [&] {
                for (const std::string& window : VisibleWindowsNamed(m_program->Pid(), pattern))
                    if (window != m_editor)
                        box = window;
                return !box.empty() || m_program->Poll();
            },
            kUserWaitMs);
        return box;
    }

    // ----- Places on the screen
    // A point of the toolbox's client area.
    CPoint Toolbox(int x, int y) const { return m_client + CPoint(x, y); }
    // A point of the schematic's view, in view pixels.
    CPoint View(float x, float y) const
    {
        return m_client
            + CPoint(
                CEditorFrame::kToolboxWidth + int(x + 0.5f), CEditorFrame::kNavigatorHeight + int(y + 0.5f));
    }
    CPoint Grid(float x, float y) const { return View(x * kZoom, y * kZoom); }

    // ----- Pointer and keys
    void Click(CPoint at, int button = 1) const
    {
        ASSERT_EQ(RunXdotool(
                      {"mousemove", "--sync", Text(at.x), Text(at.y), "click", Text(button), "sleep", "0.3"}),
            0);
    }
    // A press, a move past the drag threshold, the way there and the
    // release: a drag the program follows step by step.
    void Drag(CPoint from, CPoint to) const
    {
        const CPoint middle((from.x + to.x) / 2, (from.y + to.y) / 2);
        ASSERT_EQ(RunXdotool({"mousemove", "--sync", Text(from.x), Text(from.y), "mousedown", "1",
                      "mousemove", "--sync", Text(from.x + 12), Text(from.y), "mousemove", "--sync",
                      Text(middle.x), Text(middle.y), "mousemove", "--sync", Text(to.x), Text(to.y), "sleep",
                      "0.2", "mouseup", "1", "sleep", "0.3"}),
            0);
    }
    // Keys as xdotool names them ("ctrl+a", "Return"), to whatever has the
    // keyboard.
    void Keys(std::vector<std::string> keys) const
    {
        keys.insert(keys.begin(), {"key", "--delay", "60"});
        ASSERT_EQ(RunXdotool(keys), 0);
    }
    // The keys, given to the window once it has the keyboard.
    void KeysTo(const std::string& window, const std::vector<std::string>& keys) const
    {
        std::vector<std::string> args = {"windowfocus", "--sync", window, "key", "--delay", "60"};
        args.insert(args.end(), keys.begin(), keys.end());
        ASSERT_EQ(RunXdotool(args), 0);
    }
    void Type(const std::string& text) const { ASSERT_EQ(RunXdotool({"type", "--delay", "60", text}), 0); }

    // ----- The toolbox
    // The toolbox's line that typing `filter` selects and shows first.
    std::string ToolboxChoice(const std::string& filter)
    {
        const CToolboxItemWnd::Row* row = Choose(filter);
        return row ? row->text.std() : std::string();
    }
    // The filter field emptied and given `filter`, then the line it
    // selects (the first under the field), or the listed line of that text,
    // dragged to the grid place. The component placed, as the mirror's
    // index; -1 when the toolbox lists no such line.
    int Place(const std::string& filter, int gridX, int gridY, const std::string& line = std::string())
    {
        const CToolboxItemWnd::Row* row = Choose(filter, line);
        EXPECT_NE(row, nullptr) << "the toolbox lists nothing for " << filter << " " << line;
        if (!row)
            return -1;
        const int top = m_toolbox->GetRowRect(int(row - m_toolbox->GetRows().data())).top;
        const CPoint field = Toolbox(60, CToolboxItemWnd::kFilterHeight / 2);
        Click(field);
        // The field holds the text typed before: as many keys as that has
        // letters empty it.
        if (m_filterLength > 0) {
            std::vector<std::string> erase{"End"};
            erase.insert(erase.end(), m_filterLength, "BackSpace");
            Keys(erase);
        }
        Type(filter);
        m_filterLength = filter.size();
        Drag(Toolbox(60, top + CToolboxItemWnd::kRowHeight / 2), Grid(float(gridX), float(gridY)));
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        CInstBase* inst = Add(*m_top, TypeOf(row->entry), gridX, gridY);
        if (!inst)
            return -1;
        m_placed.push_back(inst);
        return int(m_placed.size() - 1);
    }

    // ----- The components placed, by the mirror's index
    CInstBase* Placed(int index) const { return m_placed.at(size_t(index)); }
    short TypeIdOf(int index) const { return Placed(index)->GetTypeId(); }
    // Connector n (inputs first, then outputs) of the component.
    CPoint ConnectorOf(int index, int n) const
    {
        const Gdiplus::PointF centre = CInstRef(Placed(index)).GetConnectorCentre(n, kZoom);
        return View(centre.X, centre.Y);
    }
    CPoint InputOf(int index, int n) const { return ConnectorOf(index, n); }
    CPoint OutputOf(int index, int n) const { return ConnectorOf(index, Placed(index)->GetInputCount() + n); }
    // The number of the component's input (output) of that name, as its
    // hover text names it; -1 (and a failure) when it has none.
    int InputNamed(int index, const std::string& name) const { return Named(index, name, true); }
    int OutputNamed(int index, const std::string& name) const { return Named(index, name, false); }
    // The middle of the component's box.
    CPoint BoxOf(int index) const
    {
        const Gdiplus::RectF box = CInstRef(Placed(index)).GetPixelRect(kZoom);
        return View(box.X + box.Width / 2.0f, box.Y + box.Height / 2.0f);
    }
    // A point of the value component's box where its value takes the press.
    CPoint ValueOf(int index) const
    {
        const CInstRef ref(Placed(index));
        const Gdiplus::RectF box = ref.GetPixelRect(kZoom);
        for (float y = box.Y; y < box.Y + box.Height; y += 1.0f)
            for (float x = box.X + box.Width / 2.0f; x < box.X + box.Width; x += 1.0f)
                if (ref.DoubleClick(int(x), int(y), kZoom))
                    return View(x, y);
        ADD_FAILURE() << "no value area";
        return CPoint();
    }
    // Types the value as a user does: a click on it, Ctrl+A, the text,
    // Return.
    void TypeValue(int index, const std::string& text) const
    {
        Click(ValueOf(index));
        Keys({"ctrl+a"});
        Type(text);
        Keys({"Return"});
    }
    // A link drawn from the output to the input, and made in the mirror.
    void DrawLink(int from, int out, int to, int in)
    {
        Drag(OutputOf(from, out), InputOf(to, in));
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        Link(*m_top, Placed(from), out, Placed(to), in);
    }

    // ----- Selection and modules
    // A band drawn from an empty point around the components placed.
    void BandAroundAll() const
    {
        Gdiplus::RectF bounds;
        {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            Modifier modifier(*this);
            bounds = modifier->GetInstsBounds(Refs(), true, true);
        }
        Drag(View(bounds.X - kZoom, bounds.Y - 2.0f * kZoom),
            View(bounds.X + bounds.Width + kZoom, bounds.Y + bounds.Height + 2.0f * kZoom));
    }
    // The right button on the point, then, once the context menu shows (a
    // new window of the program on the screen), its item (counted from 1)
    // chosen with the keys.
    void ChooseFromContextMenu(CPoint at, int item) const
    {
        const std::vector<std::string> before = VisibleWindowsNamed(m_program->Pid(), std::string());
        ASSERT_EQ(RunXdotool({"mousemove", "--sync", Text(at.x), Text(at.y), "click", "3"}), 0);
        const CRect screen(0, 0, 1280, 1024);
        ASSERT_TRUE(PollUntil(
            [&] {
                for (const std::string& window : VisibleWindowsNamed(m_program->Pid(), std::string())) {
                    CRect shown;
                    if (std::find(before.begin(), before.end(), window) == before.end()
                        && shown.IntersectRect(WindowPlace(window), screen))
                        return true;
                }
                return m_program->Poll();
            },
            kUserWaitMs))
            << "no context menu";
        std::vector<std::string> keys(size_t(item), "Down");
        keys.push_back("Return");
        Keys(keys);
    }
    // The components placed made into a module in the mirror, as the
    // editor's Make Module makes it; the module's index. (The components
    // stay in the mirror beside it: nothing is found through them any more.)
    int MirrorMakeModule()
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        Modifier modifier(*this);
        const CInstRef module = modifier->MakeModule(Refs());
        EXPECT_FALSE(module.IsEmpty()) << "Make Module made nothing";
        if (module.IsEmpty())
            return -1;
        m_placed.push_back(module.m_pInst);
        return int(m_placed.size() - 1);
    }
    // The names of the action panel's buttons with the component alone
    // selected, in their order.
    std::vector<std::string> ActionNames(int index) const
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        Modifier modifier(*this, index);
        std::vector<std::string> names;
        for (const short action : modifier->GetValidActions())
            names.push_back(CSchematicModifier::GetActionName(action).std());
        return names;
    }
    // The middle of the action panel's button of `action` with the
    // component alone selected; a failure when it offers none.
    CPoint ActionButtonOf(int index, short action) const
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        Modifier modifier(*this, index);
        const std::vector<short> actions = modifier->GetValidActions();
        const auto found = std::find(actions.begin(), actions.end(), action);
        if (found == actions.end()) {
            ADD_FAILURE() << "the action panel offers no " << CSchematicModifier::GetActionName(action).std();
            return CPoint();
        }
        const Gdiplus::RectF button = modifier->GetSelectionButtonRect(int(found - actions.begin()));
        return View(button.X + button.Width / 2.0f, button.Y + button.Height / 2.0f);
    }

private:
    // A modifier of the mirror at the view's zoom, with the component of
    // that index alone selected (none for -1). (graph lock held)
    class Modifier {
    public:
        Modifier(const EditorUser& user, int selected = -1) : m_modifier(nullptr)
        {
            m_modifier.AttachSynth(user.m_mirror.get());
            m_modifier.SetZoom(kZoom);
            if (selected >= 0)
                m_modifier.SetSelection({CInstRef(user.Placed(selected))});
        }
        ~Modifier()
        {
            m_modifier.SetSelection({});
            m_modifier.AttachSynth(nullptr);
        }
        Modifier(const Modifier&) = delete;
        Modifier& operator=(const Modifier&) = delete;
        CSchematicModifier* operator->() { return &m_modifier; }

    private:
        CSchematicModifier m_modifier;
    };

    static short TypeOf(const CToolboxEntry& entry)
    {
        return entry.m_pSymbol ? entry.m_pSymbol->GetTypeId() : short(-1);
    }
    // The toolbox's line for the filter text: its best match, or the
    // listed line of that text.
    const CToolboxItemWnd::Row* Choose(const std::string& filter, const std::string& line = std::string())
    {
        if (!m_toolbox) {
            m_toolbox = std::make_unique<CToolboxItemWnd>();
            m_toolbox->Populate();
        }
        m_toolbox->SetFilter(filter.c_str());
        const int row = line.empty() ? m_toolbox->GetSelectedRow() : m_toolbox->FindRow(line.c_str());
        return row < 0 ? nullptr : &m_toolbox->GetRows()[size_t(row)];
    }
    int Named(int index, const std::string& name, bool input) const
    {
        const CInstRef ref(Placed(index));
        const int inputs = Placed(index)->GetInputCount();
        const int from = input ? 0 : inputs;
        const int to = input ? inputs : ref.GetConnectorCount();
        for (int n = from; n < to; ++n)
            if (ref.GetConnectorName(n).std() == name)
                return n - from;
        ADD_FAILURE() << "no " << (input ? "input " : "output ") << name;
        return -1;
    }
    std::vector<CInstRef> Refs() const
    {
        std::vector<CInstRef> refs;
        for (CInstBase* inst : m_placed)
            refs.push_back(CInstRef(inst));
        return refs;
    }

    std::unique_ptr<Program> m_program;
    std::string m_home;
    std::string m_editor;
    CPoint m_client;
    std::unique_ptr<CSynth> m_mirror;
    CInstCustom* m_top = nullptr;
    std::vector<CInstBase*> m_placed;
    std::unique_ptr<CToolboxItemWnd> m_toolbox;
    size_t m_filterLength = 0;
};

} // namespace pf_test
