// The schematic modifier's editing operations and the window's execution of
// edits, on the engine in an editable window.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "editor/EditTestSupport.h"
#include "editor/undo/UndoInstActions.h"
#include "editor/undo/UndoLinkActions.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"

namespace {

using editor_test::EditWorld;
using editor_test::RecordingInst;

// Makes edits in an editable window and compares the document before and after. A test builds
// components, selects some of them and hands an undo action to the window's ExecuteAction, or
// calls the modifier or the action itself. What comes out is read from the saved bytes, the undo
// and redo lists, and the states and codes that the host and the parent frame recorded. Refused
// edits are told apart from real ones by equal bytes and an unchanged history. Selections and
// shown modules must be set before the action that works on them is run.
class EditOperations : public EditWorld {
protected:
    // Hands the text over the way a finished edit box does, as an array of pointers. The array
    // points at a local string, which is gone once this returns.
    static void SetText(CInstBase* value, const char* text)
    {
        CString edited(text);
        CPtrArray items{&edited};
        value->OnEditDone(&items);
    }
    static CString TextOf(CInstBase* value)
    {
        // The emptiness test has to come before items[0] is read. A component without edit items,
        // or with a null first one, gives an empty string, so callers need no check of their own.
        const CPtrArray items = value->GetEditItems();
        return items.empty() || !items[0] ? CString() : *static_cast<const CString*>(items[0]);
    }
};

TEST_F(EditOperations, ExecuteTellsTheParentBeforeAndAfterAndTheHostTheModifiedState)
{
    CInstBase* a = Float(2, 2);
    CInstBase* b = Float(20, 2);
    // Building the components may have sent codes of its own. Clearing here leaves just the two
    // that belong to the edit.
    m_frame.codes.clear();
    // Connector numbers run through the inputs first, so 1 on the source is its output, while 0 on
    // the target is its first input.
    m_window->ExecuteAction(std::make_unique<CUndoAddLink>(&Modifier(), CInstRef(a), 1, CInstRef(b), 0, false));
    EXPECT_EQ(m_frame.codes, (std::vector<int>{kNotifyBeforeEdit, kNotifyAfterEdit}));
    m_window->UndoGroup();
    // The edit reports the document as modified, and undoing it reports it as unmodified again,
    // because the history is back at its starting point.
    EXPECT_EQ(m_host.states, (std::vector<bool>{true, false}));
    // A null action is ignored: the host hears nothing, so the count stays at the two states
    // above.
    m_window->ExecuteAction(nullptr);
    EXPECT_EQ(m_host.states.size(), 2u);
}

TEST_F(EditOperations, MovingBy15PixelsAtZoom10MovesOneSquareWithInnerBendPoints)
{
    CInstBase* a = Float(2, 5);
    CInstBase* b = Float(20, 5);
    // Both ends of this link are in the selection, which is why its bend points travel with the
    // components.
    CLink* inner = Link(a, 0, b, 0);
    inner->Points().Add(10, 10);
    Select({a, b});
    const int ax = a->m_gridX;
    const int by = b->m_gridY;
    // 15 pixels at zoom 10 are 1.5 squares, and the fraction is dropped towards zero in both
    // directions: x goes from 10 to 11 and y from 10 to 9. Rounding down would take y to 8, and
    // rounding to the nearest square would take x to 12.
    auto move = std::make_unique<CUndoMoveInsts>(&Modifier(), 15.0f, -15.0f);
    m_window->ExecuteAction(std::move(move));
    EXPECT_EQ(inner->GetPoints()->GetX(0), 11);
    EXPECT_EQ(inner->GetPoints()->GetY(0), 9);
    EXPECT_EQ(a->m_gridX, ax + 1);
    EXPECT_EQ(b->m_gridY, by - 1);
    // At zoom 20 the same 15 pixels are 0.75 squares, which would come out as no move at all. Undo
    // and redo must therefore work from the move as it was made, not from the zoom of the moment.
    Modifier().SetZoom(20.0f);
    m_window->UndoGroup();
    EXPECT_EQ(inner->GetPoints()->GetX(0), 10);
    EXPECT_EQ(inner->GetPoints()->GetY(0), 10);
    EXPECT_EQ(a->m_gridX, ax);
    EXPECT_EQ(b->m_gridY, by);
    m_window->RedoGroup();
    EXPECT_EQ(inner->GetPoints()->GetX(0), 11);
}

TEST_F(EditOperations, BendPointsKeepTheirZoomAcrossAZoomChange)
{
    CInstBase* a = Float(2, 5);
    CInstBase* b = Float(20, 5);
    CLink* link = Link(a, 0, b, 0);
    // The two lists are the points before and after the edit, in pixels. The action keeps the zoom
    // they were measured at: 100 and 150 at zoom 10 are squares 10 and 15, where zoom 20 would
    // give 5 and 7.5.
    auto bend = std::make_unique<CUndoLinkPoints>(
        &Modifier(), link, std::vector<Gdiplus::PointF>{}, std::vector<Gdiplus::PointF>{{100.0f, 150.0f}});
    EXPECT_EQ(bend->GetStoredZoom(), kZoom);
    m_window->ExecuteAction(std::move(bend));
    Modifier().SetZoom(20.0f);
    m_window->UndoGroup();
    // A link without bend points has no points object at all, so undoing back to the empty list
    // gives null rather than an empty object.
    EXPECT_EQ(link->GetPoints(), nullptr);
    m_window->RedoGroup();
    ASSERT_NE(link->GetPoints(), nullptr);
    EXPECT_EQ(link->GetPoints()->GetX(0), 10);
    EXPECT_EQ(link->GetPoints()->GetY(0), 15);
}

TEST_F(EditOperations, TheTopModuleIsNeitherDeletedNorBuiltOver)
{
    CInstCustom* top = Module(10, 10);
    // The host names the top module, and that is what sets this module apart from an ordinary one
    // that could be deleted.
    m_host.top = top;
    const std::vector<BYTE> before = RootBytes();
    Select({top});
    m_window->ExecuteAction(std::make_unique<CUndoDeleteInsts>(&Modifier()));
    EXPECT_EQ(RootBytes(), before);
    // Selected anew so that Make Module is refused because of the top module, whatever the refused
    // delete did to the selection.
    Select({top});
    m_window->ExecuteAction(std::make_unique<CUndoMakeModule>(&Modifier()));
    EXPECT_EQ(RootBytes(), before);
    EXPECT_FALSE(History().CanUndo());
    // A refused edit must not mark the document as modified either.
    EXPECT_TRUE(m_host.states.empty());
}

TEST_F(EditOperations, MakeModuleWithAComponentThatCannotBeCopiedChangesNothing)
{
    CInstBase* a = Float(20, 20);
    // A recording component cannot be copied into a new module, so one of them in the selection is
    // enough to refuse the whole of it, including the Float that could be copied.
    CInstBase* uncopyable = Recording(Symbol({}, {}), 30, 20);
    const std::vector<BYTE> before = RootBytes();
    // Asked of the modifier directly first, then through the action below. Both ways have to leave
    // the document byte for byte as it was, with no half-built module behind.
    EXPECT_TRUE(Modifier().MakeModule(Refs({a, uncopyable})).IsEmpty());
    EXPECT_EQ(RootBytes(), before);
    Select({a, uncopyable});
    m_window->ExecuteAction(std::make_unique<CUndoMakeModule>(&Modifier()));
    EXPECT_EQ(RootBytes(), before);
    EXPECT_FALSE(History().CanUndo());
}

TEST_F(EditOperations, MakeModuleStacksBusInputsAndOutputsAtTheBoundary)
{
    CInstBase* a = Float(2, 2);
    CInstBase* d = Float(2, 12);
    CInstBase* b = Float(40, 2);
    CInstBase* e = Float(40, 12);
    CInstBase* c = Float(60, 2);
    // With b and e selected, the links from a and d cross the boundary inwards and the link from e
    // to c crosses it outwards. That makes two module inputs and one output.
    Link(a, 0, b, 0);
    Link(d, 0, e, 0);
    Link(e, 0, c, 0);
    Select({b, e});
    auto make = std::make_unique<CUndoMakeModule>(&Modifier());
    // The window takes ownership of the action, so a plain pointer is kept to ask it for the new
    // module. It holds as long as the history keeps the action.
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
    // The two inputs share column 8 and lie 4 rows apart, so they do not cover each other. The
    // order of the list is the order of the module's content.
    EXPECT_EQ(inputRows, (std::vector<int>{4, 8}));
    m_window->UndoGroup();
    m_window->RedoGroup();
    // A redo puts the same module object back instead of building another. The reference taken
    // before the undo is still good, and the source outside the selection still belongs to the
    // root.
    EXPECT_EQ(CInstRef(a).GetParent().m_pInst, Root());
    EXPECT_EQ(module.GetParent().m_pInst, Root());
    EXPECT_EQ(action->GetNewModules().front(), module);
}

// Where Make Module puts the bus inputs: 32 squares left of the selection,
// never left of square 1.
TEST_F(EditOperations, MakeModuleInputsColumn)
{
    // The column shared by the source and the enclosed component, and the column expected for the
    // bus input inside the module.
    struct Row {
        int gridX;
        int inputsX;
    };
    // 40 - 32 = 8 is used as it is. 10 - 32 = -22 would lie left of the canvas, so the column is
    // held at 1.
    for (const Row& row : {Row{40, 8}, Row{10, 1}}) {
        CInstBase* source = Float(row.gridX, 30);
        CInstBase* inside = Float(row.gridX, 10);
        Link(source, 0, inside, 0);
        // The source stays outside the selection, so its link has to pass the boundary and a bus
        // input is made for it.
        Select({inside});
        auto make = std::make_unique<CUndoMakeModule>(&Modifier());
        CUndoMakeModule* action = make.get();
        m_window->ExecuteAction(std::move(make));
        ASSERT_EQ(action->GetNewModules().size(), 1u) << row.gridX;
        auto* module = static_cast<CInstCustom*>(action->GetNewModules().front().m_pInst);
        CInstBase* input = module->FindInstByType(138);
        ASSERT_NE(input, nullptr) << row.gridX;
        EXPECT_EQ(input->m_gridX, row.inputsX) << row.gridX;
    }
}

// Centred on a component within 4 squares of the left edge the module would
// start left of the canvas: it starts at its edge instead, and the
// component is in it rather than lost.
TEST_F(EditOperations, MakeModuleAtTheLeftEdgeKeepsTheSelection)
{
    CInstBase* corner = Make(478, 1, 0); // Limit, 7 squares wide
    const Gdiplus::RectF bounds = Modifier().GetInstsBounds(Refs({corner}), false, false);
    // Makes sure the test meets its case: the centre of the component really is less than 4
    // squares from the left edge. If the component's size changed, this would fail instead of the
    // test passing for nothing.
    ASSERT_LT(bounds.X + bounds.Width / 2.0f, 4.0f * kZoom);
    const std::vector<BYTE> before = RootBytes();
    Select({corner});
    auto make = std::make_unique<CUndoMakeModule>(&Modifier());
    CUndoMakeModule* action = make.get();
    m_window->ExecuteAction(std::move(make));
    ASSERT_EQ(action->GetNewModules().size(), 1u);
    auto* module = static_cast<CInstCustom*>(action->GetNewModules().front().m_pInst);
    EXPECT_EQ(module->m_gridX, 0);
    ASSERT_EQ(module->GetContent()->GetInsts().size(), 1u);
    EXPECT_EQ(module->GetContent()->GetInsts().front()->GetTypeId(), 478);
    const std::vector<CInstBase*>& rootInsts = Root()->GetContent()->GetInsts();
    EXPECT_EQ(std::count(rootInsts.begin(), rootInsts.end(), corner), 0) << "taken out, a copy in the module";
    // Taking out the original and adding the module are one entry in the history, so a single undo
    // brings the saved bytes back exactly.
    EXPECT_EQ(History().GetDone().size(), 1u);
    m_window->UndoGroup();
    EXPECT_EQ(RootBytes(), before);
}

TEST_F(EditOperations, ResizingThreeSelectedChangesOnlyTheFirst)
{
    CInstCustom* first = Module(2, 2);
    CInstCustom* second = Module(20, 2);
    Select({first, second, Module(40, 2)});
    const Gdiplus::Rect old = CInstRef(first).GetGridRect();
    const std::vector<BYTE> secondBefore = Saved(*second);
    // Starts as a copy of the old rectangle, so the corner stays put and just the size differs, by
    // 4 squares across and 2 down.
    Gdiplus::Rect bigger = old;
    bigger.Width += 4;
    bigger.Height += 2;
    m_window->ExecuteAction(std::make_unique<CUndoResizeInst>(&Modifier(), old, bigger));
    EXPECT_EQ(CInstRef(first).GetGridRect().Width, old.Width + 4);
    // The second module is compared by its saved bytes, so a change to its place or content would
    // show as well as one to its size.
    EXPECT_EQ(Saved(*second), secondBefore);
}

TEST_F(EditOperations, PlacementRefusals)
{
    // The limit is how many more components of a type may be placed: 0 for none, -1 for no limit,
    // otherwise the number left.
    EXPECT_EQ(Modifier().GetPlacementLimit(138), 0) << "Module Input in the root";
    EXPECT_EQ(Modifier().GetPlacementLimit(50), -1);
    CInstCustom* module = Module(5, 5);
    MakeIn(module, 170);
    // The limit is worked out for the module being shown. The same type that had 0 in the root has
    // -1 once the inside of a module is shown.
    Modifier().ShowInside(CInstRef(module));
    EXPECT_EQ(Modifier().GetPlacementLimit(138), -1);
    EXPECT_EQ(Modifier().GetPlacementLimit(170), 0) << "a second Tooltip Help";
    EXPECT_FALSE(Modifier().CanPlaceType(170));
    // One may still be placed. Making it in the next step uses that up, and the limit falls to 0.
    EXPECT_EQ(Modifier().GetPlacementLimit(160), 1);
    ASSERT_NE(Make(160, 40, 40), nullptr);
    EXPECT_EQ(Modifier().GetPlacementLimit(160), 0) << "a second ASIO Out";
}

// A refused placement makes nothing, and its insert action is not recorded.
TEST_F(EditOperations, RefusedPlacementsChangeAndRecordNothing)
{
    CInstCustom* module = Module(5, 5);
    // This component and the one made next are the first of their types, so the second and third
    // rows below ask for one too many.
    MakeIn(module, 170);
    Make(160, 40, 40);
    struct Row {
        const char* what;
        CInstCustom* in;
        int typeId;
    };
    const Row rows[] = {
        {"Module Input in the root", Root(), 138},
        {"a second Tooltip Help", module, 170},
        {"a second ASIO Out", module, 160},
    };
    for (const Row& row : rows) {
        const std::vector<BYTE> before = RootBytes();
        const CInstRef made = Modifier().CreateInstAt(CInstRef(row.in), 30, 30, row.typeId);
        EXPECT_TRUE(made.IsEmpty()) << row.what;
        // An insert action with an empty list is what a refused placement leaves to carry out. It
        // has nothing to insert, so the history must not take it in.
        m_window->ExecuteAction(std::make_unique<CUndoAddInsts>(&Modifier(), std::vector<CInstRef>{}));
        EXPECT_EQ(RootBytes(), before) << row.what;
        EXPECT_FALSE(History().CanUndo()) << row.what;
    }
    EXPECT_TRUE(m_host.states.empty());
    // The counterpart to the first row: the same type is accepted inside a module, so it was the
    // place that was refused and not the type.
    EXPECT_FALSE(Modifier().CreateInstAt(CInstRef(module), 30, 30, 138).IsEmpty()) << "inside a module";
}

TEST_F(EditOperations, AnInsertedComponentStaysWhereItWasPlaced)
{
    const CInstRef made = Modifier().CreateInstAt(Modifier().GetShownModule(), 100, 150, 11);
    ASSERT_FALSE(made.IsEmpty());
    // Read before the action runs. The component is already in the module by then, and carrying
    // out the insert action must not shift it.
    const Gdiplus::Rect placed = made.GetGridRect();
    m_window->ExecuteAction(std::make_unique<CUndoAddInsts>(&Modifier(), std::vector<CInstRef>{made}));
    EXPECT_EQ(made.GetGridRect().X, placed.X);
    EXPECT_EQ(made.GetGridRect().Y, placed.Y);
    EXPECT_EQ(History().GetDone().size(), 1u);
}

// A refused edit leaves the redo list and the document's state alone.
TEST_F(EditOperations, RefusedEditsKeepTheRedoList)
{
    CInstBase* a = Float(2, 2);
    Select({a});
    m_window->ExecuteAction(std::make_unique<CUndoMoveInsts>(&Modifier(), 20.0f, 0.0f));
    // One edit done and undone leaves an entry to redo and nothing to undo, which is the state the
    // refused edits must preserve.
    m_window->UndoGroup();
    const std::vector<bool> states = m_host.states;
    const std::vector<BYTE> before = RootBytes();
    // With nothing selected, the delete, the move and Make Module below have nothing to work on,
    // and that is why they are refused.
    Modifier().ClearSelection(true);
    m_window->ExecuteAction(std::make_unique<CUndoDeleteInsts>(&Modifier()));
    m_window->ExecuteAction(std::make_unique<CUndoMoveInsts>(&Modifier(), 20.0f, 0.0f));
    m_window->ExecuteAction(std::make_unique<CUndoMakeModule>(&Modifier()));
    EXPECT_EQ(RootBytes(), before);
    EXPECT_EQ(History().GetUndone().size(), 1u);
    EXPECT_FALSE(History().CanUndo());
    EXPECT_EQ(m_host.states, states);
    // The kept entry must still work, not just be counted.
    EXPECT_TRUE(m_window->RedoGroup());
}

TEST_F(EditOperations, AnEditChangeNoOneClaimsShowsItsId)
{
    // No edit control here has this id, so the search fails and the modifier reports it in a
    // message box, which the test driver records.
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
    // These actions live on the stack and bypass the window's history, so that the older one can
    // be undone while the newer one is still done.
    CUndoAddLink first(&Modifier(), CInstRef(a), 1, CInstRef(b), 0, false);
    CUndoAddLink second(&Modifier(), CInstRef(c), 1, CInstRef(b), 0, true);
    first.Do();
    second.Do();
    // The input now holds two links, the newer one last. Undo must remove the link its own action
    // made. Taking the last one would remove the link of the other action.
    first.Undo();
    ASSERT_EQ(CInstRef(b).GetLastInputLink(0), second.GetLink());
    EXPECT_EQ(b->GetInput(0)->GetLinkCount(), 1);
    first.Do();
    EXPECT_EQ(b->GetInput(0)->GetLinkCount(), 2);
    // Both links are in the graph again. An undone link goes with its action, so the actions are
    // marked as done before they are destroyed and leave the links to the graph.
    first.m_bDone = second.m_bDone = true;
}

TEST_F(EditOperations, UndoingALinkIntoAValueBoxGivesItsTextBack)
{
    CInstBase* a = Float(2, 2);
    CInstBase* b = Float(20, 2);
    SetText(a, "3.5");
    SetText(b, "7");
    // Read back from the box rather than compared with the literal 7, since the box may show a
    // number in its own format.
    const CString shown = TextOf(b);
    m_window->ExecuteAction(std::make_unique<CUndoAddLink>(&Modifier(), CInstRef(a), 1, CInstRef(b), 0, false));
    EXPECT_EQ(TextOf(b), TextOf(a));
    m_window->UndoGroup();
    EXPECT_EQ(TextOf(b), shown);
    m_window->RedoGroup();
    EXPECT_EQ(TextOf(b), TextOf(a));
}

// The undone link goes with its action when a new edit clears the redo
// list (the sanitizer builds see it freed).
TEST_F(EditOperations, APushDeletesAnUndoneLinkWithItsAction)
{
    CInstBase* a = Float(2, 2);
    CInstBase* b = Float(20, 2);
    m_window->ExecuteAction(std::make_unique<CUndoAddLink>(&Modifier(), CInstRef(a), 1, CInstRef(b), 0, false));
    m_window->UndoGroup();
    // The link is off the input but still exists, held by the undone action so that a redo could
    // put it back.
    EXPECT_EQ(b->GetInput(0)->GetLinkCount(), 0);
    ASSERT_EQ(History().GetUndone().size(), 1u);
    Select({a});
    m_window->ExecuteAction(std::make_unique<CUndoMoveInsts>(&Modifier(), 20.0f, 0.0f));
    EXPECT_TRUE(History().GetUndone().empty());
    // Deleting the action must leave no trace of its link on the input.
    EXPECT_EQ(b->GetInput(0)->GetLinkCount(), 0);
}

// Three modules share an id: an edit inside one is made in all three, the
// copies grouped with it, and the three contents stay alike throughout.
TEST_F(EditOperations, AnEditInASynchronisedModuleIsMadeInEveryCopy)
{
    std::vector<CInstCustom*> modules;
    for (int x : {2, 20, 40}) {
        CInstCustom* module = Module(x, 2);
        module->SetSharedId(7);
        MakeIn(module, 11, 2, 2);
        MakeIn(module, 11, 20, 2);
        modules.push_back(module);
    }
    // The middle one of the three is edited, so a copy made before it and one made after it both
    // have to follow.
    CInstCustom* edited = modules[1];
    ASSERT_TRUE(Modifier().ShowInside(CInstRef(edited)));
    const std::vector<BYTE> s0 = ContentBytes(*edited);
    const std::vector<CInstBase*>& insts = edited->GetContent()->GetInsts();
    m_window->ExecuteAction(
        std::make_unique<CUndoAddLink>(&Modifier(), CInstRef(insts[0]), 1, CInstRef(insts[1]), 0, false));
    const auto& done = History().GetDone();
    ASSERT_EQ(done.size(), 3u);
    // The first entry is the edit itself and starts the group. The two grouped entries are the
    // copies, so one UndoGroup call takes all three back together.
    EXPECT_FALSE(done[0]->IsGrouped());
    EXPECT_TRUE(done[1]->IsGrouped());
    EXPECT_TRUE(done[2]->IsGrouped());
    const std::vector<BYTE> s1 = ContentBytes(*edited);
    // Without a real change in the bytes, the comparisons below would hold even if nothing had
    // been copied.
    EXPECT_NE(s1, s0);
    auto expectAll = [&](const std::vector<BYTE>& bytes, const char* when) {
        for (CInstCustom* module : modules)
            EXPECT_EQ(ContentBytes(*module), bytes) << when;
    };
    expectAll(s1, "done");
    m_window->UndoGroup();
    expectAll(s0, "undone");
    m_window->RedoGroup();
    expectAll(s1, "redone");
}

// The MIDI thread plays into a voice module while the GUI thread deletes
// it and brings it back: each change happens under the graph and engine
// mutexes, so no note meets a half-detached module. The thousands of notes
// and hundreds of rounds take seconds; they are what makes a note likely to
// fall between the steps of a change if the locks leave a gap.
class EditOperationsThreads : public EditWorld { };

TEST_F(EditOperationsThreads, NotesPlayWhileAVoiceModuleIsDeletedAndRestored)
{
    RecordingInst* keys = Recording(Symbol({}, {{pf::conn::Midi, 6, 1}}), 2, 2, "keys");
    CInstCustom* voice = Module(20, 2);
    CInstBase* input = MakeIn(voice, ::GetModuleInputSymbol(pf::conn::Midi)->GetTypeId(), 2, 2);
    CInstBase* toPoly = MakeIn(voice, 13, 20, 2);
    ASSERT_TRUE(input && toPoly);
    // Brings the module's outer connectors in line with the input placed inside it. The link from
    // the keys further down needs input 0 to be there.
    voice->ArrangeConnectors();
    // As inputs are numbered first, the input count is the number of the first output.
    ASSERT_NE(CInstRef(input).CreateLink(CInstRef(input).GetInputCount(), CInstRef(toPoly), 0, true), nullptr);
    ASSERT_NE(Link(keys, 0, voice, 0), nullptr);
    const std::vector<BYTE> before = RootBytes();

    // The fixture holds the graph mutex on this thread. Unless it is let go here, the MIDI thread
    // could not send a single note.
    m_graph.unlock();
    std::thread midi([&] {
        pf::ThreadRoleScope role(pf::ThreadRole::Midi);
        for (int i = 0; i < 10000; ++i) {
            // Locked anew for each note, not around the loop, so the GUI thread can get in between
            // two notes.
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            // Note on (144) and note off (128) alternate, and i / 2 gives both the same pitch: i =
            // 0 and 1 play 48, i = 2 and 3 play 49, up to 71 at i = 46 and 47, after which 48
            // comes round again.
            keys->GetOutput(0)->SendMidi(m_engine->NextCallId(), i % 2 == 0 ? 144 : 128, 1, 48 + (i / 2) % 24, 100);
        }
    });
    for (int i = 0; i < 200; ++i) {
        {
            // The selection is changed directly, so the test takes the graph mutex for it.
            // ExecuteAction and UndoGroup are called without it and do their own locking.
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            Select({voice});
        }
        m_window->ExecuteAction(std::make_unique<CUndoDeleteInsts>(&Modifier()));
        ASSERT_TRUE(m_window->UndoGroup());
    }
    // The thread is waited for before the mutex is taken back. The other way round it would wait
    // for the mutex while this thread waited for it, and neither would go on.
    midi.join();
    m_graph.lock();
    EXPECT_EQ(RootBytes(), before);
    // A new delete clears the redo list, so after 200 rounds the entry of the last one is left.
    EXPECT_EQ(History().GetUndone().size(), 1u);
}

} // namespace
