/*
 * Runs fuzz input through the schematic archive twice: first as a stored stream to load, then as
 * plain content to store and load again. The first byte sets the scrambled flag for both passes
 * and the rest is the content. The first pass checks no values, while the second must return the
 * same bytes with none left over.
 */
#include "FuzzTargets.h"

#include <cstring>
#include <vector>

#include "files/SchematicArchive.h"
#include "platform/mfc/Archive.h"

namespace pf_fuzz {
namespace {

// Reads the stream the way loaders do, value by value, to its end.
void ReadThrough(CArchive& ar)
{
    // The loop has no exit of its own: a CException from an extraction ends it, and other
    // exceptions pass through.
    try {
        for (;;) {
            int32_t number;
            CString text;
            ar >> number >> text;
        }
    } catch (const CException&) {
        // The end of the stream, or a length the stream cannot hold.
    }
}

// Stores `plain` through a storing archive and reads it back.
bool RoundTrips(const uint8_t* plain, size_t size, bool scrambled)
{
    CMemFile outer;
    {
        CSchematicArchive archive(&outer, false, scrambled);
        if (size)
            archive.GetArchive().Write(plain, UINT(size));
        // Closed before the checks below read the same outer file.
        archive.Close();
    }
    std::vector<BYTE> back(size);
    try {
        if (CSchematicArchive::IsZipArchive(&outer, scrambled)) {
            CSchematicArchive archive(&outer, true, scrambled);
            if (size)
                archive.GetArchive().Read(back.data(), UINT(size));
            const bool atEnd = archive.GetArchive().BytesLeft() == 0;
            archive.Close();
            if (!atEnd)
                return false;
        } else {
            CArchive archive(&outer, CArchive::load);
            if (size)
                archive.Read(back.data(), UINT(size));
            if (archive.BytesLeft() != 0)
                return false;
        }
    } catch (const CException&) {
        return false;
    }
    // Empty content is settled before memcmp, as both pointers may then be null.
    return size == 0 || std::memcmp(back.data(), plain, size) == 0;
}

} // namespace

bool FuzzSchematicArchive(const uint8_t* data, size_t size)
{
    if (size == 0)
        return true;
    // Only the lowest bit counts: input 03 7F gives true and one content byte, 7F.
    const bool scrambled = (data[0] & 1) != 0;
    std::vector<BYTE> content(data + 1, data + size);

    CMemFile outer(content.data(), UINT(content.size()));
    // The answer is dropped, so the load below runs on unrecognised content too.
    CSchematicArchive::IsZipArchive(&outer, scrambled);
    {
        CSchematicArchive archive(&outer, true, scrambled);
        ReadThrough(archive.GetArchive());
        archive.Close();
    }
    return RoundTrips(content.data(), content.size(), scrambled);
}

} // namespace pf_fuzz

#ifdef PF_LIBFUZZER
#include "FuzzMain.h"
PF_FUZZ_MAIN(pf_fuzz::FuzzSchematicArchive)
#endif
