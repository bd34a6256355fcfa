#include "components/io/VstPluginInfo.h"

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
    EXPECT_EQ(m_info->GetVersionText(), CString("0"));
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
    EXPECT_TRUE(m_info->IsSseSupportLinked());
    EXPECT_FALSE(m_info->GetSseSupport());

    const struct {
        int input;
        const char* text;
        CString (CInstVstPluginInfo::*query)();
    } texts[] = {
        {1, "Synth", &CInstVstPluginInfo::GetPluginName},
        {2, "Vorlan", &CInstVstPluginInfo::GetVendorName},
        {4, "/tmp/out", &CInstVstPluginInfo::GetTargetFolder},
        {5, "Abcd", &CInstVstPluginInfo::GetFourCharId},
    };
    for (const auto& t : texts) {
        StringInto(m_info, t.input, t.text);
        EXPECT_EQ((m_info->*t.query)(), CString(t.text)) << t.input;
    }
}

} // namespace
