// CInstInputSelector: the Selector. Its single output carries what one of
// its value inputs carries, chosen by the int on its Index input (input 0):
// value pulls, requests and events cross it in both directions, for every
// connector type, and in a compiled stream section it copies the chosen
// input's 16-byte value into its own data slot.
//
// Inputs 1 to n are the value inputs; the last is always the empty bottom
// input (CGrowingConnectors). The value type is undecided (Template) until
// a link decides it, and undecided again once nothing is linked.
//
// Threads: everything runs on the caller's thread, under the graph mutex
// (links, triggers, drawing on the GUI thread; the stream calls under the
// engine mutex as well). The one lock taken here is the engine mutex around
// the downstream recompile after an index change in a running section.
#pragma once

#include "components/data/flow/GrowingConnectors.h"
#include "components/data/flow/Routing.h"
#include "core/graph/InstBase.h"
#include "platform/mfc/String.h"

// Pulls and requests through output 0 reach the selected input; events
// arriving on the selected input leave by output 0 (CInstRoutingBase).
class CInstInputSelector : public CInstRoutingBase {
public:
    // Above this many inputs beyond the symbol's two a stored record is
    // refused: a connector's index is a byte.
    static constexpr int kMaxExtraInputs = CGrowingConnectors<CInConnector>::kMaxCount - 2;

    CInstInputSelector(
        CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY);

    // ----- Selection and types
    // Input 0 read as int at the stamp, clamped to 0 ... input count - 3;
    // a changed result is cached and the component repainted where shown.
    // The selected input is input number index + 1. [any]
    int SelectIndex(int stamp);
    // Every value input the new-input type, output 0 the value type. [gui]
    void ApplyTypes();
    // The selected input at the stamp; null while there is no value input
    // but the bottom one. [any]
    CInConnector* SelectedInput(int stamp);
    int GetValueType() const { return m_valueType; }
    const std::vector<CInConnector*>& GetSpareInputs() const { return m_growing.Spares(); }

    // ----- Schematic drawing
    // The box (6 wide, 2 x inputs + 3 high) over its shadow, the line from
    // the selected input's row to the output's, then pins and caption.
    void DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom) override; // slot 4 [gui]

    // ----- Stored form: inputs beyond the symbol's two (i32), value type
    // (i32). A count outside 0 ... kMaxExtraInputs is refused. [gui]
    void LoadData(CArchive& archive, WORD fileVersion) override; // slot 23
    void SaveData(CArchive& archive) override;                   // slot 24

    // ----- Connector upkeep [gui]
    void OnInLinkChanged(short inIndex) override;          // slot 49
    void OnOutLinkChanged(short outIndex) override;        // slot 50
    CInConnector* AddInputConnector(short index) override; // slot 190

    // ----- Stream section (stream value types only; the compile lists,
    // the running query and the bus elements are CInstRoutingBase's).
    // (engine lock held) [any]
    void R2L_AllocateOffsets(int passStamp, int& offset, short index) override; // slot 51
    // Stage 1 ends with movaps xmm0,[ebp+input] and movaps [ebp+slot],xmm0
    // (0F 28 85 d32, 0F 29 85 d32): in long mode both address the data
    // block through rbp, which the section frame sets.
    void R2L_Compile(int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code,
        short index) override; // slot 53
    void R2L_InitData(int passStamp, CInitDataContext* context, short index) override; // slot 55
    void R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane,
        short index) override; // slot 56
    int R2L_GetOffset(short index) override;                     // slot 59

    // To the selected input. [gui]
    void R2L_ReleaseMouseCapture(int stamp, short index) override; // slot 62

    // ----- Events
    // A trigger on the selected input is passed on with its stamp; a change
    // of the index sends one with a new stamp (after recompiling a running
    // section downstream). [any]
    void L2R_TriggerId(int stamp, short index) override; // slot 91
    void L2R_BusGetCompileInsts(CString busName, int stamp, CInstPtrArray* list,
        short index) override; // slot 98 (engine lock held) [any]

    // ----- Relinking and queries
    // Once per stamp: the offset change and the recompile down output 0.
    // [gui]
    void L2R_ReLink(int stamp, short index) override; // slot 150
    // Once per stamp: every value input but the bottom one and output 0
    // take the type; the inputs pass it upstream. [gui]
    void R2L_SetInOutType(int stamp, int type, short index) override; // slot 166

    // ----- State (public for the tests)
    int m_newInputType; // the type given to value inputs
    int m_outputSlot = 0;

protected:
    // The selected input, for output 0. [any]
    CInConnector* RoutedInput(short outIndex, int stamp) override;
    // Output 0 for an event on the selected input. [any]
    COutConnector* RoutedOutput(short inIndex, int stamp) override;

    // The value inputs, the bottom one included. [any]
    std::vector<CInConnector*> StreamInputs() const override;
    // Output 0. [any]
    std::vector<COutConnector*> StreamOutputs() const override;
    // The selected input, at a new stamp. [any]
    CInConnector* BusInput() override;

private:
    // The downstream section compiled again after an index change, under
    // the engine mutex. [gui]
    void RecompileDownstream();
    // Steps 6 and 7 of every link change: undecided again once nothing is
    // linked, the cached index kept in range. [gui]
    void ResetWhenUnlinked();
    void KeepCachedIndexInRange();

    CGrowingConnectors<CInConnector> m_growing;
};
