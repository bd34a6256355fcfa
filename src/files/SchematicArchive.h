// The schematic archive: a schematic stream stored as a zip container with
// one entry, "schematic.vpf", whose bytes are then rotated one by one by the
// program's scramble table. CSchematicArchive presents the plain stream
// through a class-library archive, whichever form the outer file holds.
//
// Readers ask IsZipArchive first and read anything else as a plain stream,
// so a stream stored plain (zipping failed, or compression was off) loads
// the same way.
#pragma once

#include <cstddef>

#include "files/MemoryZip.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "platform/mfc/Types.h"

// Byte i of a container is rotated left within its 8 bits by entry i mod 4.
// Stored archives can only be read with these same four values.
inline constexpr BYTE kScrambleTable[4] = {3, 6, 0, 5};

// Rotates every byte left (scramble) or right (unscramble) by the table
// entry of its position, counted from the first byte of `data`.
void ScrambleBytes(BYTE* data, size_t size, const BYTE (&table)[4] = kScrambleTable);
void UnscrambleBytes(BYTE* data, size_t size, const BYTE (&table)[4] = kScrambleTable);

class CSchematicArchive {
public:
    // The name of the container's one entry.
    static constexpr const char* kEntryName = "schematic.vpf";
    // The largest plain stream a loading archive unzips.
    static constexpr size_t kMaxPlainStream = size_t(1) << 30;

    // Loading with an outer file: unzips the outer file's content from its
    // current position into the internal file, whose archive then reads the
    // plain stream from its start. A container that cannot be unzipped
    // leaves what was unzipped of it (nothing for a stream above
    // kMaxPlainStream); reading on then ends in CArchiveException.
    // Storing: the internal file starts empty. [gui]
    CSchematicArchive(CFile* outerFile, bool loading, bool scrambled);
    // Closes when the owner did not; errors are dropped here.
    ~CSchematicArchive();
    CSchematicArchive(const CSchematicArchive&) = delete;
    CSchematicArchive& operator=(const CSchematicArchive&) = delete;

    // Whether the file's first two bytes are (unscrambled) "PK". The file is
    // positioned at 0 afterwards; a file of fewer than two bytes is not a
    // container.
    static bool IsZipArchive(CFile* file, bool scrambled);

    // Ends the archive. Storing: the outer file's content becomes the
    // (scrambled) container; or the plain stream when zipping failed or the
    // container would be larger than the stream, unless the stream begins
    // with bytes that IsZipArchive would take for a container. File errors
    // of the outer file arrive as CException.
    void Close();

    // The stream is read or written through this archive until Close.
    CArchive& GetArchive() { return m_archive; }

    // Loading: how unzipping the outer file went.
    pf::UnzipResult GetUnzipResult() const { return m_unzipResult; }
    // Storing, after Close: whether the outer file holds the container.
    bool IsStoredZipped() const { return m_bStoredZipped; }

private:
    void Unzip();
    void StoreOuter();

    BYTE m_bLoading;
    BYTE m_bScrambled;
    CMemFile m_internalFile;   // the plain stream
    CFile* m_pOuterFile;       // not owned
    CArchive m_archive;        // on m_internalFile
    bool m_bClosed = false;
    bool m_bStoredZipped = false;
    pf::UnzipResult m_unzipResult = pf::UnzipResult::kNotZip;
};
