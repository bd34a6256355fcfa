// The preset text file: the stored program values of VST parameters as a
// table of text, one row per parameter and one column per program, written
// by WritePresetTable and read back by ReadPresetFile, which also reads the
// older column layout (one value per line). Both are pure functions over
// bytes and the parameters' preset operations; the caller does the file I/O
// and the engine's muting around a load.
//
// Text is read and written in the C locale whatever the process locale, so
// a file reads the same everywhere. Counts in a file never allocate: values
// go only into programs and elements the parameter already has, and every
// count stops at the end of the file.
//
// Threads: the caller's; the functions keep no state.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pf::presets {

// A parameter as the preset file sees it. A single parameter has one
// element; an array parameter has ElementCount elements per program.
class PresetTarget {
public:
    virtual ~PresetTarget() = default;

    virtual std::string PresetName() = 0;
    virtual bool StoresPresetValues() = 0;
    virtual bool IsPresetArray() = 0;
    virtual int PresetProgramCount() = 0;
    virtual int PresetCurrentProgram() = 0;
    virtual int PresetElementCount() = 0;
    // 0.0 where the program or element does not exist.
    virtual float StoredPresetValue(int program, int element) = 0;
    // False, and nothing stored, where the program or element does not exist.
    virtual bool SetStoredPresetValue(int program, int element, float value) = 0;
    virtual float CurrentPresetValue(int element) = 0;
    virtual int PresetOrder() = 0;
    virtual void SetPresetOrder(int order) = 0;
    // Takes the current program's stored values as the current values and
    // announces them.
    virtual void ReapplyPreset() = 0;
};

struct PresetOptions {
    bool currentProgramOnly = false;
    bool ordering = false;
};

struct PresetLoad {
    bool tableLayout = false;
    bool fileHasOrdering = false;
    int programCount = 0;
    int parameterCount = 0;
    // The program names of the table's header joined with CR LF; unset when
    // the load did not reach the header (column layout, no programs).
    std::optional<std::string> loadedNames;
};

constexpr const char* kTableHeading = "Preset Table Format";
constexpr const char* kTableHeadingWithOrdering = "Preset Table Format with Ordering";

// True when at least one target stores its values in presets: a save with
// none writes nothing.
bool AnyStoresInPresets(const std::vector<PresetTarget*>& targets);

// The whole table file of the targets that store presets; empty when none
// does.
std::string WritePresetTable(const std::vector<PresetTarget*>& targets, const PresetOptions& options,
    const std::vector<std::string>& saveNames);

// Reads a table or column file into the targets (matched by exact name, the
// first that matches; the store-in-presets flag plays no part).
PresetLoad ReadPresetFile(
    const std::string& bytes, const std::vector<PresetTarget*>& targets, const PresetOptions& options);

} // namespace pf::presets
