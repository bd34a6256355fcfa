// CRegistryKey: reads values below one key of the registry. The key is
// opened again for every read, so a reader never holds a registry handle.
//
// Numbers are read only when the stored value has exactly the width asked
// for (4 bytes for ReadDword and ReadFlag, 8 for ReadDouble); a longer or a
// shorter value reads as the default, so no result is ever made of bytes
// that were not stored. The value's type is not looked at for numbers.
#pragma once

#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"
#include "platform/win32/Registry.h"

class CRegistryKey {
public:
    CRegistryKey();

    // Back to the state of construction: the current user's part, no path,
    // flushing skipped.
    void Reset();

    // Takes one of the four predefined roots; TRUE when it was one.
    BOOL SetRoot(HKEY key);

    // Makes path (below the root) the key that later reads use: created or
    // opened when create is set, else opened, read-only asking query access
    // only. An empty path selects the root itself. FALSE (last error set)
    // when the key could not be opened or created.
    BOOL Open(const char* path, BOOL create, BOOL readOnly);

    // The registry type of the value; 0 when the key or value cannot be read.
    DWORD GetValueType(const char* name);

    // A plain or expandable string of at most 255 bytes with its terminator,
    // unchanged (references to the environment are not expanded); otherwise
    // the default.
    CString ReadString(const char* name, const char* defaultValue);
    DWORD ReadDword(const char* name, DWORD defaultValue);
    BOOL ReadFlag(const char* name, BOOL defaultValue);
    double ReadDouble(const char* name, double defaultValue);

    LONG GetLastError() const { return m_lastError; }
    HKEY GetRoot() const { return m_hRootKey; }
    const CString& GetPath() const { return m_path; }

    static constexpr DWORD kMaxStringBytes = 255;

private:
    // Opens the stored path; null on failure (last error set).
    HKEY OpenStored(REGSAM access);
    // Reads the value only when it has exactly size bytes.
    bool ReadExact(const char* name, void* data, DWORD size);

    LONG m_lastError;
    HKEY m_hRootKey;
    BYTE m_bSkipFlush;   // while 1, Open does not flush the key it opened
    CString m_path;
};
