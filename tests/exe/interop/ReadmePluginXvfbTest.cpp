// The README's plug-in steps followed as a user follows them, on a real
// display (a private Xvfb server) and in a real host: the program started
// on a new file as the README starts it, every component placed from the
// toolbox by its filter, values typed, links drawn from pin to pin, the
// patch made into a module from the right-click menu and saved, the module's
// VST button clicked and the export dialog filled in, all with xdotool; then
// the plug-in the program wrote is played in Ardour with an automation lane
// on its parameter. The README's words this test follows are checked to be
// in the README, so that the two cannot drift apart.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/operations/SchematicModifier.h"
#include "exe/EditorUser.h"
#include "exe/interop/ArdourHost.h"
#include "export/ExportDialogs.h"
#include "support/ProgramDisplay.h"
#include "support/TestEnv.h"

namespace {

using pf_test::EditorUser;
namespace ardour = pf_test::ardour;

// What the README says, word for word (line breaks read as spaces), in the
// order the test does it.
constexpr const char* kReadmeWords[] = {
    "build/patchforge --edit level.pfe",
    "Place these as you placed the Float: a `VST input`, a `Mono In`, a `Stream Multiply` (the line "
    "\"Stream Multiply (Maths, Stream)\"), a `Mono Out (External)` "
    "and a `Mono Out` (the line \"Mono Out (Element)\"), a `Preset Manager`, a `VST Parameter` (type `VST "
    "Parameter` and drag the line \"VST Parameter (VST, 9 inputs, 3 outputs)\"), a `String` (the line "
    "\"String (Element)\") and a `Float` (the line \"Float (Element)\").",
    "Give the String the text `Level` and the Float the value `1`",
    "Link the sound: from the VST input's output and from the Mono In's output to the Stream Multiply's "
    "upper "
    "input (the two are added), and from the Stream Multiply's output to the Mono Out (External) and to the "
    "Mono "
    "Out.",
    "Link the parameter: from the Preset Manager's top output (Preset) to the VST Parameter's top input "
    "(Preset), "
    "from the String to the VST Parameter's Name input (\"Name of parameter (opt)\"), from the Float to its "
    "Value "
    "input, and from its Current value output to the Stream Multiply's lower input.",
    "Select the whole patch and choose Make Module",
    "press Ctrl+S to save",
    "Select the module: its action panel now shows VST beside EXE. Click VST.",
    "In the \"Export VST Plugin\" dialog type `My Level` as the Plugin name",
    "and click OK. The box says \"The plug-in was written to /home/YOU/.vst/My Level.so\".",
    "start it as `LXVST_PATH=~/.vst ardour`",
    "In Ardour, \"My Level\" is an effect with one input and one output; put it on a mono audio track and "
    "Level is "
    "its parameter, which the track's automation lane draws.",
};

class ReadmePluginXvfb : public pf_test::ProgramDisplayTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ardour::ArdourHost::RequireArdour());
        if (IsSkipped())
            return;
        ProgramDisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_user = std::make_unique<EditorUser>();
    }
    void TearDown() override { m_user.reset(); }

    std::unique_ptr<EditorUser> m_user;
};

