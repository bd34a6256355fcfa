// CCmdLinePath: splits a file path into drive, folder, file name and
// extension, and makes a relative path absolute against a base folder.
//
// Paths are read with either separator ("\" as stored on Windows, "/") and
// the folder is given back with this system's separator, so a stored
// "Samples\kick.wav" names the same file here. A drive ("C:") is still split
// off when the text has one. A text that does not fit the platform's path
// length leaves every part empty.
#pragma once

#include "platform/mfc/String.h"

class CCmdLinePath {
public:
    explicit CCmdLinePath(const CString& text, bool folderMode = false);
    virtual ~CCmdLinePath() = default;

    // Parses again, replacing every part. In folder mode the whole text
    // names a folder: the folder gets the last component and a trailing
    // separator, name and extension stay empty.
    void Parse(const CString& text, bool folderMode);

    // The folder part is not empty and does not begin with a separator.
    bool IsRelative() const { return m_bRelative; }
    // Drive followed by folder.
    CString GetFolder() const;
    // "." and the extension, or empty when there is none.
    CString GetExtension() const;
    // Name and GetExtension.
    CString GetFileName() const;
    // GetFolder and GetFileName.
    CString GetPath() const;
    // A relative path joined to base and canonicalised ("." and ".."
    // resolved); empty when the path is not relative, base is empty or the
    // result does not fit the platform's path length.
    CString GetAbsolutePath(const CString& base) const;

    // The longest text taken, in bytes (the platform's path limit less its
    // terminator).
    static const int kMaxText;

private:
    CString m_source;     // the text of the last parse
    CString m_drive;      // "C:" or empty
    CString m_folder;     // normally ends in a separator; begins with one when absolute
    CString m_name;       // without extension
    CString m_extension;  // without "."
    bool m_bRelative = false;
};

// The text ending in a separator: one is appended when the text is not empty
// and ends in neither "\" nor "/"; an empty text stays empty.
CString AddTrailingSeparator(const CString& text);
