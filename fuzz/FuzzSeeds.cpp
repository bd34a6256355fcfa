/*
 * Builds well-formed inputs in memory, mostly by running the program's own writers: the package
 * writer, the schematic archive, the image encoders and the settings text writer. Filler from
 * Stream goes through Archived into the package and archive seeds, while ImageSeeds supplies the
 * pictures that ImageRecordSeeds wraps in records laid out by hand. The functions keep no state
 * between calls.
 */
#include "FuzzSeeds.h"

#include <map>
#include <string>

#include "files/Package.h"
#include "files/SchematicArchive.h"
#include "platform/gdiplus/ImageCodecs.h"
#include "platform/win32/RegistryFile.h"

namespace pf_fuzz {
namespace {

// Filler that depends only on its arguments: seed rotates the ten-character pattern, and each 97th
// byte, from index 0 on, is raised by one, which breaks the repetition. Stream(10, 1) gives
// "dhematic s".
std::vector<uint8_t> Stream(size_t size, unsigned seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t("schematic "[(i + seed) % 10] + (i % 97 == 0 ? 1 : 0));
    return bytes;
}

std::vector<uint8_t> Archived(const std::vector<uint8_t>& plain, bool scrambled)
{
    CMemFile outer;
    {
        CSchematicArchive archive(&outer, false, scrambled);
        archive.GetArchive().Write(plain.data(), UINT(plain.size()));
        // The archive is closed and destroyed before outer is read, so the copy below takes the
        // finished container.
        archive.Close();
    }
    return std::vector<uint8_t>(outer.GetData(), outer.GetData() + outer.GetLength());
}

} // namespace

std::vector<uint8_t> PackagedProgramSeed()
{
    CMemFile target;
    const std::vector<uint8_t> host = Stream(64, 3);
    target.Write(host.data(), UINT(host.size()));
    const std::vector<uint8_t> zipped = Archived(Stream(2000, 1), true);
    const std::vector<uint8_t> plain = Stream(40, 2);
    CMemFile a, b, c;
    a.Write(zipped.data(), UINT(zipped.size()));
    b.Write(plain.data(), UINT(plain.size()));
    c.Write("info", 4);
    // Writing left each position at the end; without rewinding, a read from there would find no
    // bytes. The target stays unrewound, behind its 64 host bytes.
    a.SeekToBegin();
    b.SeekToBegin();
    c.SeekToBegin();
    CPackageWriter writer;
    writer.AddEntry(&a, "mod.pfe");
    writer.AddEntry(&b, "old.pfe");
    writer.AddEntry(&c, "about.inf");
    writer.WriteEntries(target);
    return std::vector<uint8_t>(target.GetData(), target.GetData() + target.GetLength());
}

std::vector<uint8_t> SchematicArchiveSeed(bool scrambled)
{
    // FuzzSchematicArchive takes bit 0 of this byte as the scramble choice, so it must match how
    // the container was written.
    std::vector<uint8_t> seed = {uint8_t(scrambled ? 1 : 0)};
    const std::vector<uint8_t> container = Archived(Stream(3000, 4), scrambled);
    seed.insert(seed.end(), container.begin(), container.end());
    return seed;
}

std::vector<std::pair<const char*, std::vector<uint8_t>>> ImageSeeds()
{
    Gdiplus::Bitmap picture(5, 4, Gdiplus::PixelFormat32bppARGB);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            picture.SetPixel(x, y, Gdiplus::Color(BYTE(x == 0 ? 100 : 255), BYTE(50 * x), BYTE(60 * y), 200));
    const std::pair<const char*, const char*> formats[] = {
        {"png", "image/png"}, {"bmp", "image/bmp"}, {"gif", "image/gif"}, {"jpg", "image/jpeg"}, {"tif", "image/tiff"}};
    std::vector<std::pair<const char*, std::vector<uint8_t>>> seeds;
    for (const auto& format : formats) {
        Gdiplus::CLSID encoder;
        std::vector<BYTE> bytes;
        // A format whose encoder is missing or fails is left out, so callers may get fewer than
        // five seeds.
        if (Gdiplus::FindImageEncoder(format.second, &encoder) >= 0 && picture.Save(bytes, &encoder) == Gdiplus::Ok)
            seeds.emplace_back(format.first, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    return seeds;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> ImageRecordSeeds()
{
    auto appendRecord = [](std::vector<uint8_t>& data, const std::vector<uint8_t>& image) {
        data.push_back(image.empty() ? 0 : 1);
        if (image.empty())
            return;
        // The length is a little-endian 32-bit value: 300 bytes are stored as 2C 01 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            data.push_back(uint8_t(image.size() >> shift));
        data.insert(data.end(), image.begin(), image.end());
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    std::map<std::string, std::vector<uint8_t>> byExtension;
    for (const auto& image : ImageSeeds()) {
        std::vector<uint8_t> held = {0};
        appendRecord(held, image.second);
        seeds.emplace_back(std::string("held.") + image.first, held);
        byExtension[image.first] = image.second;
    }
    std::vector<uint8_t> array = {1, 4, 0, 0, 0};
    // An extension that has no picture gets an empty vector from operator[] and becomes a single 0
    // byte, so the count of four written above still holds.
    for (const char* extension : {"png", "", "jpg", "bmp"})
        appendRecord(array, byExtension[extension]);
    seeds.emplace_back("array", array);
    return seeds;
}

std::vector<uint8_t> SettingsFileSeed()
{
    pf::RegFileHive hive;
    pf::RegFileKey& key = hive.KeyRecord("Software\\Vorlan\\Patchforge");
    // The numbers are registry value types: 1 string, 4 32-bit, 11 64-bit, 3 binary, 2 expandable
    // string. Data is raw and little-endian, so 1D 01 00 00 is 285.
    key.PutValue({"Plugins Folder", 1, {'/', 'v', 's', 't', '"', 0}});
    key.PutValue({"Toolbox Width", 4, {0x1d, 0x01, 0, 0}});
    key.PutValue({"Default Zoom", 11, {0, 0, 0, 0, 0, 0, 0x20, 0x40}});
    key.PutValue({"Window Position", 3, std::vector<BYTE>(44, 7)});
    key.PutValue({"", 2, {'%', 'H', '%', 0}});
    hive.KeyRecord("Software\\Vorlan\\Patchforge\\Recent");
    const std::string text = pf::WriteRegFileText(hive, "HKEY_CURRENT_USER");
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace pf_fuzz
