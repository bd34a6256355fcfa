/*
 * Holds the records shared with VST plugins to fixed sizes and offsets, then opens small plugins
 * from the PF_TEST_PLUGINS directory. A file that is missing, one without the entry and one with
 * it have to be told apart. The last test follows the entry through to an effect and closes it
 * through the effect's own dispatcher.
 */
#include "platform/vst/VstAbi.h"
#include "platform/vst/BuiltPluginAbi.h"
#include "platform/vst/VstLibrary.h"

#include <gtest/gtest.h>

#include <string>

using namespace pf::vst;

namespace {

std::string PluginPath(const char* file)
{
    return std::string(PF_TEST_PLUGINS) + "/" + file;
}

TEST(VstAbi, RecordsHaveThePluginSideLayout)
{
    EXPECT_EQ(192u, sizeof(VstEffect));
    EXPECT_EQ(104u, offsetof(VstEffect, user));
    EXPECT_EQ(120u, offsetof(VstEffect, processReplacing));
    EXPECT_EQ(32u, sizeof(VstMidiEvent));
    // 24 is the 32-byte record less 8 bytes, so sizeof can't stand in for this constant.
    EXPECT_EQ(24, kMidiEventByteSize);
    EXPECT_EQ(16u, offsetof(VstEventList, events));
    EXPECT_EQ(88u, sizeof(VstTimeInfo));
    EXPECT_EQ(32u, offsetof(VstTimeInfo, tempo));
    EXPECT_EQ(6u, offsetof(VstEditorRect, right));
    EXPECT_EQ(0x56737450, kEffectMagic);
    EXPECT_EQ(16u, offsetof(CBuiltPluginCallbacks, owner));
}

TEST(VstLibrary, FindsTheEntryOnlyWhereItIsExported)
{
    struct Case {
        const char* file;
        bool opens;
        bool hasEntry;
    };
    const Case cases[] = {
        {"pf-test-gain.so", true, true},
        {"pf-test-nomain.so", true, false},
        {"pf-test-missing.so", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Library library;
        EXPECT_EQ(c.opens, library.Open(PluginPath(c.file).c_str()));
        // Also asked of the library that failed to open, which has to answer null.
        EXPECT_EQ(c.hasEntry, library.FindEntry() != nullptr);
        library.Close();
        EXPECT_FALSE(library.IsOpen());
        EXPECT_EQ(nullptr, library.FindEntry());
    }
}

TEST(VstLibrary, EntryCreatesAnEffectWithTheMagic)
{
    Library library;
    ASSERT_TRUE(library.Open(PluginPath("pf-test-gain.so").c_str()));
    VstEffect* effect = library.FindEntry()(
        [](VstEffect*, int32_t, int32_t, intptr_t, void*, float) -> intptr_t { return 0; });
    ASSERT_NE(nullptr, effect);
    EXPECT_EQ(kEffectMagic, effect->magic);
    EXPECT_EQ(2, effect->inputCount);
    EXPECT_EQ(3, effect->paramCount);
    // The dispatcher is code inside the plugin, so this call has to come while the library is
    // still loaded.
    effect->dispatcher(effect, kEffClose, 0, 0, nullptr, 0.0f);
}

} // namespace
