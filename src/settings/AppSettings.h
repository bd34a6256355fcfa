// CAppSettings: the authoring tool's settings, read once from the current
// user's part of the registry under "Software\Vorlan\Patchforge" and never
// written back (the export dialogs change them in memory only). A missing key
// or value keeps its default; a value of the wrong width reads as the
// default (see CRegistryKey).
//
// GetAppSettings is first called on the GUI thread during start-up; after
// that the object is read without locks from every thread.
#pragma once

#include <cstdint>

#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

// The 44 bytes of the stored "Window Position": a window placement record.
struct StoredWindowPlacement {
    UINT length;
    UINT flags;
    UINT showCmd;
    LONG minX, minY;
    LONG maxX, maxY;
    LONG normalLeft, normalTop, normalRight, normalBottom;
};
static_assert(sizeof(StoredWindowPlacement) == 44, "the stored placement has 44 bytes");

class CAppSettings {
public:
    // Sets every default, then reads the registry (Load). Outside an
    // exported product the default "Exe Folder" is DefaultExeFolder().
    CAppSettings();

    // Reads every value of the key over the current values. Does nothing
    // when the key cannot be opened.
    void Load();

    // Reads the 44-byte "Window Position"; true when it was read.
    bool ReadWindowPosition();

    // The value of "Internal" that switches on the engine's hidden
    // diagnostic mode.
    static constexpr int kInternalAccessValue = 7391;

    // Fields in read order, each with the registry value it comes from.
    StoredWindowPlacement m_windowPlacement{};   // "Window Position"
    bool m_bWindowPlacementRead = false;
    int m_toolboxWidth = 285;                    // "Toolbox Width"
    int m_toolboxPrevWidth = -1;                 // "Toolbox Prev Width"
    int m_navigatorWidth = 170;                  // "Navigator Width"
    int m_navigatorPrevWidth = -1;               // "Navigator Prev Width"
    bool m_bOrderByGroup = true;                 // "Order by Group"
    bool m_bShowModules = true;                  // "Show Modules"
    bool m_bShowPrimitives = true;               // "Show Primitives"
    bool m_bAdvancedMode = true;                 // "Advanced Mode"
    bool m_bDragSelectEnclose = true;            // "Drag Select Enclose"
    bool m_bRightClickOutOfModule = false;       // "Right-click Out of Module"
    bool m_bEnableAutoRecovery = false;          // "Enable Auto Recovery"
    int m_recoverySaveFrequency = 30;            // "Recovery Save Frequency"
    bool m_bEnableAutoLink = true;               // "Enable Auto Link"
    bool m_bAutoComplete = true;                 // "Auto Complete"
    int m_completeDelay = 350;                   // "Complete Delay"
    float m_defaultZoom = 8.0f;                  // "Default Zoom" (pixels per grid square)
    int m_autoLinkProximity = 8;                 // "Auto Link Proximity"
    CString m_pluginsFolder;                     // "Plugins Folder" (empty: unset, PluginFolder.h)
    int m_outputDevice = 0;                      // "Output Device"
    float m_linkCurvature = 0.5f;                // "Link Curvature"
    int m_navigatorUpdates = 2;                  // "Navigator Updates"
    bool m_bShowBetaComponents = false;          // "Show Beta Components"
    bool m_bShowMeasurementsInPixels = true;     // "Show Measurements in Pixels"
    CString m_lastPluginName;                    // "Last Plugin Name"
    CString m_lastPluginsId;                     // "Last Plugins ID"
    int m_startupOption = 0;                     // "Startup Option"
    int m_pgupOutOfModule = 0;                   // "Pgup Out of Module"
    WORD m_pcKeybdMidiChannel = 1;               // "PC Kekbd MIDI Channel"
    int m_mruListSize = 4;                       // "MRU List Size"
    bool m_bCompileAsYouType = false;            // "Compile as you type"
    bool m_bAnimateModules = true;               // "Animate modules"
    bool m_bAutoCloseProperties = true;          // "Auto close properties"
    int m_moduleAnimationSpeed = 3;              // "Module animation speed"
    bool m_bLinksOnTop = false;                  // "Links on top"
    CString m_lastVendorName;                    // "Last Vendor Name"
    int m_lastPluginVersion = 1;                 // "Last Plugin Version"
    bool m_bFileCompression = true;              // "File Compression"
    int m_internal = 0;                          // "Internal"
    bool m_bMemoryOverSpeed = false;             // "Memory over speed"
    bool m_bShowModuleStatistics = false;        // "Show Module Statistics"
    CString m_exeFolder;                         // "Exe Folder"
    CString m_lastExeName;                       // "Last Exe Name"
    int m_lastExeVersion = 1;                    // "Last Exe Version"
    bool m_bLaunchExeOnCompletion = true;        // "Launch Exe on Completion"
    bool m_bSaveSseWithSchematic = false;        // "Save SSE with schematic"
    bool m_bSaveSseWithPlugin = true;            // "Save SSE with plugin"
    int m_recoveryCount = 0;                     // "Recovery Count"
    CString m_iconPath;                          // "Icon Path"
    CString m_aboutText;                         // "About Text"
    bool m_bEnableSnapshots = false;             // "Enable Snapshots"
};

// The program-wide settings, constructed (and read) on the first call and
// destroyed at program exit.
CAppSettings& GetAppSettings();

// Where applications are exported to unless the user chose a folder: one of
// the user's, "~/Patchforge/Executables", never one of the installation
// (which may be shared, read-only or a build tree); the install folder's
// "Executables" only where the home folder is unknown. [any]
CString DefaultExeFolder();

