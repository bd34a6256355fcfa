/*
 * Finds a usable icon file and derives from its directory the group directory that an icon
 * resource of a Windows program uses. BuildIconGroup does the checking as well as the building, so
 * ReadApplicationIcon uses it as its test, drops the group and gives back the bytes of the file.
 */
#include "files/ExeIcon.h"

#include "platform/mfc/File.h"
#include "platform/win32/Paths.h"

namespace {

constexpr size_t kDirectoryHeader = 6;
constexpr size_t kDirectoryEntry = 16;
constexpr size_t kGroupEntry = 14;

uint32_t ReadLE(const BYTE* at, int bytes)
{
    // Works from the highest byte down: the bytes 0x34 0x12 give 0x1234.
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

void PutLE16(std::vector<BYTE>& out, uint32_t value)
{
    out.push_back(BYTE(value));
    out.push_back(BYTE(value >> 8));
}

// The whole file when it exists and is not larger than an export carries.
std::vector<BYTE> ReadIconFile(const CString& path)
{
    std::vector<BYTE> bytes;
    if (path.IsEmpty())
        return bytes;
    CFile file;
    if (!file.Open(pf::ToNativePath(path.std()).c_str(), CFile::modeRead | CFile::shareDenyNone))
        return bytes;
    try {
        const ULONGLONG length = file.GetLength();
        // An empty or oversized file gives no bytes, just as a missing one does, and a short read
        // is treated alike, so no partial icon is handed on.
        if (length > 0 && length <= kMaxAppIconBytes) {
            bytes.resize(size_t(length));
            if (file.Read(bytes.data(), UINT(length)) != UINT(length))
                bytes.clear();
        }
    } catch (const CFileException&) {
        bytes.clear();
    }
    // Abort closes the file without throwing, so it also suits the path after a failed read.
    file.Abort();
    return bytes;
}

} // namespace

std::vector<BYTE> BuildIconGroup(const std::vector<BYTE>& iconFile)
{
    if (iconFile.size() < kDirectoryHeader)
        return {};
    const BYTE* data = iconFile.data();
    const uint32_t type = ReadLE(data + 2, 2);
    const uint32_t count = ReadLE(data + 4, 2);
    // Two images need 6 + 2 * 16 = 38 bytes. The count comes from two bytes, so the product stays
    // at or below 1,048,560 and cannot overflow.
    if (ReadLE(data, 2) != 0 || type != 1 || count == 0 || iconFile.size() < kDirectoryHeader + kDirectoryEntry * count)
        return {};

    std::vector<BYTE> group;
    group.reserve(kDirectoryHeader + kGroupEntry * count);
    PutLE16(group, 0);
    PutLE16(group, type);
    PutLE16(group, count);
    for (uint32_t index = 0; index < count; ++index) {
        const BYTE* entry = data + kDirectoryHeader + kDirectoryEntry * index;
        const uint32_t size = ReadLE(entry + 8, 4);
        const uint32_t offset = ReadLE(entry + 12, 4);
        // The offset is checked before it is subtracted, so the space left cannot wrap; a 32-bit
        // sum of offset and size could.
        if (size == 0 || offset < kDirectoryHeader || offset > iconFile.size() || size > iconFile.size() - offset)
            return {};
        // The first 12 bytes of an entry are the same in both forms. The file's 4-byte offset then
        // gives way to a 2-byte image number counted from 0, which turns 16 bytes into 14.
        group.insert(group.end(), entry, entry + 12);
        PutLE16(group, index);
    }
    return group;
}

std::vector<BYTE> ReadApplicationIcon(const CString& chosenPath, const CString& defaultPath)
{
    // A chosen file that is missing or malformed yields an empty group, and the default gets its
    // turn.
    for (const CString& path : {chosenPath, defaultPath}) {
        std::vector<BYTE> file = ReadIconFile(path);
        if (!BuildIconGroup(file).empty())
            return file;
    }
    return {};
}
