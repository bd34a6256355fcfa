/*
 * Checks how the program finds its schematic, takes the window size from it and shuts down again.
 * Helpers build header bytes, zip them and append them as package entries to a dummy host file,
 * which the app then loads. The results arrive in globals such as g_pSchematicFile and
 * g_clientWidth, which outlive a single app object, so the fixture and the loops free the
 * schematic between cases. The shut-down test runs ExitInstance against recording doubles to fix
 * the order in which devices and tables go.
 */
#include "shell/EXEApp.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "files/DocumentHeader.h"
#include "files/Package.h"
#include "files/SchematicArchive.h"
#include "engine/SynthTables.h"
#include "platform/mfc/File.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win32/Locks.h"
#include "support/EngineDoubles.h"
#include "support/TestEnv.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes HeaderBytes(int width, int height)
{
    CDocumentHeader header;
    header.m_clientWidth = width;
    header.m_clientHeight = height;
    header.m_aboutText = CString('x', 300); // something for the zip to squeeze
    CMemFile file;
    CArchive out(&file, CArchive::store);
    WriteDocumentHeader(out, header);
    out.Close();
    Bytes bytes(size_t(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), UINT(bytes.size()));
    return bytes;
}

Bytes Zipped(const Bytes& plain)
{
    CMemFile file;
    CSchematicArchive archive(&file, false, true);
    archive.GetArchive().Write(plain.data(), UINT(plain.size()));
    archive.Close();
    // The cases named "zipped" mean something only if the archive really kept the zipped form;
    // this stops them from passing on plain bytes.
    EXPECT_TRUE(archive.IsStoredZipped());
    Bytes bytes(size_t(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), UINT(bytes.size()));
    return bytes;
}

// Returns a new file, rewound to its start, which the caller must delete or hand on. Empty input
// skips the write and gives a file of length 0.
CMemFile* MemFile(const Bytes& bytes)
{
    auto* file = new CMemFile();
    if (!bytes.empty())
        file->Write(bytes.data(), UINT(bytes.size()));
    file->SeekToBegin();
    return file;
}

class EXEApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = pf_test::ScratchDir("exeapp");
        // The message service is shared by the whole process, so messages left by an earlier test
        // would otherwise show up in this one's record.
        pf::MessageService::Instance().ClearRecord();
        pf::MessageService::Instance().SetEchoToStderr(false);
    }
    void TearDown() override
    {
        delete g_pSchematicFile;
        g_pSchematicFile = nullptr;
        // The step is a process-wide setting, so a test's own callback must not stay installed for
        // the next test.
        SetMidiShutdownStep(nullptr);
        pf::MessageService::Instance().SetEchoToStderr(true);
    }

    // A program file with a package of these ".pfe" entries, in order.
    std::string Program(const std::vector<Bytes>& entries)
    {
        const std::string host = m_dir + "/host";
        pf_test::WriteFileText(host, std::string(64, '\x7f'));
        // With no entries the bare host file is returned, which is the case of a program without a
        // package.
        if (entries.empty())
            return host;
        // Sized once and never grown, so the addresses given to AddEntry stay valid until
        // CopyAndAppend has run.
        std::vector<CMemFile> sources(entries.size());
        CPackageWriter writer;
        for (size_t i = 0; i < entries.size(); ++i) {
            sources[i].Write(entries[i].data(), UINT(entries[i].size()));
            sources[i].SeekToBegin();
            CString name;
            name.Format("entry%zu.pfe", i);
            EXPECT_EQ(writer.AddEntry(&sources[i], name), 1);
        }
        const std::string program = m_dir + "/program";
        EXPECT_EQ(writer.CopyAndAppend(CString(host.c_str()), CString(program.c_str())), kPackageSuccess);
        return program;
    }

    std::string m_dir;
};

