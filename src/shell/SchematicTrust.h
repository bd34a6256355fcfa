// Trust in a schematic from elsewhere.
//
// A schematic is a program. Besides its audio it may hold components that
// reach outside the program: they start programs (Shell Execute), hand
// addresses to the desktop (Web URL), read and write files at paths the
// schematic gives (Text Load and Save, the wave and wavetable file readers,
// Find Files, Preset Text File, the bitmap file components), open
// databases (DataBase, Query), load plug-ins (VST plug-in, built plug-ins)
// or run machine code of their own (the code component under each of its
// type ids). Each class says what it can do (core/graph/SystemReach.h), so
// no list of type ids can fall behind. Like a document format that can hold
// scripts, the program runs none of that before the user trusts the file.
//
// A schematic opened from the command line (or, once they exist, by the
// Open command or a drop) is loaded held back (CSynthBase::IsHeld): nothing
// fires, compiles, plays or reaches outside. When it holds no such
// component it is released at once and runs as ever; otherwise the user is
// asked once: Run, Open without running (it stays held: shown, silent, no
// trigger fires), or Cancel. Run is remembered per file, as its path and
// the SHA-256 of its bytes in the settings, so an unchanged trusted file is
// not asked about again. Without a display nobody can be asked: the file is
// refused unless the command line gives --trust. The program's own package
// is what the user chose to run and is never asked about.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/module/ReachingComponents.h"
#include "platform/mfc/String.h"

class CEXEDoc;

namespace pf {

// The settings key under which trusted files are kept: one value per file,
// named by its absolute path, holding the SHA-256 of its bytes.
inline constexpr const char* kTrustedSchematicsKey = "Software\\Vorlan\\Patchforge\\Trusted Schematics";

// Whether the user trusted the file at `path` when its bytes had `digest`
// (hexadecimal SHA-256). [gui]
bool IsTrustedFile(const std::string& path, const std::string& digest);
// Remembers that answer; false when the settings cannot keep it (the run
// goes on, and the next open asks again). [gui]
bool RememberTrustedFile(const std::string& path, const std::string& digest);

// Where the schematic in g_pSchematicFile comes from.
struct SchematicOrigin {
    // Opened from elsewhere (the command line, the Open command, a drop);
    // false for the program's own package.
    bool fromElsewhere = false;
    std::string path;   // absolute
    std::string digest; // SHA-256 of its bytes, hexadecimal
    // The command line's --trust: run without asking.
    bool trustGiven = false;
    // The caller tells the user itself when the file cannot be read
    // (CEXEDoc::SetDamageToldByCaller).
    bool damageToldByCaller = false;
};

struct OpenedSchematic {
    enum class Outcome {
        kRuns,       // loaded and running
        kHeld,       // loaded and shown, held back (Open without running)
        kNotTrusted, // refused or cancelled: no document
        kNotReadable // the stream could not be read: no document (reported)
    };
    Outcome outcome = Outcome::kNotReadable;
    std::unique_ptr<CEXEDoc> doc;
    // The system-reaching components found, when the file was asked about
    // or refused.
    std::vector<CString> reaching;
};

// Loads g_pSchematicFile into a new document as above: a file that must be
// asked about is loaded held back and asked about with `ask` (refused
// without one); on Run the answer is remembered and the file loaded again,
// trusted, so that what the held load left out (plug-ins, default devices,
// After Load) happens as in any run. [gui]
OpenedSchematic OpenSchematicDocument(const SchematicOrigin& origin, const TrustAsker& ask);

} // namespace pf
