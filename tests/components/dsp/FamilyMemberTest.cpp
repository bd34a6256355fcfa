#include "components/dsp/FamilyMember.h"

#include <gtest/gtest.h>

#include "components/dsp/DspTestSupport.h"
#include "components/dsp/envelopes/Envelopes.h"
#include "components/dsp/sources/Oscillators.h"
#include "components/dsp/sources/Sources.h"

using namespace dsp_test;

namespace {

class FamilyMemberTest : public DspTest {
protected:
    static const pf::ClassWideCode* ClassCodeOf(CInstBase* inst)
    {
        if (auto* member = dynamic_cast<CInstTableFamily<CInstDynBase2>*>(inst))
            return member->GetClassCode();
        if (auto* member = dynamic_cast<CInstTableFamily<CInstEnvBase>*>(inst))
            return member->GetClassCode();
        ADD_FAILURE() << "not a table family";
        return nullptr;
    }
};

// A class with a class-wide block assembles its text once however many
// instances exist, each instance running its own copy; an instance made
// under the other SSE2 flag has the block assembled from its own text, and
// the instances made before keep theirs; after ReleaseShared the next
// instance assembles the block again. The other members assemble per
// instance.
TEST_F(FamilyMemberTest, ClassWideBlocksFollowTheirInstancesText)
{
    struct Case {
        short typeId;
        bool classWide;
        bool variants; // the text differs without SSE2
    };
    const Case cases[] = {
        {27, true, true},    // Sawtooth
        {196, true, true},   // Sawtooth DB
        {157, true, true},   // Sawtooth HB
        {165, true, true},   // Triangle
        {33, true, true},    // Sine
        {28, true, false},   // ADSR4 (automatic)
        {32, false, false},  // Ramp
        {46, false, false},  // Sine LFO
        {45, false, false},  // Ramp LFO
        {217, false, false}, // ADSR (automatic)
        {461, false, false}, // ADSR (manual)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        SetSse2Flag(true);
        auto* first = Make<CInstDynBase2>(c.typeId);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(first->GetCode(), nullptr);
        const pf::ClassWideCode* shared = ClassCodeOf(first);
        if (!c.classWide) {
            EXPECT_EQ(shared, nullptr);
            continue;
        }
        ASSERT_NE(shared, nullptr);
        const CCode* block = shared->block.get();
        ASSERT_NE(block, nullptr);
        auto* second = Make<CInstDynBase2>(c.typeId);
        EXPECT_EQ(shared->block.get(), block); // not assembled again
        EXPECT_NE(second->GetCode(), first->GetCode());
        EXPECT_NE(second->GetCode(), block);

        SetSse2Flag(false);
        auto* other = Make<CInstDynBase2>(c.typeId);
        EXPECT_EQ(other->GetAsmText() != first->GetAsmText(), c.variants);
        EXPECT_EQ(shared->text, other->GetAsmText());
        EXPECT_NE(first->GetCode(), nullptr);

        first->ReleaseShared();
        EXPECT_EQ(shared->block, nullptr);
        EXPECT_NE(second->GetCode(), nullptr);
        Make<CInstDynBase2>(c.typeId);
        EXPECT_NE(shared->block, nullptr);
    }
}

} // namespace
