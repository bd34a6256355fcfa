#include "shell/EXEApp.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/AudioHosts.h"
#include "files/BitmapPool.h"
#include "files/DocumentHeader.h"
#include "files/ExeIcon.h"
#include "engine/MidiDevices.h"
#include "files/Package.h"
#include "settings/ProductFlags.h"
#include "files/SchematicArchive.h"
#include "shell/ShellResources.h"
#include "engine/SynthTables.h"
#include "platform/mfc/Archive.h"
#include "platform/win32/Locks.h"
#include "platform/window/Ui.h"

CString g_modulePath;
CFile* g_pSchematicFile = nullptr;
int g_clientWidth = 0;
int g_clientHeight = 0;
std::vector<BYTE> g_appIconFile;
CString g_aboutText;
CString g_aboutTitle;
CString g_aboutProduct;

namespace {

void CloseEveryMidiDevice()
{
    OpenMidiDevices(nullptr);
}

MidiShutdownStep g_midiShutdown = CloseEveryMidiDevice;

void ReadSize(CArchive& archive, int& width, int& height)
{
    int32_t w = 0;
    int32_t h = 0;
    archive >> w >> h;
    width = w;
    height = h;
}

} // namespace

CString DefaultAboutText()
{
    return CString("This software was created using Patchforge");
}

CString AboutProductLines(const CString& name, int version, const CString& vendor)
{
    if (name.IsEmpty())
        return CString();
    CString lines;
    lines.Format("%s version %d", name.GetString(), version);
    if (!vendor.IsEmpty())
        lines += "\r\nby " + vendor;
    return lines;
}

CString AboutBoxText()
{
    return g_aboutProduct.IsEmpty() ? g_aboutText : g_aboutProduct + "\r\n\r\n" + g_aboutText;
}

void SetMidiShutdownStep(MidiShutdownStep step)
{
    g_midiShutdown = step ? step : CloseEveryMidiDevice;
}

// The application name of a schematic stream's header (field 5); empty
// when the header cannot be read. The file is left at its start. [gui]
CString ReadApplicationName(CFile& file)
{
    CDocumentHeader header;
    file.SeekToBegin();
    try {
        if (CSchematicArchive::IsZipArchive(&file, true)) {
            CSchematicArchive archive(&file, true, true);
            ReadDocumentHeader(archive.GetArchive(), header);
            archive.Close();
        } else {
            CArchive archive(&file, CArchive::load, 4096);
            ReadDocumentHeader(archive, header);
            archive.Close();
        }
    } catch (const CException&) {
        header.m_appName.Empty();
    }
    file.SeekToBegin();
    return header.m_appName;
}

bool ReadClientSize(CFile& file, int& width, int& height)
{
    width = 0;
    height = 0;
    bool read = true;
    file.SeekToBegin();
    try {
        if (CSchematicArchive::IsZipArchive(&file, true)) {
            CSchematicArchive archive(&file, true, true);
            ReadSize(archive.GetArchive(), width, height);
            archive.Close();
        } else {
            CArchive archive(&file, CArchive::load, 4096);
            ReadSize(archive, width, height);
            archive.Close();
        }
    } catch (const CException&) {
        read = false;
    }
    file.SeekToBegin();
    // A stored 0 (no front panel) and an unreadable file show the start
    // picture at its own size: 0 would make the frame a bare title bar and
    // the fit-screen factor a division by zero. A size beyond the largest
    // window is a damaged file's: the window takes the largest.
    if (!read || width <= 0)
        width = kStartPictureWidth;
    if (!read || height <= 0)
        height = kStartPictureHeight;
    width = std::min(width, kMaxClientSide);
    height = std::min(height, kMaxClientSide);
    return read;
}

CEXEApp::CEXEApp()
{
    MarkStandaloneProduct();
    g_modulePath.Empty();
    g_pSchematicFile = nullptr;
    g_clientWidth = kStartPictureWidth;
    g_clientHeight = kStartPictureHeight;
    g_appIconFile.clear();
    g_aboutText = DefaultAboutText();
    g_aboutTitle = kDefaultAboutTitle;
    g_aboutProduct.Empty();
}

bool CEXEApp::UseSchematicFile(CFile* file)
{
    delete g_pSchematicFile;
    g_pSchematicFile = nullptr;
    if (!file)
        return false;
    if (!ReadClientSize(*file, g_clientWidth, g_clientHeight)) {
        delete file;
        return false;
    }
    g_pSchematicFile = file;
    return true;
}

bool HasPackageSignature(const CString& path)
{
    CFile file;
    if (!file.Open(path.GetString(), CFile::modeRead) || file.GetLength() < sizeof kPackageSignature)
        return false;
    char tail[sizeof kPackageSignature] = {};
    file.Seek(-int64_t(sizeof tail), CFile::end);
    const bool read = file.Read(tail, UINT(sizeof tail)) == sizeof tail;
    file.Close();
    return read && std::memcmp(tail, kPackageSignature, sizeof tail) == 0;
}

void CEXEApp::LoadEmbeddedSchematic(const CString& programPath)
{
    g_modulePath = programPath;
    // The program as built carries no package: that is the start picture,
    // not a fault to report. A package whose directory is damaged still
    // gets the reader's message.
    if (!HasPackageSignature(programPath)) {
        g_clientWidth = kStartPictureWidth;
        g_clientHeight = kStartPictureHeight;
        return;
    }
    CPackageReader reader;
    std::vector<CFile*> files = reader.Open(programPath);
    reader.ReadEntry(kAppIconEntryName, g_appIconFile, kMaxAppIconBytes);
    if (files.empty()) {
        g_clientWidth = kStartPictureWidth;
        g_clientHeight = kStartPictureHeight;
        return;
    }
    CFile* first = files.front();
    for (size_t i = 1; i < files.size(); ++i)
        delete files[i];
    // The window manager lists the program, and its windows and boxes are
    // titled, by the name its export gave it, from its first box on.
    const CString name = ReadApplicationName(*first);
    if (!name.IsEmpty())
        pf::ui::SetProgramClass(name.std());
    UseSchematicFile(first);
}

int CEXEApp::ExitInstance()
{
    GetGlobalBitmapPool().Clear();
    {
        // The devices stop before the tables go: a callback still running
        // would read freed tables.
        std::lock_guard<pf::RankedRecursiveMutex> engine(pf::EngineMutex());
        GetDirectSoundHost().StopDirectSound();
        GetAsioHost().StopAsioEngine();
        g_midiShutdown();
        FreeSynthTables();
    }
    delete g_pSchematicFile;
    g_pSchematicFile = nullptr;
    g_appIconFile.clear();
    return 0;
}

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(pf::shell::kAboutDialogId, parent) {}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (GetDlgItem(pf::shell::kAboutEditId))
        SetDlgItemText(pf::shell::kAboutEditId, AboutBoxText().GetString());
    SetWindowText(g_aboutTitle.GetString());
    // The text is read, not typed into: the keyboard starts on Close.
    if (CWnd* close = GetDlgItem(IDOK)) {
        close->SetFocus();
        return FALSE;
    }
    return TRUE;
}

void ShowAboutBox()
{
    CAboutDlg dialog(AfxGetMainWnd());
    dialog.DoModal();
}
