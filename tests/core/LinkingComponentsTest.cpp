/*
 * Checks that the factory turns the listed type ids into the expected classes, that the core
 * registers its own rows, and that random bytes fed to the record readers end at worst in an
 * archive exception. The components made here get m_top as parent but are not added to its
 * content, so each test deletes them itself.
 */
#include "core/LinkingComponents.h"

#include <random>

#include "core/LinkingTestSupport.h"

namespace pf_test {
namespace {

class LinkingComponentsTest : public LinkingTest {};

template <class T>
bool MakesA(CInstCustom* module, short typeId)
{
    CInstBase* inst = CreateInst(module->GetRoot(), module, typeId, 0, 0);
    const bool isT = dynamic_cast<T*>(inst) != nullptr;
    delete inst;
    return isT;
}

TEST_F(LinkingComponentsTest, EveryIdMakesItsClass)
{
    EXPECT_TRUE(MakesA<CInstModuleProxy>(m_top, 120));
    EXPECT_TRUE(MakesA<CInstModulePointer>(m_top, 121));
    EXPECT_TRUE(MakesA<CInstChild>(m_top, 124));
    EXPECT_TRUE(MakesA<CInstBusCreate>(m_top, 134));
    EXPECT_TRUE(MakesA<CInstToChildMGuis>(m_top, 187));
    EXPECT_TRUE(MakesA<CInstToParentMgui>(m_top, 188));
    EXPECT_TRUE(MakesA<CInstPresetSection>(m_top, 192));
    EXPECT_TRUE(MakesA<CInstBusExtract>(m_top, 200));
    EXPECT_TRUE(MakesA<CInstToChildPresets>(m_top, 202));
    EXPECT_TRUE(MakesA<CInstToParentManager>(m_top, 203));
    EXPECT_TRUE(MakesA<CInstWirelessOutput>(m_top, 401));
    EXPECT_TRUE(MakesA<CInstWirelessInput>(m_top, 402));
    EXPECT_TRUE(MakesA<CInstDeveloper>(m_top, 405));
    EXPECT_TRUE(MakesA<CInstWirelessOutput>(m_top, 419));
    // An empty table, null with a count of 0, must be accepted as a success.
    EXPECT_TRUE(pf::RegisterComponents(nullptr, 0));
}

TEST_F(LinkingComponentsTest, TheCoreRegistersThem)
{
    // Taking the row out first proves that the later find sees what RegisterCoreComponents put
    // back, not a row left from the suite's set-up.
    pf::UnregisterComponent(402);
    ASSERT_EQ(pf::FindComponentRow(402), nullptr);
    pf::RegisterCoreComponents();
    ASSERT_NE(pf::FindComponentRow(402), nullptr);
    EXPECT_STREQ(pf::FindComponentRow(402)->className, "CInstWirelessInput");
}

TEST_F(LinkingComponentsTest, RandomRecordsNeverCrashTheReaders)
{
    std::mt19937 random(12345);
    const short ids[] = {120, 134, 200, 401, 402, 419};
    for (short id : ids) {
        for (int round = 0; round < 300; ++round) {
            std::vector<BYTE> bytes(random() % 40);
            // About three bytes in four are 0 to 7, which keeps many counts and lengths small; the
            // others take any value.
            for (BYTE& byte : bytes)
                byte = BYTE(random() % 4 == 0 ? random() : random() % 8);
            CMemFile file;
            if (!bytes.empty())
                file.Write(bytes.data(), UINT(bytes.size()));
            file.SeekToBegin();
            CArchive in(&file, CArchive::load);
            CInstBase* inst = CreateInst(&m_synth, m_top, id, 0, 0);
            ASSERT_NE(inst, nullptr);
            try {
                inst->LoadData(in, WORD(random() % 100));
                inst->OnAfterLoad();
            } catch (const CArchiveException&) {
            }
            CMemFile out;
            CArchive store(&out, CArchive::store);
            // Saving also runs after a load that threw, so a half-filled component must still
            // write itself and be deleted.
            inst->SaveData(store);
            store.Close();
            delete inst;
        }
    }
}

} // namespace
} // namespace pf_test
