// The built-plug-in component over pf-test-built.so in a scratch install
// folder: the selection dialog on a press, pins, frames of active lanes run through an offline section,
// triggers and the host record's offsets, failed loads and the end of the
// plug-in object. The plug-in's record of calls is read through its own
// export, with the library held open by the test.
#include "components/io/plugins/BuiltPlugin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "components/dsp/streams/OfflineSection.h"
#include "components/io/IoTestSupport.h"
#include "components/io/VstPluginTestSupport.h"
#include "core/module/Schematic.h"
#include "engine/SoundProcess.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/PixelProbe.h"
#include "plugins/BuiltTestRecord.h"
#include "support/TestEnv.h"

using pf::testplugin::BuiltTestRecord;

namespace io_test {
namespace {

constexpr short kBuilt = 150, kFrameToPoly = 151;

class BuiltPluginTest : public IoWorld {
protected:
    void SetUp() override
    {
        IoWorld::SetUp();
        const std::string install = pf_test::ScratchDir("built-plugin-install");
        m_folder = install + "/PFPlugins";
        std::filesystem::create_directories(m_folder);
        for (const char* file : {"pf-test-built.so", "pf-test-nomain.so"})
            std::filesystem::copy_file(std::string(PF_TEST_PLUGINS) + "/" + file, m_folder + "/" + file,
                std::filesystem::copy_options::overwrite_existing);
        pf_test::SetInstallFolder(install);
        ASSERT_TRUE(m_library.Open((m_folder + "/pf-test-built.so").c_str()));
        auto record
            = reinterpret_cast<pf::testplugin::BuiltRecordProc>(m_library.FindSymbol("pf_test_built_record"));
        ASSERT_NE(record, nullptr);
        m_record = record();
        std::memset(m_record, 0, sizeof *m_record);
    }

    CInstBuiltPlugin* Loaded()
    {
        auto* built = Make<CInstBuiltPlugin>(kBuilt);
        EXPECT_NE(built, nullptr);
        if (built) {
            EXPECT_TRUE(built->LoadPlugin("pf-test-built.so"));
        }
        return built;
    }
    // An offline section reading the plug-in's frame through Frame to Poly.
    std::unique_ptr<pf::OfflineSection> SectionOf(CInstBuiltPlugin* built)
    {
        CInstBase* toPoly = Make(kFrameToPoly);
        Connect(built, 0, toPoly, 0);
        auto section = std::make_unique<pf::OfflineSection>(Engine());
        section->Connect(toPoly, 0, 0);
        return section;
    }
    void Delete(CInstBase* inst)
    {
        Root()->GetContent()->DetachInst(inst);
        delete inst;
    }

