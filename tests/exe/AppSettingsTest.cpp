/*
 * Checks how CAppSettings fills its fields from registry values when it is constructed. Settings()
 * is the table that drives most tests: it pairs a value name with a kind, a default and a getter
 * that turns the field into text, and WaysToStore() gives for a kind the stored forms and the text
 * expected back. A test stores bytes through StoreValue(), constructs a CAppSettings and compares
 * the getter's text. The settings files on disk, the message record and g_bExportedProduct are
 * shared state, so the fixture resets them around each test and the values have to be stored
 * before the object is constructed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "settings/AppSettings.h"
#include "settings/ProductFlags.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Registry.h"

namespace fs = std::filesystem;

namespace {

const char* const kKey = "Software\\Vorlan\\Patchforge";

// Groups the settings by how their bytes are read, not by the C++ type alone: flags and integers
// are both stored in four bytes, but a stored 2 reads as 1 for a flag.
enum Kind { kFlagKind, kIntegerKind, kFloatKind, kStringKind, kWordKind };

// The overload is chosen by the declared type of the member, so one getter macro serves the whole
// table and the tests can compare plain strings.
std::string Str(bool v) { return v ? "1" : "0"; }
std::string Str(int v) { return std::to_string(v); }
std::string Str(WORD v) { return std::to_string(v); }
std::string Str(const CString& v) { return v.std(); }
std::string Str(float v)
{
    char text[32];
    // %g drops trailing zeros, so 0.5 becomes "0.5" and 8 becomes "8", the spelling used in the
    // table; std::to_string would give "0.500000".
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
}

// One row of the table: the registry value name as stored, the rule it is read by, the text of its
// default and the getter for its field.
struct Setting {
    const char* name;
    Kind kind;
    std::string defaultText;   // "~" stands for the home folder
    std::function<std::string(const CAppSettings&)> get;
};

// Makes a getter for one member. The lambda captures nothing, so the same table row works for
// whatever CAppSettings object a test constructs.
#define FIELD(member) [](const CAppSettings& s) { return Str(s.member); }

// Every value with its kind and default, in read order.
const std::vector<Setting>& Settings()
{
    // The names go to StoreValue() as they stand, so a spelling such as "PC Kekbd MIDI Channel"
    // has to match the one the settings read; correcting it here alone would make its rows fail. A
    // new setting needs a row here to be covered by the tests that loop over the table.
    static const std::vector<Setting> settings = {
        {"Toolbox Width",               kIntegerKind, "285",        FIELD(m_toolboxWidth)},
        {"Toolbox Prev Width",          kIntegerKind, "-1",         FIELD(m_toolboxPrevWidth)},
        {"Navigator Width",             kIntegerKind, "170",        FIELD(m_navigatorWidth)},
        {"Navigator Prev Width",        kIntegerKind, "-1",         FIELD(m_navigatorPrevWidth)},
        {"Order by Group",              kFlagKind,    "1",          FIELD(m_bOrderByGroup)},
        {"Show Modules",                kFlagKind,    "1",          FIELD(m_bShowModules)},
        {"Show Primitives",             kFlagKind,    "1",          FIELD(m_bShowPrimitives)},
        {"Advanced Mode",               kFlagKind,    "1",          FIELD(m_bAdvancedMode)},
        {"Drag Select Enclose",         kFlagKind,    "1",          FIELD(m_bDragSelectEnclose)},
        {"Right-click Out of Module",   kFlagKind,    "0",          FIELD(m_bRightClickOutOfModule)},
        {"Enable Auto Recovery",        kFlagKind,    "0",          FIELD(m_bEnableAutoRecovery)},
        {"Recovery Save Frequency",     kIntegerKind, "30",         FIELD(m_recoverySaveFrequency)},
        {"Enable Auto Link",            kFlagKind,    "1",          FIELD(m_bEnableAutoLink)},
        {"Auto Complete",               kFlagKind,    "1",          FIELD(m_bAutoComplete)},
        {"Complete Delay",              kIntegerKind, "350",        FIELD(m_completeDelay)},
        {"Default Zoom",                kFloatKind,   "8",          FIELD(m_defaultZoom)},
        {"Auto Link Proximity",         kIntegerKind, "8",          FIELD(m_autoLinkProximity)},
        // Unset: the plug-in folders of a desktop are searched.
        {"Plugins Folder",              kStringKind,  "",           FIELD(m_pluginsFolder)},
        {"Output Device",               kIntegerKind, "0",          FIELD(m_outputDevice)},
        {"Link Curvature",              kFloatKind,   "0.5",        FIELD(m_linkCurvature)},
        {"Navigator Updates",           kIntegerKind, "2",          FIELD(m_navigatorUpdates)},
        {"Show Beta Components",        kFlagKind,    "0",          FIELD(m_bShowBetaComponents)},
        {"Show Measurements in Pixels", kFlagKind,    "1",          FIELD(m_bShowMeasurementsInPixels)},
        {"Last Plugin Name",            kStringKind,  "",           FIELD(m_lastPluginName)},
        {"Last Plugins ID",             kStringKind,  "",           FIELD(m_lastPluginsId)},
        {"Startup Option",              kIntegerKind, "0",          FIELD(m_startupOption)},
        {"Pgup Out of Module",          kIntegerKind, "0",          FIELD(m_pgupOutOfModule)},
        {"PC Kekbd MIDI Channel",       kWordKind,    "1",          FIELD(m_pcKeybdMidiChannel)},
        {"MRU List Size",               kIntegerKind, "4",          FIELD(m_mruListSize)},
        {"Compile as you type",         kFlagKind,    "0",          FIELD(m_bCompileAsYouType)},
        {"Animate modules",             kFlagKind,    "1",          FIELD(m_bAnimateModules)},
        {"Auto close properties",       kFlagKind,    "1",          FIELD(m_bAutoCloseProperties)},
        {"Module animation speed",      kIntegerKind, "3",          FIELD(m_moduleAnimationSpeed)},
        {"Links on top",                kFlagKind,    "0",          FIELD(m_bLinksOnTop)},
        {"Last Vendor Name",            kStringKind,  "Patchforge", FIELD(m_lastVendorName)},
        {"Last Plugin Version",         kIntegerKind, "1",          FIELD(m_lastPluginVersion)},
        {"File Compression",            kFlagKind,    "1",          FIELD(m_bFileCompression)},
        {"Internal",                    kIntegerKind, "0",          FIELD(m_internal)},
        {"Memory over speed",           kFlagKind,    "0",          FIELD(m_bMemoryOverSpeed)},
        {"Show Module Statistics",      kFlagKind,    "0",          FIELD(m_bShowModuleStatistics)},
        {"Exe Folder",                  kStringKind,  "",           FIELD(m_exeFolder)},
        {"Last Exe Name",               kStringKind,  "",           FIELD(m_lastExeName)},
        {"Last Exe Version",            kIntegerKind, "1",          FIELD(m_lastExeVersion)},
        {"Launch Exe on Completion",    kFlagKind,    "1",          FIELD(m_bLaunchExeOnCompletion)},
        {"Save SSE with schematic",     kFlagKind,    "0",          FIELD(m_bSaveSseWithSchematic)},
        {"Save SSE with plugin",        kFlagKind,    "1",          FIELD(m_bSaveSseWithPlugin)},
        {"Recovery Count",              kIntegerKind, "0",          FIELD(m_recoveryCount)},
        {"Icon Path",                   kStringKind,  "",           FIELD(m_iconPath)},
        {"About Text",                  kStringKind,  "",           FIELD(m_aboutText)},
        {"Enable Snapshots",            kFlagKind,    "0",          FIELD(m_bEnableSnapshots)},
    };
    return settings;
}

#undef FIELD

// Lowest byte first, the order of a registry DWORD: 70000 is 0x00011170 and becomes 70 11 01 00.
std::vector<BYTE> Dword(DWORD v) { return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}; }
// Copies the bits of the double unchanged, which gives the eight bytes a float setting is stored
// in.
std::vector<BYTE> Double(double v)
{
    std::vector<BYTE> bytes(8);
    std::memcpy(bytes.data(), &v, 8);
    return bytes;
}
// The closing zero is part of the stored data and counts towards its size, so a text of 254
// characters makes 255 bytes.
std::vector<BYTE> Text(const std::string& s)
{
    std::vector<BYTE> bytes(s.begin(), s.end());
    bytes.push_back(0);
    return bytes;
}

// One way a value can be stored, and what the setting then reads.
struct Stored {
    const char* what;
    DWORD type;
    std::vector<BYTE> data;
    // Because empty means the default, a row cannot ask for a stored value that reads back as an
    // empty string.
    std::string expected;   // empty: the default
};

std::vector<Stored> WaysToStore(Kind kind)
{
    switch (kind) {
    case kFlagKind:
        // Four bytes are accepted whatever the registry type says, and other sizes leave the
        // default. A non-zero value reads as 1. Rows expecting "1" prove little for a flag whose
        // default is 1; there the "zero" row shows that the stored value was used.
        return {{"two", REG_DWORD, Dword(2), "1"},
                {"zero", REG_DWORD, Dword(0), "0"},
                {"other type, four bytes", REG_BINARY, Dword(1), "1"},
                {"eight bytes", REG_QWORD, Double(1), ""},
                {"two bytes", REG_DWORD, {1, 0}, ""},
                {"string", REG_SZ, Text("1"), ""}};
    case kIntegerKind:
        // The size decides here too, not the type: the string "abc" with its closing zero is the
        // four bytes 61 62 63 00, which read as the integer 0x00636261, or 6513249.
        return {{"negative", REG_DWORD, Dword(DWORD(-10)), "-10"},
                {"large", REG_DWORD, Dword(123456), "123456"},
                {"eight bytes", REG_QWORD, Double(1), ""},
                {"two bytes", REG_DWORD, {1, 0}, ""},
                {"string of four bytes", REG_SZ, Text("abc"), std::to_string(0x00636261)}};
    case kFloatKind:
        // A float setting is stored as an eight-byte double even though the field is a float. The
        // four-byte row holds the bits of the float 3.25, which must not be taken for a value;
        // nine bytes are refused as well.
        return {{"double", REG_QWORD, Double(3.25), "3.25"},
                {"binary double", REG_BINARY, Double(-0.125), "-0.125"},
                {"four bytes", REG_DWORD, Dword(0x40500000), ""},
                {"nine bytes", REG_BINARY, std::vector<BYTE>(9, 1), ""}};
    case kStringKind:
        // Strings do depend on the type: both string types are accepted and a number is not. An
        // expandable string comes back with %HOME% still in it. The limit is 255 bytes with the
        // closing zero, so 254 characters are read and 255 characters give the default.
        return {{"text", REG_SZ, Text("Stored Text"), "Stored Text"},
                {"expandable", REG_EXPAND_SZ, Text("%HOME%/x"), "%HOME%/x"},
                {"255 bytes", REG_SZ, Text(std::string(254, 'z')), std::string(254, 'z')},
                {"256 bytes", REG_SZ, Text(std::string(255, 'z')), ""},
                {"number", REG_DWORD, Dword(5), ""}};
    case kWordKind:
        // The four stored bytes are cut to 16 bits: 70000 - 65536 = 4464. The value is not clamped
        // or rejected.
        return {{"seventy thousand", REG_DWORD, Dword(70000), "4464"},
                {"sixteen", REG_DWORD, Dword(16), "16"},
                {"eight bytes", REG_QWORD, Double(1), ""}};
    }
    return {};
}

// Adds or replaces one value and leaves the others under the key alone, which is what lets a test
// fill the key with a loop of calls. The return type is void because ASSERT_EQ leaves the function
// with a plain return; after a failure the calling test still goes on.
void StoreValue(const char* name, DWORD type, const std::vector<BYTE>& data)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, name, 0, type, data.data(), DWORD(data.size())), ERROR_SUCCESS);
    RegCloseKey(key);
}

void WriteMachineFile(const std::string& text)
{
    const std::string file = pf::MachineSettingsFile();
    // The folder may not exist on a fresh machine, and opening the stream would then write nothing
    // without reporting it.
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Starts each test with no stored settings for the user or the machine and with an empty message
// record, so whatever a test finds there is its own doing.
class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::remove(pf::UserSettingsFile());
        fs::remove(pf::MachineSettingsFile());
        pf::MessageService::Instance().ClearRecord();
        // With the flag at 1 the executables folder defaults to an empty string, as the table
        // says. At 0 the default is a path below the home folder, which has its own test.
        g_bExportedProduct = 1;
    }
    void TearDown() override
    {
        g_bExportedProduct = 0;
        fs::remove(pf::UserSettingsFile());
        fs::remove(pf::MachineSettingsFile());
    }

    std::string DefaultOf(const Setting& s) const { return s.defaultText; }
};

} // namespace

TEST_F(AppSettingsTest, WithoutAKeyEveryValueHasItsDefaultAndNothingIsShown)
{
    CAppSettings settings;
    for (const Setting& s : Settings())
        EXPECT_EQ(s.get(settings), DefaultOf(s)) << s.name;
    EXPECT_FALSE(settings.m_bWindowPlacementRead);
    EXPECT_TRUE(pf::MessageService::Instance().Recorded().empty());
    EXPECT_FALSE(fs::exists(pf::UserSettingsFile()));   // reading never creates the key
}

TEST_F(AppSettingsTest, EverySettingFollowsTheReadRuleOfItsKind)
{
    // Runs each setting through the stored forms of its kind. The user file is removed before a
    // value is stored, so what an earlier round stored cannot supply the result.
    for (const Setting& s : Settings()) {
        for (const Stored& way : WaysToStore(s.kind)) {
            SCOPED_TRACE(std::string(s.name) + ": " + way.what);
            fs::remove(pf::UserSettingsFile());
            StoreValue(s.name, way.type, way.data);
            CAppSettings settings;
            EXPECT_EQ(s.get(settings), way.expected.empty() ? DefaultOf(s) : way.expected);
        }
    }
}

// Complements the test above, which stores one value at a time: here the fields are filled
// together, so a value read under a neighbour's name shows up. String settings get their own name
// in the text and so are told apart; the numbers share 7 and 2.5.
TEST_F(AppSettingsTest, ValuesAreReadIndependentlyOfEachOther)
{
    // One key holding a value for every setting: each lands in its own field.
    for (const Setting& s : Settings())
        StoreValue(s.name, s.kind == kStringKind ? REG_SZ : (s.kind == kFloatKind ? REG_QWORD : REG_DWORD),
                   s.kind == kStringKind ? Text(std::string("v ") + s.name)
                                     : (s.kind == kFloatKind ? Double(2.5) : Dword(7)));
    CAppSettings settings;
    for (const Setting& s : Settings()) {
        std::string expected = s.kind == kStringKind ? std::string("v ") + s.name
                                : s.kind == kFloatKind ? "2.5"
                                : s.kind == kFlagKind  ? "1"
                                                   : "7";
        EXPECT_EQ(s.get(settings), expected) << s.name;
    }
}

TEST_F(AppSettingsTest, WindowPositionIsReadOnlyWithAll44Bytes)
{
    std::vector<BYTE> placement(44);
    for (size_t i = 0; i < placement.size(); ++i)
        placement[i] = BYTE(i + 1);
    StoreValue("Window Position", REG_BINARY, placement);
    {
        CAppSettings settings;
        EXPECT_TRUE(settings.m_bWindowPlacementRead);
        EXPECT_EQ(std::memcmp(&settings.m_windowPlacement, placement.data(), 44), 0);
    }
    // One byte less, 43, and further down one more, 45, are both refused: the size has to match
    // exactly, with no padding and no cutting.
    placement.pop_back();
    StoreValue("Window Position", REG_BINARY, placement);
    {
        CAppSettings settings;
        EXPECT_FALSE(settings.m_bWindowPlacementRead);
    }
    placement.resize(45);
    StoreValue("Window Position", REG_BINARY, placement);
    {
        CAppSettings settings;
        EXPECT_FALSE(settings.m_bWindowPlacementRead);
    }
}

// Exports go to a folder of the user's, never into the installation (a
// build tree, a shared or read-only folder): reading the settings asks
// nothing of the install folder, which need not be known.
TEST_F(AppSettingsTest, AuthoringToolPutsExecutablesBelowTheHomeFolder)
{
    g_bExportedProduct = 0;
    const char* home = std::getenv("HOME");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::string homeBefore = home ? home : "";
    ::setenv("HOME", "/home/me", 1);
    // The expected folder is the same in both rounds, and the empty message record shows that the
    // missing install folder was not even looked up, since that lookup reports a failure in a box.
    for (bool installKey : {true, false}) {
        SCOPED_TRACE(installKey ? "with an install folder" : "without one");
        if (installKey)
            WriteMachineFile("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Vorlan\\Patchforge]\n"
                             "\"Install Folder\"=\"/opt/Patchforge\"\n");
        else
            fs::remove(pf::MachineSettingsFile());
        CAppSettings settings;
        EXPECT_EQ(settings.m_exeFolder, "/home/me/Patchforge/Executables");
        EXPECT_TRUE(pf::MessageService::Instance().Recorded().empty());
    }
    // A stored folder takes precedence over the one derived from HOME.
    StoreValue("Exe Folder", REG_SZ, Text("/home/me/exes"));
    CAppSettings stored;
    EXPECT_EQ(stored.m_exeFolder, "/home/me/exes");
    // HOME belongs to the whole process. If it was unset before, it is unset again and not left as
    // an empty string, which other code could tell apart.
    if (home)
        ::setenv("HOME", homeBefore.c_str(), 1);
    else
        ::unsetenv("HOME");
}

