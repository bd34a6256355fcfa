/*
 * Fills the settings object from the registry by walking a table that pairs value names with
 * member pointers. The constructor puts the defaults into the fields, Load then visits the rows,
 * and RowReader picks the read by the field's type, handing over the field's present value as the
 * fallback. The window placement is a binary record and takes its own route through the registry
 * calls. The first call of GetAppSettings sets all this off, so g_bExportedProduct has to be
 * settled by then.
 */
#include "settings/AppSettings.h"

#include <cstring>
#include <variant>

#include "settings/AppPaths.h"
#include "settings/ProductFlags.h"
#include "settings/RegistryKey.h"
#include "platform/win32/Paths.h"

namespace {

const char* const kAppSettingsKey = "Software\\Vorlan\\Patchforge";

// One stored value: its name and the field it fills, by kind. Kinds: flag (4
// bytes, true when not 0), integer (4 bytes, signed), float (8-byte double
// held as float), string, 16-bit (4 bytes, low 16 bits kept).
struct SettingRow {
    // The registry value is looked up under exactly this text, odd spellings included; a respelled
    // row would miss the stored value and leave the default in place.
    const char* name;
    // The alternative held here selects the RowReader overload, so a new alternative needs an
    // overload there, or the std::visit in Load does not compile.
    std::variant<bool CAppSettings::*, int CAppSettings::*, float CAppSettings::*, CString CAppSettings::*,
                 WORD CAppSettings::*>
        field;
};

// Every value after "Window Position", in read order.
const SettingRow kSettingRows[] = {
    {"Toolbox Width",               &CAppSettings::m_toolboxWidth},
    {"Toolbox Prev Width",          &CAppSettings::m_toolboxPrevWidth},
    {"Navigator Width",             &CAppSettings::m_navigatorWidth},
    {"Navigator Prev Width",        &CAppSettings::m_navigatorPrevWidth},
    {"Order by Group",              &CAppSettings::m_bOrderByGroup},
    {"Show Modules",                &CAppSettings::m_bShowModules},
    {"Show Primitives",             &CAppSettings::m_bShowPrimitives},
    {"Advanced Mode",               &CAppSettings::m_bAdvancedMode},
    {"Drag Select Enclose",         &CAppSettings::m_bDragSelectEnclose},
    {"Right-click Out of Module",   &CAppSettings::m_bRightClickOutOfModule},
    {"Enable Auto Recovery",        &CAppSettings::m_bEnableAutoRecovery},
    {"Recovery Save Frequency",     &CAppSettings::m_recoverySaveFrequency},
    {"Enable Auto Link",            &CAppSettings::m_bEnableAutoLink},
    {"Auto Complete",               &CAppSettings::m_bAutoComplete},
    {"Complete Delay",              &CAppSettings::m_completeDelay},
    {"Default Zoom",                &CAppSettings::m_defaultZoom},
    {"Auto Link Proximity",         &CAppSettings::m_autoLinkProximity},
    {"Plugins Folder",              &CAppSettings::m_pluginsFolder},
    {"Output Device",               &CAppSettings::m_outputDevice},
    {"Link Curvature",              &CAppSettings::m_linkCurvature},
    {"Navigator Updates",           &CAppSettings::m_navigatorUpdates},
    {"Show Beta Components",        &CAppSettings::m_bShowBetaComponents},
    {"Show Measurements in Pixels", &CAppSettings::m_bShowMeasurementsInPixels},
    {"Last Plugin Name",            &CAppSettings::m_lastPluginName},
    {"Last Plugins ID",             &CAppSettings::m_lastPluginsId},
    {"Startup Option",              &CAppSettings::m_startupOption},
    {"Pgup Out of Module",          &CAppSettings::m_pgupOutOfModule},
    {"PC Kekbd MIDI Channel",       &CAppSettings::m_pcKeybdMidiChannel},
    {"MRU List Size",               &CAppSettings::m_mruListSize},
    {"Compile as you type",         &CAppSettings::m_bCompileAsYouType},
    {"Animate modules",             &CAppSettings::m_bAnimateModules},
    {"Auto close properties",       &CAppSettings::m_bAutoCloseProperties},
    {"Module animation speed",      &CAppSettings::m_moduleAnimationSpeed},
    {"Links on top",                &CAppSettings::m_bLinksOnTop},
    {"Last Vendor Name",            &CAppSettings::m_lastVendorName},
    {"Last Plugin Version",         &CAppSettings::m_lastPluginVersion},
    {"File Compression",            &CAppSettings::m_bFileCompression},
    {"Internal",                    &CAppSettings::m_internal},
    {"Memory over speed",           &CAppSettings::m_bMemoryOverSpeed},
    {"Show Module Statistics",      &CAppSettings::m_bShowModuleStatistics},
    {"Exe Folder",                  &CAppSettings::m_exeFolder},
    {"Last Exe Name",               &CAppSettings::m_lastExeName},
    {"Last Exe Version",            &CAppSettings::m_lastExeVersion},
    {"Launch Exe on Completion",    &CAppSettings::m_bLaunchExeOnCompletion},
    {"Save SSE with schematic",     &CAppSettings::m_bSaveSseWithSchematic},
    {"Save SSE with plugin",        &CAppSettings::m_bSaveSseWithPlugin},
    {"Recovery Count",              &CAppSettings::m_recoveryCount},
    {"Icon Path",                   &CAppSettings::m_iconPath},
    {"About Text",                  &CAppSettings::m_aboutText},
    {"Enable Snapshots",            &CAppSettings::m_bEnableSnapshots},
};

// Reads one value over its field, the field's value being the default.
struct RowReader {
    CRegistryKey& key;
    const char* name;
    CAppSettings& settings;

