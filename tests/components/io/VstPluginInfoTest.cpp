/*
 * Checks the component, type 427, through which a module supplies its own details for a plugin
 * export. Every getter reads its linked input at the moment of the call, so the sources here are
 * linked or altered but never fired. An input without a link gives an empty text or false, and
 * separate "linked" queries tell a missing answer from a real 0 or false.
 */
#include "components/io/plugins/VstPluginInfo.h"

#include <gtest/gtest.h>

#include "components/io/HostTestSupport.h"

using namespace io_test;

namespace {

class VstPluginInfoTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        m_info = Make<CInstVstPluginInfo>(427);
        // A fatal check, because the tests use the pointer without looking at it again.
        ASSERT_NE(m_info, nullptr);
    }

    CInstVstPluginInfo* m_info = nullptr;
};

TEST_F(VstPluginInfoTest, NameHelpAndWholeness)
{
    const NameCase cases[] = {
        {427, "VST Plugin Info",
         "Provides default VST plugin information for a module. This is optional but is helpful if you want to use "
         "the same information every time you export a plugin. Any data not provided will use the global setting"},
    };
    ExpectNames(cases);
    ExpectEveryTypeWhole({427});
}

// Nothing linked: nothing is provided.
TEST_F(VstPluginInfoTest, NothingLinked)
{
    EXPECT_FALSE(m_info->IsTypeLinked());
    EXPECT_FALSE(m_info->IsSseSupportLinked());
    EXPECT_FALSE(m_info->GetSseSupport());
    for (const CString& text : {m_info->GetPluginName(), m_info->GetVendorName(), m_info->GetVersionText(),
                                m_info->GetTargetFolder(), m_info->GetFourCharId()})
        EXPECT_TRUE(text.IsEmpty());
}

TEST_F(VstPluginInfoTest, LinkedInputsAnswerAtTheCall)
{
    HostValueSource* version = IntInto(m_info, 3, 0);
    // A linked 0 gives the text "0", not an empty one.
    EXPECT_EQ(m_info->GetVersionText(), CString("0"));
    // Changed without a Fire: the next call must already see 12, so the text cannot be a kept
    // copy.
    version->m_int = 12;
    version->m_float = 12.0f;
    EXPECT_EQ(m_info->GetVersionText(), CString("12"));

    HostValueSource* type = IntInto(m_info, 0, 2);
    EXPECT_TRUE(m_info->IsTypeLinked());
    EXPECT_FALSE(m_info->IsEffectType()) << "any type but 0 is an instrument";
    type->m_int = 0;
    type->m_float = 0.0f;
    EXPECT_TRUE(m_info->IsEffectType());

    BoolInto(m_info, 6, false);
    // Linked and false differs from not linked: only the first is an answer of the module's own.
    EXPECT_TRUE(m_info->IsSseSupportLinked());
    EXPECT_FALSE(m_info->GetSseSupport());

    StringInto(m_info, 1, "Synth");
    StringInto(m_info, 2, "Vorlan");
    StringInto(m_info, 4, "/tmp/out");
    StringInto(m_info, 5, "Abcd");
    EXPECT_EQ(m_info->GetPluginName(), CString("Synth"));
    EXPECT_EQ(m_info->GetVendorName(), CString("Vorlan"));
    EXPECT_EQ(m_info->GetTargetFolder(), CString("/tmp/out"));
    EXPECT_EQ(m_info->GetFourCharId(), CString("Abcd"));
}

} // namespace
