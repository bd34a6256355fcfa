#include "core/symbol/SymbolLibrary.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/SymbolTestSupport.h"
#include "core/symbol/ConnectorTypes.h"

namespace {

// What the range builders saw, in the order they ran.
struct BuildRecord {
    int range;
    int idCount;
    bool sawEarlierSymbol;
};
// Builders receive nothing but the library, so what they see has to reach the test through a
// global. It keeps growing with each library built, which is why the test that reads it clears it
// first.
std::vector<BuildRecord> g_record;

void BuildRange1(CSymbolLibrary& library)
{
    g_record.push_back({1, library.GetIdCount(), false});
    // StoreSymbol takes ownership and returns the stored symbol, so it can still be changed after
    // the move.
    library.StoreSymbol(library.NewSymbol(1))->SetTitle("Module");
}

void BuildRange2(CSymbolLibrary& library)
{
    // The id count is still 0 at this point, so GetSymbol must find earlier entries without using
    // that count as its limit.
    g_record.push_back({2, library.GetIdCount(), library.GetSymbol(1) != nullptr});
    library.StoreSymbol(library.NewSymbol(444));
}

void BuildRange3(CSymbolLibrary& library)
{
    g_record.push_back({3, library.GetIdCount(), library.GetSymbol(444) != nullptr});
    library.StoreSymbol(library.NewSymbol(621));
}

TEST(SymbolLibrary, RangeBuildersRunInOrderAndTheIdCountIsSetLast)
{
    g_record.clear();
    const CSymbolLibrary library({BuildRange1, BuildRange2, BuildRange3});
    ASSERT_EQ(g_record.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_record[i].range, i + 1);
        EXPECT_EQ(g_record[i].idCount, 0);
    }
    EXPECT_TRUE(g_record[1].sawEarlierSymbol);
    EXPECT_TRUE(g_record[2].sawEarlierSymbol);
    // The count is one more than the highest id, 621, so a loop over ids can use it as its
    // exclusive end.
    EXPECT_EQ(library.GetIdCount(), 622);
    EXPECT_STREQ(library.GetSymbol(1)->GetTitle(), "Module");
    EXPECT_EQ(library.GetSymbol(621)->GetTypeId(), 621);
    EXPECT_EQ(library.GetSymbol(621)->GetLibrary(), &library);
}

TEST(SymbolLibrary, GetSymbolAnswersNullOutsideTheTableAndForUndefinedIds)
{
    // A null builder is skipped and the following one still runs. Id 444 is stored by the second
    // range alone, so it stays undefined here.
    const CSymbolLibrary library({BuildRange1, nullptr, BuildRange3});
    EXPECT_EQ(library.GetIdCount(), 622);
    EXPECT_NE(library.GetSymbol(1), nullptr);
    for (int id : {0, 2, 381, 444, 500, 620, 999, 1000, -1, 32767, -32768})
        EXPECT_EQ(library.GetSymbol(id), nullptr) << id;
}

TEST(SymbolLibrary, ModuleBoundarySymbolsByNameIndex)
{
    const CSymbolLibrary library({pf_test::BuildModuleBoundarySymbols, nullptr, nullptr});
    struct Case {
        int nameIndex;
        int inputId;  // 0: none
        int outputId;
    };
    // Poly is the split case: index 5 has just an input symbol, 23, and index 6 just an output
    // symbol, 24. In the other rows an index has both or neither.
    const Case cases[] = {
        {1, 2, 4},      {2, 3, 5},      {3, 91, 92},     {4, 73, 74},     {5, 23, 0},
        {6, 0, 24},     {7, 75, 76},    {8, 60, 61},     {9, 82, 83},     {10, 112, 113},
        {14, 80, 81},   {17, 114, 115}, {20, 122, 123},  {21, 138, 139},  {22, 135, 136},
        {0, 0, 0},      {11, 0, 0},     {16, 0, 0},      {45, 0, 0},      {46, 0, 0},
        {-1, 0, 0},
    };
    for (const Case& c : cases) {
        const CSymbol* input = library.GetModuleInputSymbol(c.nameIndex);
        const CSymbol* output = library.GetModuleOutputSymbol(c.nameIndex);
        // Null is turned into 0 so that a missing symbol and a wrong one are compared in the same
        // way.
        EXPECT_EQ(input ? input->GetTypeId() : 0, c.inputId) << c.nameIndex;
        EXPECT_EQ(output ? output->GetTypeId() : 0, c.outputId) << c.nameIndex;
    }
    // The symbols carry the pins the lookups are asked for: a module input's
    // Poly output pin is filed under 6, a module output's Poly input under 5.
    EXPECT_TRUE(library.GetSymbol(23)->HasPinOfType(6));
    EXPECT_TRUE(library.GetSymbol(24)->HasPinOfType(5));
    EXPECT_FALSE(library.GetSymbol(24)->HasPinOfType(6));
}

TEST(SymbolLibrary, ProgramLibraryLivesFromStartUpToExit)
{
    // This needs a state without a current library, so no other scope may be alive when the test
    // starts.
    ASSERT_EQ(pf::GetSymbolLibrary(), nullptr);
    EXPECT_EQ(GetSymbol(2), nullptr);
    EXPECT_EQ(GetSymbolIdCount(), 0);
    EXPECT_EQ(GetModuleInputSymbol(1), nullptr);
    EXPECT_EQ(pf::GetInputPinTemplate(pf::conn::Float), nullptr);
    {
        // The scope sets the library up and takes it down when the inner block ends, so pointers
        // obtained inside must not be used after it.
        pf::SymbolLibraryScope scope({pf_test::BuildModuleBoundarySymbols, nullptr, nullptr});
        ASSERT_NE(pf::GetSymbolLibrary(), nullptr);
        // The count is 622 even though the third range is left out, so it does not depend on which
        // symbols were stored.
        EXPECT_EQ(GetSymbolIdCount(), 622);
        EXPECT_EQ(GetSymbol(2), pf::GetSymbolLibrary()->GetSymbol(2));
        EXPECT_EQ(GetSymbol(1000), nullptr);
        EXPECT_EQ(GetModuleInputSymbol(21)->GetTypeId(), 138);
        EXPECT_EQ(GetModuleOutputSymbol(21)->GetTypeId(), 139);
        EXPECT_EQ(pf::GetOutputPinTemplate(pf::conn::Poly)->GetGraphicNameIndex(), 6);

        pf_test::Canvas canvas(20, 20);
        DrawPinGraphic(&canvas.graphics, 2, 0, 0, 20, 20);
        EXPECT_GT(pf_test::InkCount(canvas.bitmap), 50);
    }
    EXPECT_EQ(pf::GetSymbolLibrary(), nullptr);
    EXPECT_EQ(GetSymbol(2), nullptr);
    EXPECT_EQ(GetSymbolIdCount(), 0);
    // Drawing without a library must leave the canvas empty, where the same call painted more than
    // 50 pixels inside the scope.
    pf_test::Canvas canvas(20, 20);
    DrawPinGraphic(&canvas.graphics, 2, 0, 0, 20, 20);
    EXPECT_EQ(pf_test::InkCount(canvas.bitmap), 0);
}

} // namespace
