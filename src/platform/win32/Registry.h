// The registry: a store of keys and typed values with the calls and result
// codes of the Windows registry, kept in two files of the 8-bit .reg text
// format (RegistryFile.h):
//
// - the current user's part (HKEY_CURRENT_USER):
//   ${XDG_CONFIG_HOME:-~/.config}/Vorlan/Patchforge/settings.reg
// - the machine's part (HKEY_LOCAL_MACHINE): the file named by
//   $PF_MACHINE_SETTINGS, else "patchforge-machine.reg" beside the program
//   when it exists, else /etc/Vorlan/Patchforge/machine.reg.
//
// Key paths keep their Windows form ("Software\Vorlan\Patchforge"); key and
// value names compare without regard to ASCII case. Each value keeps its type
// and its exact bytes, so a reader sees the length that was stored.
//
// A change is written to its file before the call returns, as a save
// replaces a file (pf::ReplaceFileContents: a failed or killed write leaves
// the previous file whole, and a power cut after the call does not bring it
// back); when the write fails the change is undone and the call fails. A
// file that cannot be read as a store reads as a store without keys; it is
// kept beside the new file as "<name>.corrupt" when a change replaces it.
// The files are read again when they change on disk, and the file names are
// taken from the environment at every call.
//
// The classes root and the users' part have no file: keys cannot be opened
// or created under them. All calls are thread-safe. [any]
#pragma once

#include <string>

#include "platform/mfc/Types.h"
#include "platform/win32/Errors.h"

struct HKEY__;
typedef HKEY__* HKEY;
typedef DWORD REGSAM;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u)))

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_QWORD = 11;

// Access rights of an opened key.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Creation options and dispositions.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key below key (a predefined root or an opened key); an
// empty or null subKey opens key itself again.
LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM desired, HKEY* result);

// Opens the key, creating it (and every missing key above it) first when it
// does not exist. keyClass and securityAttributes are not kept.
LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options, REGSAM desired,
                    const void* securityAttributes, HKEY* result, DWORD* disposition);

// Gives the value's type and bytes. With data null only the type and the
// size are given. When *dataSize is smaller than the value: ERROR_MORE_DATA,
// *dataSize set to the value's size and data untouched. A null or empty name
// is the key's default value. Needs KEY_QUERY_VALUE.
LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* dataSize);

// Stores the bytes under the name with the type, replacing any value of that
// name. Names may not hold control characters. Needs KEY_SET_VALUE.
LONG RegSetValueEx(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD dataSize);

// Removes the value. Needs KEY_SET_VALUE.
LONG RegDeleteValue(HKEY key, const char* valueName);

// Changes are already on disk when the changing call returns; this only
// checks the handle.
LONG RegFlushKey(HKEY key);

// Releases an opened key; predefined roots are accepted and stay valid.
LONG RegCloseKey(HKEY key);

namespace pf {

// The files of the two parts as the store will use them now.
std::string UserSettingsFile();
std::string MachineSettingsFile();

} // namespace pf
