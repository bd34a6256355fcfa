/*
 * Runs the file and folder choosers: each DoModal packs its choices into a FileDialogRequest,
 * hands it to the back end and keeps the path only when the user went through with it. The name
 * getters cut that kept path up on demand, so they answer empty strings until a DoModal has
 * returned IDOK. Saving has one step more, which completes the name and may ask about replacing a
 * file.
 */
#include "platform/window/dialogs/FileDialog.h"

#include <sys/stat.h>

#include "platform/win32/Locks.h"
#include "platform/window/Layer_p.h"

using namespace pf::ui::detail;

namespace {

bool Exists(const std::string& path)
{
    // Anything stat can reach counts, a folder as well as a file.
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0;
}

WindowRecord* OwnerOf(CWnd* parent)
{
    // Without a parent the main window owns the chooser; with neither, the request goes out with a
    // null owner.
    CWnd* owner = parent ? parent->GetTopLevelParent() : AfxGetMainWnd();
    return owner ? TopLevelOf(WndAccess::RecordOf(owner)) : nullptr;
}

bool Run(const FileDialogRequest& request, std::string& path)
{
    PF_ASSERT_GUI();
    // Lives until the return, so it spans the whole time the chooser is up.
    pf::GraphMutexReleaseScope release;
    // Raised only around the back end's call; each increment needs its decrement, whatever the
    // answer.
    ++L().modalDepth;
    const bool chosen = TheBackend()->RunFileDialog(request, path);
    --L().modalDepth;
    return chosen;
}

size_t NameStart(const CString& path)
{
    const int slash = path.ReverseFind('/');
    // "/a/b.txt" gives 3; a path without a slash is all name and gives 0.
    return slash < 0 ? 0 : size_t(slash + 1);
}

} // namespace

std::vector<std::pair<std::string, std::string>> pf::ui::ParseFileFilter(const std::string& filter)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    // "A|*.a||" splits into "A", "*.a", "" and "": the first pair is kept and the empty second one
    // ends the loop. An odd part left at the end is never read.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty() || parts[i + 1].empty())
            break;
        pairs.emplace_back(parts[i], parts[i + 1]);
    }
    return pairs;
}

CFileDialog::CFileDialog(
    BOOL openFileDialog, LPCTSTR defaultExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter, CWnd* parent)
    : m_ofn{flags, 1, nullptr, nullptr},
      m_open(openFileDialog != FALSE),
      m_defaultExt(defaultExt ? defaultExt : ""),
      m_fileName(fileName ? fileName : ""),
      m_filter(filter ? filter : ""),
      m_pParent(parent)
{ }

INT_PTR CFileDialog::DoModal()
{
    FileDialogRequest request;
    request.open = m_open;
    // The constructor's default flags hold OFN_OVERWRITEPROMPT for opening too, so the flag counts
    // only for a save.
    request.overwritePrompt = !m_open && (m_ofn.Flags & OFN_OVERWRITEPROMPT);
    request.title = m_ofn.lpstrTitle ? m_ofn.lpstrTitle : (m_open ? "Open" : "Save As");
    request.initialPath
        = !m_fileName.empty() ? m_fileName : (m_ofn.lpstrInitialDir ? m_ofn.lpstrInitialDir : "");
    request.defaultExt = m_defaultExt;
    request.filters = pf::ui::ParseFileFilter(m_filter);
    // The index is 1-based, so 0 is taken as the first filter.
    request.filterIndex = int(m_ofn.nFilterIndex ? m_ofn.nFilterIndex : 1);
    request.owner = OwnerOf(m_pParent);
    std::string path;
    if (!Run(request, path))
        return IDCANCEL;
    // A saved name without an extension takes the default one; when that
    // names a file already there, the user is asked before it is replaced.
    if (!m_open && !m_defaultExt.empty()) {
        const size_t slash = path.rfind('/');
        const size_t dot = path.rfind('.');
        // A dot before the last slash belongs to a folder: "/a.b/c" has no extension and becomes
        // "/a.b/c.pfe" with the default "pfe".
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
            path += "." + m_defaultExt;
            // The back end was given the prompt flag but knew only the name without the extension,
            // so the completed name is checked here. Any answer but Yes cancels and leaves m_path
            // as it was.
            if (request.overwritePrompt && Exists(path)) {
                const std::string question = path + " already exists.\nDo you want to replace it?";
                if (::MessageBox(nullptr, question.c_str(), request.title.c_str(), MB_YESNO | MB_ICONWARNING)
                    != IDYES)
                    return IDCANCEL;
            }
        }
    }
    m_path = path;
    return IDOK;
}

CString CFileDialog::GetFileName() const
{
    return m_path.Mid(int(NameStart(m_path)));
}

CString CFileDialog::GetFileExt() const
{
    // Searching the name alone keeps a folder's dot out; "b.tar.gz" gives "gz" here and "b.tar" as
    // the title.
    const CString name = GetFileName();
    const int dot = name.ReverseFind('.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const
{
    const CString name = GetFileName();
    const int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const
{
    const size_t start = NameStart(m_path);
    // The slash itself is dropped: "/a/b.txt" starts its name at 3 and gives "/a".
    return start == 0 ? CString() : m_path.Left(int(start) - 1);
}

CFolderPickerDialog::CFolderPickerDialog(LPCTSTR folder, DWORD flags, CWnd* parent)
    : m_ofn{flags, 1, nullptr, nullptr}, m_folder(folder ? folder : ""), m_pParent(parent)
{ }

INT_PTR CFolderPickerDialog::DoModal()
{
    FileDialogRequest request;
    request.folder = true;
    request.title = m_ofn.lpstrTitle ? m_ofn.lpstrTitle : "Select Folder";
    request.initialPath = m_folder;
    request.owner = OwnerOf(m_pParent);
    std::string path;
    if (!Run(request, path))
        return IDCANCEL;
    m_path = path;
    return IDOK;
}
