// libFuzzer target of a whole schematic run (SchematicRunFuzz.h) in the
// program's world, with its engine tables, headless. Its corpus starts from
// the built demos (scripts/fuzz.sh).
#include "SchematicRunFuzz.h"

#include <unistd.h>

#include "app/ProgramServices.h"
#include "platform/mfc/MessageBox.h"

namespace {

struct RunEnv {
    RunEnv()
        : world(pf::ProgramSources()),
          wavPath("/tmp/pf-fuzz-schematic-run-" + std::to_string(::getpid()) + ".wav")
    {
        pf::MessageService::Instance().SetEchoToStderr(false);
    }
    ~RunEnv() { ::unlink(wavPath.c_str()); }
    pf::ProgramServices world;
    CEXEApp app;
    std::string wavPath;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RunEnv env;
    pf::MessageService::Instance().ClearRecord();
    pf_fuzz::RunSchematic(data, size, env.wavPath);
    return 0;
}
