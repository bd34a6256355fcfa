#include "symbols/BuiltinSymbols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/symbol/SymbolLibrary.h"
#include "platform/mfc/MessageBox.h"

namespace {

// The ids with a symbol: 1 to 380, 400 to 463, 467 to 481, 608, 613, 618
// and 621.
bool IsDefinedId(int id)
{
    return (id >= 1 && id <= 380) || (id >= 400 && id <= 463) || (id >= 467 && id <= 481) ||
           id == 608 || id == 613 || id == 618 || id == 621;
}

TEST(BuiltinSymbols, TheProgramsLibraryDefines463IdsBelowTheCount622)
{
    pf::MessageService::Instance().ClearRecord();
    pf::SymbolLibraryScope symbols(pf::BuiltinSymbolBuilders());
    // No pin of a type without template.
    EXPECT_EQ(pf::MessageService::Instance().Recorded(), std::vector<std::string>());
    EXPECT_EQ(GetSymbolIdCount(), 622);

    int defined = 0;
    for (int id = 0; id < CSymbolLibrary::kSymbolTableSize; ++id) {
        const CSymbol* symbol = GetSymbol(id);
        ASSERT_EQ(symbol != nullptr, IsDefinedId(id)) << id;
        if (symbol) {
            ++defined;
            EXPECT_EQ(symbol->GetTypeId(), id);
        }
    }
    EXPECT_EQ(defined, 463);
    // The three builders run in order: the first range's module boundary
    // symbols answer the lookups of the later ones.
    EXPECT_STREQ(GetSymbol(1)->GetTitle(), "Module");
    EXPECT_EQ(GetModuleInputSymbol(21)->GetTypeId(), 138);
}

} // namespace
