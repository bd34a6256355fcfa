// The actions of what a component holds, beyond their round trips (in
// UndoRoundTripTest.cpp): their answers, the flag their copies carry, the
// colour a component answers after an undo, and the window's recording of
// in-place edits from the components' notices.
#include "editor/undo/UndoValueActions.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "components/code/CodeComponent.h"
#include "core/graph/SchematicViewBase.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/SymbolLibrary.h"
#include "editor/EditTestSupport.h"

namespace {

using editor_test::EditWorld;

// Fixture whose helpers play the part of a value box. Applying a text, reading it back and telling
// the window about it are separate steps, so a test can put a text into a component without
// anything being recorded, then send the notice on its own.
class UndoValueActions : public EditWorld {
protected:
    static void Type(CInstBase* value, const char* text)
    {
        // The array holds only the address of this local string, so the pointer is good only until
        // Type returns.
        CString typed(text);
        CPtrArray items{&typed};
        value->OnEditDone(&items);
    }
    static CString TextOf(CInstBase* inst)
    {
        // No items and a null first item both read as the empty string, so a caller cannot tell
        // them from an empty text.
        const CPtrArray items = inst->GetEditItems();
        return items.empty() || !items[0] ? CString() : *static_cast<const CString*>(items[0]);
    }
    // The notice a value box sends when its in-place edit ends.
    static CValueChangeNotify EditEnded(CInstBase* box, const char* oldText, const char* newText, bool tab = false)
    {
        CValueChangeNotify notice;
        notice.idFrom = CValueChangeNotify::kValueBoxId;
        notice.component = box;
        notice.oldText = oldText;
        notice.newText = newText;
        notice.flagA = tab;
        return notice;
    }
};

TEST_F(UndoValueActions, ConnectorTypesRecompileForCompiledKinds)
{
    CInstCustom* module = Module(5, 5);
    MakeIn(module, ::GetModuleInputSymbol(pf::conn::Template)->GetTypeId());
    module->ArrangeConnectors();
    const CInstRef port(module);
    const int number = 0;
    // The actions are built and asked but never executed, so the port stays as it is and the
    // answer turns on the type passed in: Stream needs a recompile, Float does not.
    EXPECT_TRUE(CUndoSetConnectorType(&Modifier(), port, number, pf::conn::Stream).NeedsRecompile());
    EXPECT_FALSE(CUndoSetConnectorType(&Modifier(), port, number, pf::conn::Float).NeedsRecompile());
    EXPECT_TRUE(CUndoSetCodeText(&Modifier(), CInstRef(Make(154, 30, 30)), "", "x").NeedsRecompile());
}

TEST_F(UndoValueActions, UndoingCodeGivesTheOldTextBack)
{
    auto* code = dynamic_cast<CInstCode*>(Make(154, 2, 2));
    ASSERT_NE(code, nullptr);
    const CString old = "streamout out;\nout = 0.25;\n";
    // The old text is typed in first, so that the component really holds what the action is told
    // to put back.
    Type(code, old);
    m_window->ExecuteAction(
        std::make_unique<CUndoSetCodeText>(&Modifier(), CInstRef(code), old, "streamout out;\nout = 0.5;\n"));
    // Shows that the action changed the source; without this, the comparison after the undo would
    // also pass if nothing had happened.
    EXPECT_NE(code->GetSourceText(), old);
    m_window->UndoGroup();
    EXPECT_EQ(code->GetSourceText(), old);
}

TEST_F(UndoValueActions, TheColourComesBackOnUndo)
{
    CInstBase* colour = Make(403, 2, 2);
    // Each read passes a fresh call id and copies the colour out of the returned pointer, so later
    // reads cannot alter the value kept here.
    const Gdiplus::ARGB before = *colour->R2L_GetColor(m_engine->NextCallId(), 0);
    m_window->ExecuteAction(std::make_unique<CUndoSetColour>(&Modifier(), CInstRef(colour), 0x102030u, 0x405060u, 0));
    const Gdiplus::ARGB chosen = *colour->R2L_GetColor(m_engine->NextCallId(), 0);
    EXPECT_NE(chosen, before);
    m_window->UndoGroup();
    // After the undo the chosen colour must be gone; after the redo it must be back exactly.
    EXPECT_NE(*colour->R2L_GetColor(m_engine->NextCallId(), 0), chosen);
    m_window->RedoGroup();
    EXPECT_EQ(*colour->R2L_GetColor(m_engine->NextCallId(), 0), chosen);
}

// A text chosen inside one of two synchronised modules: the copy carries
// the flag, and both boxes show the text.
TEST_F(UndoValueActions, AStringCopyCarriesTheFlag)
{
    std::vector<CInstBase*> boxes;
    for (int x : {2, 30}) {
        CInstCustom* module = Module(x, 2);
        // The same shared id, 3, on both modules is what ties them together; each then gets a type
        // 88 box at the same place, 2, 2.
        module->SetSharedId(3);
        boxes.push_back(MakeIn(module, 88, 2, 2));
    }
    ASSERT_TRUE(Modifier().ShowInside(CInstRef(boxes[0]->GetParent())));
    m_window->DoStringChange(boxes[0], TextOf(boxes[0]), "chosen", 7);
    const auto& done = History().GetDone();
    // One call leaves two actions, matching the two boxes, and each must carry the 7 passed in.
    ASSERT_EQ(done.size(), 2u);
    for (const auto& action : done) {
        const auto* set = dynamic_cast<const CUndoSetString*>(action.get());
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->GetFlag(), 7);
    }
    EXPECT_EQ(TextOf(boxes[0]), "chosen");
    EXPECT_EQ(TextOf(boxes[1]), "chosen");
}

TEST_F(UndoValueActions, AnEndedEditIsRecordedOnlyWhenTheTextChanged)
{
    CInstBase* box = Float(2, 2);
    Type(box, "1.5");
    m_window->NotifyValueChange(EditEnded(box, "1.5", "1.5"));
    EXPECT_FALSE(History().CanUndo()) << "unchanged";
    // The box already holds the new text when the notice arrives, so the window has to take the
    // old one, 1.5, from the notice to be able to undo.
    Type(box, "2");
    m_window->NotifyValueChange(EditEnded(box, "1.5", "2"));
    // A count of one also shows that the earlier notice, 1.5 to 1.5, added nothing, so a single
    // undo leads from 2 back to 1.5.
    ASSERT_EQ(History().GetDone().size(), 1u);
    EXPECT_NE(dynamic_cast<const CUndoSetValueText*>(History().GetDone().front().get()), nullptr);
    EXPECT_EQ(TextOf(box), "2");
    m_window->UndoGroup();
    EXPECT_EQ(TextOf(box), "1.5");
    m_window->RedoGroup();
    EXPECT_EQ(TextOf(box), "2");
}

TEST_F(UndoValueActions, TabMovesTheEditToTheNextValueBox)
{
    CInstBase* first = Float(2, 2);
    CInstBase* second = Float(2, 12);
    // The last argument sets flagA, the Tab mark. The selection must then hold the second box
    // alone, which sits in the same column ten units further along.
    m_window->NotifyValueChange(EditEnded(first, "0", "3", true));
    ASSERT_EQ(Modifier().GetSelection().size(), 1u);
    EXPECT_EQ(Modifier().GetSelection().front().m_pInst, second);
}

} // namespace
