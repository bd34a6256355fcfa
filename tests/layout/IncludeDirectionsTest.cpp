// The directions in which the folders of src/ may include one another. Every
// quoted include of a source file is read against a small table: a file's
// folder (the longest row that starts its path) names the folders it may
// include. A folder without a row fails, so each new folder gets its row
// when it comes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

struct Direction {
    const char* folder;                  // a path prefix below src/
    std::vector<const char*> reachable;  // the prefixes its files may include
};

// The prefixes of `below` and then `more`: the reach of a floor, written as
// the floor under it and what it adds.
std::vector<const char*> Over(const std::vector<const char*>& below, std::initializer_list<const char*> more)
{
    std::vector<const char*> reach = below;
    reach.insert(reach.end(), more);
    return reach;
}

// The floors of the program above the core, each reaching the ones before
// it. The settings and the file formats do not use each other; the exporter
// and the shell stand side by side on the device hosts; the components see
// neither the shell nor the editor.
const std::vector<const char*> kCodegen = {"platform/", "core/", "codegen/"};
const std::vector<const char*> kEngine = {"platform/", "core/", "symbols/", "codegen/", "settings/", "files/",
                                          "engine/"};
const std::vector<const char*> kDevices = Over(kEngine, {"devices/"});
const std::vector<const char*> kComponents = Over(kDevices, {"export/", "components/"});
const std::vector<const char*> kEditor = Over(kComponents, {"shell/", "editor/"});

// clang-format off
const Direction kDirections[] = {
    {"platform/",      {"platform/"}},
    // The window layer's rooms and its top call one another both ways (one
    // library); each reaches the platform alone, as the layer does.
    {"platform/window/dialogs/",  {"platform/"}},
    {"platform/window/controls/", {"platform/"}},
    {"platform/window/display/",  {"platform/"}},
    {"platform/window/input/",    {"platform/"}},
    {"core/symbol/",   {"platform/", "core/symbol/"}},
    {"core/graph/",    {"platform/", "core/symbol/", "core/graph/"}},
    {"core/module/",   {"platform/", "core/symbol/", "core/graph/", "core/module/"}},
    {"core/wireless/", {"platform/", "core/symbol/", "core/graph/", "core/module/",
                        "core/wireless/"}},
    {"core/format/",   {"platform/", "core/symbol/", "core/graph/", "core/module/",
                        "core/wireless/", "core/format/"}},
    {"core/draw/",     {"platform/", "core/symbol/", "core/graph/", "core/module/",
                        "core/wireless/", "core/format/", "core/draw/"}},
    {"core/",          {"platform/", "core/"}}, // the top of core: every room
    {"symbols/",       {"platform/", "core/", "symbols/"}},
    // The code generator's rooms call one another both ways (one library):
    // each reaches what the whole folder reaches.
    {"codegen/",             kCodegen},
    {"codegen/assemblers/",  kCodegen},
    {"codegen/languages/",   kCodegen},
    {"codegen/colouring/",   kCodegen},
    {"codegen/stream/",      kCodegen},
    {"settings/",      {"platform/", "settings/"}},
    {"files/",         {"platform/", "core/", "files/"}},
    {"engine/",        kEngine},
    {"devices/",       kDevices},
    {"export/",        Over(kDevices, {"export/"})},
    {"shell/",         Over(kDevices, {"shell/"})},
    {"components/shared/", {"platform/", "components/shared/"}},
    {"components/",    kComponents},
    // The rooms of the dsp, io, data and front-panel folders call one
    // another both ways (one library per folder): each reaches what its
    // folder reaches.
    {"components/dsp/sources/",     kComponents},
    {"components/dsp/filters/",     kComponents},
    {"components/dsp/envelopes/",   kComponents},
    {"components/dsp/wavefiles/",   kComponents},
    {"components/dsp/streams/",     kComponents},
    {"components/io/audio/",        kComponents},
    {"components/io/midi/",         kComponents},
    {"components/io/plugins/",      kComponents},
    {"components/io/presets/",      kComponents},
    {"components/data/values/",     kComponents},
    {"components/data/arithmetic/", kComponents},
    {"components/data/flow/",       kComponents},
    {"components/data/arrays/",     kComponents},
    {"components/data/text/",       kComponents},
    {"components/data/files/",      kComponents},
    {"components/data/system/",     kComponents},
    {"components/gui/drawing/",     kComponents},
    {"components/gui/bitmaps/",     kComponents},
    {"components/gui/input/",       kComponents},
    {"components/gui/controls/",    kComponents},
    {"components/gui/displays/",    kComponents},
    // So do the editor's rooms.
    {"editor/",            kEditor},
    {"editor/window/",     kEditor},
    {"editor/operations/", kEditor},
    {"editor/undo/",       kEditor},
    {"editor/references/", kEditor},
    {"editor/tools/",      kEditor},
    {"app/",           Over(kEditor, {"app/"})}, // the composition root: every folder
};
// clang-format on

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The row of a file (its path below src/): the longest folder that starts
// it; null when none does.
const Direction* RowOf(const std::string& file)
{
    const Direction* best = nullptr;
    for (const Direction& row : kDirections)
        if (StartsWith(file, row.folder) &&
            (!best || std::string(row.folder).size() > std::string(best->folder).size()))
            best = &row;
    return best;
}

