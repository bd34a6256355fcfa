// CInstMultiplexer: the mirror of the Selector. One value input (input 1)
// and a growing set of outputs, of which the one chosen by the int on the
// Index input (input 0) carries the input's value while the others carry
// nothing: pulls through them answer 0, false, null or empty, and in a
// compiled stream section their slots hold zeros.
//
// The last output is always the empty bottom output (CGrowingConnectors).
// The value type is undecided (Template) until a link decides it.
//
// Threads: everything runs on the caller's thread, under the graph mutex;
// the stream calls under the engine mutex as well. The one lock taken here
// is the engine mutex around each output's downstream recompile after an
// index change in a running section.
#pragma once

#include <vector>

#include "components/data/GrowingConnectors.h"
#include "components/data/Routing.h"
#include "core/graph/InstBase.h"
#include "platform/mfc/String.h"

// Pulls and requests through the selected output reach input 1; events,
// whatever input they arrive on, leave by the selected output
// (CInstRoutingBase).
class CInstMultiplexer : public CInstRoutingBase {
public:
    // Above this many outputs beyond the first a stored record is refused:
    // a connector's index is a byte.
    static constexpr int kMaxExtraOutputs = CGrowingConnectors<COutConnector>::kMaxCount - 1;

    CInstMultiplexer(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    // ----- Selection and types
    // Input 0 read as int at the stamp, clamped to 0 ... output count - 2;
    // cached and repainted where shown as the Selector's. The selected
    // output is output number index. [any]
    int SelectIndex(int stamp);
    // Every output and input 1 the value type. [gui]
    void ApplyTypes();
    bool IsStreamType() const;

    // ----- Schematic drawing: the Selector's box, 6 wide and max(2 x
    // outputs + 3, 7) high, its line from the input's row to the selected
    // output's row. [gui]
    void DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom) override; // slot 4
    void GetExtent(int& x, int& y, int& width, int& height, float zoom) override;    // slot 13

    // ----- Stored form: outputs beyond the first (i32), value type (i32). A
    // count outside 0 ... kMaxExtraOutputs is refused. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override; // slot 23
    void SaveData(CArchive& archive) override;                   // slot 24

    // ----- Connector upkeep [gui]
    void OnInLinkChanged(short inIndex) override;            // slot 49
    void OnOutLinkChanged(short outIndex) override;          // slot 50
    COutConnector* AddOutputConnector(short index) override; // slot 191

    // ----- Stream section (stream value types only). (engine lock held)
    // [any]
    // One 16-byte slot per output, the bottom one included.
    void R2L_AllocateOffsets(int passStamp, int& offset, short index) override; // slot 51
    void R2L_BusAllocateOffsets(CString busName, int passStamp, int& offset,
        short index) override; // slot 52
    // The selected output copies input 1's value into its slot at stage 1
    // (the Selector's slot copy); any other output's slot is zeroed at once.
    void R2L_Compile(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code,
        short index) override; // slot 53
    void R2L_BusCompile(CString busName, int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code,
        short index) override;                                                         // slot 54
    void R2L_InitData(int passStamp, CInitDataContext* context, short index) override; // slot 55
    void R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane,
        short index) override; // slot 56
    void R2L_BusInitSound(CString busName, int passStamp, CSoundProcessBase* process, int lane,
        short index) override; // slot 57
    void R2L_BusInitData(CString busName, int passStamp, CInitDataContext* context,
        short index) override;                                   // slot 58
    int R2L_GetOffset(short index) override;                     // slot 59
    int R2L_BusGetOffset(CString busName, short index) override; // slot 60

    // Always to input 1. [gui]
    void R2L_ReleaseMouseCapture(int stamp, short index) override; // slot 62

    // ----- Events; the collections and notices below go to the selected
    // output.
    // Passed on with its stamp down the selected output; after an index
    // change in a running section every output's downstream recompiles.
    // [any]
    void L2R_TriggerId(int stamp, short index) override; // slot 91
    // Along every output, then up input 1; once per pass, shared with slot
    // 207. (engine lock held) [any]
    void L2R_GetCompileInsts(int stamp, CInstPtrArray* list, short index) override; // slot 97
    void L2R_BusGetCompileInsts(CString busName, int stamp, CInstPtrArray* list,
        short index) override; // slot 98 (engine lock held) [any]
    void L2R_GetGuiInsts(int stamp, CInstPtrArray* list, short index) override; // slot 99 [gui]

    // ----- Relinking and queries
    // Once per stamp: the recompile down the selected output. [gui]
    void L2R_ReLink(int stamp, short index) override; // slot 150
    // Once per stamp: every output but the bottom one and input 1 take the
    // type; input 1 passes it upstream. [gui]
    void R2L_SetInOutType(int stamp, int type, short index) override;               // slot 166
    void L2R_GetWirelessOuts(int stamp, CInstPtrArray* list, short index) override; // slot 175 [gui]
    void L2R_ViewAreaChanged(int stamp, short index) override;                      // slot 182 [gui]
    // Once per stamp: true at the first output whose downstream runs. [any]
    bool L2R_AmIRunning(int stamp, short index) override; // slot 206
    // Up input 1 first, then along every output. (engine lock held) [any]
    void R2L_GetCompileInsts(int stamp, CInstPtrArray* list, short index) override; // slot 207
    void R2L_BusGetNames(int stamp, CStringArray* list, short index) override;      // slot 213 [any]

    // ----- State (public for the tests)
    int m_valueType; // Template until a link decides it
    int m_allocationPass = -1;
    int m_compilePasses[4] = {-1, -1, -1, -1};
    int m_compileListPass = -1;
    int m_runningStamp = -1;
    int m_relinkStamp = -1;
    // Data initialisation through the unselected outputs, through the
    // selected one (single chain) and per voice, each with its own memory.
    int m_initDataPass = -1;
    int m_singleChainPass = -1;
    int m_initSoundPass = -1;
    int m_voiceInitLane = 0;
    std::vector<int> m_outputSlots;
    bool m_bOffsetsAllocated = false;

protected:
    // Input 1 when output `outIndex` is the selected one at the stamp. [any]
    CInConnector* RoutedInput(short outIndex, int stamp) override;
    // The selected output, whatever the input. [any]
    COutConnector* RoutedOutput(short inIndex, int stamp) override;

private:
    // The selected output at the stamp. [any]
    COutConnector* SelectedOutput(int stamp);
    void RecompileDownstream();
    void ResetWhenUnlinked();

    CGrowingConnectors<COutConnector> m_growing;
};
