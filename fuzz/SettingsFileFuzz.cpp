// Fuzz entry of the settings store's file reader: the input is the text of
// a settings file. Whatever the reader accepts writes back to a text that
// reads the same and writes again unchanged.
#include "FuzzTargets.h"

#include <string>

#include "platform/win32/RegistryFile.h"

namespace pf_fuzz {

bool FuzzSettingsFile(const uint8_t* data, size_t size)
{
    const char* const root = "HKEY_CURRENT_USER";
    pf::RegFileHive hive;
    if (!pf::ParseRegFileText(std::string(reinterpret_cast<const char*>(data), size), root, hive))
        return hive.Keys().empty();
    const std::string written = pf::WriteRegFileText(hive, root);
    pf::RegFileHive again;
    return pf::ParseRegFileText(written, root, again) && pf::WriteRegFileText(again, root) == written
        && again.Keys().size() == hive.Keys().size();
}

} // namespace pf_fuzz

#ifdef PF_LIBFUZZER
#include "FuzzMain.h"
PF_FUZZ_MAIN(pf_fuzz::FuzzSettingsFile)
#endif
