#include "export/Export.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>

#include "core/graph/FormatVersions.h"
#include "core/module/InstCustom.h"
#include "core/module/ReachingComponents.h"
#include "settings/AppPaths.h"
#include "settings/AppSettings.h"
#include "files/DocumentHeader.h"
#include "files/ExeIcon.h"
#include "export/ExportDefaults.h"
#include "export/ExportDialogs.h"
#include "export/ExportTrust.h"
#include "files/Package.h"
#include "files/SchematicArchive.h"
#include "engine/Synth.h"
#include "platform/mfc/File.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/WholeFile.h"
#include "platform/win32/Locks.h"
#include "platform/win32/Paths.h"
#include "platform/win32/Shell.h"
#include "platform/window/Ui.h"

namespace {

// The schematic stream is assembled in memory, in steps of this many bytes.
constexpr UINT kStreamGrowth = 100000;

// While the packer runs, the run's stop is looked for this often; a packer
// ended by it has this long to go before it is killed. Both together stay
// well inside the shut-down's time (kShutDownSeconds of the shell).
constexpr std::chrono::milliseconds kStopLookInterval{50};
constexpr std::chrono::milliseconds kPackerGrace{1000};

// A plug-in without host outputs: what it is told, after its name.
constexpr const char* kNoOutputText
    = "The plug-in %s has no audio output: it plays nothing in a host. A plug-in's outputs are its "
      "\"Mono Out (External)\" components (and its inputs its \"VST input\" components).";

pf::ExportHooks g_hooks;

// The texts of one product's outcomes; %s is the file name.
struct ProductTexts {
    const char* progress;
    const char* nameMissing;
    const char* cannotOverwrite;   // result 1003 without a reason, or the file in use
    const char* notWritten;        // results 1000, 1005, 1006; then the code
    const char* noRoom;            // result 1007; then the folder
    const char* refused;           // any other failure the system names; then the folder and its reason
    const char* written;           // success; %s is the path written
};

const ProductTexts kPluginTexts = {
    "Creating VST plugin...",
    "Please give the plug-in a name.",
    "Patchforge can't overwrite the %s plug-in file because\nit is being used by another application.\n\n"
    "If you have the plug-in open in your VST host then\neither close the plug-in or exit the host application\n"
    "and try again",
    "Patchforge could not write the %s plug-in file (error %d).",
    "Patchforge could not write the %s plug-in file: the disk holding the folder %s has no room left for it.\n\n"
    "Any earlier plug-in file of that name is kept as it was. Make room on the disk and try again.",
    "Patchforge could not write the %s plug-in file in the folder %s: %s.\n\n"
    "Any earlier plug-in file of that name is kept as it was.",
    "The plug-in was written to %s",
};

const ProductTexts kExeTexts = {
    "Creating standalone application...",
    "Please give the application a name.",
    "Patchforge can't overwrite the %s exe file because\nit is being used by another application.\n\n"
    "If you have the executable open then\nplease close the it and try again",
    "Patchforge could not write the %s exe file (error %d).",
    "Patchforge could not write the %s exe file: the disk holding the folder %s has no room left for it.\n\n"
    "Any earlier exe file of that name is kept as it was. Make room on the disk and try again.",
    "Patchforge could not write the %s exe file in the folder %s: %s.\n\n"
    "Any earlier exe file of that name is kept as it was.",
    "The application was written to %s",
};

CString Format(const char* format, const CString& name)
{
    CString text;
    text.Format(format, name.GetString());
    return text;
}

CString PathIn(const CString& folder, const char* name)
{
    return folder + pf::kPathSeparator + name;
}

CSynth* EngineOf(CInstCustom& module)
{
    return dynamic_cast<CSynth*>(module.GetRoot());
}

// A line of the exporter's own on stderr, where a run without a display
// shows it too; it begins as the program's other lines there do:
// "patchforge: text". (Only the editor exports, and an exported
// application is never the editor.)
void LogLine(const char* text)
{
    std::fprintf(stderr, "patchforge: %s\n", text);
    std::fflush(stderr);
}

// True, after a line that says so, when the run is ending (a signal, its
// time out): an export then writes and starts nothing, so that the run's
// shut-down has nothing of it to wait for.
bool IsRunEnding()
{
    if (!pf::ui::StopRequested())
        return false;
    LogLine("the run is ending: nothing was written");
    return true;
}

// The first VST Plugin Info directly inside the module; null without one.
CExportDefaultsBase* DefaultsOf(CInstCustom& module)
{
    return dynamic_cast<CExportDefaultsBase*>(module.FindInstByType(kVstPluginInfoTypeId));
}

// The name the dialog proposes: the engine's last export name when this
// module was exported last, else the module's caption.
CString ProposedName(CInstCustom& module, const CSynth& engine)
{
    return engine.m_pLastExportedModule == &module ? engine.m_lastExportPath : module.m_caption;
}

// A text of the module's defaults replaces the dialog's value unless empty.
void TakeDefault(const CString& given, CString& value)
{
    if (!given.IsEmpty())
        value = given;
}

// What both option dialogs take from the module's defaults; `name` is the
// dialog's name member.
template <class Dialog>
void TakeDefaults(CExportDefaultsBase& defaults, Dialog& dialog, CString& name)
{
    TakeDefault(defaults.GetPluginName(), name);
    TakeDefault(defaults.GetVendorName(), dialog.m_strVendor);
    TakeDefault(defaults.GetVersionText(), dialog.m_strVersion);
    TakeDefault(defaults.GetTargetFolder(), dialog.m_strFolder);
    if (defaults.IsSseSupportLinked())
        dialog.m_bSaveCompiledCode = defaults.GetSseSupport() ? BST_CHECKED : BST_UNCHECKED;
}

// The host-facing outputs of the module and of every module below it: the
// components that give the plug-in its output channels.
int CountHostOutputs(CInstCustom& module)
{
    int count = 0;
    pf::ForEachComponentBelow(module, [&count](CInstBase& inst) {
        if (inst.GetTypeId() == kHostMonoOutTypeId)
            ++count;
    });
    return count;
}

// A plug-in without host outputs is valid but plays nothing in a host (the
// module's own output pins are what an application plays, not a plug-in):
// the user is told before anything is written and chooses. Where no box can
// be answered the export goes on after a line that says so, as it goes on
// after the packer's lines.
bool MayExportWithoutOutputs(CInstCustom& module, const CString& name)
{
    if (CountHostOutputs(module) > 0)
        return true;
    CString text;
    text.Format(kNoOutputText, name.GetString());
    if (pf::MessageService::Instance().IsHeadless()) {
        LogLine((text + " It is exported anyway.").GetString());
        return true;
    }
    return AfxMessageBox(text + " Export it anyway?", MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

// The accepted name, or false after telling why it cannot name a file.
bool IsNameAccepted(const CString& name, const ProductTexts& texts)
{
    if (name.IsEmpty()) {
        AfxMessageBox(texts.nameMissing, MB_ICONEXCLAMATION);
        return false;
    }
    if (!pf::IsUsableFileName(pf::StripFileName(name))) {
        AfxMessageBox(Format("\"%s\" cannot be used as a file name.\nPlease choose a name with letters or digits.",
                             name),
                      MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

// The zoom of the module that holds the exported module.
float HolderZoom(CInstCustom& module)
{
    auto* holder = dynamic_cast<CInstCustom*>(module.GetParent());
    return holder ? holder->GetZoom() : module.GetZoom();
}

// The engine's exporting and save-compiled-code flags for the time of a
// save of the module, put back however it ends.
class ExportFlags {
public:
    ExportFlags(CSynth& engine, bool saveCompiledCode) : m_engine(engine)
    {
        m_engine.m_bSaveCompiledCode = saveCompiledCode ? 1 : 0;
        m_engine.m_bExporting = 1;
    }
    ~ExportFlags()
    {
        m_engine.m_bExporting = 0;
        m_engine.m_bSaveCompiledCode = 0;
    }
    ExportFlags(const ExportFlags&) = delete;
    ExportFlags& operator=(const ExportFlags&) = delete;

private:
    CSynth& m_engine;
};

// The pictures of the engine's pool that the module uses: those a trial
// save of it, into a stream that is dropped, names.
std::vector<CBitmapHolder*> PicturesUsedBy(CSynth& engine, CInstCustom& module, bool saveCompiledCode)
{
    const ExportFlags flags(engine, saveCompiledCode);
    CBitmapPool& pool = engine.m_bitmapPool;
    pool.BeginUseRecord();
    try {
        CMemFile trial(kStreamGrowth);
        CArchive archive(&trial, CArchive::store, 4096);
        module.SaveBin(archive);
        archive.Close();
    } catch (...) {
        pool.EndUseRecord();
        throw;
    }
    return pool.EndUseRecord();
}

// Around the save of the module: the flags, and the pool's save list (only
// the pictures the module uses, so no other module's goes with it), put
// back however the save ends.
class ExportingScope {
public:
    ExportingScope(CSynth& engine, const std::vector<CBitmapHolder*>& used, bool saveCompiledCode)
        : m_engine(engine), m_flags(engine, saveCompiledCode)
    {
        m_engine.m_bitmapPool.BeginSaveOf(used);
    }
    ~ExportingScope() { m_engine.m_bitmapPool.EndSave(); }
    ExportingScope(const ExportingScope&) = delete;
    ExportingScope& operator=(const ExportingScope&) = delete;

private:
    CSynth& m_engine;
    const ExportFlags m_flags;
};

using HeaderFields = std::function<void(CArchive& archive, const pf::ExportDate& date)>;

// The save once the dialog was accepted: the progress dialog, the engine's
// last export, the header fields, the image pool and the module. False when
// the save was cancelled from the progress dialog.
bool SaveForExport(CInstCustom& module, CSynth& engine, const CString& name, const char* progressText,
                   CArchive& archive, const HeaderFields& writeFields)
{
    const bool saveCompiledCode = GetAppSettings().m_bSaveSseWithPlugin;
    // Before the progress starts: the trial save is not a step the user sees.
    const std::vector<CBitmapHolder*> used = PicturesUsedBy(engine, module, saveCompiledCode);
    CLoadProgress progress(&engine, 0);
    CProgressDlg dialog(&engine, AfxGetMainWnd());
    dialog.m_strMessage = progressText;
    if (dialog.Create(kProgressDialogId)) {
        dialog.ShowWindow(SW_SHOW);
        progress.AttachProgressBar(dialog.GetProgressBar());
    }
    engine.m_pLastExportedModule = &module;
    engine.m_lastExportPath = name;

    writeFields(archive, g_hooks.today());
    {
        ExportingScope exporting(engine, used, saveCompiledCode);
        engine.m_bitmapPool.Save(archive);
        module.SaveBin(archive);
    }
    const bool cancelled = progress.IsCancelled();
    if (!cancelled)
        progress.Complete();
    progress.AttachProgressBar(nullptr);
    return !cancelled;
}

// The module's stream, through the header writer, into `stream`: a
// scrambled schematic archive with "File Compression" on, a plain stream
// otherwise. The name, or empty when nothing is to be exported.
CString WriteStream(CInstCustom& module, CMemFile& stream, CString (*writeHeader)(CInstCustom&, CArchive&))
{
    CString name;
    try {
        if (GetAppSettings().m_bFileCompression) {
            CSchematicArchive archive(&stream, false, true);
            name = writeHeader(module, archive.GetArchive());
            archive.Close();
        } else {
            CArchive archive(&stream, CArchive::store, 4096);
            name = writeHeader(module, archive);
            archive.Close();
        }
    } catch (const CException& error) {
        ReportMessage("Export> the schematic could not be written: %s", error.what());
        return CString();
    }
    return name;
}

// The wait cursor while the files are written.
class WaitCursor {
public:
    WaitCursor() : m_before(pf::ui::IsInitialised() ? SetCursor(LoadCursor(nullptr, IDC_WAIT)) : nullptr) { }
    ~WaitCursor()
    {
        if (pf::ui::IsInitialised())
            SetCursor(m_before);
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR m_before;
};

bool IsReadableFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The run-time file of the install folder; empty, after a message, when
// there is none to read (GetInstallFolder tells when the install folder
// itself is unknown).
std::string FindRuntime(const CString& installFolder, const char* fileName)
{
    if (installFolder.IsEmpty())
        return std::string();
    const std::string runtime = pf::ToNativePath(PathIn(installFolder, fileName).std());
    if (IsReadableFile(runtime))
        return runtime;
    AfxMessageBox(Format("The run-time file %s could not be found.\nTry re-installing the software",
                         CString(runtime)),
                  MB_ICONEXCLAMATION);
    return std::string();
}

// The packer: in the install folder, else the first in PATH's absolute
// folders (an empty or relative element would run whatever the working
// folder holds); empty when there is none.
std::string FindPacker(const CString& installFolder)
{
    if (!installFolder.IsEmpty()) {
        const std::string installed = pf::ToNativePath(PathIn(installFolder, kPackerName).std());
        if (IsExecutableFile(installed))
            return installed;
    }
    const char* path = std::getenv("PATH");
    for (std::string rest = path ? path : ""; !rest.empty();) {
        const size_t colon = rest.find(':');
        const std::string folder = rest.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        if (folder.empty() || folder[0] != '/')
            continue;
        const std::string candidate = folder + "/" + kPackerName;
        if (IsExecutableFile(candidate))
            return candidate;
    }
    return std::string();
}

// The host file of an application: the run-time file, or a packed copy of
// it in a private temporary folder (made with mkdtemp, not in the install
// folder, which may be shared or read-only), removed with the object.
class ApplicationHost {
public:
    ApplicationHost(const std::string& runtime, const CString& installFolder) : m_host(runtime)
    {
        const std::string packer = FindPacker(installFolder);
        if (!packer.empty())
            Pack(packer, runtime);
    }
    ~ApplicationHost()
    {
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }
    ApplicationHost(const ApplicationHost&) = delete;
    ApplicationHost& operator=(const ApplicationHost&) = delete;

    const std::string& Path() const { return m_host; }

private:
    // The packer's exit code, or nothing when the run's stop ended it
    // first: a packer may take minutes, longer than the shut-down may wait,
    // so it is asked to end (SIGTERM), killed after its grace, and reaped,
    // together with whatever it started (its process group).
    static std::optional<int> WaitForPacker(pf::ChildProcess& child)
    {
        while (!child.WaitFor(kStopLookInterval)) {
            if (!pf::ui::StopRequested())
                continue;
            child.EndGroup(kPackerGrace);
            return std::nullopt;
        }
        return child.Wait();
    }

    void Pack(const std::string& packer, const std::string& runtime)
    {
        std::error_code error;
        std::string folder = (std::filesystem::temp_directory_path(error) / "patchforge-export-XXXXXX").string();
        if (error || !::mkdtemp(folder.data())) {
            Log("no private folder for the packer's work copy");
            return;
        }
        m_folder = folder;
        const std::string workCopy = folder + "/" + kExeRuntimeFileName;
        if (pf::CopyFileReplacing(runtime, workCopy, false) != 0) {
            Log("the run-time file could not be copied for the packer");
            return;
        }
        pf::ChildProcess child;
        pf::SpawnOptions options;
        options.ownProcessGroup = true;
        std::optional<int> status = -1;
        if (child.Start({packer, workCopy}, options)) {
            // Nothing of the graph is touched while the packer runs.
            pf::GraphMutexReleaseScope released;
            status = WaitForPacker(child);
        }
        // A stopped export says so once, as it writes nothing.
        if (!status)
            return;
        if (*status == 0) {
            m_host = workCopy;
            return;
        }
        char line[64];
        std::snprintf(
            line, sizeof line, "%s ended with status %d", packer.c_str() + packer.rfind('/') + 1, *status);
        Log(line);
    }

    static void Log(const char* reason)
    {
        char line[256];
        std::snprintf(line, sizeof line, "%s: the application is written unpacked", reason);
        LogLine(line);
    }

    std::string m_host;
    std::string m_folder;
};

// The temporaries of a product FILE: "." FILE ".export-" and eight
// lower-case hexadecimal digits. Those of other products, and whatever else
// only looks alike, are not this export's to remove.
constexpr char kTemporaryInfix[] = ".export-";
constexpr size_t kTemporaryDigits = 8;

bool IsProductTemporaryName(const char* name, const std::string& product)
{
    const std::string prefix = "." + product + kTemporaryInfix;
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
        return false;
    const char* digits = name + prefix.size();
    size_t count = 0;
    while ((digits[count] >= '0' && digits[count] <= '9') || (digits[count] >= 'a' && digits[count] <= 'f'))
        ++count;
    return count == kTemporaryDigits && digits[count] == '\0';
}

// A new hidden file beside the target, in its folder (made first when
// missing), opened for writing where nothing was (O_EXCL) and never
// through a link (O_NOFOLLOW), so nothing planted in the folder is written
// through; its name goes to `temp`. It is locked while the export holds
// it: a temporary nobody holds locked was left by an export that was
// killed, and the next export into the folder removes it
// (pf::RemoveStaleTemporaries). Where the file system locks nothing, the
// remover cannot lock either and removes nothing. 0, or the system's error
// of the folder or the file.
int OpenProductTemporary(CFile& file, const std::string& target, std::string& temp)
{
    const std::filesystem::path path(target);
    std::error_code made;
    std::filesystem::create_directories(path.parent_path(), made);
    if (made)
        return made.value();
    const std::string product = path.filename().string();
    pf::RemoveStaleTemporaries(path.parent_path().string(),
        [&product](const char* name) { return IsProductTemporaryName(name, product); });
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", unsigned(random()));
        temp = (path.parent_path() / ("." + path.filename().string() + kTemporaryInfix + suffix)).string();
        CFileException error(CFileException::none, 0, CString());
        if (file.Open(temp.c_str(), CFile::modeCreateNew | CFile::modeWrite | CFile::typeBinary, &error)) {
            ::flock(file.m_hFile, LOCK_EX | LOCK_NB);
            return 0;
        }
        if (error.m_lOsError != EEXIST)
            return error.m_lOsError;
    }
    return EEXIST;
}

// The permission bits the product gets: `mode`, or the host file's.
mode_t ProductMode(const std::string& host, mode_t mode)
{
    struct stat info {};
    if (mode == 0 && ::stat(host.c_str(), &info) == 0)
        mode = info.st_mode & 0777;
    return mode;
}

// True while the temporary's name is still the open file's: a name swapped
// meanwhile is not renamed over the target.
bool IsStillNamed(const CFile& file, const std::string& temp)
{
    struct stat opened {}, named {};
    return ::fstat(file.m_hFile, &opened) == 0 && ::lstat(temp.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// What writing a product came to: a package result and, when the system
// gave a reason for a failure, its error.
struct ProductOutcome {
    int code = kPackageSuccess;
    int osError = 0;

    bool Succeeded() const { return code == kPackageSuccess; }
    // A step that failed with the system's error `error`; `otherwise` is
    // its result for an error without a result of its own.
    void Fail(int error, int otherwise)
    {
        code = PackageWriteFailure(error, otherwise);
        osError = error;
    }
};

// The host file with the package appended, written as `target`: first into
// a new hidden file beside it, through the descriptor it was made with,
// renamed over the target once whole. 1003 when the new file cannot be
// made, given its mode or renamed, or is in use; 1007 when any step finds
// the disk without room; with the system's error of the step that failed.
ProductOutcome WriteProductFile(CPackageWriter& writer, const std::string& host, const std::string& target,
                                mode_t mode)
{
    ProductOutcome outcome;
    CFile product;
    std::string temp;
    if (const int error = OpenProductTemporary(product, target, temp)) {
        outcome.Fail(error, kPackageCopyFailed);
        return outcome;
    }
    outcome.code = g_hooks.appendPackage ? g_hooks.appendPackage(writer, CString(host), product)
                                         : writer.AppendToCopy(CString(host), product);
    if (!outcome.Succeeded())
        outcome.osError = writer.GetOsError();
    if (outcome.Succeeded() && ::fchmod(product.m_hFile, ProductMode(host, mode)) != 0)
        outcome.Fail(errno, kPackageCopyFailed);
    if (outcome.Succeeded() && !IsStillNamed(product, temp))
        outcome.code = kPackageCopyFailed;
    // The whole file is on the disk before it takes the target's name, and
    // the name after, so that a power cut leaves the old product or the new.
    if (outcome.Succeeded() && ::fsync(product.m_hFile) != 0)
        outcome.Fail(errno, kPackageCannotWrite);
    try {
        product.Close();
    } catch (const CException& error) {
        product.Abort();
        if (outcome.Succeeded())
            outcome.Fail(PackageOsError(error), kPackageCannotWrite);
    }
    if (outcome.Succeeded() && ::rename(temp.c_str(), target.c_str()) != 0)
        outcome.Fail(errno, kPackageCopyFailed);
    if (outcome.Succeeded())
        pf::SyncFolder(std::filesystem::path(target).parent_path().string());
    if (!outcome.Succeeded())
        ::unlink(temp.c_str());
    return outcome;
}

// Tells the outcome, success too, naming the file written; true on success.
// A failure the system gave a reason for names it and the folder, but a
// file in use, which has words of its own.
bool ReportResult(const ProductOutcome& outcome, const CString& fileName, const std::string& target,
                  const ProductTexts& texts)
{
    const std::string folder = std::filesystem::path(target).parent_path().string();
    if (!outcome.Succeeded() && outcome.code != kPackageNoRoom && outcome.osError != 0 &&
        outcome.osError != ETXTBSY) {
        CString text;
        text.Format(texts.refused, fileName.GetString(), folder.c_str(), std::strerror(outcome.osError));
        AfxMessageBox(text, MB_ICONEXCLAMATION);
        return false;
    }
    switch (outcome.code) {
    case kPackageSuccess:
        AfxMessageBox(Format(texts.written, CString(target)), MB_ICONINFORMATION);
        return true;
    case kPackageNothingToDo:
        AfxMessageBox("NOTHING_TO_DO", MB_OK);
        return false;
    case kPackageCopyFailed:
        AfxMessageBox(Format(texts.cannotOverwrite, fileName), MB_ICONEXCLAMATION);
        return false;
    case kPackageInvalidSignature:
        AfxMessageBox("INVALID_SIG", MB_OK);
        return false;
    case kPackageNoRoom: {
        CString text;
        text.Format(texts.noRoom, fileName.GetString(), folder.c_str());
        AfxMessageBox(text, MB_ICONEXCLAMATION);
        return false;
    }
    default: {
        CString text;
        text.Format(texts.notWritten, fileName.GetString(), outcome.code);
        AfxMessageBox(text, MB_ICONEXCLAMATION);
        return false;
    }
    }
}

bool LaunchDetached(const std::vector<std::string>& argv)
{
    pf::ChildProcess child;
    return child.Start(argv);
}

void Launch(const std::string& target)
{
    // A run that is ending starts nothing more.
    if (pf::ui::StopRequested())
        return;
    const bool started = g_hooks.launch ? g_hooks.launch({target}) : LaunchDetached({target});
    if (!started)
        AfxMessageBox(Format("The application %s was written but could not be started.", CString(target)),
                      MB_ICONEXCLAMATION);
}

} // namespace

namespace pf {

ExportDate CurrentUtcDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    return {uint16_t(utc.tm_mday), uint16_t(utc.tm_mon + 1), uint16_t(utc.tm_year + 1900)};
}

void SetExportHooks(const ExportHooks& hooks)
{
    g_hooks = hooks;
    if (!g_hooks.today)
        g_hooks.today = &CurrentUtcDate;
}

CString StripFileName(const CString& name)
{
    static const char kRemoved[] = "/:*?\"<>|\\";
    CString stripped;
    for (int i = 0; i < name.GetLength(); ++i)
        if (!std::strchr(kRemoved, name[i]))
            stripped += name[i];
    return stripped;
}

bool IsUsableFileName(const CString& strippedName)
{
    return !strippedName.IsEmpty() && strippedName != "." && strippedName != "..";
}

} // namespace pf

// ---------------------------------------------------------------------------
// The header writers

CString WriteVstHeader(CInstCustom& module, CArchive& archive)
{
    CSynth* engine = EngineOf(module);
    if (!engine || !pf::MayExportModule(module))
        return CString();
    CVSTDlg dialog(kVstExportDialogId, AfxGetMainWnd());
    dialog.m_strPluginName = ProposedName(module, *engine);
    dialog.m_nType = module.IsInstrumentLayout() ? 1 : 0;
    if (CExportDefaultsBase* defaults = DefaultsOf(module)) {
        if (defaults->IsTypeLinked())
            dialog.m_nType = defaults->IsEffectType() ? 0 : 1;
        TakeDefaults(*defaults, dialog, dialog.m_strPluginName);
        TakeDefault(defaults->GetFourCharId(), dialog.m_strPluginId);
    }
    if (dialog.DoModal() != IDOK || !IsNameAccepted(dialog.m_strPluginName, kPluginTexts)
        || !MayExportWithoutOutputs(module, dialog.m_strPluginName))
        return CString();

    auto* manager = dynamic_cast<CPresetCountsBase*>(module.GetPresetManager());
    const uint16_t programs = manager ? uint16_t(manager->GetProgramCount()) : 0;
    const uint16_t parameters = manager ? uint16_t(manager->CountParameters()) : 0;
    const CString name = dialog.m_strPluginName;
    const bool saved = SaveForExport(module, *engine, name, kPluginTexts.progress, archive,
        [&](CArchive& out, const pf::ExportDate& date) {
            out << programs << parameters << dialog.m_strPluginId << BYTE(dialog.m_nType == 1 ? 1 : 0)
                << HolderZoom(module) << GetAppSettings().m_defaultZoom << name << dialog.m_strVendor
                << int32_t(pf::LeadingInteger(dialog.m_strVersion)) << BYTE(0) << date.day << date.month
                << date.year << WORD(GetFileVersion());
        });
    return saved ? name : CString();
}

CString WriteExeHeader(CInstCustom& module, CArchive& archive)
{
    CSynth* engine = EngineOf(module);
    if (!engine || !pf::MayExportModule(module))
        return CString();
    CEXEDlg dialog(kExeExportDialogId, AfxGetMainWnd());
    dialog.m_strAppName = ProposedName(module, *engine);
    if (CExportDefaultsBase* defaults = DefaultsOf(module))
        TakeDefaults(*defaults, dialog, dialog.m_strAppName);
    if (dialog.DoModal() != IDOK || !IsNameAccepted(dialog.m_strAppName, kExeTexts))
        return CString();

    const float zoom = HolderZoom(module);
    CDocumentHeader header;
    SetPanelClientSize(header, module, zoom);
    header.m_headerZoom = zoom;
    header.m_defaultZoom = GetAppSettings().m_defaultZoom;
    header.m_appName = dialog.m_strAppName;
    header.m_vendorName = dialog.m_strVendor;
    // The About box of the application shows it.
    header.m_headerInt = int32_t(pf::LeadingInteger(dialog.m_strVersion));
    header.m_aboutText = dialog.m_strAboutText;
    header.m_reserved = 0;
    header.m_fileVersion = GetFileVersion();
    const bool saved = SaveForExport(module, *engine, header.m_appName, kExeTexts.progress, archive,
        [&](CArchive& out, const pf::ExportDate& date) {
            header.m_day = date.day;
            header.m_month = date.month;
            header.m_year = date.year;
            WriteDocumentHeader(out, header);
        });
    return saved ? header.m_appName : CString();
}

// ---------------------------------------------------------------------------
// The exports

void ExportVstPlugin(CInstCustom& module)
{
    CAppSettings& settings = GetAppSettings();
    const CString folderBefore = settings.m_pluginsFolder;
    CMemFile stream(kStreamGrowth);
    const CString name = WriteStream(module, stream, &WriteVstHeader);

    // A folder that came from the module's defaults serves this export only.
    const CString folder = settings.m_pluginsFolder;
    if (CExportDefaultsBase* defaults = DefaultsOf(module); defaults && defaults->GetTargetFolder() == folder)
        settings.m_pluginsFolder = folderBefore;
    if (name.IsEmpty())
        return;

    WaitCursor wait;
    const CString fileName = pf::StripFileName(name);
    const std::string runtime = FindRuntime(GetInstallFolder(), kPluginRuntimeFileName);
    if (runtime.empty() || IsRunEnding())
        return;
    stream.SeekToBegin();
    CPackageWriter writer;
    writer.Reset();
    writer.AddEntry(&stream, kPluginEntryName);
    const std::string target = pf::ToNativePath(PathIn(folder, (fileName + ".so").GetString()).std());
    ReportResult(WriteProductFile(writer, runtime, target, 0), fileName, target, kPluginTexts);
}

void ExportExe(CInstCustom& module)
{
    CMemFile stream(kStreamGrowth);
    const CString name = WriteStream(module, stream, &WriteExeHeader);
    if (name.IsEmpty())
        return;

    WaitCursor wait;
    const CAppSettings& settings = GetAppSettings();
    const CString fileName = pf::StripFileName(name);
    const CString installFolder = GetInstallFolder();
    const std::string runtime = FindRuntime(installFolder, kExeRuntimeFileName);
    if (runtime.empty())
        return;
    stream.SeekToBegin();
    CPackageWriter writer;
    writer.Reset();
    writer.AddEntry(&stream, kExeEntryName);
    std::vector<BYTE> icon =
        ReadApplicationIcon(settings.m_iconPath, PathIn(installFolder, kDefaultIconFileName));
    std::unique_ptr<CMemFile> iconFile;
    if (!icon.empty()) {
        iconFile = std::make_unique<CMemFile>(icon.data(), UINT(icon.size()));
        writer.AddEntry(iconFile.get(), kAppIconEntryName);
    }

    // The packer's work folder goes with the host, also when the run ends.
    const ApplicationHost host(runtime, installFolder);
    if (IsRunEnding())
        return;
    const std::string target = pf::ToNativePath(PathIn(settings.m_exeFolder, fileName.GetString()).std());
    if (ReportResult(WriteProductFile(writer, host.Path(), target, 0755), fileName, target, kExeTexts) &&
        settings.m_bLaunchExeOnCompletion)
        Launch(target);
}