TEST_F(ReadmePluginXvfb, TheReadmesStepsMakeAPluginArdourPlaysFollowingALaneOnItsParameter)
{
    const std::string section = pf_test::ReadmeSection("**Make it a plug-in.**");
    ASSERT_NE(section, "") << "the README has no section on plug-ins";
    for (const char* words : kReadmeWords)
        EXPECT_NE(section.find(words), std::string::npos) << "the README no longer says: " << words;

    // build/patchforge --edit level.pfe, a file that does not exist yet.
    const std::string schematic = m_dir + "/level.pfe";
    ASSERT_TRUE(m_user->StartAsAUser(PF_PATCHFORGE, schematic, m_dir));
    ASSERT_TRUE(m_user->WaitForEditor("^level.pfe - Patchforge Editor$")) << m_user->GetProgram().Err();
    EditorUser& user = *m_user;

    // 1. The components, each by its filter text, in the README's order.
    EXPECT_EQ(user.ToolboxChoice("Stream Multiply"), "Stream Multiply (Maths, Stream)");
    EXPECT_EQ(user.ToolboxChoice("Mono Out"), "Mono Out (Element)");
    const int vstInput = user.Place("VST input", 4, 4);
    const int monoIn = user.Place("Mono In", 4, 12);
    const int multiply = user.Place("Stream Multiply", 30, 6, "Stream Multiply (Maths, Stream)");
    const int external = user.Place("Mono Out (External)", 48, 4);
    const int monoOut = user.Place("Mono Out", 48, 12);
    const int presets = user.Place("Preset Manager", 4, 20);
    const int parameter = user.Place("VST Parameter", 30, 20, "VST Parameter (VST, 9 inputs, 3 outputs)");
    const int name = user.Place("String", 4, 40, "String (Element)");
    const int value = user.Place("Float", 4, 48, "Float (Element)");
    ASSERT_FALSE(HasFailure());

    // 2. The String's text and the Float's value.
    user.TypeValue(name, "Level");
    user.TypeValue(value, "1");

    // 3. The sound.
    user.DrawLink(vstInput, 0, multiply, 0);
    user.DrawLink(monoIn, 0, multiply, 0);
    user.DrawLink(multiply, 0, external, 0);
    user.DrawLink(multiply, 0, monoOut, 0);
    // 4. The parameter, by the names the pins show.
    user.DrawLink(presets, 0, parameter, 0);
    user.DrawLink(name, 0, parameter, user.InputNamed(parameter, "Name of parameter (opt)"));
    user.DrawLink(value, 0, parameter, user.InputNamed(parameter, "Value"));
    user.DrawLink(parameter, user.OutputNamed(parameter, "Current value"), multiply, 1);
    ASSERT_FALSE(HasFailure());

    // 5. A band around the patch, Make Module from the right-click menu of
    // a selected component, and the save.
    user.BandAroundAll();
    user.ChooseFromContextMenu(user.BoxOf(multiply), 2);
    const int module = user.MirrorMakeModule();
    ASSERT_GE(module, 0);
    pf_test::SaveWatch save(m_dir, "level.pfe");
    user.Keys({"ctrl+s"});
    ASSERT_TRUE(save.Wait(pf_test::kUserWaitMs)) << "the save did not end";

    // 6. The module selected, its VST button clicked, the dialog filled in.
    // Where the dialog's fields lie, found before it shows.
    const auto offset = [](int control) {
        CVSTDlg probe;
        return pf_test::ControlOffset(probe, kVstExportDialogId, control);
    };
    const CPoint nameField = offset(kExportNameId);
    const CPoint okButton = offset(IDOK);
    // VST beside EXE: the panel's last two buttons.
    const std::vector<std::string> actions = user.ActionNames(module);
    ASSERT_GE(actions.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(actions.end() - 2, actions.end()),
        (std::vector<std::string>{"Create VST/VSTi", "Create Standalone"}));
    user.Click(user.BoxOf(module));
    user.Click(user.ActionButtonOf(module, CSchematicModifier::kCreateVst));
    const std::string dialog = user.WaitForWindow("^Export VST Plugin$");
    ASSERT_NE(dialog, "") << "no export dialog: " << user.GetProgram().Err();
    const CPoint corner = pf_test::WindowPlace(dialog).TopLeft();
    user.Click(corner + nameField);
    user.Keys({"ctrl+a"});
    user.Type("My Level");
    user.Click(corner + okButton);
    const std::string box = user.WaitForBox("^level.pfe\\*? - Patchforge Editor$");
    ASSERT_NE(box, "") << "no box says what was written: " << user.GetProgram().Err();
    const std::string plugin = user.Home() + "/.vst/My Level.so";
    ASSERT_TRUE(std::filesystem::exists(plugin)) << plugin;
    user.KeysTo(box, {"Return"});

    // Ardour, told of ~/.vst as the README says, lists an effect of one
    // input and one output whose one parameter is Level, and a lane on
    // Level sets the level of the sine it plays through it: held, a fall
    // from 1 to 0.25, held, a rise back to 1.
    const ardour::Lane lane = {{0.0, 1.0}, {0.5, 1.0}, {1.5, 0.25}, {2.0, 0.25}, {2.5, 1.0}, {3.0, 1.0}};
    ardour::ArdourHost host(m_dir + "/ardour");
    ardour::PluginListing listing;
    pf::wavcheck::Wave recording;
    ASSERT_NO_FATAL_FAILURE(host.PlayWithLane(plugin, "Level", lane, listing, recording));
    EXPECT_EQ(listing.name, "My Level");
    EXPECT_EQ(listing.category, "Effect");
    EXPECT_EQ(listing.inputs, 1);
    EXPECT_EQ(listing.outputs, 1);
    EXPECT_EQ(listing.parameters, std::vector<std::string>{"Level"});
    ardour::ExpectLevelFollowsLane(recording.samples[0], lane, ardour::kSourcePeak, {0.25, 1.0, 1.9, 2.75});
}

} // namespace
