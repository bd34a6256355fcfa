// The seeded random edit harness of the undo suites: from a seed, a fixture
// of 10 to 40 components on two module levels (a module without wireless; a
// module with a View wireless output, two child panels and a synchronised
// pair of modules), then 20 to 40 random edits in one module of it, each
// executed through the window (ExecuteAction) as the user's gestures
// execute them. The root's saved bytes are taken before and after every
// step and the graph's invariants checked after it; at the end every step
// is undone group by group, each undo giving back the bytes from before its
// step, then redone, each redo giving back the bytes from after it (a step
// whose action continues the step before it is one group with it); the
// window goes with actions left in both lists.
//
// The harness makes its own engine and editable window (a child of the
// parent given) per seed, so seeds share nothing. It expects what the
// editor suites' world gives: the components registered, the host doubles
// installed and the graph mutex held.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "editor/references/InstRef.h"
#include "platform/mfc/Types.h"

class CInstCustom;
class CSchematicWnd;
class CSynth;
class CUndoAction;
class CWnd;

namespace editor_test {

class RandomEditHarness {
public:
    RandomEditHarness(CWnd& parent, uint32_t seed);
    ~RandomEditHarness();
    RandomEditHarness(const RandomEditHarness&) = delete;
    RandomEditHarness& operator=(const RandomEditHarness&) = delete;

    // Runs the seed's sequence; empty when everything held, otherwise the
    // seed, the steps made so far and the first check that failed.
    std::string Run();

private:
    // A kind of step: its name and what makes its action (null when the
    // fixture offers nothing for it now). The description of the step is
    // written into `what`.
    struct StepKind {
        const char* name;
        std::function<std::unique_ptr<CUndoAction>(RandomEditHarness&, std::string& what)> make;
    };
    static const std::vector<StepKind>& StepKinds();
    std::string RunSteps();

    // ----- The fixture
    void BuildFixture();
    CInstBase* Place(CInstCustom* module, short typeId, int x, int y);
    void FillValues(CInstCustom* module, int count);
    void ChooseEditedModule();

    // ----- Choices
    int Pick(int count); // 0 .. count - 1
    int Between(int low, int high);
    std::vector<CInstBase*> ShownInsts() const;
    CInstBase* AnyShownInst();
    std::vector<CLink*> ShownLinks() const;
    CInstCustom* Shown() const;

    // ----- Checks; each notes the first failure
    void Fail(const std::string& what);
    void CheckInvariants(const char* when);
    void CheckModule(CInstCustom* module);
    void CheckCopies();
    void Compare(const std::vector<BYTE>& expected, const char* when, size_t step);
    std::vector<BYTE> RootBytes() const;
    std::string Report() const;

    // The steps.
    std::unique_ptr<CUndoAction> CreateByType(std::string& what);
    std::unique_ptr<CUndoAction> MoveSelection(std::string& what);
    std::unique_ptr<CUndoAction> Resize(std::string& what);
    std::unique_ptr<CUndoAction> AddLink(std::string& what);
    std::unique_ptr<CUndoAction> DeleteLink(std::string& what);
    std::unique_ptr<CUndoAction> RemoveLinkEnd(std::string& what);
    std::unique_ptr<CUndoAction> MoveLinkEnd(std::string& what);
    std::unique_ptr<CUndoAction> ReorderLink(std::string& what);
    std::unique_ptr<CUndoAction> BendPoints(std::string& what);
    std::unique_ptr<CUndoAction> Rename(std::string& what);
    std::unique_ptr<CUndoAction> SetValueText(std::string& what);
    std::unique_ptr<CUndoAction> SetConnectorType(std::string& what);
    std::unique_ptr<CUndoAction> DeleteSelection(std::string& what);
    std::unique_ptr<CUndoAction> MakeModule(std::string& what);
    std::unique_ptr<CUndoAction> TogglePanel(std::string& what);
    std::unique_ptr<CUndoAction> MovePanelItems(std::string& what);
    std::unique_ptr<CUndoAction> WirelessOrder(std::string& what);

    uint32_t m_seed;
    std::mt19937 m_random;
    std::unique_ptr<CSynth> m_engine;
    std::unique_ptr<CSchematicWnd> m_window;
    CWnd& m_parent;
    // Where a seed may edit: the root, the two modules, the first copy.
    std::vector<CInstCustom*> m_places;
    std::vector<std::string> m_steps;
    std::string m_failure;
};

} // namespace editor_test
