// The VST parameter components: values that belong to the product's
// programs (presets) and that a host can see and automate. VST Parameter
// (189) holds one float per program, VST Parameter Array (409) an array of
// floats per program, one host parameter per element.
//
// Input 0 (a Preset connector) leads, directly or through modules, to a
// Preset Manager or a Preset Text File, which sets the program count,
// switches programs, saves the current value(s) into the current program
// and locks the programs over L2R calls; upwards a parameter reports an
// automatable change (R2L_PresetChange through input 0). The host side
// reaches the parameters through the operations that CInstVstParamBase adds
// after the 215 slots of CInstBase.
//
// Threads: every operation here runs on the GUI thread with the graph
// mutex held, including those a host shell starts (SetParamFromHost and
// the other host operations assert it in debug builds). The busy flag
// guards against re-entry through the component's own outputs, not against
// threads. While a host operation fires outputs, the process-wide host
// automation flag of the engine root is set.
#pragma once

#include <string>
#include <vector>

#include "components/io/presets/PresetTable.h"
#include "core/graph/InstBase.h"

class CSynth;

// ---------------------------------------------------------------------------
// Also the parameter as the preset text file sees it (PresetTable.h).
class CInstVstParamBase : public CInstBase, public pf::presets::PresetTarget {
public:
    // The type id of the array, which IsParamArray tests.
    static constexpr short kArrayTypeId = 409;

    CInstVstParamBase(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    // ===== Slots of CInstBase ==============================================
    // Locks (non-zero) or unlocks the programs: while locked, a value change
    // alters the current value but not the stored program. [gui]
    void L2R_SetLock(int lock, short index) override;

    // ===== Operations added after those of CInstBase, in this order ========
    // A value the host sets for host parameter `hostIndex`. [gui]
    virtual void SetParamFromHost(int hostIndex, float value);
    virtual float GetParamValue(int hostIndex); // [gui]
    // The parameter's name; -1 asks for the component's own name. [gui]
    virtual CString GetParamName(int hostIndex);
    virtual CString GetParamDisplay(int hostIndex); // [gui]
    virtual CString GetParamLabel(int hostIndex);   // [gui]
    virtual bool StoresInPresets();                 // [gui]
    virtual bool IsAutomatable();                   // [gui]
    virtual int GetParamIndex();                    // [gui]

    // Applies the current program's stored value(s) again, firing the
    // outputs as a change does; the Preset Text File uses it. [gui]
    virtual void Reapply();

    bool IsParamArray() const { return GetTypeId() == kArrayTypeId; }
    // The first host parameter number, given by the Preset Manager's
    // parameter map; -1 until then. [gui]
    int GetHostIndex() const { return m_hostIndex; }
    void SetHostIndex(int index) { m_hostIndex = index; }
    // The number by which parameters are sorted; saved. [gui]
    int GetOrder() const { return m_order; }
    void SetOrder(int order) { m_order = order; }
    bool IsLocked() const { return m_locked != 0; }

    // ===== The preset file's view ==========================================
    std::string PresetName() override; // GetParamName(-1), byte for byte [gui]
    bool StoresPresetValues() override { return StoresInPresets(); }
    bool IsPresetArray() override { return IsParamArray(); }
    int PresetOrder() override { return m_order; }
    void SetPresetOrder(int order) override { m_order = order; }
    void ReapplyPreset() override { Reapply(); }

protected:
    // Whether the engine root lets the value outputs announce a change: it
    // exists and no silent program switch is under way. [gui]
    bool MayAnnounce();
    // A boolean input that counts as true while unlinked. [gui]
    bool InputOrTrue(int input);
    // Reports a change upwards through input 0. [gui]
    void ReportChange(int stamp);
    void Fire(int output, int stamp);

    BYTE m_busy = 0;
    BYTE m_locked = 0;
    int m_hostIndex = -1;
    int m_order = -1;
};

// ---------------------------------------------------------------------------
// Inputs: 0 Preset, 1 value, 2 name, 3 display value, 4 display units, 5 can
// be automated, 6 store in presets, 7 default value, 8 send automation
// recording. Outputs: 0 current value, 1 before change, 2 after change.
class CInstVstParameter : public CInstVstParamBase {
public:
    CInstVstParameter(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    // Program count P, P stored values, locked (from version 23), current
    // value (from 72; before, the current program's stored value), order
    // (from 83). Stored values that the data cannot hold are refused with a
    // message before anything is allocated. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    void SaveData(CArchive& archive) override; // [gui]
    void OnAfterLoad() override;               // takes input 8 [gui]
    // Any output: the current value while the current program is one of the
    // P, else 0.0. [any]
    float R2L_GetFloat(int stamp, short index) override;
    // Input 1 takes a new value, input 8 the send-automation flag. [any]
    void L2R_TriggerId(int stamp, short index) override;
    void L2R_GetPresetInsts(CInstPtrArray* list, short index) override; // appends itself [gui]
    void L2R_SetNProgs(int count, short index) override;                 // [gui]
    void L2R_SetCurrentProg(int program, int force, short index) override; // [gui]
    void L2R_SaveCurrentProg(short index) override;                      // [gui]
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]

    void SetParamFromHost(int hostIndex, float value) override;
    float GetParamValue(int hostIndex) override;
    CString GetParamName(int hostIndex) override;
    CString GetParamDisplay(int hostIndex) override;
    CString GetParamLabel(int hostIndex) override;
    bool StoresInPresets() override;
    bool IsAutomatable() override;
    int GetParamIndex() override;
    void Reapply() override;

