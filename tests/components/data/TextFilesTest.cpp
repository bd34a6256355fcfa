// Text Load and Text Save over real files: line ends, bytes kept, paths
// resolved against the default folder, files that are not read (a FIFO, a
// file over the limit), and saves that fail midway leaving the old file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "components/data/ArrayTestSupport.h"
#include "components/data/FileTestSupport.h"
#include "components/data/files/TextFiles.h"
#include "components/data/values/StringValue.h"

namespace pf_data_test {
namespace {

TEST(TextLines, LineEnds)
{
    // Only "\n" ends a line. A lone "\r" is kept as text, so "a\rb\r" gains just the closing
    // "\r\n". A last line without an end is given one, but empty input stays empty. The last case
    // passes explicit lengths, 6 and 7, because a string built from a bare literal would stop at
    // the null.
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\rb\r", "a\rb\r\r\n"},
        {"a\nb", "a\r\nb\r\n"},
        {"", ""},
        {"\n", "\r\n"},
        {std::string("x\0y\x1Az\n", 6), std::string("x\0y\x1Az\r\n", 7)},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(pf::data::LinesWithCrLf(bytes), text) << bytes;
}

class TextFiles : public ArrayTest {
protected:
    // The path goes into the source on the first input and is looked up at the trigger. A test can
    // therefore change m_sources[0] later and trigger the same instance again to load another
    // file.
    CInstTextLoad* NewLoad(const std::string& path)
    {
        auto* inst = Build<CInstTextLoad>(288);
        m_sources[0]->m_string = CString(path);
        return inst;
    }
    CInstTextSave* NewSave(const std::string& text, const std::string& path)
    {
        auto* inst = Build<CInstTextSave>(287);
        m_sources[0]->m_string = CString(text);
        m_sources[1]->m_string = CString(path);
        return inst;
    }
    // The directory iterator gives no fixed order, so the names are sorted before they are
    // compared. Listing the whole folder also shows up a temporary file that a save left behind.
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder m_folder;
};

TEST_F(TextFiles, LoadReadsTheLinesAndFiresBothOutputs)
{
    const std::string nul("a\0b\n", 4);
    for (const std::string& bytes : {std::string("one\r\ntwo"), std::string(""), nul}) {
        auto* inst = NewLoad(m_folder.WriteText("t.txt", bytes));
        inst->L2R_TriggerId(5, 1);
        // The expected text comes from LinesWithCrLf, whose own results are pinned by the LineEnds
        // test: "one\r\ntwo" has to read back as "one\r\ntwo\r\n".
        EXPECT_EQ(inst->R2L_GetString(0, 3, 0).std(), pf::data::LinesWithCrLf(bytes));
        EXPECT_EQ(ProbePins(), (std::vector<short>{0, 1}));
        const std::vector<int> stamps = m_probe->Stamps();
        // Each load fires output 0 and then output 1, and every firing carries its own stamp.
        EXPECT_NE(stamps[0], stamps[1]);
    }
}

TEST_F(TextFiles, LoadRefusesWhatItShouldNotRead)
{
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // A load that simply opened the path would hang the test instead of failing it.
    const std::string fifo = m_folder.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = m_folder.Path("big.txt");
    {
        std::ofstream out(big, std::ios::binary);
        // Seeking past the end and writing one byte gives a file of 65 MiB plus 1 byte, 68,157,441
        // in all, without writing the bytes between. The enclosing block closes the stream, so the
        // size is final before the load.
        out.seekp(65LL * 1024 * 1024);
        out.put('x');
    }
    for (const std::string& path : {fifo, big, m_folder.Path("missing.txt"), m_folder.Path()}) {
        auto* inst = NewLoad(path);
        // A known text is put in beforehand, so the checks can tell a refusal, which leaves it
        // alone, from a load that yields an empty text.
        inst->m_text = "kept";
        inst->L2R_TriggerId(5, 1);
        EXPECT_EQ(inst->m_text.std(), "kept") << path;
        EXPECT_TRUE(m_probe->m_triggers.empty()) << path;
    }
}

TEST_F(TextFiles, RelativePathsAreUnderTheDefaultFolder)
{
    ScopedDefaultFolder folder(m_folder.Path());
    m_folder.WriteText("sub/r.txt", "relative");
    m_folder.WriteText("bare.txt", "bare");
    auto* inst = NewLoad("sub/r.txt");
    inst->L2R_TriggerId(5, 1);
    EXPECT_EQ(inst->m_text.std(), "relative\r\n");
    m_sources[0]->m_string = "bare.txt";
    inst->L2R_TriggerId(6, 1);
    EXPECT_EQ(inst->m_text.std(), "bare\r\n");
    // The backslash counts as a folder separator: the file turns up as "s.txt" inside "sub". The
    // text is saved without the line end that a load would add.
    auto* save = NewSave("saved", "sub\\s.txt");
    save->L2R_TriggerId(7, 2);
    EXPECT_EQ(m_folder.Read("sub/s.txt"), "saved");
}

TEST_F(TextFiles, SaveWritesTheExactBytes)
{
    // The literal spells nine characters, and the length of 10 takes in its terminating null too.
    // The saved bytes thus hold a null in the middle and one at the end, and a save that stopped
    // at the first would be caught.
    const std::string bytes("a\r\nb\nc\0d\x1A", 10);
    const std::string path = m_folder.Path("s.txt");
    auto* inst = NewSave(bytes, path);
    inst->L2R_TriggerId(8, 2);
    EXPECT_EQ(m_folder.Read("s.txt"), bytes);
    EXPECT_EQ(ProbePins(), std::vector<short>{0});
    // The mode is changed between the two saves to show that overwriting an existing file keeps
    // its permission bits. The second text is empty, which must leave an empty file and still
    // count as a save.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    m_sources[0]->m_string = "";
    inst->L2R_TriggerId(9, 2);
    EXPECT_EQ(m_folder.Read("s.txt"), "");
    struct stat info { };
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"s.txt"});

