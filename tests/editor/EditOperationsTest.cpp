// The schematic modifier's editing operations and the window's execution of
// edits, on the engine in an editable window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "editor/EditTestSupport.h"
#include "editor/UndoInstActions.h"
#include "editor/UndoLinkActions.h"
#include "platform/mfc/MessageBox.h"

namespace {

using editor_test::EditWorld;

class EditOperations : public EditWorld { };

TEST_F(EditOperations, ExecuteTellsTheParentBeforeAndAfterAndTheHostTheModifiedState)
{
    CInstBase* a = Float(2, 2);
    CInstBase* b = Float(20, 2);
    m_frame.codes.clear();
    m_window->ExecuteAction(std::make_unique<CUndoAddLink>(&Modifier(), CInstRef(a), 1, CInstRef(b), 0, false));
    EXPECT_EQ(m_frame.codes, (std::vector<int>{kNotifyBeforeEdit, kNotifyAfterEdit}));
    m_window->UndoGroup();
    EXPECT_EQ(m_host.states, (std::vector<bool>{true, false}));
    m_window->ExecuteAction(nullptr);
    EXPECT_EQ(m_host.states.size(), 2u);
}

TEST_F(EditOperations, MovingBy15PixelsAtZoom10MovesOneSquareWithInnerBendPoints)
{
    CInstBase* a = Float(2, 5);
    CInstBase* b = Float(20, 5);
    CLink* inner = Link(a, 0, b, 0);
    inner->Points().Add(10, 10);
    Select({a, b});
    auto move = std::make_unique<CUndoMoveInsts>(&Modifier(), 15.0f, -15.0f);
    m_window->ExecuteAction(std::move(move));
    EXPECT_EQ(inner->GetPoints()->GetX(0), 11);
    EXPECT_EQ(inner->GetPoints()->GetY(0), 9);
    Modifier().SetZoom(20.0f);
    m_window->UndoGroup();
    EXPECT_EQ(inner->GetPoints()->GetX(0), 10);
    EXPECT_EQ(inner->GetPoints()->GetY(0), 10);
    m_window->RedoGroup();
    EXPECT_EQ(inner->GetPoints()->GetX(0), 11);
}

TEST_F(EditOperations, BendPointsKeepTheirZoomAcrossAZoomChange)
{
    CInstBase* a = Float(2, 5);
    CInstBase* b = Float(20, 5);
    CLink* link = Link(a, 0, b, 0);
    auto bend = std::make_unique<CUndoLinkPoints>(
        &Modifier(), link, std::vector<Gdiplus::PointF>{}, std::vector<Gdiplus::PointF>{{100.0f, 150.0f}});
    EXPECT_EQ(bend->GetStoredZoom(), kZoom);
    m_window->ExecuteAction(std::move(bend));
    Modifier().SetZoom(20.0f);
    m_window->UndoGroup();
    EXPECT_EQ(link->GetPoints(), nullptr);
    m_window->RedoGroup();
    ASSERT_NE(link->GetPoints(), nullptr);
    EXPECT_EQ(link->GetPoints()->GetX(0), 10);
    EXPECT_EQ(link->GetPoints()->GetY(0), 15);
}

TEST_F(EditOperations, TheTopModuleIsNeitherDeletedNorBuiltOver)
{
    CInstCustom* top = Module(10, 10);
    m_host.top = top;
    const std::vector<BYTE> before = RootBytes();
    Select({top});
    m_window->ExecuteAction(std::make_unique<CUndoDeleteInsts>(&Modifier()));
    EXPECT_EQ(RootBytes(), before);
    Select({top});
    m_window->ExecuteAction(std::make_unique<CUndoMakeModule>(&Modifier()));
    EXPECT_EQ(RootBytes(), before);
}

TEST_F(EditOperations, MakeModuleWithAComponentThatCannotBeCopiedChangesNothing)
{
    CInstBase* a = Float(20, 20);
    CInstBase* uncopyable = Recording(Symbol({}, {}), 30, 20);
    const std::vector<BYTE> before = RootBytes();
    EXPECT_TRUE(Modifier().MakeModule(Refs({a, uncopyable})).IsEmpty());
    EXPECT_EQ(RootBytes(), before);
    Select({a, uncopyable});
    m_window->ExecuteAction(std::make_unique<CUndoMakeModule>(&Modifier()));
    EXPECT_EQ(RootBytes(), before);
}

TEST_F(EditOperations, MakeModuleStacksBusInputsAndOutputsAtTheBoundary)
{
    CInstBase* a = Float(2, 2);
    CInstBase* d = Float(2, 12);
    CInstBase* b = Float(40, 2);
    CInstBase* e = Float(40, 12);
    CInstBase* c = Float(60, 2);
    Link(a, 0, b, 0);
    Link(d, 0, e, 0);
    Link(e, 0, c, 0);
    Select({b, e});
    auto make = std::make_unique<CUndoMakeModule>(&Modifier());
    CUndoMakeModule* action = make.get();
    m_window->ExecuteAction(std::move(make));
    ASSERT_EQ(action->GetNewModules().size(), 1u);
    const CInstRef module = action->GetNewModules().front();
    EXPECT_EQ(module.GetInputCount(), 2);
    EXPECT_EQ(module.GetOutputCount(), 1);
    EXPECT_GE(module.m_pInst->m_gridX, 0);
    auto* inner = static_cast<CInstCustom*>(module.m_pInst);
    std::vector<int> inputRows;
    for (CInstBase* inst : inner->GetContent()->GetInsts())
        if (inst->GetTypeId() == 138) {
            EXPECT_EQ(inst->m_gridX, 8); // 40 - 32
            inputRows.push_back(inst->m_gridY);
        }
    EXPECT_EQ(inputRows, (std::vector<int>{4, 8}));
    m_window->UndoGroup();
    m_window->RedoGroup();
    EXPECT_EQ(CInstRef(a).GetParent().m_pInst, Root());
    EXPECT_EQ(module.GetParent().m_pInst, Root());
    EXPECT_EQ(action->GetNewModules().front(), module);
}

TEST_F(EditOperations, ResizingThreeSelectedChangesOnlyTheFirst)
{
    CInstCustom* first = Module(2, 2);
    CInstCustom* second = Module(20, 2);
    Select({first, second, Module(40, 2)});
    const Gdiplus::Rect old = CInstRef(first).GetGridRect();
    const std::vector<BYTE> secondBefore = Saved(*second);
    Gdiplus::Rect bigger = old;
    bigger.Width += 4;
    bigger.Height += 2;
    m_window->ExecuteAction(std::make_unique<CUndoResizeInst>(&Modifier(), old, bigger));
    EXPECT_EQ(CInstRef(first).GetGridRect().Width, old.Width + 4);
    EXPECT_EQ(Saved(*second), secondBefore);
}

TEST_F(EditOperations, PlacementRefusals)
{
    EXPECT_EQ(Modifier().GetPlacementLimit(138), 0) << "Module Input in the root";
    EXPECT_EQ(Modifier().GetPlacementLimit(50), -1);
    CInstCustom* module = Module(5, 5);
    MakeIn(module, 170);
    Modifier().ShowInside(CInstRef(module));
    EXPECT_EQ(Modifier().GetPlacementLimit(138), -1);
    EXPECT_EQ(Modifier().GetPlacementLimit(170), 0) << "a second Tooltip Help";
    EXPECT_FALSE(Modifier().CanPlaceType(170));
}

TEST_F(EditOperations, AnEditChangeNoOneClaimsShowsItsId)
{
    Modifier().OnChangeEdit(2000);
    const auto& shown = m_driver.ShownBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.back().text, "CSchematicModifier::OnChangeEdit> could not find wintctrl with id=2000");
    EXPECT_EQ(shown.back().type, UINT(MB_OK));
}

TEST_F(EditOperations, UndoingAQueuedLinkTakesItsOwnLinkOut)
{
    CInstBase* a = Float(2, 2);
    CInstBase* c = Float(2, 12);
    CInstBase* b = Float(20, 2);
    CUndoAddLink first(&Modifier(), CInstRef(a), 1, CInstRef(b), 0, false);
    CUndoAddLink second(&Modifier(), CInstRef(c), 1, CInstRef(b), 0, true);
    first.Do();
    second.Do();
    first.Undo();
    ASSERT_EQ(CInstRef(b).GetLastInputLink(0), second.GetLink());
    EXPECT_EQ(b->GetInput(0)->GetLinkCount(), 1);
    first.Do();
    EXPECT_EQ(b->GetInput(0)->GetLinkCount(), 2);
    first.m_bDone = second.m_bDone = true;
}

} // namespace
