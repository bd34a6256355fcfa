/*
 * Pins the exact text of CCode::Dump, once for a block without code and once for one whose fields
 * and buffers are filled by hand. The expected strings fix the section order, the line breaks and
 * the labels: "size" for the init stage and stage 1, but "size2" and "size3" for the later two.
 */
#include "codegen/languages/Code.h"

#include <gtest/gtest.h>

namespace {

TEST(CodeDump, EmptyBlockWithOneInput)
{
    CCode code(nullptr, 0, 0, 0, 0);
    code.m_inNames = {"in"};
    code.m_inTypes = {5};
    EXPECT_EQ(code.Dump(),
        "----- inputs -----\r\n"
        "type=5 name=in\r\n"
        "----- outputs -----\r\n"
        "----- vars -----\r\n"
        "----- stageInit -----\r\n"
        "size=0"
        "\r\n----- stage1 -----\r\n"
        "size=0"
        "\r\n----- stage2 -----\r\n"
        "size2=0"
        "\r\n----- stage3 -----\r\n"
        "size3=0");
}

TEST(CodeDump, BytesTenToALineWithTheirIndex)
{
    CCode code(nullptr, 1, 11, 0, 0);
    code.m_outNames = {"out", "gate"};
    code.m_outTypes = {39, 44};
    code.m_vars.push_back(std::make_unique<CVarInt>("n", 4));
    // Offset 2, word 0, stage 1: the dump prints the stage first, as "1.2".
    code.m_vars[0]->AddRef(2, 0, 1);
    code.m_sizeInit = 1;
    code.m_pCodeInit[0] = 0xC3;
    // Eleven bytes are one more than a line holds, so 0xAA moves to a second line headed by its
    // index, 010.
    code.m_size1 = 11;
    for (int i = 0; i < 11; ++i)
        code.m_pCode1[i] = BYTE(0xA0 + i);
    EXPECT_EQ(code.Dump(),
        "----- inputs -----\r\n"
        "----- outputs -----\r\n"
        "type=39 name=out\r\n"
        "type=44 name=gate\r\n"
        "----- vars -----\r\n"
        "n=4\r\n"
        "  1.2,\r\n"
        "----- stageInit -----\r\n"
        "size=1\r\n000--C3 "
        "\r\n----- stage1 -----\r\n"
        "size=11\r\n000--A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 \r\n010--AA "
        "\r\n----- stage2 -----\r\n"
        "size2=0"
        "\r\n----- stage3 -----\r\n"
        "size3=0");
}

} // namespace