TEST_F(EXEApp, ClientSizeOfTheStoredForms)
{
    struct Case {
        const char* name;
        Bytes bytes;
        bool read;
        int width;
        int height;
    };
    // A side of 0 falls back to its own default, 200 for the width and 100 for the height: 64 x 0
    // gives 64 x 100. A side past the limit is cut to kMaxClientSide. A stream too short for a
    // header returns false but still yields 200 x 100.
    const Case cases[] = {
        {"plain", HeaderBytes(320, 240), true, 320, 240},
        {"zipped", Zipped(HeaderBytes(321, 241)), true, 321, 241},
        {"stored 0 x 0", HeaderBytes(0, 0), true, 200, 100},
        {"zipped 0 x 0", Zipped(HeaderBytes(0, 0)), true, 200, 100},
        {"width only", HeaderBytes(64, 0), true, 64, 100},
        // A size past the largest window (here the bits of a float that is
        // no number) is a damaged file's.
        {"past the largest window", HeaderBytes(0x7FC00000, 32768), true, kMaxClientSide, kMaxClientSide},
        {"the largest window", HeaderBytes(kMaxClientSide, 1), true, kMaxClientSide, 1},
        {"five bytes", {1, 2, 3, 4, 5}, false, 200, 100},
        {"empty", {}, false, 200, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CMemFile> file(MemFile(c.bytes));
        // Starts at -1, which no case expects, so a failed read that left the outputs untouched
        // would be noticed.
        int width = -1;
        int height = -1;
        EXPECT_EQ(ReadClientSize(*file, width, height), c.read);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        // The size is only peeked at: the file must be back at its start, after a failure too, for
        // whoever loads it next.
        EXPECT_EQ(file->GetPosition(), 0u);
    }
}

TEST_F(EXEApp, ThePackageGivesTheSchematicFile)
{
    struct Case {
        const char* name;
        std::vector<Bytes> entries;
        bool file;
        int width;
        int height;
    };
    const Case cases[] = {
        {"no package", {}, false, 200, 100},
        {"one entry", {HeaderBytes(300, 120)}, true, 300, 120},
        {"zipped entry", {Zipped(HeaderBytes(300, 121))}, true, 300, 121},
        {"two entries: the last in directory order", {HeaderBytes(11, 12), HeaderBytes(13, 14)}, true,
         13, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEXEApp app;
        pf::MessageService::Instance().ClearRecord();
        const std::string program = Program(c.entries);
        app.LoadEmbeddedSchematic(CString(program.c_str()));
        EXPECT_TRUE(pf::MessageService::Instance().Recorded().empty()) << "the program as built says nothing";
        EXPECT_EQ(g_modulePath, CString(program.c_str()));
        EXPECT_EQ(g_pSchematicFile != nullptr, c.file);
        EXPECT_EQ(g_clientWidth, c.width);
        EXPECT_EQ(g_clientHeight, c.height);
        // Without this the next case could find the former schematic and pass or fail for the
        // wrong reason.
        delete g_pSchematicFile;
        g_pSchematicFile = nullptr;
    }
}

TEST_F(EXEApp, ThePackagesIconFileIsKeptUntilTheEnd)
{
    const Bytes icon{0, 0, 1, 0, 1, 0, 9, 9};
    pf_test::CallLog log;
    pf_test::InstalledHostDoubles hosts(&log);
    SetMidiShutdownStep([] {});
    // The round without an icon comes second, so an icon kept over from the first round would fail
    // the comparison with empty bytes.
    for (bool withIcon : {true, false}) {
        const std::string host = m_dir + "/host";
        pf_test::WriteFileText(host, std::string(64, '\x7f'));
        CMemFile schematic, iconFile;
        const Bytes header = HeaderBytes(30, 20);
        schematic.Write(header.data(), UINT(header.size()));
        schematic.SeekToBegin();
        iconFile.Write(icon.data(), UINT(icon.size()));
        iconFile.SeekToBegin();
        CPackageWriter writer;
        writer.AddEntry(&schematic, "mod.pfe");
        // The icon is added after the schematic, so the last entry of the package is not always
        // the one to load as a schematic.
        if (withIcon)
            writer.AddEntry(&iconFile, "app.ico");
        const std::string program = m_dir + "/with-icon";
        ASSERT_EQ(writer.CopyAndAppend(CString(host.c_str()), CString(program.c_str())), kPackageSuccess);

        CEXEApp app;
        app.LoadEmbeddedSchematic(CString(program.c_str()));
        EXPECT_NE(g_pSchematicFile, nullptr);
        EXPECT_EQ(g_appIconFile, withIcon ? icon : Bytes());
        // Also frees the schematic, which is why this loop has no delete of its own.
        app.ExitInstance();
        EXPECT_TRUE(g_appIconFile.empty());
    }
}

TEST_F(EXEApp, ADamagedPackageIsReported)
{
    std::string program = Program({HeaderBytes(10, 10)});
    std::vector<uint8_t> bytes = pf_test::ReadFileBytes(program);
    bytes[bytes.size() - 5] = 0xFF; // the entry count
    pf_test::WriteFileBytes(program, bytes.data(), bytes.size());
    CEXEApp app;
    app.LoadEmbeddedSchematic(CString(program.c_str()));
    EXPECT_EQ(g_pSchematicFile, nullptr);
    // Comparing the whole record checks that the damage is reported exactly once and with nothing
    // else.
    EXPECT_EQ(pf::MessageService::Instance().Recorded(), std::vector<std::string>{"Invalid signature"});
}

TEST_F(EXEApp, UnreadableFileIsDropped)
{
    CEXEApp app;
    // The pointer is handed over without a copy kept here, so on failure the test has nothing left
    // to delete; the global must stay null and the size at its defaults.
    EXPECT_FALSE(app.UseSchematicFile(MemFile({1, 2, 3})));
    EXPECT_EQ(g_pSchematicFile, nullptr);
    EXPECT_EQ(g_clientWidth, 200);
    EXPECT_EQ(g_clientHeight, 100);
    EXPECT_TRUE(app.UseSchematicFile(MemFile(HeaderBytes(40, 30))));
    EXPECT_NE(g_pSchematicFile, nullptr);
    EXPECT_EQ(g_clientWidth, 40);
}

TEST_F(EXEApp, StartValues)
{
    CEXEApp app;
    EXPECT_EQ(g_aboutTitle, CString("About This Application"));
    // No web address: the program has none that is not a placeholder.
    EXPECT_EQ(g_aboutText, CString("This software was created using Patchforge"));
    EXPECT_EQ(g_aboutProduct, CString());
    // TearDown does not reset the client size. When UnreadableFileIsDropped has run before in the
    // same process and left 40 x 30, these checks hold only if constructing the app sets the size
    // again.
    EXPECT_EQ(g_clientWidth, 200);
    EXPECT_EQ(g_clientHeight, 100);
}

// ---------------------------------------------------------------------------
// The ordered shut-down
pf_test::CallLog* g_shutdownLog = nullptr;

// Notes whether the sine table still exists at the moment MIDI is closed, which turns the order of
// two steps into text the log can compare. g_shutdownLog must point to a live log whenever this
// runs.
void RecordMidiShutdown()
{
    g_shutdownLog->Add(GetSineTable() ? "midi.Close tables-alive" : "midi.Close tables-freed");
}

TEST_F(EXEApp, ShutDownStopsTheDevicesBeforeTheTablesGoUnderTheEngineMutex)
{
    pf_test::CallLog log;
    pf_test::InstalledHostDoubles hosts(&log);
    g_shutdownLog = &log;
    SetMidiShutdownStep(RecordMidiShutdown);
    // The tables have to exist beforehand: otherwise the MIDI step would log "tables-freed"
    // whatever the order, and the null check after ExitInstance would prove nothing.
    BuildSynthTables();
    ASSERT_NE(GetSineTable(), nullptr);

    CEXEApp app;
    ASSERT_TRUE(app.UseSchematicFile(MemFile(HeaderBytes(40, 30))));
    EXPECT_EQ(app.ExitInstance(), 0);
    // The full list is compared, so a missing, repeated or reordered stop fails: DirectSound
    // first, then ASIO, then MIDI, with the tables freed only after all three.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"directsound.StopDirectSound [E]",
                                                     "asio.StopAsioEngine [E]",
                                                     "midi.Close tables-alive [E]"}));
    EXPECT_EQ(GetSineTable(), nullptr);
    EXPECT_EQ(g_pSchematicFile, nullptr);
    EXPECT_TRUE(pf::MessageService::Instance().Recorded().empty());
    g_shutdownLog = nullptr;
}

} // namespace
