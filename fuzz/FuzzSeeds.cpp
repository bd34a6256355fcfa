#include "FuzzSeeds.h"

#include "exe/Package.h"
#include "exe/SchematicArchive.h"

namespace pf_fuzz {
namespace {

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
    std::vector<uint8_t> seed = {uint8_t(scrambled ? 1 : 0)};
    const std::vector<uint8_t> container = Archived(Stream(3000, 4), scrambled);
    seed.insert(seed.end(), container.begin(), container.end());
    return seed;
}

} // namespace pf_fuzz
