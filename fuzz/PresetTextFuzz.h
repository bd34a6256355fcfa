// Fuzz entry of the preset text file reader (components/io/presets/PresetTable.h):
// the input is a whole file, read into three parameters held in memory (a
// single parameter of four programs, an array of three programs of two
// elements, and one that stores nothing and has no programs). The reader
// never changes how many programs or elements a parameter has, and the
// names it loads are whole columns (no TAB inside).
//
// Header-only, so that libFuzzer (PresetTextFuzz.cpp) and the io component
// tests run the same entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "components/io/presets/PresetTable.h"

namespace pf_fuzz {

// A parameter held in memory: programs of elements, the current values, an
// order number and a count of re-applies.
class MemoryPresetTarget : public pf::presets::PresetTarget {
public:
    MemoryPresetTarget(std::string name, bool array, std::vector<std::vector<float>> programs)
        : m_name(std::move(name)),
          m_array(array),
          m_programs(std::move(programs)),
          m_current(m_programs.empty() ? std::vector<float>() : m_programs.front())
    { }

    std::string PresetName() override { return m_name; }
    bool StoresPresetValues() override { return m_stores; }
    bool IsPresetArray() override { return m_array; }
    int PresetProgramCount() override { return int(m_programs.size()); }
    int PresetCurrentProgram() override { return m_currentProgram; }
    int PresetElementCount() override { return m_programs.empty() ? 0 : int(m_programs.front().size()); }
    float StoredPresetValue(int program, int element) override
    {
        return Exists(program, element) ? m_programs[size_t(program)][size_t(element)] : 0.0f;
    }
    bool SetStoredPresetValue(int program, int element, float value) override
    {
        if (!Exists(program, element))
            return false;
        m_programs[size_t(program)][size_t(element)] = value;
        return true;
    }
    float CurrentPresetValue(int element) override
    {
        return element >= 0 && size_t(element) < m_current.size() ? m_current[size_t(element)] : 0.0f;
    }
    int PresetOrder() override { return m_order; }
    void SetPresetOrder(int order) override { m_order = order; }
    void ReapplyPreset() override
    {
        ++m_reapplies;
        if (m_currentProgram >= 0 && size_t(m_currentProgram) < m_programs.size())
            m_current = m_programs[size_t(m_currentProgram)];
    }

    bool Exists(int program, int element) const
    {
        return program >= 0 && size_t(program) < m_programs.size() && element >= 0
            && size_t(element) < m_programs[size_t(program)].size();
    }

    std::string m_name;
    bool m_array = false;
    bool m_stores = true;
    std::vector<std::vector<float>> m_programs;
    std::vector<float> m_current;
    int m_currentProgram = 0;
    int m_order = -1;
    int m_reapplies = 0;
};

inline bool SameShape(const MemoryPresetTarget& target, size_t programs, size_t elements)
{
    if (target.m_programs.size() != programs)
        return false;
    for (const auto& program : target.m_programs)
        if (program.size() != elements)
            return false;
    return true;
}

inline bool FuzzPresetText(const uint8_t* data, size_t size)
{
    MemoryPresetTarget single("A", false, {{0.5f}, {0.25f}, {1.0f}, {0.0f}});
    MemoryPresetTarget array("C", true, {{1.0f, 2.0f}, {3.0f, 4.0f}, {5.0f, 6.0f}});
    MemoryPresetTarget none("N", false, {});
    none.m_stores = false;
    const std::vector<pf::presets::PresetTarget*> targets = {&single, &array, &none};
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const bool currentOnly : {false, true}) {
        const pf::presets::PresetLoad load = pf::presets::ReadPresetFile(bytes, targets, {currentOnly, true});
        if (load.loadedNames && load.loadedNames->find('\t') != std::string::npos)
            return false;
        if (load.loadedNames && !load.tableLayout)
            return false;
    }
    return SameShape(single, 4, 1) && SameShape(array, 3, 2) && SameShape(none, 0, 0)
        && none.m_reapplies == 0;
}

} // namespace pf_fuzz
