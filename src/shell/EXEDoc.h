// CEXEDoc: the one document of the stand-alone program. It embeds the
// engine root, loads the schematic file the application took out of the
// package (or the command line), creates default device components when
// the schematic brings none, brings the engine up and fills the device
// menus.
//
// The schematic stream's leading fields are read with ReadDocumentHeader
// (DocumentHeader.h). Everything here runs on the GUI thread.
#pragma once

#include <string>
#include <vector>

#include "engine/Synth.h"
#include "files/DocumentHeader.h"
#include "platform/mfc/WholeFile.h"
#include "platform/window/Wnd.h"

class CFile;
class CInstBase;
class CInstCustom;
class CMenu;
class CSelectorItemsBase;

// The device component type ids.
inline constexpr short kAsioInTypeId = 158;
inline constexpr short kMidiInTypeId = 144;
inline constexpr short kAsioOutTypeId = 160;
inline constexpr short kDirectSoundOutTypeId = 169;
inline constexpr short kMidiOutTypeId = 330;

// Command ids of the device menus: base + item index, at most
// kMaxDeviceMenuItems items each.
inline constexpr UINT kDirectSoundMenuBase = 33000;
inline constexpr UINT kAsioMenuBase = 33100;
inline constexpr UINT kMidiInMenuBase = 33200;
inline constexpr UINT kMidiOutMenuBase = 33300;
inline constexpr int kMaxDeviceMenuItems = 100;

// The positions of the device popups in the main menu.
inline constexpr int kMidiInPopup = 0;
inline constexpr int kMidiOutPopup = 1;
inline constexpr int kAudioPopup = 2;

// The text shown when a schematic cannot be read to its end, naming its
// file where the document knows it.
std::string DamagedSchematicText(const CString& fileName);
inline constexpr const char* kDefaultAppName = "Patchforge Built Application";

class CEXEDoc : public CCmdTarget {
public:
    CEXEDoc();
    ~CEXEDoc() override;
    CEXEDoc(const CEXEDoc&) = delete;
    CEXEDoc& operator=(const CEXEDoc&) = delete;

    // Makes the next load hold its schematic back (CSynthBase::IsHeld) when
    // it holds components that reach outside the program
    // (SchematicTrust.h); one that holds none runs as ever. Held, the load
    // makes no default devices, compiles nothing and fires no trigger, and
    // plug-ins stay unloaded. [gui]
    void HoldUntilTrusted();
    // The display names of the system-reaching components of a schematic
    // the load held back; empty otherwise.
    const std::vector<CString>& GetSystemReaching() const { return m_systemReaching; }

    // The name of the file the next load reads ("my440.pfe"), which what
    // the load tells the user names; empty when none is known. [gui]
    void SetFileName(const CString& name) { m_fileName = name; }
    // The caller says itself that the file cannot be read (the program's
    // command line without a display, in its own words): the load then
    // shows no DamagedSchematicText, so the failure is told once. [gui]
    void SetDamageToldByCaller(bool told) { m_bDamageToldByCaller = told; }

    // Loads g_pSchematicFile when there is one (archive or plain stream),
    // under the graph mutex. True also without a file (the document stays
    // empty); false when the file could not be read to its end, in which
    // case the document is empty again and the one message was shown.
    // When the default devices found nothing to play on, says so once
    // (kPlayingSilentlyNotice) after the load. [gui]
    bool OnNewDocument();
    // Loads a schematic stream: the header, the image pool and the top
    // module, then default devices, relinking, After Load, the first
    // compile. An archive that ends early or holds nonsense leaves no top
    // module and the engine's load flags as they were, shows
    // DamagedSchematicText and answers false. (graph lock held) [gui]
    bool LoadFromArchive(CArchive& archive);
    // A new schematic: an empty top module in the root with the default
    // devices beside it, as a load of an empty schematic makes them; nothing
    // when the document holds a top module. [gui]
    void NewSchematic();
    // Default device components beside the top module when the engine and
    // the top module hold none and the schematic is not held back; the MIDI
    // ones select their first item, the audio ones start one device together
    // (DefaultAudioStart.h). When an audible ASIO driver plays, the Direct
    // Sound Out waits for the load's first compile (FinishLoad), so that
    // listing the DirectSound devices does not delay the first block.
    // (graph lock held) [gui]
    void CreateDefaultDevices();
    // After an edit of a schematic that plays on the default devices (it
    // brought none of its own): a top-module pin that has its device
    // component's link not yet gets it, the device made when it is the
    // first; the first audio device starts as a load starts it, so a
    // schematic is heard while it is built. The engine compiles again.
    // Whether a device was linked: the types of the stream sources feeding
    // it may have changed with it, and so their links' colours. (graph lock
    // taken here) [gui]
    bool OnSchematicEdited();

    // Writes the schematic stream into the file: fields 1 to 13 as loaded,
    // but for the client size (the top module's front panel at the root's
    // zoom) and the current format version; the image pool; the top module.
    // The file is replaced whole or not at all (a temporary file beside it,
    // renamed over it). A read-only file is replaced only when asked for,
    // else kReadOnlyReason is given. Empty when written, else the reason.
    // (graph lock taken here) [gui]
    std::string SaveSchematic(const CString& path, bool replaceReadOnly = false);
    static constexpr const char* kReadOnlyReason = pf::kReadOnlyReason;

