/*
 * Tests the selector list base class through a small subclass with fixed items: its size,
 * selection rules, stored form, mouse hits, text shortening and drawing. Single mode holds at most
 * one selected item and multiple mode a set of them, and the two are stored differently. Loading
 * passes stored indices on to SelectItem, which the subclass logs, so tests can tell a dropped
 * index from one that was tried. Drawing is checked by probing pixels at positions worked out from
 * the row layout.
 */
#include "components/io/SelectorBase.h"

#include <gtest/gtest.h>

#include "components/io/IoTestSupport.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/PixelProbe.h"

namespace {

using io_test::IoWorld;

// A list selector with set items that records its SelectItem calls; items
// named "na" are unavailable.
class ListInst : public CInstSelectorBase {
public:
    ListInst(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, std::vector<const char*> items,
             bool single)
        : CInstSelectorBase(root, parent, symbol, 2, 1)
    {
        CStringArray texts;
        for (const char* item : items)
            texts.push_back(item);
        SetItems(texts);
        // The colours handed in are the members' current ones, so the look changes just in its
        // mode and flags.
        SetLook(single, true, true, m_outlineColour, m_selectedColour);
    }
    int SelectItem(int index) override
    {
        // Logged before the base class decides, so an empty log means that SelectItem was not
        // called at all.
        m_selectCalls.push_back(index);
        return CInstSelectorBase::SelectItem(index);
    }
    bool IsItemUnavailable(int index) override { return GetItemText(index) == "na"; }

