#include "codegen/assemblers/Disassembler.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// Copies the bytes into a heap block of exactly their size, so that the
// address sanitizer reports any read at or past the end.
std::unique_ptr<BYTE[]> Exact(const std::vector<BYTE>& bytes)
{
    std::unique_ptr<BYTE[]> block(new BYTE[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), block.get());
    return block;
}

std::string List(const std::vector<BYTE>& bytes)
{
    auto block = Exact(bytes);
    return DisassembleCode(block.get(), int(bytes.size())).std();
}

struct ListingCase {
    std::vector<BYTE> bytes;
    const char* text;
};

void PrintTo(const ListingCase& c, std::ostream* os)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (BYTE b : c.bytes)
        *os << kHex[b >> 4] << kHex[b & 15] << ' ';
}

class DisassembleListing : public ::testing::TestWithParam<ListingCase> { };

TEST_P(DisassembleListing, ListsTheKnownEncodings)
{
    EXPECT_EQ(List(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, DisassembleListing,
    ::testing::Values(
        // Prologue and epilogue of a section.
        ListingCase{{0x55, 0x8B, 0xEF, 0x5D, 0xC3}, "push ebp;\r\nmov ebp,edi;\r\npop ebp\r\nret;\r\n"},
        ListingCase{{0x0F, 0x28, 0x85, 0x40, 0x00, 0x00, 0x00}, "movaps xmm0,dword ptr[ebp+64]\r\n"},
        ListingCase{{0x0F, 0x28, 0x00}, "movaps xmm0,dword ptr[eax]\r\n"},
        ListingCase{{0x0F, 0x28, 0xB6, 0x10, 0x00, 0x00, 0x00}, "movaps xmm6,dword ptr[esi+16]\r\n"},
        ListingCase{{0x0F, 0x28, 0xC1}, "movaps xmm0,xmm1\r\n"},
        ListingCase{
            {0x0F, 0x28, 0x94, 0xC5, 0x08, 0x00, 0x00, 0x00}, "movaps xmm2,dword ptr[ebp+eax*8+8]\r\n"},
        ListingCase{
            {0x0F, 0x29, 0x84, 0x85, 0x00, 0x00, 0x00, 0x00}, "movaps dword ptr[ebp+eax*4+0],xmm0\r\n"},
        ListingCase{{0x0F, 0x29, 0x9D, 0x20, 0x00, 0x00, 0x00}, "movaps dword ptr[ebp+32],xmm3\r\n"},
        ListingCase{{0x0F, 0x29, 0x08}, "movaps dword ptr[eax],xmm1\r\n"},
        ListingCase{{0x0F, 0x29, 0xC1}, ""}, // register form of the store does not exist
        ListingCase{{0x0F, 0x85, 0xE9, 0xFF, 0xFF, 0xFF}, "jnz -23\r\n"},
        ListingCase{{0x0F, 0x84, 0x0C, 0x00, 0x00, 0x00}, "jz 12\r\n"},
        ListingCase{{0x0F, 0x8D, 0x01, 0x00, 0x00, 0x00}, "jnl 1\r\n"},
        ListingCase{{0x0F, 0x8E, 0x02, 0x00, 0x00, 0x00}, "jng 2\r\n"},
        ListingCase{{0x0F, 0xC6, 0xC1, 0xAA}, "shufps xmm0,xmm1,-86\r\n"},
        ListingCase{{0x0F, 0xC2, 0x85, 0x10, 0x00, 0x00, 0x00, 0x01}, "cmpps xmm0,dword ptr [ebp+16],1\r\n"},
        ListingCase{{0x0F, 0x51, 0xCA}, "sqrtps xmm1,xmm2;\r\n"},
        ListingCase{{0x0F, 0x57, 0xC0}, "xorps xmm0,xmm0;\r\n"},
        ListingCase{{0x0F, 0x58, 0x8D, 0x10, 0x00, 0x00, 0x00}, "addps xmm1,dword ptr [ebp+16]\r\n"},
        ListingCase{{0x0F, 0x58, 0xC8}, "addps xmm1,xmm0\r\n"},
        ListingCase{{0x0F, 0x5B, 0x85, 0x00, 0x01, 0x00, 0x00}, "cvtdq2ps xmm0,dword ptr[ebp+256]\r\n"},
        ListingCase{{0x0F, 0x5E, 0xD3}, "divps xmm2,xmm3\r\n"},
        // The family's memory form is read from any byte below C0.
        ListingCase{{0x0F, 0x54, 0x05, 0x00, 0x00, 0x00, 0x00}, "andps xmm-16,dword ptr [ebp+0]\r\n"},
        ListingCase{{0x0F, 0x5F, 0x85, 0x30, 0x00, 0x00, 0x00}, "maxps xmm0,dword ptr [ebp+48]\r\n"},
        ListingCase{{0x0F, 0x5F, 0xC1}, "maxps xmm0,xmm1\r\n"},
        ListingCase{{0x0F, 0x5D, 0xCA}, "minps xmm1,xmm2\r\n"},
        ListingCase{{0x0F, 0x5D, 0x8D, 0x30, 0x00, 0x00, 0x00}, "minps xmm1,dword ptr [ebp+48]\r\n"},
        ListingCase{{0x0F, 0x5D, 0x10}, "minps xmm2,dword ptr[eax]\r\n"},
        ListingCase{{0x0F, 0x5D, 0x0B}, "minps xmm1,dword ptr[ebx]\r\n"},
        // Another register-indirect minps is stepped over without a line.
        ListingCase{{0x0F, 0x5D, 0x01, 0xC3}, "ret;\r\n"},
        ListingCase{{0x0F, 0x14, 0xE5}, "unpcklps xmm4,xmm5\r\n"},
        ListingCase{{0x0F, 0x16, 0xE6}, "movlhps xmm4,xmm6\r\n"},
        ListingCase{{0xF3, 0x0F, 0x10, 0x38}, "movss xmm7,dword ptr[eax]\r\n"},
        ListingCase{{0x66, 0x0F, 0x5B, 0xC1}, "cvtps2dq xmm0,xmm1\r\n"},
        ListingCase{{0x66, 0x0F, 0x5B, 0x8D, 0x10, 0x00, 0x00, 0x00}, "cvtps2dq xmm1,dword ptr[ebp+16]\r\n"},
        ListingCase{{0x66, 0x0F, 0x72, 0xF1, 0x1F}, "pslld xmm1,31;\r\n"},
        ListingCase{{0x66, 0x0F, 0x72, 0xE1, 0x1F}, ""},
        ListingCase{{0x66, 0x0F, 0x7E, 0xC8}, "movd eax,xmm1;\r\n"},
        ListingCase{{0x66, 0x0F, 0xDB, 0xC2}, "pand xmm0,xmm2\r\n"},
        ListingCase{{0x66, 0x0F, 0xFE, 0x8D, 0x20, 0x00, 0x00, 0x00}, "paddd xmm1,dword ptr[ebp+32]\r\n"},
        ListingCase{{0x66, 0x90}, ""},
        ListingCase{{0x03, 0x85, 0x14, 0x00, 0x00, 0x00}, "add eax,dword ptr[ebp+20]\r\n"},
        ListingCase{{0x03, 0xC3, 0x03, 0xF0}, "add eax,ebx;\r\nadd esi,eax;\r\n"},
        ListingCase{{0x05, 0x00, 0x10, 0x00, 0x00}, "add eax,4096\r\n"},
        ListingCase{{0x25, 0xFF, 0x00, 0x00, 0x00}, "and eax,255;\r\n"},
        ListingCase{{0x3B, 0xD8, 0x3B, 0xC3}, "cmp ebx,eax;\r\ncmp eax,ebx;\r\n"},
        ListingCase{{0x3D, 0x10, 0x00, 0x00, 0x00}, "cmp eax,16;\r\n"},
        // Long mode: dec eax and dec ebx are written FF C8 and FF CB, and the
        // one-byte forms are REX prefixes that no assembler writes.
        ListingCase{{0xFF, 0xC8, 0xFF, 0xCB}, "dec eax;\r\ndec ebx;\r\n"}, ListingCase{{0x48}, ""},
        ListingCase{{0x4B}, ""},
        ListingCase{{0x50, 0x51, 0x53, 0x55, 0x56},
            "push eax;\r\npush ecx;\r\npush ebx;\r\npush ebp;\r\npush esi;\r\n"},
        ListingCase{
            {0x58, 0x59, 0x5B, 0x5D, 0x5E}, "pop eax\r\npop ecx\r\npop ebx\r\npop ebp\r\npop esi\r\n"},
        ListingCase{{0x81, 0xA0, 0x04, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F},
            "and dword ptr[eax+4],2147483647\r\n"},
        ListingCase{{0x81, 0xFB, 0x00, 0x00, 0x00, 0x00}, "cmp ebx,0;\r\n"},
        ListingCase{{0x89, 0x28, 0x89, 0x85, 0x08, 0x00, 0x00, 0x00},
            "mov [eax],ebp;\r\nmov dword ptr[ebp+8],eax\r\n"},
        ListingCase{{0x8B, 0x00, 0x8B, 0x18}, "mov eax,[eax];\r\nmov ebx,[eax];\r\n"},
        ListingCase{{0x8B, 0x85, 0xFC, 0xFF, 0xFF, 0xFF}, "mov eax,dword ptr[ebp+-4]\r\n"},
        ListingCase{{0x8B, 0xBC, 0x85, 0x10, 0x00, 0x00, 0x00}, "mov edi,dword ptr[ebp+eax*4+16];\r\n"},
        ListingCase{{0x8B, 0xC1, 0x8B, 0xC8, 0x8B, 0xD8, 0x8B, 0xE8, 0x8B, 0xEE, 0x8B, 0xEF, 0x8B, 0xF8},
            "mov eax,ecx;\r\nmov ecx,eax;\r\nmov ebx,eax;\r\nmov ebp,eax;\r\nmov ebp,esi;\r\nmov "
            "ebp,edi;\r\nmov edi,eax;\r\n"},
        // Addresses are printed as signed 32-bit numbers.
        ListingCase{{0xB8, 0x00, 0x00, 0x00, 0x80}, "mov eax,-2147483648;\r\n"},
        ListingCase{
            {0xBD, 0x01, 0x00, 0x00, 0x00, 0xBE, 0x02, 0x00, 0x00, 0x00, 0xBF, 0x03, 0x00, 0x00, 0x00},
            "mov ebp,1;\r\nmov esi,2;\r\nmov edi,3;\r\n"},
        ListingCase{{0xC1, 0xE0, 0xFF}, "shl eax,255;\r\n"},
        ListingCase{{0xC7, 0x00, 0x07, 0x00, 0x00, 0x00}, "mov [eax],7;\r\n"},
        ListingCase{{0xD8, 0x85, 0x18, 0x00, 0x00, 0x00}, "fadd dword ptr[ebp+24];\r\n"},
        ListingCase{{0xD9, 0x00, 0xD9, 0x18}, "fld dword ptr[eax]\r\nfstp dword ptr[eax]\r\n"},
        ListingCase{{0xD9, 0x84, 0x05, 0x08, 0x00, 0x00, 0x00}, "fld dword ptr[ebp+8+eax]\r\n"},
        ListingCase{{0xD9, 0x84, 0x04, 0x08, 0x00, 0x00, 0x00}, ""},
        ListingCase{{0xD9, 0x9C, 0x05, 0x0C, 0x00, 0x00, 0x00}, "fstp dword ptr[ebp+12+eax]\r\n"},
        ListingCase{{0xD9, 0x85, 0x04, 0x00, 0x00, 0x00}, "fld dword ptr[ebp+4]\r\n"},
        ListingCase{{0xD9, 0x95, 0x04, 0x00, 0x00, 0x00}, "fst dword ptr[ebp+4]\r\n"},
        ListingCase{{0xD9, 0x9D, 0x04, 0x00, 0x00, 0x00}, "fstp dword ptr[ebp+4]\r\n"},
        ListingCase{{0xD9, 0xC3, 0xDD, 0xD9}, "fld st(3)\r\nfstp st(1)\r\n"},
        ListingCase{{0xD9, 0xC9, 0xD9, 0xE8, 0xD9, 0xF0, 0xD9, 0xFC, 0xD9, 0xFD},
            "fxch\r\nfld1\r\nf2xm1\r\nfrndint\r\nfscale\r\n"},
        ListingCase{{0xDB, 0x85, 0x00, 0x00, 0x00, 0x00}, "fild dword ptr[ebp+0]\r\n"},
        ListingCase{{0xDB, 0x95, 0x00, 0x00, 0x00, 0x00}, "fist dword ptr[ebp+0]\r\n"},
        ListingCase{{0xDB, 0x9D, 0x00, 0x00, 0x00, 0x00}, "fistp dword ptr[ebp+0]\r\n"},
        ListingCase{{0xDE, 0xC1, 0xDE, 0xC9, 0xDE, 0xE9}, "fadd\r\nfmul\r\nfsub\r\n"},
        ListingCase{{0xFE, 0x00, 0xFF, 0x00, 0xFF, 0x10, 0xFF, 0xD0, 0xFF, 0xD6},
            "inc [eax];\r\ninc dword ptr[eax];\r\ncall [eax];\r\ncall eax;\r\ncall esi;\r\n"},
        // "call edi;" is not held: the listing ends before it.
        ListingCase{{0x55, 0xFF, 0xD7, 0xC3}, "push ebp;\r\n"},
        // An instruction that would reach past the size ends the listing.
        ListingCase{{0x55, 0x0F, 0x28, 0x85, 0x40, 0x00, 0x00}, "push ebp;\r\n"},
        ListingCase{{0xB8, 0x01}, ""}, ListingCase{{0x0F}, ""}, ListingCase{{}, ""}));

TEST(Disassembler, InstructionAdvancesOnlyOverKnownEncodings)
{
    auto block = Exact({0xC3, 0xFF, 0xD7});
    int offset = 0;
    EXPECT_EQ(DisassembleInstruction(block.get(), 3, offset), "ret;\r\n");
    EXPECT_EQ(offset, 1);
    EXPECT_EQ(DisassembleInstruction(block.get(), 3, offset), "");
    EXPECT_EQ(offset, 1);
    offset = 3;
    EXPECT_EQ(DisassembleInstruction(block.get(), 3, offset), "");
    EXPECT_EQ(offset, 3);
    offset = -1;
    EXPECT_EQ(DisassembleInstruction(block.get(), 3, offset), "");
    EXPECT_EQ(offset, -1);
    EXPECT_EQ(DisassembleCode(nullptr, 10), "");
}

TEST(Disassembler, ListingStopsAfter400Instructions)
{
    std::vector<BYTE> code(450, 0xC3);
    std::string listing = List(code);
    std::string expected;
    for (int i = 0; i < 400; ++i)
        expected += "ret;\r\n";
    EXPECT_EQ(listing, expected);

    // A line-less step counts as one of the 400.
    std::vector<BYTE> mixed = {0x0F, 0x5D, 0x01};
    mixed.resize(3 + 450, 0xC3);
    EXPECT_EQ(List(mixed), expected.substr(0, 399 * 6));
}

// Every two- and three-byte buffer (the 0F and 66 0F groups for the latter)
// lists without reading past its end.
TEST(Disassembler, ShortBuffersAreNeverOverread)
{
    for (int b0 = 0; b0 < 256; ++b0) {
        for (int b1 = 0; b1 < 256; ++b1) {
            List({BYTE(b0), BYTE(b1)});
            List({0x0F, BYTE(b0), BYTE(b1)});
            List({0x66, 0x0F, BYTE(b0), BYTE(b1)});
        }
    }
}

TEST(Disassembler, RandomBytesListWithinTheirSize)
{
    // First bytes of the known encodings, to reach the deeper rows often.
    const BYTE leads[] = {0x0F, 0x66, 0x81, 0x8B, 0xD9, 0xDB, 0xDD, 0xDE, 0xFF, 0xC1, 0x03, 0xB8};
    std::mt19937 rng(20240611);
    for (int iteration = 0; iteration < 20000; ++iteration) {
        std::vector<BYTE> bytes(rng() % 40);
        for (BYTE& b : bytes)
            b = (rng() % 3 == 0) ? leads[rng() % sizeof leads] : BYTE(rng());
        auto block = Exact(bytes);
        int size = int(bytes.size());
        std::string listing = DisassembleCode(block.get(), size).std();
        int lines = 0;
        for (size_t at = listing.find("\r\n"); at != std::string::npos; at = listing.find("\r\n", at + 2))
            ++lines;
        ASSERT_LE(lines, 400);
        ASSERT_TRUE(listing.empty() || listing.compare(listing.size() - 2, 2, "\r\n") == 0);
        for (int offset = 0; offset < size;) {
            int before = offset;
            DisassembleInstruction(block.get(), size, offset);
            ASSERT_LE(offset, size);
            if (offset == before)
                break;
        }
    }
}

} // namespace