    std::string m_folder;
    pf::vst::Library m_library; // keeps the record mapped after the component goes
    BuiltTestRecord* m_record = nullptr;
};

// A press runs the selection dialog over the tool's plug-ins folder (not the
// VST folder, which here holds nothing); the chosen library is loaded, a
// cancelled choice loads nothing.
TEST_F(BuiltPluginTest, APressLoadsTheLibraryChosenInTheSelectionDialog)
{
    pf::ui::test::Driver driver;
    const CString savedFolder = GetAppSettings().m_pluginsFolder;
    GetAppSettings().m_pluginsFolder = "/nonexistent-vst-folder";
    auto* built = Make<CInstBuiltPlugin>(kBuilt);
    CMouseEvent press;
    ChooseInSelectDialog(driver, "pf-test-built.so", IDCANCEL);
    built->OnLButtonDown(&press);
    EXPECT_EQ(built->GetInputCount(), 0);

    ChooseInSelectDialog(driver, "pf-test-built.so", IDOK);
    built->OnLButtonDown(&press);
    EXPECT_EQ(built->GetInputCount(), 2);
    EXPECT_EQ(built->GetOutputCount(), 1);
    EXPECT_TRUE(Messages().empty());
    GetAppSettings().m_pluginsFolder = savedFolder;
}

TEST_F(BuiltPluginTest, EmptyUntilLoadedThenPinsAsThePluginDeclares)
{
    auto* built = Make<CInstBuiltPlugin>(kBuilt);
    EXPECT_EQ(built->GetInputCount(), 0);
    EXPECT_EQ(built->GetOutputCount(), 0);
    EXPECT_EQ(std::string(built->GetTypeName()), "Patchforge plugin");
    EXPECT_TRUE(built->OnLButtonDblClk(3.0f, 3.0f)) << "the browse area";
    EXPECT_TRUE(Saved(*built).empty());

    ASSERT_TRUE(built->LoadPlugin("pf-test-built.so"));
    ASSERT_EQ(built->GetInputCount(), 2);
    ASSERT_EQ(built->GetOutputCount(), 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(built->m_inputs[size_t(i)]->GetType(), pf::conn::Float);
        EXPECT_EQ(built->m_inputs[size_t(i)]->m_pinY, 3 + 2 * i);
    }
    EXPECT_EQ(std::string(built->m_inputs[0]->GetName()), "A");
    EXPECT_EQ(std::string(built->m_inputs[1]->GetName()), "B");
    EXPECT_EQ(built->m_outputs[0]->GetType(), pf::conn::Frame);
    EXPECT_EQ(built->m_outputs[0]->m_pinX, 8);
    EXPECT_EQ(built->m_outputs[0]->m_pinY, 3);
    EXPECT_EQ(std::string(built->m_outputs[0]->GetName()), "F");
    EXPECT_FALSE(built->OnLButtonDblClk(3.0f, 3.0f));
    EXPECT_TRUE(Saved(*built).empty()) << "nothing is saved";
    auto* reloaded = Make<CInstBuiltPlugin>(kBuilt);
    Load(*reloaded, Saved(*built));
    EXPECT_EQ(reloaded->GetInputCount() + reloaded->GetOutputCount(), 0);
    EXPECT_TRUE(Messages().empty());
}

// Only the lanes whose active mask is set get their frames: two lanes of
// four frames of 1,024 samples make eight calls of 256 samples each.
TEST_F(BuiltPluginTest, FramesOfActiveLanesReachThePlugin)
{
    CInstBuiltPlugin* built = Loaded();
    const std::unique_ptr<pf::OfflineSection> section = SectionOf(built);
    ASSERT_TRUE(section->Build());
    ASSERT_EQ(built->GetOutOffsets().size(), 1u);
    EXPECT_EQ(m_record->calls[8], 1);
    EXPECT_EQ(m_record->reservedFrom, built->GetOutOffsets()[0] + pf::kFrameSize);
    EXPECT_EQ(m_record->calls[9], 4) << "each lane set up";
    for (int lane : {1, 3})
        pf::StoreDataWord(section->GetDataBlock(), CSoundProcess::kActiveMaskOffset + 4 * lane, 0);
    section->Run(1024);
    ASSERT_EQ(m_record->frameCount, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(m_record->frameLanes[i], i % 2 == 0 ? 0 : 2) << i;
        EXPECT_EQ(m_record->frameLengths[i], 256) << i;
    }
}

TEST_F(BuiltPluginTest, TriggersReachThePluginWhichFindsItsOffsets)
{
    CInstBuiltPlugin* built = Loaded();
    const std::unique_ptr<pf::OfflineSection> section = SectionOf(built);
    ASSERT_TRUE(section->Build());
    built->L2R_TriggerId(55, 1);
    EXPECT_EQ(m_record->calls[6], 1);
    EXPECT_EQ(m_record->lastStamp, 55);
    EXPECT_EQ(m_record->lastPin, 1);
    EXPECT_EQ(m_record->outputOffset, built->GetOutOffsets()[0]);
    EXPECT_EQ(m_record->inputOffsets[0], 0) << "a Float input has no data offset";
    EXPECT_EQ(m_record->inputOffsets[1], 0);
    const pf::vst::CBuiltPluginCallbacks* callbacks = built->GetCallbacks();
    EXPECT_EQ(callbacks->owner, static_cast<void*>(static_cast<CInstDynBase2*>(built)));
}

TEST_F(BuiltPluginTest, FailedLoadsLeaveTheComponentEmpty)
{
    auto* built = Make<CInstBuiltPlugin>(kBuilt);
    EXPECT_FALSE(built->LoadPlugin("missing.so"));
    const std::string path = std::filesystem::absolute(m_folder + "/missing.so").string();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"error loading " + path}));
    pf::MessageService::Instance().ClearRecord();
    EXPECT_FALSE(built->LoadPlugin("pf-test-nomain.so"));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"error trying to find plugin's main"}));
    pf::MessageService::Instance().ClearRecord();
    EXPECT_FALSE(built->LoadPlugin("../PFPlugins/pf-test-built.so"));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"error loading ../PFPlugins/pf-test-built.so"}));
    EXPECT_FALSE(built->IsLoaded());
    EXPECT_EQ(built->GetInputCount(), 0);
    EXPECT_EQ(built->GetOutputCount(), 0);
    EXPECT_EQ(built->GetObject(), nullptr);
}

