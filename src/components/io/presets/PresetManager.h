// Preset Manager (190): the programs (presets) of a product. It holds the
// program count, the current program and the program names, and drives
// every VST parameter behind output 0: how many programs they store, which
// one is current, when the current values are saved and whether the
// programs are locked. It also numbers the parameters for a host.
//
// Inputs: 0 number of programs, 1 current program, 2 name of the current
// program, 3 lock, 4 save the current program, 5 all names (comma list).
// Outputs: 0 Preset, 1 current program, 2 its name, 3 the name list, 4
// before a program change, 5 after it.
//
// Threads: every slot runs on the GUI thread with the graph mutex held. A
// program switch keeps the audio threads out through atomic pause flags:
// it raises them (under the audio-switch mutex unless this thread already
// holds the engine mutex, which ranks after it), then takes the engine
// mutex once, which waits out a block in flight. The audio callbacks take
// no audio-switch mutex, so a switch reached under the engine mutex cannot
// deadlock with them.
#pragma once

#include <functional>
#include <vector>

#include "core/graph/InstBase.h"
#include "core/module/PresetServices.h"
#include "export/ExportDefaults.h"

class CInstVstParamBase;
class CSynth;

class CInstPresetManager : public CInstBase, public CPresetManagerBase, public CPresetCountsBase {
public:
    // Counts outside 1 .. kMaxPrograms are kept but not sent on.
    static constexpr int kMaxPrograms = 9999;
    // A name from input 2 keeps this many bytes.
    static constexpr int kMaxNameBytes = 24;
    // The host value buffer is made only up to this many floats.
    static constexpr size_t kMaxHostValues = size_t(1) << 24;

    CInstPresetManager(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);
    ~CInstPresetManager() override;

    // Names written N, N names, locked (from version 24), program count
    // (from 64). A name count the data cannot hold is refused with a
    // message. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    void SaveData(CArchive& archive) override;                                    // [gui]
    void OnAfterLoad() override;                                                  // [gui]
    void OnOutLinkChanged(short outIndex) override;                               // [gui]
    int R2L_GetInt(int stamp, short index) override;                              // outputs 0, 1 [any]
    CString R2L_GetString(int stamp, short index, int mode) override;             // outputs 0, 2, 3 [any]
    void R2L_PresetChange(int stamp, CInstBase* parameter, short index) override; // [gui]
    void L2R_TriggerId(int stamp, short index) override;                          // [gui]
    void UnlinkAll() override;                                                    // [gui]
    void RelinkAll() override;                                                    // [gui]
    CString GetTypeName() override;                                               // [any]
    CString GetHelpText() override;                                               // [any]
    void OnUnlinked() override;                                                   // [gui]
    void OnRelinked() override;                                                   // [gui]

    // ===== CPresetManagerBase ==============================================
    void BuildParameterMap() override;
    CInstBase* FindManagedTarget() override;
    void SendProgramState(int reevaluate) override;

    // Makes `program` current (-1: the current one again) with the engine
    // held still; `notify` false switches silently: no output of the
    // manager and no value output of the parameters fires. [gui]
    void SwitchProgram(int program, bool notify);
    // True when `target` is reached from output 0 of `from` through links
    // inside `from`'s module, following output 0 of each component. [gui]
    static bool IsDownstream(CInstBase* target, CInstBase* from);

    // ===== CPresetCountsBase ===============================================
    int GetProgramCount() const override { return m_programCount; }
    // The host parameters behind output 0. [gui]
    int CountParameters() override;

    int GetCurrentProgram() const { return m_currentProgram; }
    bool IsLocked() const { return m_locked != 0; }
    const CStringArray& GetProgramNames() const { return m_programNames; }
    const std::vector<CInstVstParamBase*>& GetParameterTable() const { return m_parameterTable; }
    size_t GetHostValueCount() const { return m_hostValues.size(); }

private:
    CSynth* Engine();
    void Register();
    void Unregister();
    std::vector<CInstVstParamBase*> CollectParameters();
    CString ProgramName(int program) const;
    void SetProgramName(int program, const CString& name);
    void OnProgramCount();
    void OnCurrentProgram();
    void OnName(bool locked);
    void OnLock(bool locked);
    void SaveCurrentProgram();
    void OnNames();
    COutConnector* Preset() const { return GetOutput(0); }
    void Fire(int output);
    bool IsLinked(int input) const;
    int PullInt(int input);
    CString PullString(int input);

    CStringArray m_programNames{CString("Program 1")};
    std::vector<CInstVstParamBase*> m_parameterTable;
    std::vector<float> m_hostValues;
    int m_lastStamp = -1;
    int m_programCount = 1;
    int m_currentProgram = 0;
    BYTE m_locked = 0;
};