bool IncludeAllowed(const std::string& file, const std::string& included)
{
    const Direction* row = RowOf(file);
    if (!row)
        return false;
    return std::any_of(row->reachable.begin(), row->reachable.end(),
                       [&](const char* prefix) { return StartsWith(included, prefix); });
}

// The quoted include of a line; empty when the line has none.
std::string QuotedInclude(const std::string& line)
{
    const size_t hash = line.find_first_not_of(" \t");
    if (hash == std::string::npos || line.compare(hash, 8, "#include") != 0)
        return {};
    const size_t open = line.find('"', hash + 8);
    const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    return close == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
}

// "file:line: includes path" for every include that the table does not allow,
// for the sources below `root`, in path order.
std::vector<std::string> ForbiddenIncludes(const fs::path& root)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp" || extension == ".c"))
            files.push_back(fs::relative(entry.path(), root).generic_string());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> found;
    for (const std::string& file : files) {
        std::ifstream in(root / file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string included = QuotedInclude(line);
            if (!included.empty() && !IncludeAllowed(file, included))
                found.push_back(file + ":" + std::to_string(number) + ": includes " + included);
        }
    }
    return found;
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

TEST(IncludeDirections, TheTreeIncludesOnlyDownward)
{
    const std::vector<std::string> found = ForbiddenIncludes(PF_SOURCE_DIR);
    EXPECT_TRUE(found.empty()) << Lines(found);
}

// "file:line: includes <header>" for every include of one of the headers
// outside the folder that may include them, for the sources below `root`.
std::vector<std::string> HeadersOutside(const fs::path& root, const std::vector<std::string>& headers,
                                        const char* folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string file = fs::relative(entry.path(), root).generic_string();
        if (!entry.is_regular_file() || StartsWith(file, folder))
            continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number)
            for (const std::string& header : headers)
                if (line.rfind("#include <" + header + ">", 0) == 0)
                    found.push_back(file + ":" + std::to_string(number) + ": includes <" + header + ">");
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(IncludeDirections, OnlyTheDatabaseClassesIncludeTheOdbcAndSqliteHeaders)
{
    const std::vector<std::string> headers{"sql.h", "sqlext.h", "sqltypes.h", "sqlite3.h"};
    const std::vector<std::string> found = HeadersOutside(PF_SOURCE_DIR, headers, "platform/odbc/");
    EXPECT_TRUE(found.empty()) << Lines(found);

    const fs::path root = pf_test::ScratchDir("database-headers");
    pf_test::WriteFileText((root / "platform/odbc/Backend.cpp").string(), "#include <sql.h>\n");
    pf_test::WriteFileText((root / "components/data/Database.cpp").string(), "#include <vector>\n#include <sqlite3.h>\n");
    EXPECT_EQ(HeadersOutside(root, headers, "platform/odbc/"),
              std::vector<std::string>{"components/data/Database.cpp:2: includes <sqlite3.h>"});
}