// The box at grid (1, 1), zoom 8: grey body; while no object exists a
// half-white browse area over it, from 1 to 7 squares on both axes, with
// "<browse>" in red at its centre.
TEST_F(BuiltPluginTest, BoxShowsTheBrowseAreaUntilLoaded)
{
    auto* built = Make<CInstBuiltPlugin>(kBuilt, 1, 1);
    constexpr float kZoom = 8.0f;
    const auto draw = [&](Gdiplus::Bitmap& image) {
        Gdiplus::Graphics graphics(&image);
        graphics.Clear(Gdiplus::Color(0));
        built->Draw(&graphics, kZoom, nullptr, nullptr);
    };
    Gdiplus::Bitmap empty(120, 120);
    draw(empty);
    EXPECT_TRUE(pf_test::ExpectColour(empty, 4, 60, 0xFF606060)) << "body left of the browse area";
    EXPECT_TRUE(pf_test::ExpectColour(empty, 20, 20, 0xFFAFAFAF, 2)) << "half white over the body";
    int red = 0;
    for (int y = 34; y < 47; ++y)
        for (int x = 17; x < 64; ++x)
            red += pf_test::PixelAt(empty, x, y) != pf_test::PixelAt(empty, 20, 20) ? 1 : 0;
    EXPECT_GT(red, 20) << "the text";

    ASSERT_TRUE(built->LoadPlugin("pf-test-built.so"));
    Gdiplus::Bitmap loaded(120, 120);
    draw(loaded);
    EXPECT_TRUE(pf_test::ExpectColour(loaded, 20, 20, 0xFF606060));
}

// Counts are capped at 32, unknown connector codes give Template and null
// names empty ones.
TEST_F(BuiltPluginTest, OddDeclarationsAreKeptInBounds)
{
    m_record->oddInputs = 1;
    CInstBuiltPlugin* built = Loaded();
    ASSERT_EQ(built->GetInputCount(), CInstBuiltPlugin::kMaxPins);
    for (CInConnector* input : built->m_inputs) {
        EXPECT_EQ(input->GetType(), pf::conn::Template);
        EXPECT_EQ(std::string(input->m_name), "");
    }
    EXPECT_EQ(built->GetOutputCount(), 1);
}

// A further load ends the earlier object and appends pins; the destructor
// ends the last one.
TEST_F(BuiltPluginTest, ObjectsEndThroughRelease)
{
    CInstBuiltPlugin* built = Loaded();
    ASSERT_TRUE(built->LoadPlugin("pf-test-built.so"));
    EXPECT_EQ(m_record->releases, 1);
    EXPECT_EQ(built->GetInputCount(), 4);
    EXPECT_EQ(built->m_inputs[3]->m_pinY, 9);
    EXPECT_EQ(built->GetOutputCount(), 2);
    Delete(built);
    EXPECT_EQ(m_record->releases, 2);
}

} // namespace
} // namespace io_test
