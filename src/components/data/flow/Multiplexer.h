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

#include "components/data/flow/GrowingConnectors.h"
#include "components/data/flow/Routing.h"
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

    // ----- Schematic drawing: the Selector's box, 6 wide and max(2 x
    // outputs + 3, 7) high, its line from the input's row to the selected
    // output's row. [gui]
    void DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom) override; // slot 4

    // ----- Stored form: outputs beyond the first (i32), value type (i32). A
    // count outside 0 ... kMaxExtraOutputs is refused. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override; // slot 23
    void SaveData(CArchive& archive) override;                   // slot 24

    // ----- Connector upkeep [gui]
    void OnInLinkChanged(short inIndex) override;            // slot 49
    void OnOutLinkChanged(short outIndex) override;          // slot 50
    COutConnector* AddOutputConnector(short index) override; // slot 191

    // ----- Stream section (stream value types only; the compile lists,
    // the running query and the bus elements are CInstRoutingBase's).
    // (engine lock held) [any]
    // One 16-byte slot per output, the bottom one included.
    void R2L_AllocateOffsets(int passStamp, int& offset, short index) override; // slot 51
    // The selected output copies input 1's value into its slot at stage 1
    // (the Selector's slot copy); any other output's slot is zeroed at once.
    void R2L_Compile(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code,
        short index) override; // slot 53
    void R2L_InitData(int passStamp, CInitDataContext* context, short index) override; // slot 55
    void R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane,
        short index) override; // slot 56
    int R2L_GetOffset(short index) override;                     // slot 59

    // Always to input 1. [gui]
    void R2L_ReleaseMouseCapture(int stamp, short index) override; // slot 62

    // ----- Events; the collections and notices below go to the selected
    // output.
    // Passed on with its stamp down the selected output; after an index
    // change in a running section every output's downstream recompiles.
    // [any]
    void L2R_TriggerId(int stamp, short index) override; // slot 91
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

    // ----- State (public for the tests)
    // Data initialisation through the selected output (single chain) has a
    // memory of its own beside those of the unselected outputs and of the
    // voices.
    int m_singleChainPass = -1;
    std::vector<int> m_outputSlots;

protected:
    // Input 1 when output `outIndex` is the selected one at the stamp. [any]
    CInConnector* RoutedInput(short outIndex, int stamp) override;
    // The selected output, whatever the input. [any]
    COutConnector* RoutedOutput(short inIndex, int stamp) override;
    // Input 1. [any]
    std::vector<CInConnector*> StreamInputs() const override;
    // Every output, the bottom one included. [any]
    std::vector<COutConnector*> StreamOutputs() const override;
    // Input 1. [any]
    CInConnector* BusInput() override;

private:
    // The selected output at the stamp. [any]
    COutConnector* SelectedOutput(int stamp);
    void RecompileDownstream();
    void ResetWhenUnlinked();

    CGrowingConnectors<COutConnector> m_growing;
};
