// The register check of the harnesses that run generated code: a body that
// reads a register or a flag it never wrote fails the test that runs it, on
// any machine; one that writes what it reads does not.
#include "support/RegisterPatterns.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "codegen/SlotCodeTestSupport.h"

namespace {

// Runs short bodies on a fresh block and looks at the failures the harness itself reports. A body
// that depends on an unwritten register or flag must give exactly one failure per run, and a body
// that does not must give none.
TEST(RegisterPatternsTest, ABodyThatReadsWhatItNeverWroteFailsItsRun)
{
    struct Case {
        const char* name;
        std::string text;
        bool caught;
    };
    // Reading ecx is allowed: the last case does it and must pass. It is ebx that makes the third
    // and fourth cases fail. In the fifth, movaps leaves the flags alone, so jnz depends on
    // whatever they held on entry.
    const Case cases[] = {
        {"an xmm register stored unwritten", "movaps res,xmm4;", true},
        {"an xmm register added in unwritten", "movaps xmm0,a;addps xmm0,xmm7;movaps res,xmm0;", true},
        {"a general register added in unwritten", "mov eax,ecx;add eax,ebx;mov res[0],eax;", true},
        {"a general register as a condition",
            "movaps xmm0,a;movaps res,xmm0;mov eax,ecx;add eax,ebx;and eax,1;cmp eax,0;jnz end;"
            "movaps xmm1,b;movaps res,xmm1;end: movaps xmm2,b;movaps r2,xmm2;",
            true},
        {"the flags tested unset",
            "movaps xmm0,a;movaps res,xmm0;jnz end;movaps xmm1,b;movaps res,xmm1;end: "
            "movaps xmm2,b;movaps r2,xmm2;",
            true},
        {"everything written before it is read",
            "movaps xmm4,a;addps xmm4,b;movaps res,xmm4;mov eax,ecx;mov ebx,eax;add eax,ebx;mov r2[0],eax;"
            "cmp eax,0;jnz end;movaps xmm1,b;movaps r3,xmm1;end: movaps xmm2,a;movaps r4,xmm2;",
            false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const slot_test::CSlotRun run(c.text);
        const std::vector<BYTE> body = run.Body();
        for (int32_t frame : {0, 1}) {
            pf::LowBuffer block = run.NewBlock();
            testing::TestPartResultArray failures;
            {
                // The reporter diverts failures into the array, so an expected one does not fail
                // this test. Its scope must close before the ASSERT below, or that check's own
                // failure would be diverted as well.
                testing::ScopedFakeTestPartResultReporter reporter(
                    testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
                slot_test::RunBody(body, block, frame);
            }
            ASSERT_EQ(failures.size(), c.caught ? 1 : 0) << "frame " << frame;
            if (c.caught) {
                EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("never wrote"),
                    std::string::npos);
            }
        }
    }
}

} // namespace
