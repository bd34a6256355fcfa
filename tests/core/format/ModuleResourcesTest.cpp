// The built-in "MODULE" resources and the loader of their modules, with a
// hand-built module in place of the program's control modules.
#include "core/SchematicFormatKit.h"
#include "core/format/ModuleResources.h"

namespace pf_test {
namespace {

// Every test here works on this one number and leaves it free again; two of them begin by
// expecting to find nothing under it.
constexpr int kResource = 184;

// A control module of version 61: a Data component feeding a Float Out, and
// a shared-module id that the loader clears.
ModuleRecord EditControl()
{
    Content content(61);
    // The Data component's own data is a number and a text with nothing between them. The version
    // 94 records in the schematic tests also carry a float there, so these bytes read correctly
    // only as version 61.
    content.Component(kDataStubId, 2, 2, "value", Bytes().I32(5).Str("text"))
        .Component(5, 12, 2, "out")
        .Link(0, 0, 1, 0);
    return ModuleRecord(61, "EditControl").WithContent(content).SharedId(9).Size(8, 4);
}

// Puts a 6-byte header before the record: 4 bytes of length, then 2 of version. The length is a
// separate argument so that a test can store one that disagrees with the record.
std::vector<BYTE> Wrap(const Bytes& record, WORD version, uint32_t length)
{
    return Bytes().U32(length).U16(version).Append(record).Data();
}

class ModuleResources : public FormatTest {
protected:
    void TearDown() override
    {
        // The registry outlives the fixture, so an entry left here would make the next test's
        // registration fail. The result is ignored because a test may have removed the entry
        // itself.
        pf::UnregisterModuleResource(kResource);
        FormatTest::TearDown();
    }
    // Registers bytes that live as long as the test.
    void Register(std::vector<BYTE> bytes)
    {
        // The registry hands back the very pointer it was given, so the bytes move into the member
        // first and must not be replaced while the entry stands.
        m_bytes = std::move(bytes);
        ASSERT_TRUE(pf::RegisterModuleResource(kResource, m_bytes.data(), m_bytes.size()));
    }
    std::vector<BYTE> m_bytes;
};

TEST_F(ModuleResources, TheRegistryKeepsOneEntryPerNumber)
{
    const BYTE first[] = {1, 2, 3};
    const BYTE second[] = {4, 5};
    EXPECT_FALSE(pf::RegisterModuleResource(kResource, nullptr, 3));
    EXPECT_FALSE(pf::RegisterModuleResource(kResource, first, 0));
    EXPECT_EQ(pf::FindModuleResource(kResource).data, nullptr);
    EXPECT_TRUE(pf::RegisterModuleResource(kResource, first, 3));
    // Repeating the same pointer and size counts as success; other bytes under a taken number are
    // refused and the first entry stays.
    EXPECT_TRUE(pf::RegisterModuleResource(kResource, first, 3));
    EXPECT_FALSE(pf::RegisterModuleResource(kResource, second, 2));
    EXPECT_EQ(pf::FindModuleResource(kResource).data, first);
    EXPECT_EQ(pf::FindModuleResource(kResource).size, 3u);
    EXPECT_TRUE(pf::UnregisterModuleResource(kResource));
    EXPECT_FALSE(pf::UnregisterModuleResource(kResource));
}

TEST_F(ModuleResources, ABuiltInModuleIsReadWithTheResourcesVersion)
{
    const Bytes record = EditControl().Build();
    Register(Wrap(record, 61, uint32_t(record.Size())));
    std::unique_ptr<CInstCustom> module(LoadBuiltinModule(kResource, &m_synth));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetRoot(), &m_synth);
    EXPECT_EQ(module->GetParent(), nullptr);
    EXPECT_EQ(module->GetTypeId(), 1);
    EXPECT_STREQ(module->m_caption, "EditControl");
    EXPECT_EQ(module->GetSharedId(), 0);
    CSchematic* content = module->GetContent();
    ASSERT_EQ(content->GetInstCount(), 2);
    auto* data = dynamic_cast<DataStub*>(content->GetInst(0));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->m_loadedVersion, 61);
    EXPECT_STREQ(data->m_text, "text");
    // The after-load step ran over the content.
    EXPECT_EQ(data->m_log, std::vector<std::string>{"afterload"});
    EXPECT_EQ(content->GetLinkCount(), 1);
    EXPECT_EQ(module->GetOutputCount(), 1);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ModuleResources, MissingAndDamagedResourcesGiveNoModule)
{
    EXPECT_EQ(LoadBuiltinModule(kResource, &m_synth), nullptr);
    EXPECT_EQ(Messages().back(), "LoadBuiltinModule> no MODULE resource 184");

    const Bytes record = EditControl().Build();
    struct Case {
        std::vector<BYTE> bytes;
        const char* message;
    };
    // The second case has 2 bytes, too few even for the length field. In the third the length fits
    // the resource, so the record is read and runs out one byte early, which is why that message
    // names the module.
    const Case cases[] = {
        // A length beyond the resource.
        {Wrap(record, 61, uint32_t(record.Size() + 1)), "LoadBuiltinModule> MODULE resource 184 is damaged"},
        {Bytes().U16(3).Data(), "LoadBuiltinModule> MODULE resource 184 is damaged"},
        // A length that cuts the record.
        {Wrap(record, 61, uint32_t(record.Size() - 1)),
         "Module EditControl is damaged or incomplete"},
    };
    for (const Case& c : cases) {
        // Must come before Register, which overwrites the bytes the old entry points to and would
        // be refused under a taken number. On the first pass there is nothing to remove.
        pf::UnregisterModuleResource(kResource);
        Register(c.bytes);
        EXPECT_EQ(LoadBuiltinModule(kResource, &m_synth), nullptr) << c.message;
        ASSERT_FALSE(Messages().empty());
        EXPECT_EQ(Messages().back(), c.message);
    }
}

} // namespace
} // namespace pf_test