    bool HasNoFrontPanel() const;
    // The root module's zoom is factor x header zoom and its view origin
    // puts the top module's front panel at the window's top-left. [gui]
    void SetZoomFactor(float factor);
    // The application name ("Patchforge Built Application" when empty),
    // given to the frame as its title and kept as the document's. [gui]
    void InitTitle(CWnd* frame);
    const CString& GetTitle() const { return m_title; }

    // The device popups of the main menu, highest position first so that
    // deleting an empty one keeps the others' positions; nothing for a null
    // menu. [gui]
    void BuildAudioMenu(CMenu* mainMenu);
    void BuildMidiOutMenu(CMenu* mainMenu);
    void BuildMidiInMenu(CMenu* mainMenu);
    // A device popup about to open: the device lists are read again (a
    // device that appeared since, such as a JACK server started after the
    // program, is offered; a driver whose server has gone keeps its place,
    // greyed) and its items made anew; other popups are left alone. [gui]
    void RefreshDevicePopup(CMenu* popup);
    // Puts the device popups the menu bar holds ("MIDI &In", "MIDI &Out",
    // "&Audio", those with items) at the top of a popup menu, followed by a
    // separator, from lists read again, their items checked as the update
    // pass through `target` checks them. [gui]
    void InsertDevicePopups(CMenu& menu, CCmdTarget* target);
    // The device menu commands and their update passes; everything else to
    // the base. [gui]
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    CSynth& GetSynth() { return m_synth; }
    CInstCustom* GetTopModule() const { return m_pTopModule; }
    const CDocumentHeader& GetHeader() const { return m_header; }

    // The device components the menus act on (not owned).
    CInstBase* m_pDirectSoundOut = nullptr;
    CInstBase* m_pAsioOut = nullptr;
    CInstBase* m_pAsioIn = nullptr;
    CInstBase* m_pMidiOut = nullptr;
    CInstBase* m_pMidiIn = nullptr;

private:
    // OnNewDocument's load under the graph mutex.
    bool LoadSchematicFile(CFile* file);
    void ApplyHeader();
    // Reads fields 14 to 16 into a new top module; false when the archive
    // ended or failed first (nothing of the partial module is kept).
    bool ReadBody(CArchive& archive);
    void FinishLoad();
    // The root module's view origin puts the top module's front panel at
    // the window's top-left at that zoom.
    void PlaceTopPanel(float scale);
    // Made at its default place (with the selection its place gives, the
    // ASIO ones from the driver list), in the root module; null when the
    // factory makes none.
    CInstBase* CreateDevice(short typeId, const CStringArray& asioDrivers);
    // A Direct Sound Out linked to every Mono output of the top module, when
    // the host lists a DirectSound device.
    void CreateDefaultDirectSoundOut();
    // The default devices for every Mono and Midi pin of the top module
    // that lacks its link (made when missing, the Direct Sound Out only
    // linked); at a load Stream pins become Mono first. Whether the top
    // module has a Mono output.
    bool LinkDefaultDevices(const CStringArray& asioDrivers, bool streamsToMono);
    // The top module's output linked to the device's first input without
    // links; nothing when it is linked to the device or all are taken.
    void LinkToFreeInput(int output, CInstBase* device);
    bool HasUnlinkedTopPin() const;
    // One device plays: the audible ASIO driver, else DirectSound, else
    // silence. The notice the user is due (StartDefaultAudio), else empty.
    std::string StartDefaultDevices(const CStringArray& asioDrivers, bool monoOutputs);
    // The ASIO component the audio menu acts on: the ASIO In, else the
    // ASIO Out.
    CInstBase* AsioMenuComponent() const;
    // The device lists of the hosts and the device components read again.
    void RefreshDeviceLists();
    // Empties the popup and appends the DirectSound devices, a separator
    // and the ASIO drivers; answers how many devices.
    int FillAudioPopup(CMenu* popup);
    bool RouteCommand(UINT nID, int nCode, void* pExtra);
    // Toggles a device item as chosen in a menu. A switch to an audio
    // device that does not start falls back to the next device of the start
    // order and says once, in plain words, which device could not be opened.
    void ChooseDeviceItem(CInstBase* target, int item, bool audio);
    // Shows DamagedSchematicText unless the caller tells it. [gui]
    void ReportDamage() const;

    CSynth m_synth;
    CInstCustom* m_pTopModule = nullptr;
    CDocumentHeader m_header;
    CString m_title;
    CString m_fileName;
    bool m_bDamageToldByCaller = false;
    // What the start of the default audio components has to tell: a
    // device that could not be opened, or nothing to play on.
    std::string m_audioNotice;
    // The audible ASIO driver that did not start as the default components
    // were made.
    std::string m_failedDefaultDriver;
    // The default Direct Sound Out is made once the load has compiled.
    bool m_bDirectSoundWaits = false;
    // The device components are the defaults this document made (none
    // yet for a schematic without pins).
    bool m_bDefaultDevices = false;
    std::vector<CString> m_systemReaching;
};

// Reads the image pool and the top module of a schematic stream into the
// engine and adds the module to its root; nullptr, with the partial module
// and the images no one took gone, when the stream cannot be read. [gui]
CInstCustom* ReadTopModule(CSynth& synth, CArchive& archive);
