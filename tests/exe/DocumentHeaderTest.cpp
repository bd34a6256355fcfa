/*
 * Pins down the byte layout of the document header and checks that it survives a round trip. A
 * sample header is stored through a CArchive into memory, its raw bytes are compared or read back,
 * and the reader is then given each shorter prefix of them. The archive is closed before the bytes
 * are taken, because it buffers what is written.
 */
#include "files/DocumentHeader.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/mfc/File.h"

namespace {

std::vector<BYTE> FileBytes(CMemFile& file)
{
    std::vector<BYTE> bytes(size_t(file.GetLength()));
    // Storing leaves the position at the end, so without this rewind Read would find nothing and
    // the vector would stay all zeros.
    file.SeekToBegin();
    file.Read(bytes.data(), UINT(bytes.size()));
    return bytes;
}

// m_headerInt is left at its default, which the expected bytes show to be 1.
CDocumentHeader SampleHeader()
{
    CDocumentHeader header;
    header.m_clientWidth = 320;
    header.m_clientHeight = 240;
    header.m_headerZoom = 2.5f;
    header.m_defaultZoom = 8.0f;
    header.m_appName = "Synth";
    header.m_vendorName = "V";
    header.m_aboutText = "hi";
    header.m_day = 14;
    header.m_month = 12;
    header.m_year = 2026;
    header.m_fileVersion = 93;
    return header;
}

TEST(DocumentHeader, WritesTheThirteenFieldsInOrderLittleEndian)
{
    CMemFile file;
    {
        CArchive out(&file, CArchive::store);
        WriteDocumentHeader(out, SampleHeader());
        out.Close();
    }
    const std::vector<BYTE> expected = {
        0x40, 0x01, 0, 0,       0xF0, 0, 0, 0,          // 320, 240
        0, 0, 0x20, 0x40,       0, 0, 0, 0x41,          // 2.5f, 8.0f
        5, 'S', 'y', 'n', 't', 'h', 1, 'V',             // name, vendor
        1, 0, 0, 0,                                     // the integer
        2, 'h', 'i', 0,                                 // about text, reserved byte
        14, 0, 12, 0, 0xEA, 0x07, 93, 0};               // date, version
    EXPECT_EQ(FileBytes(file), expected);
}

TEST(DocumentHeader, ReadsWhatWasWrittenAndFailsOnEveryShortStream)
{
    CMemFile file;
    {
        CArchive out(&file, CArchive::store);
        WriteDocumentHeader(out, SampleHeader());
        out.Close();
    }
    const std::vector<BYTE> bytes = FileBytes(file);
    CMemFile whole(const_cast<BYTE*>(bytes.data()), UINT(bytes.size()));
    CArchive in(&whole, CArchive::load);
    CDocumentHeader read;
    ReadDocumentHeader(in, read);
    EXPECT_EQ(read.m_clientWidth, 320);
    EXPECT_EQ(read.m_clientHeight, 240);
    EXPECT_EQ(read.m_headerZoom, 2.5f);
    EXPECT_EQ(read.m_defaultZoom, 8.0f);
    EXPECT_EQ(read.m_appName, CString("Synth"));
    EXPECT_EQ(read.m_vendorName, CString("V"));
    EXPECT_EQ(read.m_headerInt, 1);
    EXPECT_EQ(read.m_aboutText, CString("hi"));
    EXPECT_EQ(read.m_year, 2026);
    EXPECT_EQ(read.m_fileVersion, 93);

    // The stream is 40 bytes long, so the cuts run from 0, an empty stream, to 39, which lacks
    // only the high byte of the version. Each one has to throw, wherever in a field it falls.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<BYTE> part(bytes.begin(), bytes.begin() + long(cut));
        CMemFile shortFile(part.data(), UINT(part.size()));
        CArchive shortIn(&shortFile, CArchive::load);
        CDocumentHeader partial;
        EXPECT_THROW(ReadDocumentHeader(shortIn, partial), CArchiveException) << "cut at " << cut;
    }
}

} // namespace