    m_probe->m_triggers.clear();
    // The folder in this path does not exist, so the save cannot succeed and must send no trigger.
    // The probe was cleared just before, so earlier successes do not hide one.
    m_sources[1]->m_string = CString(m_folder.Path("missing/s.txt"));
    inst->L2R_TriggerId(10, 2);
    EXPECT_TRUE(m_probe->m_triggers.empty());
}

// A text file of 300,000 bytes loaded, handed from one String Add to two
// and joined again by a fourth, is saved whole, twice, its lines ending
// "\r\n" as Text Load gives them.
TEST_F(TextFiles, ALoadedTextFannedOutAndJoinedIsSavedWhole)
{
    constexpr size_t kFileBytes = 300000;
    std::vector<std::string> lines;
    size_t bytes = 0;
    // Each line counts one byte more than its length, for the "\n" it gets in the file. The loop
    // stops at the first line that reaches or passes the target.
    for (int i = 0; bytes < kFileBytes; ++i) {
        lines.push_back("line " + std::to_string(i) + ": " + std::string(size_t(i % 23), char('a' + i % 26)));
        bytes += lines.back().size() + 1;
    }
    // The overshoot is cut from the last line. It cannot exceed that line's length, because the
    // total was still below the target before the line was added. With 299,990 bytes and a line of
    // 20 characters the total is 300,011, so 11 are cut and 9 remain.
    lines.back().resize(lines.back().size() - (bytes - kFileBytes));
    std::string file, loaded;
    for (const std::string& line : lines) {
        file += line + "\n";
        loaded += line + "\r\n";
    }
    ASSERT_EQ(file.size(), kFileBytes);

    const auto text = [this](const std::string& value) {
        auto* inst = Add<CInstString>(88);
        inst->SetValue(CString(value));
        return inst;
    };
    auto* load = Add<CInstTextLoad>(288);
    auto* save = Add<CInstTextSave>(287);
    Link(text(m_folder.WriteText("lines.txt", file)), 0, load, 0);
    Link(FanOutAndJoinText(load, 2), 0, save, 0);
    Link(text(m_folder.Path("saved.txt")), 0, save, 1);
    // The load has to run before the save, which takes whatever text its input gives at the moment
    // it is triggered. Each call gets a fresh id.
    load->L2R_TriggerId(load->NextCallId(), 1);
    save->L2R_TriggerId(save->NextCallId(), 2);
    const std::string saved = m_folder.Read("saved.txt");
    EXPECT_EQ(saved.size(), 2 * loaded.size());
    // The texts are compared inside EXPECT_TRUE so that a failure prints the short message and not
    // two texts of over 600,000 characters.
    EXPECT_TRUE(saved == loaded + loaded) << "the saved text is not the loaded one twice";
}

