#include "components/data/system/ProgramStart.h"

#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/win32/Locks.h"
#include "platform/win32/Shell.h"
#include "platform/window/Ui.h"

namespace {

// The program and its arguments; empty when the line is too long or names
// no program. The path's backslashes become slashes; the arguments are
// split, never interpreted.
std::vector<std::string> ArgumentsOf(const std::string& path, const std::string& args)
{
    if (path.size() + 1 + args.size() > CInstShellExecute::kMaxCommandLine || path.empty())
        return {};
    std::string program = path;
    for (char& c : program) {
        if (c == '\\')
            c = '/';
    }
    std::vector<std::string> argv{program};
    for (std::string& arg : pf::SplitCommandLine(args))
        argv.push_back(std::move(arg));
    return argv;
}

// Reads the program's output until it ends, in pieces of at most 100
// bytes that nobody uses, and reaps it.
void DrainAndReap(pf::ChildProcess& process)
{
    char piece[100];
    while (process.ReadOutput(piece, sizeof piece) > 0) {
    }
    process.Wait();
}

} // namespace

// ===========================================================================
// CInstShellExecute
// ===========================================================================

void CInstShellExecute::L2R_TriggerId(int /*stamp*/, short index)
{
    if (IsHeldBack())
        return;
    if (index != 2)
        return;
    const std::string path(PullString(0, NextCallId()));
    const std::string args(PullString(1, NextCallId()));
    auto process = std::make_shared<pf::ChildProcess>();
    const std::vector<std::string> argv = ArgumentsOf(path, args);
    pf::SpawnOptions options;
    options.captureOutput = true;
    if (!argv.empty())
        process->Start(argv, options);
    const pf::data::LivenessToken::Watch watch = m_liveness.GetWatch();
    try {
        std::thread([this, watch, process] {
            pf::SetThreadRole(pf::ThreadRole::Worker);
            DrainAndReap(*process);
            pf::ui::PostToGuiThread([this, watch] { SendDone(this, watch); });
        }).detach();
    } catch (const std::system_error&) {
        // No worker: the process object reaps the program in the background
        // when it goes; Done still comes.
        pf::ui::PostToGuiThread([this, watch] { SendDone(this, watch); });
    }
}

void CInstShellExecute::SendDone(CInstShellExecute* inst, const pf::data::LivenessToken::Watch& watch)
{
    if (*watch)
        inst->PassOn(inst->NextCallId());
}

// ===========================================================================
// CInstWebUrl
// ===========================================================================

void CInstWebUrl::L2R_TriggerId(int stamp, short index)
{
    if (IsHeldBack())
        return;
    if (index != 1)
        return;
    const std::string address(PullString(0, stamp));
    pf::OpenAddress(address);
}
