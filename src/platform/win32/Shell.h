// Shell services: the shell's file operation (copying), starting programs and
// opening documents and addresses. Nothing here goes through a command
// interpreter: programs are started with posix_spawn and an argument vector,
// so no text a user or a schematic supplies is ever read as shell syntax.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/mfc/Types.h"
#include "platform/win32/Errors.h"

// Operations and flags of the shell's file operation.
inline constexpr UINT FO_MOVE = 0x1;
inline constexpr UINT FO_COPY = 0x2;
inline constexpr UINT FO_DELETE = 0x3;
inline constexpr UINT FO_RENAME = 0x4;

typedef WORD FILEOP_FLAGS;
inline constexpr FILEOP_FLAGS FOF_MULTIDESTFILES = 0x0001;
inline constexpr FILEOP_FLAGS FOF_SILENT = 0x0004;
inline constexpr FILEOP_FLAGS FOF_NOCONFIRMATION = 0x0010;
inline constexpr FILEOP_FLAGS FOF_FILESONLY = 0x0080;
inline constexpr FILEOP_FLAGS FOF_NOCONFIRMMKDIR = 0x0200;
inline constexpr FILEOP_FLAGS FOF_NOERRORUI = 0x0400;

struct SHFILEOPSTRUCT {
    void* hwnd;
    UINT wFunc;
    const char* pFrom;   // names, each ended by a zero byte, one more zero byte at the end
    const char* pTo;     // the same form
    FILEOP_FLAGS fFlags;
    BOOL fAnyOperationsAborted;
    void* hNameMappings;
    const char* lpszProgressTitle;
};

// Copies files (FO_COPY; the other operations answer
// ERROR_INVALID_PARAMETER). Sources are regular files, named as the program
// names them (backslashes allowed). With FOF_MULTIDESTFILES each source goes
// to the destination at the same place in the list; otherwise a single
// destination is the new file's name, or the folder that receives every
// source when it is an existing folder or when there are several sources.
// Missing folders are created. An existing target is replaced only with
// FOF_NOCONFIRMATION; without it nobody is asked: the operation stops there
// with ERROR_CANCELLED and fAnyOperationsAborted set, as if the user had
// declined. Stops at the first failure and gives its code; 0 on success.
// Nothing is shown. [any]
int SHFileOperation(SHFILEOPSTRUCT* operation);

namespace pf {

// Splits a Windows command line into arguments by the rules of the Windows
// C library: blanks separate arguments outside double quotes; 2n
// backslashes before a quote give n backslashes and the quote opens or
// closes quoting; 2n+1 give n backslashes and a literal quote; "" inside
// quotes is a literal quote; other backslashes are literal.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

struct SpawnOptions {
    std::string workingFolder;   // empty: the caller's folder
    bool captureOutput = false;  // standard output and error into one pipe the caller reads
    // "NAME=value" entries the program gets beside this process's
    // environment, each replacing a variable of the same name.
    std::vector<std::string> environment;
    // The program leads a process group of its own, which takes in what it
    // starts, so that EndGroup reaches all of them.
    bool ownProcessGroup = false;
};

// One started program. Its standard input is empty (/dev/null) and it gets
// descriptors 0-2 only, whatever else this process holds open. A process
// that is neither waited for nor finished when the object goes is reaped in
// the background, so it never lingers as a zombie.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // argv[0] is looked up on PATH when it holds no slash. False (and
    // nothing running) when the program could not be started. [any]
    bool Start(const std::vector<std::string>& argv, const SpawnOptions& options = SpawnOptions());

    // Reads captured output: the byte count, 0 once the program has ended or
    // closed its output (or nothing is captured), -1 on error. Blocks until
    // output arrives. [any]
    long ReadOutput(char* buffer, size_t size);

    // Waits for the end; the exit code, 128 + signal number when it was
    // killed, -1 when nothing was started. [any]
    int Wait();

    // Waits at most `timeout` for captured output (or its end) to be ready:
    // false when none came in that time, so that ReadOutput would block.
    // [any]
    bool WaitForOutput(std::chrono::milliseconds timeout);
    // Waits at most `timeout` for the end: true when the program has ended
    // (Wait then answers at once) or nothing was started. [any]
    bool WaitFor(std::chrono::milliseconds timeout);
    // Ends a program started with ownProcessGroup and every process of its
    // group, whatever its own end: SIGTERM to the group, SIGKILL to what is
    // left of it once the program ended or `grace` is over, and the program
    // reaped. To be called before the program was waited for (its unreaped
    // process holds the group's number, so no other group can take it).
    // The exit code, as Wait gives it. [any]
    int EndGroup(std::chrono::milliseconds grace);

    bool IsStarted() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

private:
    // Waits at most `timeout` for the end without reaping the program: true
    // when it has ended.
    bool HasEndedWithin(std::chrono::milliseconds timeout) const;

    pid_t m_pid = -1;
    int m_output = -1;
    bool m_waited = false;
    int m_exitCode = -1;
};

// The shell's "open": an executable file is started (its parameters split
// by SplitCommandLine, in workingFolder when given); anything else (a
// document, an address) is handed to the desktop's opener, xdg-open. Does
// not wait. True when a program was started. [any]
bool ShellOpen(const std::string& target, const std::string& parameters = std::string(),
               const std::string& workingFolder = std::string());

// Opens an address with the desktop's opener (xdg-open, the address as its
// one argument), never running it as a program. Only these are opened:
// http, https and mailto URIs as given, and a local file - a file URI or an
// absolute path - that exists, is a regular file nobody may execute and is
// no .desktop launcher, handed on as a file URI. Anything else (other
// schemes, folders, a leading "-", control characters, empty text) is
// refused: false, nothing started. Does not wait. [any]
bool OpenAddress(const std::string& text);

// Receives the URI OpenAddress would hand to the desktop's opener; tests set
// one so that nothing starts. Null puts the desktop's opener back. [any]
using AddressOpener = std::function<void(const std::string& uri)>;
void SetAddressOpener(AddressOpener opener);

} // namespace pf