    std::vector<int> m_selectCalls;
};

class SelectorBaseTest : public IoWorld {
protected:
    ListInst* List(std::vector<const char*> items, bool single = true)
    {
        return Add<ListInst>(OwnSymbol({}, {pf::conn::Float}), items, single);
    }
    // Builds the bytes of a stored list: width, second size, then the selection. Single mode has
    // one index there; multiple mode has a count followed by that many indices.
    static std::vector<BYTE> Stored(float width, float second, std::vector<int32_t> selection)
    {
        std::vector<BYTE> bytes;
        Put(bytes, width);
        Put(bytes, second);
        for (int32_t value : selection)
            Put(bytes, value);
        return bytes;
    }
};

TEST_F(SelectorBaseTest, GridHeightIsTwoPerItemPlusThreeAndAtLeastFive)
{
    // Without items 2 * 0 + 3 = 3 is raised to 5, one item gives exactly 5, and four give 11.
    EXPECT_EQ(List({})->GetGridHeight(), 5);
    EXPECT_EQ(List({"a"})->GetGridHeight(), 5);
    EXPECT_EQ(List({"a", "b", "c", "d"})->GetGridHeight(), 11);
    int x, y, width, height;
    ListInst* list = List({"a", "b", "c", "d"});
    // At zoom 8 the height is 11 * 8 = 88. The width of 112 is 14 units, two more than the default
    // width of 12, and it starts one unit left of grid x 2.
    list->GetExtent(x, y, width, height, 8.0f);
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(width, 112);
    EXPECT_EQ(height, 88);
}

TEST_F(SelectorBaseTest, SelectionInBothModes)
{
    ListInst* single = List({"a", "b", "c"});
    single->ToggleItem(1);
    EXPECT_EQ(single->GetSelectedIndex(), 1);
    single->ToggleItem(2);
    EXPECT_TRUE(single->IsItemSelected(2));
    EXPECT_FALSE(single->IsItemSelected(1));
    // Toggling the selected item again clears it, so single mode may have no selection.
    single->ToggleItem(2);
    EXPECT_EQ(single->GetSelectedCount(), 0);

    ListInst* multiple = List({"a", "b", "na", "d"}, false);
    multiple->ToggleItem(3);
    multiple->ToggleItem(0);
    multiple->ToggleItem(2); // unavailable: refused
    // A negative index is ignored; the count below stays at 2.
    multiple->SetItemSelected(-1);
    // The lowest selected index is returned, not the first one chosen: item 3 was toggled before
    // item 0.
    EXPECT_EQ(multiple->GetSelectedIndex(), 0);
    EXPECT_EQ(multiple->GetSelectedCount(), 2);
    EXPECT_FALSE(multiple->IsItemSelected(2));
    EXPECT_FALSE(multiple->IsItemSelected(9));
    multiple->ToggleItem(0);
    EXPECT_EQ(multiple->GetSelectedIndex(), 3);
    multiple->DeselectItem(7); // beyond the flags: nothing
    EXPECT_EQ(multiple->GetItemText(3), CString("d"));
    EXPECT_EQ(multiple->GetItemText(4), CString());
}

TEST_F(SelectorBaseTest, StoredSelectionIsSelectedInOrderAndSavedAscending)
{
    ListInst* loaded = List({"a", "b", "c", "d"}, false);
    // The leading 2 is the count, so the indices are 1 and 3.
    Load(*loaded, Stored(20.0f, 3.0f, {2, 1, 3}));
    EXPECT_EQ(loaded->m_selectCalls, (std::vector<int>{1, 3}));
    EXPECT_EQ(loaded->GetWidth(), 20.0f);
    EXPECT_EQ(loaded->GetSecondSize(), 3.0f);

    ListInst* saved = List({"a", "b", "c"}, false);
    saved->ToggleItem(2);
    saved->ToggleItem(0);
    // Items 2 and 0 were toggled in that order but are written as count 2, then 0, 2. The sizes
    // are the constructor's 12 and 8.
    EXPECT_EQ(Saved(*saved), Stored(12.0f, 8.0f, {2, 0, 2}));

    ListInst* single = List({"a", "b"});
    single->ToggleItem(1);
    // Single mode writes the bare index with no count before it.
    EXPECT_EQ(Saved(*single), Stored(12.0f, 8.0f, {1}));
}

TEST_F(SelectorBaseTest, OldVersionsKeepTheConstructorValues)
{
    ListInst* list = List({"a", "b"});
    // With version 12 the stored 30, 1 and selection must have no effect, so the sizes stay at 12
    // and 8.
    Load(*list, Stored(30.0f, 1.0f, {1}), 12);
    EXPECT_EQ(list->GetWidth(), 12.0f);
    EXPECT_EQ(list->GetSecondSize(), 8.0f);
    EXPECT_TRUE(list->m_selectCalls.empty());
}

TEST_F(SelectorBaseTest, StoredSelectionOutsideTheListOrUnavailableIsDropped)
{
    ListInst* single = List({"a", "b"});
    Load(*single, Stored(12.0f, 8.0f, {5}));
    EXPECT_TRUE(single->m_selectCalls.empty());
    ListInst* multiple = List({"a", "na", "c"}, false);
    // Of the four stored indices, -1 and 3 lie outside three items and 1 is the unavailable "na",
    // which leaves 2.
    Load(*multiple, Stored(12.0f, 8.0f, {4, -1, 1, 2, 3}));
    EXPECT_EQ(multiple->m_selectCalls, (std::vector<int>{2}));
}

TEST_F(SelectorBaseTest, ACountBeyondTheDataIsRefusedBeforeAnythingIsRead)
{
    // One count claims far more indices than the single one that follows, the other is negative.
    // Both must throw before any item is selected.
    for (int32_t count : {1000000, -1}) {
        ListInst* list = List({"a", "b"}, false);
        EXPECT_THROW(Load(*list, Stored(12.0f, 8.0f, {count, 1})), CArchiveException) << count;
        EXPECT_TRUE(list->m_selectCalls.empty());
    }
}

TEST_F(SelectorBaseTest, WidthKeepsItsRangeAndMovesTheOutputPins)
{
    ListInst* list = List({"a"});
    // The width is the outer width less 2, kept within 6 to 250: 20 gives 18, 3 would give 1 and
    // is raised to 6, and 1e30 is cut to 250. NaN must end at the lower bound, so that it never
    // reaches the conversion to short for the pin.
    for (auto [outer, width] : {std::pair{20.0f, 18.0f}, {3.0f, 6.0f}, {1e30f, 250.0f}, {NAN, 6.0f}}) {
        list->SetWidth(outer, 1.0f);
        EXPECT_EQ(list->GetWidth(), width) << outer;
        EXPECT_EQ(list->GetOutput(0)->m_pinX, short(width));
    }
}

TEST_F(SelectorBaseTest, AClickTogglesTheRowUnderThePoint)
{
    ListInst* list = List({"a", "b", "c"}, false); // at grid (2, 1), rows at the left
    // Row 1: x from 2.5 to 12, y from 1 + 4.2 to 1 + 5.8.
    for (auto [x, y, toggled] : {std::tuple{3.0f, 5.5f, 1}, {11.9f, 6.7f, 1}, {2.3f, 5.5f, -1}, {5.0f, 7.0f, -1}}) {
        // The first two points lie inside row 1. The third is left of 2.5 and the fourth is below
        // 6.8, in the gap before row 2, so neither selects anything and the index stays -1.
        CMouseEvent event;
        event.m_x = x;
        event.m_y = y;
        list->OnLButtonDown(&event);
        EXPECT_EQ(list->GetSelectedIndex(), toggled) << x << ", " << y;
        // The selection is cleared again so that the next point starts from an empty list.
        if (toggled >= 0)
            list->DeselectItem(toggled);
    }
    CMouseEvent handled;
    handled.m_x = 3.0f;
    handled.m_y = 5.5f;
    // The same point as the first hit, but an event already marked as handled must not toggle the
    // row.
    handled.m_handled = 1;
    list->OnLButtonDown(&handled);
    EXPECT_EQ(list->GetSelectedCount(), 0);

    // These points count from the component's own corner, so the row area that began at grid x 2.5
    // now runs from 0.5 to 10. An empty list has no row to hit.
    EXPECT_TRUE(list->OnLButtonDblClk(0.5f, 2.2f));
    EXPECT_TRUE(list->OnLButtonDblClk(9.5f, 7.7f));
    EXPECT_FALSE(list->OnLButtonDblClk(10.1f, 7.0f));
    EXPECT_FALSE(list->OnLButtonDblClk(0.4f, 3.0f));
    EXPECT_FALSE(List({})->OnLButtonDblClk(1.0f, 3.0f));
}

TEST_F(SelectorBaseTest, ItemTextIsShortenedWithAnEllipsis)
{
    const CInstSelectorBase::TextMeasure tenPerCharacter = [](const CString& text) {
        return 10.0f * float(text.GetLength());
    };
    // "ab..." measures 50 and fits in 55, while "abc..." would need 60. At 61 the whole text fits
    // and stays as it is; at 35 just the dots are left.
    EXPECT_EQ(CInstSelectorBase::FitItemText("abcdef", 55.0f, tenPerCharacter), CString("ab..."));
    EXPECT_EQ(CInstSelectorBase::FitItemText("abcdef", 61.0f, tenPerCharacter), CString("abcdef"));
    EXPECT_EQ(CInstSelectorBase::FitItemText("abcdef", 45.0f, tenPerCharacter), CString("a..."));
    EXPECT_EQ(CInstSelectorBase::FitItemText("abcdef", 35.0f, tenPerCharacter), CString("..."));
    EXPECT_EQ(CInstSelectorBase::FitItemText("", 5.0f, tenPerCharacter), CString(""));
}

TEST_F(SelectorBaseTest, DrawingFillsBodyRowsAndTitle)
{
    // The first two rows have empty text, so no glyph can cover the probed pixels.
    ListInst* list = List({"", "", "na"}, false);
    list->ToggleItem(0);
    const float zoom = 8.0f;
    Gdiplus::Bitmap bitmap(200, 120);
    {
        Gdiplus::Graphics graphics(&bitmap);
        graphics.Clear(Gdiplus::Color(0xFF000000));
        list->DrawAt(&graphics, 0.0f, 0.0f, zoom);
    }
    // Body between the left edge and the rows, below the title bar.
    EXPECT_TRUE(pf_test::ExpectColour(bitmap, 2, 40, 0xFF606060));
    // Row 0 selected, row 1 plain, row 2 unavailable: left of their text.
    const auto rowMiddle = [&](int row) { return int(zoom * (2.0f * float(row) + 3.0f)); };
    // Row centres lie at 2 * row + 3 units, so at zoom 8 the rows are probed at y 24, 40 and 56.
    EXPECT_TRUE(pf_test::ExpectColour(bitmap, 30, rowMiddle(0), 0xFF600000));
    EXPECT_TRUE(pf_test::ExpectColour(bitmap, 30, rowMiddle(1), 0xFF808080));
    EXPECT_TRUE(pf_test::ExpectColour(bitmap, 30, rowMiddle(2), 0xFF737373));
    // Title bar.
    EXPECT_TRUE(pf_test::ExpectColour(bitmap, 6, 4, 0xFFFFFFFF));
}

TEST_F(SelectorBaseTest, AnEmptyListShowsItsText)
{
    ListInst* list = List({});
    EXPECT_EQ(list->GetEmptyListText(), CString("<no options>"));
    Gdiplus::Bitmap bitmap(120, 60);
    Gdiplus::Graphics graphics(&bitmap);
    graphics.Clear(Gdiplus::Color(0xFF000000));
    list->DrawAt(&graphics, 0.0f, 0.0f, 8.0f);
    // White text pixels in the place of row 0.
    int white = 0;
    // Row 0 is centred on y 24, and the scan covers y 18 to 29 around it. Counting white pixels
    // shows that text was drawn without fixing the exact shape of the glyphs.
    for (int y = 18; y < 30; ++y)
        for (int x = 4; x < 90; ++x)
            white += pf_test::PixelAt(bitmap, x, y) == 0xFFFFFFFF ? 1 : 0;
    EXPECT_GT(white, 5);
}

} // namespace
