// The export of a module as a stand-alone application or as a plug-in file.
//
// Both exports write the module's schematic stream into memory (a header,
// the image pool, the module), zipped and scrambled when "File Compression"
// is on; copy a run-time file of the install folder (GetInstallFolder) and
// append a package holding that stream to the copy:
//
//                  application              plug-in
//   run-time file  "patchforge-runtime"     "patchforge-plugin.so"
//   entries        "mod.pfe", "app.ico"     "mod.vst"
//   target         <Exe Folder>/<name>      <Plugins Folder>/<name>.so
//
// The name is the one typed in the export dialog, kept as typed in the
// header; its file name has the characters a file name cannot keep taken
// out (StripFileName). The target is written as a new file beside it and
// renamed over it once whole: a program still running from an earlier
// export keeps its file, and a failed export leaves the earlier target as it
// was. The new file (".NAME.export-" and eight hexadecimal digits) is locked
// while the export holds it; one that nobody holds was left by a killed
// export and is removed by the next export into that folder. The
// application's run-time copy is packed with "upx" (looked for in the
// install folder, then on PATH) in a private temporary folder when the
// packer is there; without it, or when it fails, the application is written
// unpacked. When the run is asked to end (a signal, its time out) an export
// writes and starts nothing more: a packer still running is ended and
// reaped and its folder removed, within the run's shut-down time.
//
// A plug-in's audio channels are its "Mono Out (External)" and "VST input"
// components, not the module's pins: before a plug-in without any of the
// first is written, the user is told so and chooses whether to export it.
//
// The composition root installs ExportVstPlugin and ExportExe as the
// module exporter (pf::SetModuleExporter), which the editor's export
// commands reach. Everything here runs on the GUI thread with the graph
// mutex held; the wait for the packer lets go of it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/mfc/Archive.h"
#include "platform/mfc/String.h"

class CInstCustom;
class CFile;
class CPackageWriter;

// The run-time files of the install folder.
inline constexpr const char* kExeRuntimeFileName = "patchforge-runtime";
inline constexpr const char* kPluginRuntimeFileName = "patchforge-plugin.so";
inline constexpr const char* kDefaultIconFileName = "PFicon.ico";
// The packer, looked for in the install folder, then on PATH.
inline constexpr const char* kPackerName = "upx";

// The package entries of the two products.
inline constexpr const char* kExeEntryName = "mod.pfe";
inline constexpr const char* kPluginEntryName = "mod.vst";

namespace pf {

// A day of the calendar, in UTC.
struct ExportDate {
    uint16_t day = 1;
    uint16_t month = 1;
    uint16_t year = 1970;
};

// Today, in UTC. [any]
ExportDate CurrentUtcDate();

// What an export reaches beyond the module, the settings and the files it
// writes. The defaults are the real ones; tests put their own in.
struct ExportHooks {
    // The date written into the headers.
    ExportDate (*today)() = &CurrentUtcDate;
    // Copies the host file into the target, a new file open for writing,
    // and appends the writer's package; a package result code. Empty:
    // CPackageWriter::AppendToCopy.
    std::function<int(CPackageWriter& writer, const CString& host, CFile& target)> appendPackage;
    // Starts the finished application and does not wait for it; false
    // when it could not be started. Empty: a program of its own, reaped in
    // the background when it ends (pf::ChildProcess).
    std::function<bool(const std::vector<std::string>& argv)> launch;
};

// Installs the hooks (a default-made record puts the real ones back). [gui]
void SetExportHooks(const ExportHooks& hooks);

// The name without the characters a file name cannot keep: slash, colon,
// asterisk, "?", the double quote, "<", ">", "|", and the backslash, which
// the program's paths read as a folder separator.
CString StripFileName(const CString& name);

// Whether a stripped name is a file of its own in the target folder: not
// empty, ".", or "..".
bool IsUsableFileName(const CString& strippedName);

} // namespace pf

// The header writers: ask whether the module may be exported at all
// (pf::MayExportModule: a module of a schematic held back until trusted),
// then run the option dialog (CVSTDlg, CEXEDlg) and, when it is accepted
// with a name that can become a file name, write the header, the image pool
// and the module into the storing archive, showing the progress dialog,
// whose Cancel stops the save. They answer the name as typed, or an empty
// text when nothing was written: the export not trusted, the dialog
// cancelled, the save cancelled, the name refused (with a message), or a
// plug-in without host outputs that the user chose not to export. The
// module must belong to an engine. [gui]
CString WriteVstHeader(CInstCustom& module, CArchive& archive);
CString WriteExeHeader(CInstCustom& module, CArchive& archive);

// The two exports; every outcome but a cancel is told in a message box, a
// success by one that names the file written, a failure by one that names
// the folder and the system's reason ("Permission denied", "File too
// large"; a full disk and a file in use in words of their own). The
// application starts after a successful export when "Launch Exe on
// Completion" is on. [gui]
void ExportVstPlugin(CInstCustom& module);
void ExportExe(CInstCustom& module);
