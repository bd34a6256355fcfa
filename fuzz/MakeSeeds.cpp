// fuzz_make_seeds PACKAGE_CORPUS ARCHIVE_CORPUS IMAGE_CORPUS SETTINGS_CORPUS
//                 WAVE_CORPUS WAVETABLE_CORPUS PLAYER_CORPUS RECORD_CORPUS:
// writes the starting inputs of these fuzz targets into their (existing)
// corpus folders.
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "WavBuilder.h"

namespace {

// Replaces a file of the same name but creates no folders, so a missing corpus folder makes fopen
// fail and gives false.
bool WriteSeed(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts too, because buffered bytes may only reach the disk, and fail, at this point.
    return std::fclose(file) == 0 && whole;
}

} // namespace

int main(int argc, char** argv)
{
    // Eight folders plus the program's name.
    if (argc != 9) {
        std::fputs("usage: fuzz_make_seeds PACKAGE_CORPUS ARCHIVE_CORPUS IMAGE_CORPUS SETTINGS_CORPUS WAVE_CORPUS "
                   "WAVETABLE_CORPUS PLAYER_CORPUS RECORD_CORPUS\n",
                   stderr);
        return 2;
    }
    const std::string packages = argv[1], archives = argv[2], images = argv[3], settings = argv[4];
    const std::string waves = argv[5], wavetables = argv[6], players = argv[7], records = argv[8];
    // The chain stops at the first failure, and the later seeds in it are not even built.
    bool written = WriteSeed(packages + "/packaged-program", pf_fuzz::PackagedProgramSeed())
                   && WriteSeed(archives + "/scrambled", pf_fuzz::SchematicArchiveSeed(true))
                   && WriteSeed(archives + "/bare", pf_fuzz::SchematicArchiveSeed(false))
                   && WriteSeed(settings + "/settings.reg", pf_fuzz::SettingsFileSeed());
    // From here on written is tested before each WriteSeed: after a failure the loops still run,
    // but write nothing more.
    for (const auto& image : pf_fuzz::ImageSeeds())
        written = written && WriteSeed(images + "/picture." + image.first, image.second);
    for (const auto& wave : pf_fuzz::RiffWaveSeeds())
        written = written && WriteSeed(waves + "/" + wave.first, wave.second);
    for (const auto& table : pf_fuzz::WavetableSeeds())
        written = written && WriteSeed(wavetables + "/" + table.first, table.second);
    for (const auto& player : pf_fuzz::WaveFilePlayerSeeds())
        written = written && WriteSeed(players + "/" + player.first, player.second);
    for (const auto& record : pf_fuzz::ImageRecordSeeds())
        written = written && WriteSeed(records + "/" + record.first, record.second);
    // Files written before the failure stay in place. Exit code 1 means a failed write, 2 a wrong
    // argument count.
    if (!written) {
        std::fputs("fuzz_make_seeds: cannot write the seeds\n", stderr);
        return 1;
    }
    return 0;
}