    int GetProgramCount() const { return m_programCount; }
    int GetCurrentProgram() const { return m_currentProgram; }
    float GetCurrentValue() const { return m_currentValue; }
    // The stored value of a program; 0.0 outside the entries. [gui]
    float GetStoredValue(int program) const;

    // The preset file's view: one element. [gui]
    int PresetProgramCount() override;
    int PresetCurrentProgram() override { return m_currentProgram; }
    int PresetElementCount() override { return 1; }
    float StoredPresetValue(int program, int element) override;
    bool SetStoredPresetValue(int program, int element, float value) override;
    float CurrentPresetValue(int element) override;

private:
    bool HasCurrentProgram() const { return m_currentProgram >= 0 && m_currentProgram < m_programCount; }
    CString InputText(int input);

    std::vector<float> m_stored{0.0f}; // the allocated entries
    int m_programCount = 1;
    int m_currentProgram = 0;
    float m_currentValue = 0.0f;
    int m_lastStamp = -1;
    BYTE m_sendAutomation = 0;
};

// ---------------------------------------------------------------------------
// Inputs: 0 Preset, 1 number of entries, 2 current index, 3 value at the
// current index, 4 name, 5 display value, 6 display units, 7 can be
// automated, 8 store in presets, 9 default value, 10 whole array, 11 reset,
// 12 send automation recording. Outputs: 0 current values, 1 value at the
// current index, 2 current index, 3 before change, 4 after change.
class CInstVstParameterArray : public CInstVstParamBase {
public:
    // The most elements an array takes, from its input, a program shaping
    // or a file.
    static constexpr int kMaxElements = 65536;
    // The most program arrays a file may hold.
    static constexpr int kMaxStoredPrograms = 65536;

    CInstVstParameterArray(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                           BYTE gridY);

    // Program arrays A, elements n, A x n values, locked, n current values
    // (from version 72; before, a copy of program 0), order (from 83).
    // Counts the data cannot hold, or beyond the limits, are refused with a
    // message before anything is allocated. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override;
    void SaveData(CArchive& archive) override; // [gui]
    // With an engine: input 12, the current index, the value outputs. [gui]
    void OnAfterLoad() override;
    float R2L_GetFloat(int stamp, short index) override; // output 1 [any]
    int R2L_GetInt(int stamp, short index) override;     // output 2 [any]
    void L2R_TriggerId(int stamp, short index) override; // [any]
    void L2R_GetPresetInsts(CInstPtrArray* list, short index) override; // [gui]
    void L2R_SetNProgs(int count, short index) override;                 // [gui]
    void L2R_SetCurrentProg(int program, int force, short index) override; // [gui]
    void L2R_SaveCurrentProg(short index) override;                      // [gui]
    CString GetTypeName() override; // [any]
    CString GetHelpText() override; // [any]
    CFloatArray* R2L_GetFloatArray(int stamp, short index) override; // the current values [any]

    void SetParamFromHost(int hostIndex, float value) override;
    float GetParamValue(int hostIndex) override;
    CString GetParamName(int hostIndex) override;
    CString GetParamDisplay(int hostIndex) override;
    CString GetParamLabel(int hostIndex) override;
    bool StoresInPresets() override;
    bool IsAutomatable() override;
    int GetParamIndex() override;
    void Reapply() override;

    int GetElementCount() const { return m_programs.empty() ? 0 : int(m_programs[0].size()); }
    int GetProgramCount() const { return m_programCount; }
    int GetProgramArrayCount() const { return int(m_programs.size()); }
    int GetCurrentIndex() const { return m_currentIndex; }
    int GetCurrentProgram() const { return m_currentProgram; }
    const CFloatArray& GetCurrentValues() const { return m_current; }
    // A program's array; empty outside the programs. [gui]
    CFloatArray GetProgram(int program) const;

    // The preset file's view: the programs that have an array. [gui]
    int PresetProgramCount() override;
    int PresetCurrentProgram() override { return m_currentProgram; }
    int PresetElementCount() override { return GetElementCount(); }
    float StoredPresetValue(int program, int element) override;
    bool SetStoredPresetValue(int program, int element, float value) override;
    float CurrentPresetValue(int element) override;

private:
    // Adds program arrays up to `programs` (never removes one), then gives
    // every array and the current values `elements` entries; the program
    // count becomes `programs`. New entries take the default value. [gui]
    void Shape(int programs, int elements);
    void Resize(int elements, float fill);
    float DefaultValue();
    bool HasCurrentProgram() const
    {
        return m_currentProgram >= 0 && m_currentProgram < int(m_programs.size());
    }
    // Input 2 as an int, at most n - 1, at least 0.
    void UpdateCurrentIndex(int stamp);
    // Outputs 0 and 1 while MayAnnounce. [gui]
    void SendValues(int stamp);
    // The text of an input with the current index set to element k (output
    // 2 fired), the index put back afterwards. [gui]
    CString TextAtElement(int input, int k);
    // k = hostIndex - the first host index, when it names an element.
    bool ElementOf(int hostIndex, int& k) const;
    // The current values become `values`; the current program too unless
    // locked. [gui]
    void TakeValues(const CFloatArray& values);
    void ReportPerElement(int stamp);
    void OnValueAtIndex(int stamp);
    void OnWholeArray(int stamp);
    void OnReset(int stamp);

    CFloatArray m_current;
    std::vector<CFloatArray> m_programs;
    int m_programCount = 0;
    int m_currentIndex = 0;
    int m_currentProgram = 0;
    int m_lastStamp = -1;
    int m_indexStamp = -1;
    BYTE m_sendAutomation = 0;
};
