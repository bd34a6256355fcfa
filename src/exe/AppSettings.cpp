/*
 * Loads the user's settings into one CAppSettings object, built the first time GetAppSettings is
 * called. The constructor puts its computed defaults in place and then calls Load, which walks
 * kSettingRows and lets ReadRow fill the fields through member pointers, with a field's present
 * value as the fallback. The window placement is a block of bytes that no row kind covers, so it
 * is read on its own. The constructor looks at g_bExportedProduct just once, so that flag must
 * have its final value before the first call of GetAppSettings.
 */
#include "exe/AppSettings.h"

#include <cstring>

#include "exe/AppPaths.h"
#include "exe/ProductFlags.h"
#include "exe/RegistryKey.h"
#include "platform/win32/Paths.h"

namespace {

const char* const kSettingsKey = "Software\\Vorlan\\Patchforge";

// One stored value: its name and the field it fills, by kind. Kinds: flag (4
// bytes, true when not 0), integer (4 bytes, signed), float (8-byte double
// held as float), string, 16-bit (4 bytes, low 16 bits kept).
struct SettingRow {
    const char* name;
    // A Row overload sets one of these five member pointers and leaves the others null, which is
    // how ReadRow tells the kind.
    bool CAppSettings::*flag = nullptr;
    int CAppSettings::*integer = nullptr;
    float CAppSettings::*real = nullptr;
    CString CAppSettings::*text = nullptr;
    WORD CAppSettings::*word = nullptr;
};

// The overloads let the field's declared type choose the kind. Pointers to members of different
// types do not convert into each other, so a table entry for a field of some other type does not
// compile.
SettingRow Row(const char* name, bool CAppSettings::*field)
{
    SettingRow row{name};
    row.flag = field;
    return row;
}

SettingRow Row(const char* name, int CAppSettings::*field)
{
    SettingRow row{name};
    row.integer = field;
    return row;
}

SettingRow Row(const char* name, float CAppSettings::*field)
{
    SettingRow row{name};
    row.real = field;
    return row;
}

SettingRow Row(const char* name, CString CAppSettings::*field)
{
    SettingRow row{name};
    row.text = field;
    return row;
}

SettingRow Row(const char* name, WORD CAppSettings::*field)
{
    SettingRow row{name};
    row.word = field;
    return row;
}

// Every value after "Window Position", in read order.
const SettingRow kSettingRows[] = {
    Row("Toolbox Width",               &CAppSettings::m_toolboxWidth),
    Row("Toolbox Prev Width",          &CAppSettings::m_toolboxPrevWidth),
    Row("Navigator Width",             &CAppSettings::m_navigatorWidth),
    Row("Navigator Prev Width",        &CAppSettings::m_navigatorPrevWidth),
    Row("Order by Group",              &CAppSettings::m_bOrderByGroup),
    Row("Show Modules",                &CAppSettings::m_bShowModules),
    Row("Show Primitives",             &CAppSettings::m_bShowPrimitives),
    Row("Advanced Mode",               &CAppSettings::m_bAdvancedMode),
    Row("Drag Select Enclose",         &CAppSettings::m_bDragSelectEnclose),
    Row("Right-click Out of Module",   &CAppSettings::m_bRightClickOutOfModule),
    Row("Enable Auto Recovery",        &CAppSettings::m_bEnableAutoRecovery),
    Row("Recovery Save Frequency",     &CAppSettings::m_recoverySaveFrequency),
    Row("Enable Auto Link",            &CAppSettings::m_bEnableAutoLink),
    Row("Auto Complete",               &CAppSettings::m_bAutoComplete),
    Row("Complete Delay",              &CAppSettings::m_completeDelay),
    Row("Default Zoom",                &CAppSettings::m_defaultZoom),
    Row("Auto Link Proximity",         &CAppSettings::m_autoLinkProximity),
    Row("Plugins Folder",              &CAppSettings::m_pluginsFolder),
    Row("Output Device",               &CAppSettings::m_outputDevice),
    Row("Link Curvature",              &CAppSettings::m_linkCurvature),
    Row("Navigator Updates",           &CAppSettings::m_navigatorUpdates),
    Row("Show Beta Components",        &CAppSettings::m_bShowBetaComponents),
    Row("Show Measurements in Pixels", &CAppSettings::m_bShowMeasurementsInPixels),
    Row("Last Plugin Name",            &CAppSettings::m_lastPluginName),
    Row("Last Plugins ID",             &CAppSettings::m_lastPluginsId),
    Row("Startup Option",              &CAppSettings::m_startupOption),
    Row("Pgup Out of Module",          &CAppSettings::m_pgupOutOfModule),
    Row("PC Kekbd MIDI Channel",       &CAppSettings::m_pcKeybdMidiChannel),
    Row("MRU List Size",               &CAppSettings::m_mruListSize),
    Row("Compile as you type",         &CAppSettings::m_bCompileAsYouType),
    Row("Animate modules",             &CAppSettings::m_bAnimateModules),
    Row("Auto close properties",       &CAppSettings::m_bAutoCloseProperties),
    Row("Module animation speed",      &CAppSettings::m_moduleAnimationSpeed),
    Row("Links on top",                &CAppSettings::m_bLinksOnTop),
    Row("Last Vendor Name",            &CAppSettings::m_lastVendorName),
    Row("Last Plugin Version",         &CAppSettings::m_lastPluginVersion),
    Row("File Compression",            &CAppSettings::m_bFileCompression),
    Row("Internal",                    &CAppSettings::m_internal),
    Row("Memory over speed",           &CAppSettings::m_bMemoryOverSpeed),
    Row("Show Module Statistics",      &CAppSettings::m_bShowModuleStatistics),
    Row("Exe Folder",                  &CAppSettings::m_exeFolder),
    Row("Last Exe Name",               &CAppSettings::m_lastExeName),
    Row("Last Exe Version",            &CAppSettings::m_lastExeVersion),
    Row("Launch Exe on Completion",    &CAppSettings::m_bLaunchExeOnCompletion),
    Row("Save SSE with schematic",     &CAppSettings::m_bSaveSseWithSchematic),
    Row("Save SSE with plugin",        &CAppSettings::m_bSaveSseWithPlugin),
    Row("Recovery Count",              &CAppSettings::m_recoveryCount),
    Row("Icon Path",                   &CAppSettings::m_iconPath),
    Row("About Text",                  &CAppSettings::m_aboutText),
    Row("Enable Snapshots",            &CAppSettings::m_bEnableSnapshots),
};

// Reads one value over its field, the field's value being the default.
void ReadRow(CRegistryKey& key, const SettingRow& row, CAppSettings& settings)
{
    // Integers pass through DWORD and back, so a default of -1 travels as 0xFFFFFFFF and returns
    // as -1. A 16-bit field keeps the low half: a stored 0x12345 becomes 0x2345.
    if (row.flag)
        settings.*row.flag = key.ReadFlag(row.name, settings.*row.flag) != 0;
    else if (row.integer)
        settings.*row.integer = int(key.ReadDword(row.name, DWORD(settings.*row.integer)));
    else if (row.real)
        settings.*row.real = float(key.ReadDouble(row.name, double(settings.*row.real)));
    else if (row.text)
        settings.*row.text = key.ReadString(row.name, settings.*row.text);
    else if (row.word)
        settings.*row.word = WORD(key.ReadDword(row.name, settings.*row.word) & 0xFFFF);
}

} // namespace

