/*
 * Checks the conversions between connector type codes, name indices and names, where a single
 * code, Poly, owns two name indices, 5 and 6. Going from name or code to index yields 5, so index
 * 6 cannot be recovered once it has been turned into a code. Small case tables pin chosen values,
 * and loops then run the round trips over the whole range of codes and indices.
 */
#include "core/symbol/ConnectorTypes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ConnectorTypes, FindConnectorTypeComparesExactlyAndTakesTheFirstEntry)
{
    struct Case {
        const char* name;
        int nameIndex;
    };
    const Case cases[] = {
        {"Poly", 5},           // the first of the two entries, never 6
        {"Mono", 7},
        {"String", 1},
        {"Stream", 40},
        {"StreamBoolean", 45}, // the last entry
        {"", 0},
        {"poly", 0},           // byte-for-byte comparison
        {"Poly ", 0},
        {"Unknown", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindConnectorType(c.name), c.nameIndex) << '"' << c.name << '"';
    // A null name gets the same 0 as an unknown or empty one, so the result does not tell these
    // cases apart.
    EXPECT_EQ(FindConnectorType(nullptr), 0);
}

TEST(ConnectorTypes, NameIndexAndCodeConvertBothWays)
{
    EXPECT_EQ(ConnectorTypeToNameIndex(pf::conn::Poly), 5);
    EXPECT_EQ(ConnectorTypeToNameIndex(pf::conn::Mono), 7);
    EXPECT_EQ(ConnectorTypeFromNameIndex(5), pf::conn::Poly);
    EXPECT_EQ(ConnectorTypeFromNameIndex(6), pf::conn::Poly);

    for (int code = 0; code <= pf::kLastConnectorType; ++code) {
        const int nameIndex = ConnectorTypeToNameIndex(code);
        EXPECT_EQ(ConnectorTypeFromNameIndex(nameIndex), code);
        // Every code's name leads back to its own name index.
        EXPECT_EQ(FindConnectorType(ConnectorTypeName(nameIndex)), nameIndex) << code;
    }
    for (int nameIndex = 0; nameIndex < pf::kConnectorTypeNameCount; ++nameIndex) {
        // Index 6 becomes the Poly code, and that code becomes 5, so the round trip would compare
        // 5 with 6 and fail here.
        if (nameIndex == pf::kPolyOutputNameIndex)
            continue;
        EXPECT_EQ(ConnectorTypeToNameIndex(ConnectorTypeFromNameIndex(nameIndex)), nameIndex);
    }
}

TEST(ConnectorTypes, CodesNameTheirTableEntries)
{
    struct Case {
        int code;
        const char* name;
    };
    const Case cases[] = {
        {pf::conn::String, "String"},       {pf::conn::Poly, "Poly"},
        {pf::conn::Mono, "Mono"},           {pf::conn::Template, "Template"},
        {pf::conn::Frame, "Frame"},         {pf::conn::FloatArray, "FloatArray"},
        {pf::conn::Mono4, "Mono4"},         {pf::conn::Stream, "Stream"},
        {pf::conn::ColourMatrix, "ColourMatrix"}, {pf::conn::StreamBoolean, "StreamBoolean"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ConnectorTypeName(ConnectorTypeToNameIndex(c.code)), c.name) << c.code;
}

TEST(ConnectorTypes, NameOutsideTheTableIsEmpty)
{
    EXPECT_STREQ(ConnectorTypeName(0), "");
    EXPECT_STREQ(ConnectorTypeName(6), "Poly");
    EXPECT_STREQ(ConnectorTypeName(45), "StreamBoolean");
    // Valid indices run from 0 to 45, so -1 and 46 are the nearest misses on either side.
    for (int nameIndex : {-1, 46, 100, 1 << 30})
        EXPECT_STREQ(ConnectorTypeName(nameIndex), "") << nameIndex;
    // For the same index 46 ConnectorTypeName gives an empty string but ConnectorTypeNameAt gives
    // null, which its callers have to check for.
    EXPECT_EQ(pf::ConnectorTypeNameAt(46), nullptr);
}

} // namespace
