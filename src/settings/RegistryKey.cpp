/*
 * Reads registry values through a remembered root and path rather than an open handle. Open checks
 * that the key can be reached and stores its path; the read methods then open it afresh through
 * OpenStored, query and close. Numbers go through ReadExact, strings through a type check first,
 * and a failure on the way yields the caller's default. The last error is shared by all calls, so
 * it describes the latest registry call.
 */
#include "settings/RegistryKey.h"

#include <cstring>

CRegistryKey::CRegistryKey() : m_lastError(ERROR_SUCCESS), m_hRootKey(HKEY_CURRENT_USER), m_bSkipFlush(1) {}

// The last error is left as it was.
void CRegistryKey::Reset()
{
    m_path.Empty();
    m_hRootKey = HKEY_CURRENT_USER;
    m_bSkipFlush = 1;
}

BOOL CRegistryKey::SetRoot(HKEY key)
{
    if (key != HKEY_CLASSES_ROOT && key != HKEY_CURRENT_USER && key != HKEY_LOCAL_MACHINE && key != HKEY_USERS)
        return FALSE;
    m_hRootKey = key;
    return TRUE;
}

BOOL CRegistryKey::Open(const char* path, BOOL create, BOOL readOnly)
{
    // Selecting the root makes no registry call, so the last error keeps its earlier value.
    if (!path || !*path) {
        m_path.Empty();
        return TRUE;
    }
    HKEY key = nullptr;
    if (create) {
        DWORD disposition = 0;
        m_lastError = RegCreateKeyEx(m_hRootKey, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                     &key, &disposition);
    } else {
        m_lastError = RegOpenKeyEx(m_hRootKey, path, 0, readOnly ? KEY_QUERY_VALUE : KEY_ALL_ACCESS, &key);
    }
    if (m_lastError != ERROR_SUCCESS)
        return FALSE;
    // The path is stored only after success; a failed Open leaves later reads on the previous key.
    m_path = path;
    if (!m_bSkipFlush)
        RegFlushKey(key);
    RegCloseKey(key);
    return TRUE;
}

HKEY CRegistryKey::OpenStored(REGSAM access)
{
    HKEY key = nullptr;
    m_lastError = RegOpenKeyEx(m_hRootKey, m_path, 0, access, &key);
    return m_lastError == ERROR_SUCCESS ? key : nullptr;
}

// The result 0 is also the number of REG_NONE, so the last error is needed to tell such a value
// from a failure.
DWORD CRegistryKey::GetValueType(const char* name)
{
    HKEY key = OpenStored(KEY_QUERY_VALUE);
    if (!key)
        return 0;
    DWORD type = 0;
    m_lastError = RegQueryValueEx(key, name, nullptr, &type, nullptr, nullptr);
    RegCloseKey(key);
    return m_lastError == ERROR_SUCCESS ? type : 0;
}

CString CRegistryKey::ReadString(const char* name, const char* defaultValue)
{
    const DWORD type = GetValueType(name);
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return CString(defaultValue);
    HKEY key = OpenStored(KEY_READ);
    if (!key)
        return CString(defaultValue);
    char buffer[kMaxStringBytes];
    DWORD size = sizeof buffer;
    // A string longer than the buffer makes the query fail, so it reads as the default and is not
    // cut short.
    m_lastError = RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (m_lastError != ERROR_SUCCESS)
        return CString(defaultValue);
    // The text ends at its terminator or at the last byte stored.
    const void* end = std::memchr(buffer, 0, size);
    // The bytes "ab" followed by a zero give length 2, and so do the same two bytes stored without
    // a terminator.
    return CString(buffer, end ? int(static_cast<const char*>(end) - buffer) : int(size));
}

bool CRegistryKey::ReadExact(const char* name, void* data, DWORD size)
{
    HKEY key = OpenStored(KEY_READ);
    if (!key)
        return false;
    // Callers may ask for at most 8 bytes, the size of this buffer.
    BYTE buffer[8];
    // Passing the wanted width as the capacity makes a longer value fail. A shorter one passes the
    // query and is refused by the comparison below, with the last error still at success.
    DWORD stored = size;
    m_lastError = RegQueryValueEx(key, name, nullptr, nullptr, buffer, &stored);
    RegCloseKey(key);
    if (m_lastError != ERROR_SUCCESS || stored != size)
        return false;
    std::memcpy(data, buffer, size);
    return true;
}

DWORD CRegistryKey::ReadDword(const char* name, DWORD defaultValue)
{
    DWORD value = 0;
    return ReadExact(name, &value, sizeof value) ? value : defaultValue;
}

BOOL CRegistryKey::ReadFlag(const char* name, BOOL defaultValue)
{
    DWORD value = 0;
    return ReadExact(name, &value, sizeof value) ? BOOL(value) : defaultValue;
}

double CRegistryKey::ReadDouble(const char* name, double defaultValue)
{
    double value = 0;
    return ReadExact(name, &value, sizeof value) ? value : defaultValue;
}
