// libFuzzer target of the editor opened on a schematic file
// (SchematicEditFuzz.h) in the program's world, off-screen. Its corpus
// starts from the built demos and the kept schematics (scripts/fuzz.sh).
#include "SchematicEditFuzz.h"

#include "app/ProgramServices.h"
#include "settings/ProductFlags.h"
#include "platform/mfc/MessageBox.h"

namespace {

// The program's mode is chosen before its application object exists.
bool EnterEditMode()
{
    SetEditMode(true);
    return true;
}

struct EditEnv {
    EditEnv() : edit(EnterEditMode()), world(pf::ProgramSources())
    {
        pf::MessageService::Instance().SetEchoToStderr(false);
    }
    bool edit;
    pf::ProgramServices world;
    pf::ui::test::Driver driver;
    CEXEApp app;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static EditEnv env;
    pf::MessageService::Instance().ClearRecord();
    pf_fuzz::EditSchematic(data, size, env.driver);
    return 0;
}