TEST(IncludeDirections, OnlyThePlatformIncludesTheDrawingAndWindowLibraries)
{
    // cairo and pango serve the drawing layer and the text-editor kit, GTK
    // and GDK the window layer: every other folder draws through the
    // drawing layer's classes.
    const std::vector<std::string> headers{"cairo.h", "pango/pango.h", "pango/pangocairo.h", "gtk/gtk.h",
                                           "gdk/gdk.h", "gdk/gdkx.h", "gdk-pixbuf/gdk-pixbuf.h",
                                           "fontconfig/fontconfig.h"};
    const std::vector<std::string> found = HeadersOutside(PF_SOURCE_DIR, headers, "platform/");
    EXPECT_TRUE(found.empty()) << Lines(found);
    // WebKit serves the HTML dialog's page alone.
    const std::vector<std::string> webkit = HeadersOutside(PF_SOURCE_DIR, {"webkit2/webkit2.h"}, "platform/html/");
    EXPECT_TRUE(webkit.empty()) << Lines(webkit);
}

TEST(IncludeDirections, TheTableReadsEachCase)
{
    struct Case {
        const char* file;
        const char* included;
        bool allowed;
    };
    const Case cases[] = {
        {"platform/mfc/String.cpp",      "platform/win32/Locks.h",         true},
        {"platform/gdiplus/Pen.cpp",     "core/symbol/Symbol.h",           false},
        {"platform/win32/Locks.cpp",     "codegen/languages/Var.h",        false},
        {"platform/textedit/TextView.cpp", "platform/window/Wnd.h",        true},
        {"platform/textedit/TextView.cpp", "codegen/colouring/ColourRuns.h", false},
        {"core/symbol/Symbol.cpp",       "core/graph/InstBase.h",          false},
        {"core/graph/Link.cpp",          "core/symbol/ConnectorTypes.h",   true},
        {"core/graph/Link.cpp",          "core/module/InstCustom.h",       false},
        {"core/module/InstCustom.cpp",   "core/wireless/Wireless.h",       false},
        {"core/wireless/Bus.cpp",        "core/module/InstCustom.h",       true},
        {"core/format/Records.cpp",      "core/draw/PropertiesLink.h",     false},
        {"core/draw/Panels.cpp",         "core/format/ModuleRecords.h",    true},
        {"core/Core.cpp",                "core/draw/PropertiesLink.h",     true},
        {"core/graph/InstBase.h",        "codegen/languages/Code.h",       false},
        {"core/module/Schematic.cpp",    "settings/AppSettings.h",         false},
        {"core/draw/Panels.cpp",         "symbols/BuiltinSymbols.h",       false},
        {"symbols/Symbols1To30.cpp",     "core/symbol/SymbolBuilders.h",   true},
        {"codegen/languages/Code.cpp",   "engine/MemBlock.h",              false},
        {"codegen/languages/Code.cpp",   "core/graph/ValueRecords.h",      true},
        {"codegen/stream/Comp.cpp",      "codegen/assemblers/OnePassAssembler.h", true},
        {"codegen/assemblers/AsmGrammar.cpp", "codegen/stream/StreamBase.h", true},
        {"codegen/colouring/ColourRuns.cpp", "components/code/CodeComponent.h", false},
        {"settings/AppSettings.cpp",     "settings/RegistryKey.h",         true},
        {"settings/AppSettings.cpp",     "core/graph/InstBase.h",          false},
        {"settings/AppPaths.cpp",        "files/Package.h",                false},
        {"files/Package.cpp",            "core/graph/InstBase.h",          true},
        {"files/BitmapPool.cpp",         "settings/AppSettings.h",         false},
        {"files/SchematicArchive.cpp",   "engine/Synth.h",                 false},
        {"engine/Synth.cpp",             "codegen/assemblers/OnePassAssembler.h", true},
        {"engine/Synth.cpp",             "files/BitmapPool.h",             true},
        {"engine/Synth.cpp",             "devices/AsioHost.h",             false},
        {"engine/Synth.cpp",             "components/dsp/streams/PolyToMono.h",    false},
        {"engine/Synth.cpp",             "app/ProgramServices.h",          false},
        {"devices/AsioHost.cpp",         "engine/AudioHosts.h",            true},
        {"devices/VstDialogs.cpp",       "shell/EXEDoc.h",                 false},
        {"devices/PluginFolder.cpp",     "export/Export.h",                false},
        {"export/Export.cpp",            "devices/PluginFolder.h",         true},
        {"export/Export.cpp",            "shell/EXEApp.h",                 false},
        {"shell/EXEDoc.cpp",             "devices/DefaultAudioStart.h",    true},
        {"shell/EXEDoc.cpp",             "export/Export.h",                false},
        {"shell/EXEView.cpp",            "editor/window/SchematicWnd.h",   false},
        {"components/shared/CommaList.cpp", "platform/mfc/String.h",       true},
        {"components/shared/FftRoutines.cpp", "engine/Synth.h",            false},
        {"platform/window/dialogs/Dialog.cpp", "platform/window/controls/Controls.h", true},
        {"platform/window/controls/Edit.cpp", "platform/window/Wnd.h",    true},
        {"platform/window/display/TestDriver.cpp", "core/graph/InstBase.h", false},
        {"platform/window/input/KeyCodes.cpp", "engine/Synth.h",         false},
        {"components/dsp/filters/BiquadFilters.cpp", "components/dsp/streams/StreamArithmetic.h", true},
        {"components/dsp/sources/Oscillators.cpp", "export/ExportDefaults.h", true},
        {"components/dsp/envelopes/Envelopes.cpp", "shell/EXEApp.h",     false},
        {"components/dsp/wavefiles/WaveReaders.cpp", "editor/window/SchematicWnd.h", false},
        {"components/dsp/streams/PolyToMono.cpp", "app/ProgramServices.h", false},
        {"components/io/plugins/VstPlugin.cpp", "components/io/presets/PresetTable.h", true},
        {"components/io/presets/PresetManager.cpp", "components/io/plugins/VstPlugin.h", true},
        {"components/io/midi/MidiToVoices.cpp", "shell/MainFrame.h",     false},
        {"components/io/audio/AudioOutputs.cpp", "editor/window/SchematicWnd.h", false},
        {"components/dsp/Biquad.cpp",    "core/graph/InstBase.h",          true},
        {"components/dsp/Biquad.cpp",    "components/data/values/ValueBase.h", true},
        {"components/io/plugins/VstPlugin.cpp",  "export/ExportDefaults.h",        true},
        {"components/io/plugins/VstPlugin.cpp",  "shell/EXEApp.h",                 false},
        {"components/data/values/ScalarValues.cpp", "editor/window/SchematicWnd.h", false},
        {"components/data/flow/Selector.cpp", "components/data/values/ValueBase.h", true},
        {"components/gui/drawing/Shapes.cpp", "components/gui/PaintInputs_p.h", true},
        {"components/gui/controls/Slider.cpp", "shell/MainFrame.h",        false},
        {"components/code/CodeComponent.cpp", "codegen/stream/StreamBase.h", true},
        {"components/code/CodeComponent.cpp", "editor/window/SchematicWnd.h", false},
        {"components/data/values/ScalarValues.cpp", "app/ProgramServices.h", false},
        {"editor/undo/UndoHistory.cpp",  "editor/window/SchematicWnd.h",   true},
        {"editor/window/SchematicWnd.cpp", "shell/EXEDoc.h",               true},
        {"editor/window/SchematicWnd.cpp", "app/ProgramServices.h",        false},
        {"app/ProgramServices.cpp",      "components/dsp/DspComponents.h", true},
        {"app/ProgramServices.cpp",      "export/Export.h",                true},
        {"tools/MakeTables.cpp",         "core/graph/InstBase.h",          false}, // no row
    };
    for (const Case& c : cases)
        EXPECT_EQ(IncludeAllowed(c.file, c.included), c.allowed) << c.file << " -> " << c.included;
}

TEST(IncludeDirections, APlantedUpwardIncludeIsNamedWithItsFileAndLine)
{
    const fs::path root = pf_test::ScratchDir("include-directions");
    pf_test::WriteFileText((root / "core/graph/Planted.h").string(),
                           "#pragma once\n\n#include \"core/graph/InstBase.h\"\n"
                           "  #include \"core/draw/PropertiesLink.h\" // upward\n"
                           "#include <vector>\n");
    pf_test::WriteFileText((root / "core/draw/Below.cpp").string(),
                           "#include \"core/graph/Planted.h\"\n");
    EXPECT_EQ(ForbiddenIncludes(root), std::vector<std::string>{
                                           "core/graph/Planted.h:4: includes core/draw/PropertiesLink.h"});
}

} // namespace
