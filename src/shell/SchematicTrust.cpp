#include "shell/SchematicTrust.h"

#include "shell/EXEApp.h"
#include "shell/EXEDoc.h"
#include "shell/MainFrame.h"
#include "platform/win32/Registry.h"

namespace pf {
namespace {

// The trusted files' key, opened for `access`; null when it cannot be.
HKEY OpenTrustKey(REGSAM access, bool create)
{
    HKEY key = nullptr;
    const LONG result = create ? RegCreateKeyEx(HKEY_CURRENT_USER, kTrustedSchematicsKey, 0, nullptr,
                            REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr)
                               : RegOpenKeyEx(HKEY_CURRENT_USER, kTrustedSchematicsKey, 0, access, &key);
    return result == ERROR_SUCCESS ? key : nullptr;
}

// The file's name without its folder.
CString BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return CString(slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1);
}

// The name the user knows the schematic by: its file's, or, for the
// program's own package, the program's as its window shows it.
CString DocumentNameOf(const SchematicOrigin& origin)
{
    return origin.path.empty() ? FrameTitleOf(g_modulePath) : BaseName(origin.path);
}

// A document loaded from g_pSchematicFile, held back when asked; null when
// the stream could not be read (reported, naming the file).
std::unique_ptr<CEXEDoc> LoadDocument(const SchematicOrigin& origin, bool held)
{
    auto doc = std::make_unique<CEXEDoc>();
    doc->GetSynth().SetDocumentName(DocumentNameOf(origin));
    // The program's own package is the program's file.
    doc->SetFileName(BaseName(origin.path.empty() ? std::string(g_modulePath.GetString()) : origin.path));
    doc->SetDamageToldByCaller(origin.damageToldByCaller);
    if (held)
        doc->HoldUntilTrusted();
    if (!doc->OnNewDocument())
        return nullptr;
    return doc;
}

} // namespace

bool IsTrustedFile(const std::string& path, const std::string& digest)
{
    HKEY key = OpenTrustKey(KEY_QUERY_VALUE, false);
    if (!key)
        return false;
    char stored[80] = {};
    DWORD size = sizeof stored - 1;
    DWORD type = REG_NONE;
    const LONG result
        = RegQueryValueEx(key, path.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(stored), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_SZ && std::string(stored, size) == digest;
}

bool RememberTrustedFile(const std::string& path, const std::string& digest)
{
    HKEY key = OpenTrustKey(KEY_SET_VALUE, true);
    if (!key)
        return false;
    const LONG result = RegSetValueEx(
        key, path.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(digest.data()), DWORD(digest.size()));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

OpenedSchematic OpenSchematicDocument(const SchematicOrigin& origin, const TrustAsker& ask)
{
    OpenedSchematic opened;
    const bool trusted
        = !origin.fromElsewhere || origin.trustGiven || IsTrustedFile(origin.path, origin.digest);
    opened.doc = LoadDocument(origin, !trusted);
    if (!opened.doc)
        return opened;
    opened.outcome = OpenedSchematic::Outcome::kRuns;
    if (!opened.doc->GetSynth().IsHeld())
        return opened;

    opened.reaching = opened.doc->GetSystemReaching();
    const TrustAnswer answer
        = ask ? ask(TrustQuestion(BaseName(origin.path), opened.reaching)) : TrustAnswer::kCancel;
    switch (answer) {
    case TrustAnswer::kOpenWithoutRunning:
        opened.outcome = OpenedSchematic::Outcome::kHeld;
        return opened;
    case TrustAnswer::kRun:
        RememberTrustedFile(origin.path, origin.digest);
        // The held engine goes before the trusted one is made.
        opened.doc.reset();
        opened.doc = LoadDocument(origin, false);
        opened.outcome
            = opened.doc ? OpenedSchematic::Outcome::kRuns : OpenedSchematic::Outcome::kNotReadable;
        return opened;
    case TrustAnswer::kCancel:
        break;
    }
    opened.doc.reset();
    opened.outcome = OpenedSchematic::Outcome::kNotTrusted;
    return opened;
}

} // namespace pf