    void operator()(bool CAppSettings::*flag) const
    {
        settings.*flag = key.ReadFlag(name, settings.*flag) != 0;
    }
    void operator()(int CAppSettings::*integer) const
    {
        // The round trip through DWORD keeps negative numbers: a default of -1 goes in as
        // 0xFFFFFFFF and comes back as -1 when nothing usable is stored.
        settings.*integer = int(key.ReadDword(name, DWORD(settings.*integer)));
    }
    void operator()(float CAppSettings::*real) const
    {
        settings.*real = float(key.ReadDouble(name, double(settings.*real)));
    }
    void operator()(CString CAppSettings::*text) const
    {
        // The default passed in is the field's own text. ReadString builds a separate string from
        // it before the assignment replaces the field.
        settings.*text = key.ReadString(name, settings.*text);
    }
    void operator()(WORD CAppSettings::*word) const
    {
        // A stored 0x10001 becomes 1, because the upper half is dropped without an error.
        settings.*word = WORD(key.ReadDword(name, settings.*word) & 0xFFFF);
    }
};

} // namespace

// Load has to come last: it falls back on whatever the fields hold, and defaults assigned after it
// would overwrite the stored values.
CAppSettings::CAppSettings()
{
    m_lastVendorName = "Patchforge";
    // In an exported product the field stays empty unless the registry holds a value, and the home
    // and install folders are not looked up here.
    if (!g_bExportedProduct)
        m_exeFolder = DefaultExeFolder();
    Load();
}

// The install folder is asked for only when there is no home folder, since that lookup can bring
// up a message box.
CString DefaultExeFolder()
{
    const std::string home = pf::GetHomeFolder();
    if (home.empty())
        return GetInstallFolder() + pf::kPathSeparator + "Executables";
    return CString(home.c_str()) + pf::kPathSeparator + "Patchforge" + pf::kPathSeparator +
           "Executables";
}

void CAppSettings::Load()
{
    CRegistryKey key;
    // With the create flag off, a first run without the key ends here and leaves the registry as
    // it was. This test must precede ReadWindowPosition, which would create the key.
    if (!key.Open(kAppSettingsKey, FALSE, FALSE))
        return;
    // ReadWindowPosition reports its success but does not set this flag itself, so another caller
    // has to record the result.
    m_bWindowPlacementRead = ReadWindowPosition();
    for (const SettingRow& row : kSettingRows)
        std::visit(RowReader{key, row.name, *this}, row.field);
}

bool CAppSettings::ReadWindowPosition()
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    // This call creates a missing key, unlike the open in Load. The disposition, which tells
    // created from opened, is not used.
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kAppSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                       &key, &disposition) != ERROR_SUCCESS)
        return false;
    BYTE buffer[sizeof(StoredWindowPlacement)];
    DWORD size = sizeof buffer;
    const LONG result = RegQueryValueEx(key, "Window Position", nullptr, nullptr, buffer, &size);
    RegCloseKey(key);
    // A longer record already fails the query because it does not fit the buffer; a shorter one
    // succeeds with a smaller size and is caught by the second test. Reading into a local buffer
    // keeps the old placement intact in both cases.
    if (result != ERROR_SUCCESS || size != sizeof buffer)
        return false;
    std::memcpy(&m_windowPlacement, buffer, sizeof buffer);
    return true;
}

CAppSettings& GetAppSettings()
{
    // A local static is constructed once even if several threads make the first call together; the
    // later ones wait until the registry has been read.
    static CAppSettings settings;
    return settings;
}