// Also the fallback of the plug-in functions in PluginFolder.cpp when they are given an empty
// folder.
CString DefaultPluginsFolder()
{
    return CString(pf::GetHomeFolder() + pf::kPathSeparator + ".vst");
}

CAppSettings::CAppSettings()
{
    m_pluginsFolder = DefaultPluginsFolder();
    m_lastVendorName = "Patchforge";
    // An exported product skips this default, so its m_exeFolder is filled only by a stored "Exe
    // Folder" value.
    if (!g_bExportedProduct)
        m_exeFolder = GetInstallFolder() + pf::kPathSeparator + "Executables";
    // Must come last: ReadRow takes the fields' present values as defaults, and an assignment
    // after it would overwrite what was stored.
    Load();
}

void CAppSettings::Load()
{
    CRegistryKey key;
    // Without the key the defaults stand, and ReadWindowPosition, which would create the key, is
    // not reached.
    if (!key.Open(kSettingsKey, FALSE, FALSE))
        return;
    // The result is kept so that a placement read from the registry can be told from one that was
    // never filled.
    m_bWindowPlacementRead = ReadWindowPosition();
    for (const SettingRow& row : kSettingRows)
        ReadRow(key, row, *this);
}

// Reads into a local buffer first, so m_windowPlacement changes only when a value of exactly the
// right size was found.
bool CAppSettings::ReadWindowPosition()
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    // Opens the key, or creates it when it does not exist; the disposition that tells which is not
    // used.
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                       &key, &disposition) != ERROR_SUCCESS)
        return false;
    BYTE buffer[sizeof(StoredWindowPlacement)];
    // Goes in as the room in the buffer and comes back as the number of bytes the value holds.
    DWORD size = sizeof buffer;
    const LONG result = RegQueryValueEx(key, "Window Position", nullptr, nullptr, buffer, &size);
    // Closed before the result is examined, so that both ways out release the key.
    RegCloseKey(key);
    // A longer value already fails in the query, but a shorter one succeeds with a smaller size;
    // the size test keeps a partly filled buffer from being copied.
    if (result != ERROR_SUCCESS || size != sizeof buffer)
        return false;
    std::memcpy(&m_windowPlacement, buffer, sizeof buffer);
    return true;
}

CAppSettings& GetAppSettings()
{
    // Built on the first call, which reads the registry; later calls return the same object
    // without reading again.
    static CAppSettings settings;
    return settings;
}
