// CEXEApp: the application object of the stand-alone program. Its start-up
// takes the schematic out of the package at the end of the program file (or
// out of the FILE of the command line), its shut-down releases the
// program-wide resources in a fixed order under the engine mutex.
//
// The program-wide values below are the application's; the document, the
// frame and the view read them.
#pragma once

#include <vector>

#include "platform/mfc/File.h"
#include "platform/mfc/String.h"
#include "platform/window/dialogs/Dialog.h"

// The path of the running program.
extern CString g_modulePath;
// The in-memory file of the schematic to run; null without one. Owned by
// the application: closed and deleted by ExitInstance.
extern CFile* g_pSchematicFile;
// The front panel's client size in pixels at zoom factor 1.
extern int g_clientWidth;
extern int g_clientHeight;
// The icon file of the program's package (its entry "app.ico"), shown as
// the main window's icon; empty without one.
extern std::vector<BYTE> g_appIconFile;
// The About box's text and caption.
extern CString g_aboutText;
extern CString g_aboutTitle;
// What the About box says of the application above its text: its name,
// version and vendor (AboutProductLines); empty for a schematic that names
// no application.
extern CString g_aboutProduct;

// The About box texts before a document replaces them.
inline constexpr const char* kDefaultAboutTitle = "About This Application";
CString DefaultAboutText();
// "NAME version N" and, with a vendor, "by VENDOR" on a line of its own;
// empty without a name.
CString AboutProductLines(const CString& name, int version, const CString& vendor);
// The About box's text: g_aboutProduct, a blank line and g_aboutText, or
// g_aboutText alone.
CString AboutBoxText();

// The size of the start picture: the client size of a program without a
// schematic, and of a schematic that stores 0.
inline constexpr int kStartPictureWidth = 200;
inline constexpr int kStartPictureHeight = 100;
// The largest client width or height a schematic may store: the largest
// window the display takes.
inline constexpr int kMaxClientSide = 32767;

// The step of the ordered shut-down that closes the MIDI devices:
// OpenMidiDevices(null) unless a test puts its own in (null: that again).
// [gui]
using MidiShutdownStep = void (*)();
void SetMidiShutdownStep(MidiShutdownStep step);

class CEXEApp {
public:
    // Sets the product flags and resets the program-wide values to their
    // start state. [gui]
    CEXEApp();

    // Makes the file the schematic to run (the application owns it from
    // now on) and reads its client size; false, with the file dropped and
    // the size that of the start picture, when its first two values cannot
    // be read. [gui]
    static bool UseSchematicFile(CFile* file);

    // The program file's package: g_modulePath becomes `programPath`; the
    // first ".pfe" file of its package (the last in directory order) becomes
    // the schematic to run, and its "app.ico" entry g_appIconFile; the
    // application name of its header names the program's windows from now
    // on (pf::ui::SetProgramClass). Without a schematic the client size is
    // the start picture's; a file without the package signature shows no
    // message (the program as built), a damaged package the reader's. [gui]
    void LoadEmbeddedSchematic(const CString& programPath);

    // In this order: the program-wide image pool is cleared; under the
    // engine mutex the DirectSound stream and the ASIO engine stop and the
    // MIDI devices close, then the engine's lookup tables are freed; last
    // the schematic file is closed and deleted and the icon file let go.
    // Answers 0. [gui]
    int ExitInstance();
};

// Whether the file ends in the package signature. [gui]
bool HasPackageSignature(const CString& path);

// The client size stored at the start of a schematic file (archive or plain
// stream); 0 is replaced by the start picture's size. The file is left at
// position 0. False when the values cannot be read. [gui]
bool ReadClientSize(CFile& file, int& width, int& height);

// The About box (dialog 100): AboutBoxText() in its read-only edit,
// g_aboutTitle as its caption; the keyboard starts on Close, so no caret
// blinks in the text.
class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
};

// Runs the About box modally; nothing is read back. [gui]
void ShowAboutBox();
