// The file chooser (open and save) and the folder chooser, shown modally by
// the back end. Filters are written as the class library writes them:
// "Schematic (*.pfe)|*.pfe|All Files (*.*)|*.*||". A save with
// OFN_OVERWRITEPROMPT asks before it replaces a file. Without a display the
// choosers answer IDCANCEL (or what the test driver says).
//
// Everything here runs on the GUI thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/mfc/MessageBox.h"
#include "platform/mfc/String.h"
#include "platform/window/WinDefs.h"

class CWnd;

namespace pf::ui {

// A filter text as (name, patterns) pairs in order: only whole pairs, a
// name and its patterns both given; reading stops at the first pair that is
// not (the closing "||" among them). [any]
std::vector<std::pair<std::string, std::string>> ParseFileFilter(const std::string& filter);

} // namespace pf::ui

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

// The choices of a chooser, with the class library's field names.
struct OPENFILENAME {
    DWORD Flags;
    DWORD nFilterIndex;     // 1-based
    LPCSTR lpstrTitle;      // null: the chooser's own title
    LPCSTR lpstrInitialDir; // null: the current folder
};

class CFileDialog {
public:
    CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt = nullptr, LPCTSTR fileName = nullptr,
        DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr,
        CWnd* parent = nullptr);
    virtual ~CFileDialog() = default;

    // IDOK with a chosen file, else IDCANCEL. [gui]
    virtual INT_PTR DoModal();
    CString GetPathName() const { return m_path; }
    // The name after the last folder separator.
    CString GetFileName() const;
    // The extension without its dot; empty when there is none.
    CString GetFileExt() const;
    // The name without its extension.
    CString GetFileTitle() const;
    CString GetFolderPath() const;

    OPENFILENAME m_ofn;

private:
    bool m_open;
    std::string m_defaultExt;
    std::string m_fileName;
    std::string m_filter;
    CWnd* m_pParent;
    CString m_path;
};

class CFolderPickerDialog {
public:
    explicit CFolderPickerDialog(LPCTSTR folder = nullptr, DWORD flags = 0, CWnd* parent = nullptr);
    virtual ~CFolderPickerDialog() = default;

    // IDOK with a chosen folder, else IDCANCEL. [gui]
    virtual INT_PTR DoModal();
    CString GetPathName() const { return m_path; }
    CString GetFolderPath() const { return m_path; }

    OPENFILENAME m_ofn;

private:
    std::string m_folder;
    CWnd* m_pParent;
    CString m_path;
};
