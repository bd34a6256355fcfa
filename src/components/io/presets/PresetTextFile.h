// Preset Text File (191): saves the stored programs of the VST parameters
// behind output 0 to a text table (PresetTable.h) and loads them back, never
// while the engine holds its schematic back (CInstBase::IsHeldBack).
//
// Inputs: 0 path, 1 save, 2 load, 3 current program only, 4 save or load the
// order numbers, 5 program names for a save. Outputs: 0 Preset, 1 the
// program names of the last table load, 2 before a load or save, 3 after.
//
// A save first makes sure the file can be written (its temporary is
// created beside it): when it cannot, nothing is written and no output
// fires. It replaces the file only once the whole table is written (a failed
// write leaves the old file and fires no output 3); with no parameter that
// stores presets an existing file is left alone and nothing fires. A load
// reads regular files of at most kMaxFileBytes only and holds the engine
// still meanwhile (ProgramChange.h). The component saves no data.
//
// Threads: every slot runs on the GUI thread with the graph mutex held.
#pragma once

#include <vector>

#include "components/io/presets/PresetTable.h"
#include "core/graph/InstBase.h"
#include "core/graph/SystemReach.h"

class CInstPresetTextFile : public CInstBase,
                  public pf::Reaches<pf::SystemReach::kFilesOrPrograms> {
public:
    static constexpr long long kMaxFileBytes = 16LL * 1024 * 1024;

    CInstPresetTextFile(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    CString R2L_GetString(int stamp, short index, int mode) override; // output 1 [any]
    void L2R_TriggerId(int stamp, short index) override;              // 1 save, 2 load [gui]
    CString GetTypeName() override;                                   // [any]
    CString GetHelpText() override;                                   // [any]
    bool TriggerOnNewLink(short inIndex) override;                    // false [gui]

private:
    void Save(int stamp);
    void Load(int stamp);
    std::vector<pf::presets::PresetTarget*> CollectTargets();
    CString PullString(int input, int stamp);
    bool PullBoolean(int input, int stamp);
    bool IsLinked(int input) const;
    void Fire(int output, int stamp);

    CStringArray m_saveNames;
    CString m_loadedNames;
    int m_programCount = 0;
    BYTE m_tableLayout = 0;
    BYTE m_currentProgramOnly = 0;
    BYTE m_ordering = 0;
    BYTE m_fileHasOrdering = 0;
};