// A loaded text through the shapes String Adds give it, saved: joined with
// a header and doubled twice, two variants joined twice, five stages of
// split and join, doubled three times, each saved exactly as the joins make
// it; and round a String Add fed by its own output, or a loop of two, saved
// with at least what went in and told once as a loop.
TEST_F(TextFiles, LoadedTextsThroughStringAddsAreSavedAsTheyAreJoined)
{
    constexpr short kStringAdd = 128;
    const auto text = [this](const std::string& value) {
        auto* inst = Add<CInstString>(88);
        inst->SetValue(CString(value));
        return inst;
    };
    const auto join = [this](CInstBase* a, CInstBase* b) {
        CInstBase* joined = Add<CInstBase>(kStringAdd);
        Link(a, 0, joined, 0);
        Link(b, 0, joined, 1);
        return joined;
    };
    // Wires the same output into both inputs of a String Add, as often as asked, and doubles the
    // model alongside. Three rounds give 8 copies of the text, five give 32.
    const auto doubled = [&](CInstBase* v, std::string& model, int times) {
        for (int i = 0; i < times; ++i) {
            v = join(v, v);
            model += model;
        }
        return v;
    };
    // Picks out the recorded messages that begin with the given words; rfind with position 0
    // matches only at the start of the string.
    const auto CutsTold = [] {
        std::vector<std::string> cuts;
        for (const std::string& text : pf::MessageService::Instance().Recorded())
            if (text.rfind("A text in ", 0) == 0)
                cuts.push_back(text);
        return cuts;
    };
    using Shape = std::function<CInstBase*(CInstBase*, std::string&)>;
    // Each shape receives the load and a model that holds the loaded text. It returns the instance
    // to save from and, for the rows without a loop, turns the model into the text expected there.
    // The largest such row loads 1,527,274 characters and makes 12,218,192 of them, still below
    // the 16 MiB that bounds the loops further down.
    const struct {
        const char* what;
        size_t fileBytes;
        Shape shape;
        bool loop;
    } rows[] = {
        {"a header, doubled twice", 241000,
            [&](CInstBase* v, std::string& model) {
                const std::string header(40, '#');
                model = header + model;
                return doubled(join(text(header), v), model, 2);
            },
            false},
        {"two variants joined, twice", 1000000,
            [&](CInstBase* v, std::string& model) {
                for (int i = 0; i < 2; ++i) {
                    // Both variants branch from the same v, so each round gives v + "x" + v + "y",
                    // the order the model follows.
                    v = join(join(v, text("x")), join(v, text("y")));
                    model = model + "x" + model + "y";
                }
                return v;
            },
            false},
        {"five stages of split and join", 59000,
            [&](CInstBase* v, std::string& model) { return doubled(v, model, 5); }, false},
        {"doubled three times", 1400000,
            [&](CInstBase* v, std::string& model) { return doubled(v, model, 3); }, false},
        {"a String Add fed by itself", 5000000,
            [&](CInstBase* v, std::string&) {
                CInstBase* add = Add<CInstBase>(kStringAdd);
                Link(v, 0, add, 0);
                // The output feeds the instance's own second input, so the text has no finite
                // value and the model is left as the loaded text.
                Link(add, 0, add, 1);
                return add;
            },
            true},
        {"a loop of two String Adds", 3000000,
            [&](CInstBase* v, std::string&) {
                CInstBase* first = Add<CInstBase>(kStringAdd);
                Link(v, 0, first, 0);
                CInstBase* second = join(first, text("-"));
                Link(second, 0, first, 1);
                return first;
            },
            true},
    };
    int row = 0;
    // Only the first loop row expects a message, so the flag has to outlive the rows. Clearing the
    // record for each row does not make the engine tell it again.
    bool firstLoop = true; // the engine tells it once
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        pf::MessageService::Instance().ClearRecord();
        // Lines of ten characters: 241,000 bytes load as 262,911 characters.
        std::string file;
        for (int i = 0; file.size() < r.fileBytes; ++i)
            file += std::string(10, char('a' + i % 26)) + "\n";
        file.resize(r.fileBytes);
        std::string model = pf::data::LinesWithCrLf(file);
        // Taken before the shape runs, because the shape may lengthen the model.
        const size_t loaded = model.size();
        auto* load = Add<CInstTextLoad>(288);
        auto* save = Add<CInstTextSave>(287);
        // Every row saves under its own name, so a save that fails cannot pass on the file of an
        // earlier row.
        const std::string name = "saved" + std::to_string(row++) + ".txt";
        Link(text(m_folder.WriteText("in.txt", file)), 0, load, 0);
        Link(r.shape(load, model), 0, save, 0);
        Link(text(m_folder.Path(name)), 0, save, 1);
        load->L2R_TriggerId(load->NextCallId(), 1);
        save->L2R_TriggerId(save->NextCallId(), 2);
        const std::string saved = m_folder.Read(name);
        if (!r.loop) {
            EXPECT_EQ(saved.size(), model.size());
            EXPECT_TRUE(saved == model) << "the saved text is not the joined one";
            EXPECT_TRUE(CutsTold().empty()) << ::testing::PrintToString(CutsTold());
            continue;
        }
        EXPECT_GE(saved.size(), loaded);
        EXPECT_LE(saved.size(), size_t(16) << 20);
        EXPECT_EQ(saved.compare(0, loaded, model), 0) << "the loop's text does not begin with what went in";
        const std::vector<std::string> told = CutsTold();
        ASSERT_EQ(told.size(), firstLoop ? 1u : 0u) << ::testing::PrintToString(told);
        if (firstLoop) {
            // The number of characters in the message must be the size of the file just saved, so
            // the message describes the text that was really delivered.
            EXPECT_NE(told[0].find("grew round a loop of its links: the loop was cut, and the text read from it has " +
                                   std::to_string(saved.size()) + " characters."),
                std::string::npos)
                << told[0];
        }
        firstLoop = false;
    }
}

// A write that the file size limit stops midway (in a child, since the limit
// and the ignored signal are the process's) sends nothing, keeps the old
// file and leaves no temporary file.
TEST_F(TextFiles, SaveFailingMidwayKeepsTheOldFile)
{
    const std::string path = m_folder.WriteText("old.txt", "old contents");
    // The text of 65,536 bytes is far above the limit of 4,096 set in the child, so the write gets
    // under way and then fails.
    auto* inst = NewSave(std::string(64 * 1024, 'n'), path);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends the process. Once it is ignored, the write returns an error
        // instead, and the save can handle it.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        inst->L2R_TriggerId(11, 2);
        // _exit runs no destructors, so the child does not tear down the fixture and its folder
        // while the parent still has to look into it. The result travels in the exit status: 0 if
        // no trigger was sent, 1 otherwise.
        _exit(m_probe->m_triggers.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(m_folder.Read("old.txt"), "old contents");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"old.txt"});
}

} // namespace
} // namespace pf_data_test
