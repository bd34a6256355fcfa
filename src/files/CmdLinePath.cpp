/*
 * Takes a path text apart and joins it again. Parse drops one pair of enclosing quotes, lets Split
 * cut the text at the drive, the last separator and the last dot, and converts the folder to this
 * system's separator; the getters put the parts back together. GetAbsolutePath adds a base folder
 * and has Canonicalise resolve the result by its text alone, without looking at the disk.
 */
#include "files/CmdLinePath.h"

#include <climits>
#include <string>
#include <vector>

#include "platform/win32/Paths.h"

const int CCmdLinePath::kMaxText = PATH_MAX - 1;

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool IsDrive(const std::string& component)
{
    return component.size() == 2 && component[1] == ':';
}

// The parts of a path as the Windows library splits them: drive, folder up
// to and including its last separator, file name, extension with its ".".
struct SplitPath {
    std::string drive, folder, name, extension;
};

// "C:\Samples\kick.v2.wav" gives drive "C:", folder "\Samples\", name "kick.v2" and extension
// ".wav". The four parts joined give the text back unchanged.
SplitPath Split(const std::string& path)
{
    SplitPath parts;
    std::string rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        parts.drive = rest.substr(0, 2);
        rest.erase(0, 2);
    }
    // The folder is cut off before the dot is looked for, so the dot in "v1.2\kick" does not start
    // an extension.
    const size_t lastSeparator = rest.find_last_of("\\/");
    if (lastSeparator != std::string::npos) {
        parts.folder = rest.substr(0, lastSeparator + 1);
        rest.erase(0, lastSeparator + 1);
    }
    // A leading dot names a hidden file and a trailing dot belongs to the
    // name; neither starts an extension here.
    const size_t dot = rest.find_last_of('.');
    if (dot != std::string::npos && dot > 0 && dot + 1 < rest.size()) {
        parts.name = rest.substr(0, dot);
        parts.extension = rest.substr(dot);
    } else {
        parts.name = rest;
    }
    return parts;
}

// Resolves "." and ".." lexically and drops empty components; a leading
// separator, a leading drive and a trailing separator are kept, and ".."
// never climbs above them.
std::string Canonicalise(const std::string& path)
{
    const bool absolute = !path.empty() && path[0] == pf::kPathSeparator;
    const bool folder = !path.empty() && path.back() == pf::kPathSeparator;
    std::vector<std::string> parts;
    size_t pos = 0;
    // After the last part, pos is one past the size and the loop ends. A pos equal to the size,
    // after a trailing separator, yields one empty part that is skipped.
    while (pos <= path.size()) {
        size_t end = path.find(pf::kPathSeparator, pos);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // With "/" as separator, "a/b/../../../c" becomes "../c", because nothing is left to
            // remove for the third "..". In "/a/../../c" and "C:/../c" the surplus ".." is
            // dropped, giving "/c" and "C:/c".
            const bool atDriveRoot = parts.size() == 1 && IsDrive(parts[0]);
            if (!parts.empty() && parts.back() != ".." && !atDriveRoot)
                parts.pop_back();
            else if (!absolute && !atDriveRoot)
                parts.push_back(part);   // a relative path keeps climbing
            continue;
        }
        parts.push_back(part);
    }
    std::string out = absolute ? std::string(1, pf::kPathSeparator) : std::string();
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out.push_back(pf::kPathSeparator);
        out += parts[i];
    }
    // Without parts nothing is added: "/" is already complete, and "a/../" must become empty,
    // since a lone separator would turn it into the root.
    if (folder && !parts.empty())
        out.push_back(pf::kPathSeparator);
    return out;
}

} // namespace

CString AddTrailingSeparator(const CString& text)
{
    if (text.IsEmpty() || IsSeparator(text.GetAt(text.GetLength() - 1)))
        return text;
    return text + pf::kPathSeparator;
}

CCmdLinePath::CCmdLinePath(const CString& text, bool folderMode)
{
    Parse(text, folderMode);
}

void CCmdLinePath::Parse(const CString& text, bool folderMode)
{
    m_drive.Empty();
    m_folder.Empty();
    m_name.Empty();
    m_extension.Empty();
    m_bRelative = false;
    m_source = text;

    std::string buffer = text.std();
    // Enclosing quotes count towards the length here. A text that is too long leaves the parts as
    // just emptied.
    if (buffer.size() > size_t(kMaxText))
        return;
    // The size test keeps a lone quote from serving as both the opening and the closing one.
    if (buffer.size() >= 2 && buffer.front() == '"' && buffer.back() == '"')
        buffer = buffer.substr(1, buffer.size() - 2);
    if (buffer.empty())
        return;

    const SplitPath parts = Split(buffer);
    m_drive = parts.drive;
    m_folder = pf::ToNativePath(parts.folder);
    // A bare file name has no folder and so does not count as relative; GetAbsolutePath gives an
    // empty text for it.
    if (!m_folder.IsEmpty())
        m_bRelative = m_folder.GetAt(0) != pf::kPathSeparator;
    if (folderMode) {
        // Split took the last component for a file name, so it is joined on again with its dot:
        // "Samples\kit.v2" was cut into "kit" and ".v2" and ends as folder "Samples/kit.v2/" where
        // the separator is "/".
        m_folder = AddTrailingSeparator(AddTrailingSeparator(m_folder) + CString(parts.name) + CString(parts.extension));
        return;
    }
    m_name = parts.name;
    if (!m_name.IsEmpty()) {
        m_extension = parts.extension;
        // Split leaves the dot on the extension; it is stored without one, and GetExtension puts
        // it back.
        m_extension.Remove('.');
    }
}

CString CCmdLinePath::GetFolder() const
{
    return m_drive + m_folder;
}

CString CCmdLinePath::GetExtension() const
{
    return m_extension.IsEmpty() ? CString() : "." + m_extension;
}

CString CCmdLinePath::GetFileName() const
{
    return m_name + GetExtension();
}

CString CCmdLinePath::GetPath() const
{
    return GetFolder() + GetFileName();
}

CString CCmdLinePath::GetAbsolutePath(const CString& base) const
{
    if (!m_bRelative || base.IsEmpty())
        return CString();
    const std::string joined = pf::ToNativePath((AddTrailingSeparator(base) + GetPath()).std());
    const std::string canonical = Canonicalise(joined);
    // The length is tested after resolving, so a joined text over the limit still passes when ".."
    // shortens it enough.
    if (canonical.empty() || canonical.size() > size_t(kMaxText))
        return CString();
    return CString(canonical);
}
