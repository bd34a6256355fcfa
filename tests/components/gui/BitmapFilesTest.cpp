// The bitmap file components: made by the factory, fed by value and bitmap
// sources, reading and writing real image files (made by the layer's own
// encoders) in the test's folder, their stored data read back in an engine
// and outside one.
#include "components/gui/bitmaps/BitmapFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>

#include "ComponentDataFuzz.h"
#include "components/gui/BitmapTestSupport.h"
#include "core/symbol/ConnectorTypes.h"
#include "shell/SchematicTrust.h"
#include "platform/gdiplus/ImageCodecs.h"
#include "support/TestEnv.h"

namespace gui_test {
namespace {

using namespace pf::conn;

enum : short {
    kBitmap = 105,
    kArgbToBmp = 175,
    kBmpToArgb = 176,
    kArrayFromFile = 269,
    kSave = 274,
    kLoad = 276,
};

// A component with one output of the type it is made with that answers an
// int and an int array, recording every pull's stamp.
class IntSource : public CInstBase {
public:
    using CInstBase::CInstBase;

    int R2L_GetInt(int stamp, short /*index*/) override
    {
        m_pullStamps.push_back(stamp);
        return m_int;
    }
    CIntArray* R2L_GetIntArray(int stamp, short /*index*/) override
    {
        m_pullStamps.push_back(stamp);
        return m_array ? &*m_array : nullptr;
    }

    int m_int = 0;
    std::optional<CIntArray> m_array; // answered while set
    std::vector<int> m_pullStamps;
};

uint32_t Le32(const std::vector<BYTE>& data, size_t at)
{
    return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | uint32_t(data[at + 3]) << 24;
}

void AppendLe32(std::vector<BYTE>& data, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        data.push_back(BYTE(value >> shift));
}

class BitmapFilesTest : public BitmapTest {
protected:
    void SetUp() override
    {
        BitmapTest::SetUp();
        m_dir = pf_test::ScratchDir(testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // The picture written into the test's folder as an image file.
    std::string WritePicture(
        const std::string& name, Gdiplus::Bitmap& picture, const char* mime = "image/png")
    {
        const std::string path = m_dir + "/" + name;
        const std::vector<BYTE> bytes = EncodeImage(picture, mime);
        pf_test::WriteFileBytes(path, bytes.data(), bytes.size());
        return path;
    }
    // A string source on input `in` of the component.
    ValueSource* StringAt(CInstBase* inst, int in, const std::string& text)
    {
        ValueSource* source = NewSource(String);
        source->m_string = text.c_str();
        Connect(source, 0, inst, in);
        return source;
    }
    IntSource* IntAt(CInstBase* inst, int in, int type, int value = 0)
    {
        auto* source = Add<IntSource>(OwnSymbol({}, {type}), BYTE(0), BYTE(0));
        source->m_int = value;
        Connect(source, 0, inst, in);
        return source;
    }
    static bool AllDifferent(std::vector<int> stamps)
    {
        std::sort(stamps.begin(), stamps.end());
        return std::adjacent_find(stamps.begin(), stamps.end()) == stamps.end();
    }
    void Delete(CInstBase* inst)
    {
        Root()->GetContent()->DetachInst(inst);
        delete inst;
    }
    CBitmapHolder* HolderOf(CInstBase* inst) { return inst->R2L_GetPFBitmap(m_engine->NextCallId(), 0); }
    CBitmapArray& EntriesOf(CInstBase* array)
    {
        return *array->R2L_GetBitmapArray(m_engine->NextCallId(), 0);
    }

    // A Bitmap component (in the engine) that loaded the file.
    CInstBase* BitmapLoading(const std::string& path)
    {
        CInstBase* bitmap = MakeComponent(kBitmap);
        StringAt(bitmap, 0, path);
        TriggerInput(bitmap, 1);
        return bitmap;
    }
    // The stored data of a Bitmap in mode 0 holding the PNG file of the
    // picture; without the mode byte for a file before version 79.
    static std::vector<BYTE> ModeZeroRecord(Gdiplus::Bitmap& picture, bool modeByte = true)
    {
        const std::vector<BYTE> png = EncodeImage(picture, "image/png");
        std::vector<BYTE> data;
        if (modeByte)
            data.push_back(0);
        AppendLe32(data, uint32_t(png.size()));
        data.insert(data.end(), png.begin(), png.end());
        return data;
    }
    static bool LoadDataAt(CInstBase& inst, const std::vector<BYTE>& data, WORD version)
    {
        return pf_fuzz::LoadComponentData(inst, data.data(), data.size(), version);
    }
    // A Bitmap outside any engine (the program-wide pool serves it).
    static std::unique_ptr<CInstBase> OutsideBitmap()
    {
        return std::unique_ptr<CInstBase>(CreateInst(nullptr, nullptr, kBitmap, 0, 0));
    }
    // The array component with its path and index sources.
    struct ArrayRig {
        CInstBase* array;
        ValueSource* path;
        IntSource* index;
    };
    ArrayRig NewArrayFromFile()
    {
        ArrayRig rig{MakeComponent(kArrayFromFile), nullptr, nullptr};
        rig.path = StringAt(rig.array, 0, "");
        rig.index = IntAt(rig.array, 1, Int);
        return rig;
    }
    static void LoadEntry(ArrayRig& rig, const std::string& path, int index)
    {
        rig.path->m_string = path.c_str();
        rig.index->m_int = index;
        rig.array->GetInput(2)->Trigger(rig.array->NextCallId());
    }

    std::string m_dir;
};

// ===========================================================================
// Bitmap Save
// ===========================================================================

// Enc names the encoder exactly; any other spelling writes a PNG file. Each
// file reads back into the picture: BMP, PNG and TIFF pixel for pixel (a
// translucent column too), GIF (a picture of 48 colours) exactly, JPEG
// within 8 per channel (a picture of 24 x 16).
TEST_F(BitmapFilesTest, SaveWritesTheFormatEncNames)
{
    struct Case {
        const char* enc;
        std::vector<BYTE> magic; // none: TIFF, checked below
        int tolerance;
        bool translucent;
        int width = 24, height = 16;
    };
    const std::vector<BYTE> png = {0x89, 'P', 'N', 'G'};
    const Case cases[] = {
        {"PNG", png, 0, true},
        {"png", png, 0, true},
        {"jpeg", {0xFF, 0xD8}, 8, false},
        {"gif", {'G', 'I', 'F', '8'}, 0, false, 8, 6},
        {"bmp", {'B', 'M'}, 0, true},
        {"tiff", {}, 0, true},
        {"", png, 0, true},
    };
    CInstBase* save = MakeComponent(kSave);
    BitmapSource* source = NewBitmapSource();
    Connect(source, 0, save, 0);
    ValueSource* path = StringAt(save, 1, "");
    ValueSource* enc = StringAt(save, 3, "");
    TriggerProbe* probe = ProbeOutputs(save, {0});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Enc \"") + c.enc + "\"");
        source->m_bitmap = PatternBitmap(c.width, c.height, c.translucent);
        const std::string file = m_dir + "/saved-" + (*c.enc ? c.enc : "empty");
        path->m_string = file.c_str();
        enc->m_string = c.enc;
        probe->m_triggers.clear();
        TriggerInput(save, 2);
        EXPECT_EQ(Pins(*probe), std::vector<short>{0});
        EXPECT_EQ(source->m_bitmap->GetLastStatus(), Gdiplus::Ok);
        const std::vector<BYTE> bytes = pf_test::ReadFileBytes(file);
        ASSERT_GE(bytes.size(), 4u);
        if (c.magic.empty())
            EXPECT_TRUE((bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == '*' && bytes[3] == 0)
                || (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == '*'))
                << Hex(Le32(bytes, 0));
        else
            EXPECT_TRUE(std::equal(c.magic.begin(), c.magic.end(), bytes.begin())) << Hex(Le32(bytes, 0));
        Gdiplus::Bitmap reread(bytes);
        ASSERT_EQ(reread.GetLastStatus(), Gdiplus::Ok);
        EXPECT_TRUE(PixelsWithin(reread, *source->m_bitmap, c.tolerance));
    }
    // Without a bitmap nothing is written and nothing sent.
    source->m_bitmap.reset();
    path->m_string = (m_dir + "/nothing.png").c_str();
    probe->m_triggers.clear();
    TriggerInput(save, 2);
    EXPECT_TRUE(probe->m_triggers.empty());
    EXPECT_EQ(::access((m_dir + "/nothing.png").c_str(), F_OK), -1);
    // Other inputs' triggers save nothing.
    source->m_bitmap = PatternBitmap(2, 2);
    for (int input : {0, 1, 3})
        TriggerInput(save, input);
    EXPECT_TRUE(probe->m_triggers.empty());
    EXPECT_TRUE(Messages().empty());
}

// A save that cannot write (into a folder the user may not write, run as an
// unprivileged user in a child process, so that it holds also where the
// suite runs as root) keeps the old file, leaves no temporary file, keeps
// the failure in the bitmap's status and still fires output 0; a save over
// an existing file where it may write replaces it. A path written with
// backslashes names the same file.
TEST_F(BitmapFilesTest, SaveKeepsTheOldFileWhenItCannotWriteAndReplacesItOtherwise)
{
    CInstBase* save = MakeComponent(kSave);
    BitmapSource* source = NewBitmapSource();
    source->m_bitmap = FilledBitmap(3, 2, 0xFF00FF00);
    Connect(source, 0, save, 0);
    const std::string folder = m_dir + "/locked";
    const std::string old = folder + "/picture.png";
    pf_test::WriteFileText(old, "old contents");
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    ValueSource* path = StringAt(save, 1, old);
    StringAt(save, 3, "png");
    TriggerProbe* probe = ProbeOutputs(save, {0});

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0
            && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        save->GetInput(2)->Trigger(save->NextCallId());
        const bool failedAndSent
            = probe->m_triggers.size() == 1 && source->m_bitmap->GetLastStatus() == Gdiplus::Win32Error;
        ::_exit(failedAndSent ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(pf_test::ReadFileText(old), "old contents");
    EXPECT_EQ(pf_test::FolderEntries(folder), std::vector<std::string>{"picture.png"});

    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    std::string stored = old;
    std::replace(stored.begin(), stored.end(), '/', '\\');
    path->m_string = stored.c_str();
    TriggerInput(save, 2);
    EXPECT_EQ(probe->m_triggers.size(), 1u);
    EXPECT_EQ(source->m_bitmap->GetLastStatus(), Gdiplus::Ok);
    Gdiplus::Bitmap reread(pf_test::ReadFileBytes(old));
    ASSERT_EQ(reread.GetLastStatus(), Gdiplus::Ok);
    EXPECT_TRUE(BitmapsEqual(&reread, source->m_bitmap.get()));
    EXPECT_EQ(pf_test::FolderEntries(folder), std::vector<std::string>{"picture.png"});
}

// ===========================================================================
// Bitmap Load
// ===========================================================================

// Load holds the picture of the file, made from a BMP file of it; a missing
// file changes nothing; both outputs fire each time, each with a new stamp.
// Clear frees the bitmap and sends nothing.
TEST_F(BitmapFilesTest, LoadHoldsThePictureOfTheFileAndClearFreesIt)
{
    auto picture = PatternBitmap(3, 2);
    const std::string file = WritePicture("three-by-two.png", *picture);
    CInstBase* load = MakeComponent(kLoad);
    ValueSource* path = StringAt(load, 0, file);
    TriggerProbe* probe = ProbeOutputs(load, {0, 1});
    Link(NewSource(Trigger), 0, load, 1);
    EXPECT_EQ(BitmapOf(load), nullptr); // a new link sends no trigger

    const int trigger = TriggerInput(load, 1);
    Gdiplus::Bitmap* held = BitmapOf(load);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(BitmapsEqual(held, picture.get()));
    EXPECT_TRUE(PixelsWithin(*held, *picture, 0));
    EXPECT_EQ(held->GetPixelFormat(), Gdiplus::PixelFormat32bppARGB);
    const std::vector<BYTE>& bmp = static_cast<CInstBitmapLoad*>(load)->StoredBmp();
    ASSERT_GE(bmp.size(), 2u);
    EXPECT_EQ(std::string(bmp.begin(), bmp.begin() + 2), "BM");
    EXPECT_EQ(Pins(*probe), (std::vector<short>{0, 1}));
    EXPECT_TRUE(AllDifferent({probe->Stamps()[0], probe->Stamps()[1], trigger}));

    path->m_string = (m_dir + "/missing.png").c_str();
    probe->m_triggers.clear();
    TriggerInput(load, 1);
    EXPECT_EQ(BitmapOf(load), held);
    EXPECT_EQ(Pins(*probe), (std::vector<short>{0, 1}));

    // Backslashes name the same file.
    std::string stored = file;
    std::replace(stored.begin(), stored.end(), '/', '\\');
    path->m_string = stored.c_str();
    TriggerInput(load, 1);
    ASSERT_NE(BitmapOf(load), nullptr);
    EXPECT_NE(BitmapOf(load), held);
    EXPECT_TRUE(BitmapsEqual(BitmapOf(load), picture.get()));

    probe->m_triggers.clear();
    TriggerInput(load, 2);
    EXPECT_EQ(BitmapOf(load), nullptr);
    EXPECT_TRUE(static_cast<CInstBitmapLoad*>(load)->StoredBmp().empty());
    EXPECT_TRUE(probe->m_triggers.empty());
    TriggerInput(load, 0);
    EXPECT_TRUE(probe->m_triggers.empty());
    EXPECT_TRUE(Messages().empty());
}

// The loaders refuse at once, decode nothing and keep what they held: a
// FIFO (which would block an ordinary open), a folder, a file above 64 MiB
// (sparse), a PNG whose header announces 40,000 x 40,000 pixels and 2 KB of
// random bytes named x.png.
TEST_F(BitmapFilesTest, LoadersRefuseWhatIsNoImageFileTheyCanHold)
{
    const std::string fifo = m_dir + "/pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = m_dir + "/folder.png";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string sparse = m_dir + "/sparse.png";
    {
        const std::vector<BYTE> small = EncodeImage(*PatternBitmap(4, 4), "image/png");
        pf_test::WriteFileBytes(sparse, small.data(), small.size());
        ASSERT_EQ(::truncate(sparse.c_str(), pf::gui::kMaxImageFileBytes + 1), 0);
    }
    std::vector<BYTE> huge = EncodeImage(*PatternBitmap(4, 4), "image/png");
    ASSERT_GE(huge.size(), 24u);
    for (size_t at : {size_t(16), size_t(20)}) { // the IHDR width and height, big-endian
        huge[at] = 0;
        huge[at + 1] = 0;
        huge[at + 2] = 40000 >> 8;
        huge[at + 3] = 40000 & 0xFF;
    }
    UINT width = 0, height = 0;
    ASSERT_TRUE(PeekImageSize(huge, &width, &height));
    ASSERT_EQ(width, 40000u);
    const std::string large = m_dir + "/large.png";
    pf_test::WriteFileBytes(large, huge.data(), huge.size());
    std::mt19937 random(63);
    std::vector<BYTE> noise(2048);
    for (BYTE& byte : noise)
        byte = BYTE(random());
    const std::string noisy = m_dir + "/x.png";
    pf_test::WriteFileBytes(noisy, noise.data(), noise.size());

    auto kept = PatternBitmap(2, 2, false);
    const std::string good = WritePicture("good.png", *kept);
    const uint64_t peakBefore = pf_test::PeakMemoryBytes();
    for (const std::string& path : {fifo, folder, sparse, large, noisy}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(pf::gui::ReadImageFile(path.c_str(), Gdiplus::PixelFormat32bppARGB), nullptr);

        CInstBase* load = MakeComponent(kLoad);
        ValueSource* loadPath = StringAt(load, 0, good);
        TriggerInput(load, 1);
        Gdiplus::Bitmap* before = BitmapOf(load);
        ASSERT_NE(before, nullptr);
        loadPath->m_string = path.c_str();
        TriggerProbe* loaded = ProbeOutputs(load, {0, 1});
        TriggerInput(load, 1);
        EXPECT_EQ(BitmapOf(load), before);
        EXPECT_EQ(loaded->m_triggers.size(), 2u);

        CInstBase* bitmap = BitmapLoading(path);
        EXPECT_EQ(HolderOf(bitmap), nullptr);

        ArrayRig rig = NewArrayFromFile();
        LoadEntry(rig, good, 0);
        LoadEntry(rig, path, 1);
        EXPECT_EQ(EntriesOf(rig.array).size(), 1u);
        ClearChain();
    }
    EXPECT_LT(pf_test::PeakMemoryBytes() - peakBefore, uint64_t(64) << 20);
    EXPECT_TRUE(Messages().empty());
}

// ===========================================================================
// Bitmap
// ===========================================================================

// Load takes the picture into the engine's pool and triggers the three
// outputs, each with a new stamp; width and height answer its size. Two
// components that load the same picture share one holder; deleting one
// leaves the other its image. A file without an image leaves the component
// without one, silent.
TEST_F(BitmapFilesTest, BitmapLoadsIntoTheEnginesPoolAndSharesEqualPictures)
{
    auto picture = PatternBitmap(5, 3);
    const std::string file = WritePicture("shared.png", *picture);
    const std::string copy = WritePicture("copy.bmp", *picture, "image/bmp");
    CInstBase* first = MakeComponent(kBitmap);
    StringAt(first, 0, file);
    TriggerProbe* probe = ProbeOutputs(first, {0, 1, 2});
    const int trigger = TriggerInput(first, 1);
    EXPECT_EQ(Pins(*probe), (std::vector<short>{0, 1, 2}));
    std::vector<int> stamps = probe->Stamps();
    stamps.push_back(trigger);
    EXPECT_TRUE(AllDifferent(stamps));
    EXPECT_EQ(first->R2L_GetInt(m_engine->NextCallId(), 1), 5);
    EXPECT_EQ(first->R2L_GetInt(m_engine->NextCallId(), 2), 3);
    EXPECT_EQ(first->R2L_GetInt(m_engine->NextCallId(), 0), 0);
    CBitmapHolder* holder = HolderOf(first);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->m_path, CString(file));
    EXPECT_EQ(BitmapOf(first), holder->GetBitmap());
    EXPECT_EQ(holder->GetBitmap()->GetPixelFormat(), Gdiplus::PixelFormat32bppPARGB);
    EXPECT_TRUE(BitmapsEqual(holder->GetBitmap(), picture.get()));

    CBitmapPool& pool = m_engine->m_bitmapPool;
    ASSERT_TRUE(pool.Contains(holder));
    CInstBase* second = BitmapLoading(copy); // the same picture in another file
    EXPECT_EQ(HolderOf(second), holder);
    EXPECT_EQ(holder->m_useCount, 2);
    const int count = pool.GetCount();
    Delete(first);
    EXPECT_EQ(holder->m_useCount, 1);
    EXPECT_EQ(HolderOf(second), holder);
    EXPECT_TRUE(BitmapsEqual(BitmapOf(second), picture.get()));
    EXPECT_EQ(pool.GetCount(), count);

    // The file is gone: the component lets its picture go and sends nothing.
    ASSERT_EQ(::unlink(copy.c_str()), 0);
    probe = ProbeOutputs(second, {0, 1, 2});
    TriggerInput(second, 1);
    EXPECT_EQ(HolderOf(second), nullptr);
    EXPECT_EQ(BitmapOf(second), nullptr);
    EXPECT_EQ(second->R2L_GetInt(m_engine->NextCallId(), 1), 0);
    EXPECT_EQ(holder->m_useCount, 0);
    EXPECT_TRUE(probe->m_triggers.empty());
}

// In an engine the component stores the holder's position in the engine's
// pool (mode 1); outside one the PNG file of its picture (mode 0). Each
// reads back to the same picture, mode 0 into the pool of the component
// that reads it.
TEST_F(BitmapFilesTest, BitmapStoresThePoolPositionInAnEngineAndThePictureOutside)
{
    auto picture = PatternBitmap(6, 4);
    CInstBase* inside = BitmapLoading(WritePicture("inside.png", *picture));
    CBitmapHolder* holder = HolderOf(inside);
    ASSERT_NE(holder, nullptr);
    const int index = m_engine->m_bitmapPool.IndexOf(holder);
    std::vector<BYTE> expected = {1};
    AppendLe32(expected, uint32_t(index));
    const std::vector<BYTE> pooled = SaveData(*inside);
    EXPECT_EQ(pooled, expected);
    CInstBase* again = MakeComponent(kBitmap);
    ASSERT_TRUE(LoadData(*again, pooled));
    EXPECT_EQ(HolderOf(again), holder);
    EXPECT_EQ(holder->m_useCount, 2);
    EXPECT_EQ(SaveData(*again), pooled);

    // Outside an engine.
    std::unique_ptr<CInstBase> outside = OutsideBitmap();
    ASSERT_TRUE(LoadData(*outside, ModeZeroRecord(*picture)));
    ASSERT_NE(HolderOf(outside.get()), nullptr);
    EXPECT_TRUE(GetGlobalBitmapPool().Contains(HolderOf(outside.get())));
    const std::vector<BYTE> stored = SaveData(*outside);
    ASSERT_GE(stored.size(), 9u);
    EXPECT_EQ(stored[0], 0);
    EXPECT_EQ(Le32(stored, 1), stored.size() - 5);
    EXPECT_EQ(
        std::vector<BYTE>(stored.begin() + 5, stored.begin() + 9), (std::vector<BYTE>{0x89, 'P', 'N', 'G'}));
    std::unique_ptr<CInstBase> outsideAgain = OutsideBitmap();
    ASSERT_TRUE(LoadData(*outsideAgain, stored));
    // Premultiplied in the pool: the translucent column within 1.
    EXPECT_TRUE(PixelsWithin(*BitmapOf(outsideAgain.get()), *BitmapOf(outside.get()), 0));
    EXPECT_TRUE(PixelsWithin(*BitmapOf(outsideAgain.get()), *picture, 1));
    EXPECT_EQ(SaveData(*outsideAgain), stored);
    // Read in the engine: an equal picture of the engine's pool is shared.
    CInstBase* intoEngine = MakeComponent(kBitmap);
    ASSERT_TRUE(LoadData(*intoEngine, stored));
    EXPECT_EQ(HolderOf(intoEngine), holder);

    // Without a picture: index -1, and a byte count 0.
    EXPECT_EQ(SaveData(*MakeComponent(kBitmap)), (std::vector<BYTE>{1, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(SaveData(*OutsideBitmap()), (std::vector<BYTE>{0, 0, 0, 0, 0}));
    EXPECT_TRUE(Messages().empty());
}

// Before version 79 the record has no mode byte and holds the PNG file; from
// 79 on both modes read. A position not in the pool and an unknown mode are
// reported.
TEST_F(BitmapFilesTest, BitmapReadsEveryVersionOfItsRecord)
{
    auto picture = PatternBitmap(4, 4);
    CInstBase* pooled = BitmapLoading(WritePicture("pooled.png", *picture));
    const int index = m_engine->m_bitmapPool.IndexOf(HolderOf(pooled));
    std::vector<BYTE> modeOne = {1};
    AppendLe32(modeOne, uint32_t(index));
    struct Case {
        const char* what;
        std::vector<BYTE> data;
        WORD version;
    };
    const Case cases[] = {
        {"version 78, no mode byte", ModeZeroRecord(*picture, false), 78},
        {"version 79, mode 0", ModeZeroRecord(*picture), 79},
        {"version 79, mode 1", modeOne, 79},
        {"version 94, mode 1", modeOne, 94},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CInstBase* bitmap = MakeComponent(kBitmap);
        ASSERT_TRUE(LoadDataAt(*bitmap, c.data, c.version));
        EXPECT_EQ(HolderOf(bitmap), HolderOf(pooled));
    }
    EXPECT_TRUE(Messages().empty());

    CInstBase* bitmap = MakeComponent(kBitmap);
    std::vector<BYTE> beyond = {1};
    AppendLe32(beyond, uint32_t(m_engine->m_bitmapPool.GetCount()));
    EXPECT_TRUE(LoadData(*bitmap, beyond));
    EXPECT_EQ(HolderOf(bitmap), nullptr);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("The image of a Bitmap is not in the schematic's image pool"),
              std::string::npos);
    EXPECT_FALSE(LoadData(*bitmap, {2, 0, 0, 0, 0}));
    EXPECT_NE(Messages().back().find("The image of a Bitmap is stored in a way this program does not know (2)"),
              std::string::npos);
}

// A module that leaves the engine tells the components registered with it:
// the Bitmap keeps its holder's position and gives its reference back; when
// the module rejoins, it takes the same holder again.
TEST_F(BitmapFilesTest, BitmapLetsItsPictureGoWhileItsModuleIsAway)
{
    auto* module = new CInstCustom(m_engine.get(), Root(), ::GetSymbol(1), 0, 0);
    Root()->AddContentInst(module);
    CInstBase* bitmap = CreateInst(m_engine.get(), module, kBitmap, 2, 2);
    ASSERT_NE(bitmap, nullptr);
    module->AddContentInst(bitmap);
    auto* component = static_cast<CInstBitmap*>(bitmap);
    const CInstPtrArray& registered = m_engine->GetRegisteredInsts();
    EXPECT_EQ(std::count(registered.begin(), registered.end(), bitmap), 1);
    ASSERT_TRUE(LoadData(*bitmap, ModeZeroRecord(*PatternBitmap(3, 3))));
    CBitmapHolder* holder = HolderOf(bitmap);
    ASSERT_NE(holder, nullptr);
    const int index = m_engine->m_bitmapPool.IndexOf(holder);
    EXPECT_EQ(holder->m_useCount, 1);

    module->UnlinkAll();
    EXPECT_EQ(HolderOf(bitmap), nullptr);
    EXPECT_EQ(component->SavedIndex(), index);
    EXPECT_EQ(holder->m_useCount, 0);
    EXPECT_EQ(std::count(registered.begin(), registered.end(), bitmap), 0);
    // Stored while away: the kept position.
    std::vector<BYTE> expected = {1};
    AppendLe32(expected, uint32_t(index));
    EXPECT_EQ(SaveData(*bitmap), expected);

    module->RelinkAll();
    EXPECT_EQ(HolderOf(bitmap), holder);
    EXPECT_EQ(component->SavedIndex(), -1);
    EXPECT_EQ(holder->m_useCount, 1);
    EXPECT_EQ(std::count(registered.begin(), registered.end(), bitmap), 1);

    Root()->GetContent()->DetachInst(module);
    delete module;
    EXPECT_EQ(holder->m_useCount, 0);
    EXPECT_EQ(std::count(registered.begin(), registered.end(), bitmap), 0);
}

// ===========================================================================
// Bitmap Array from File
// ===========================================================================

// Index 5 into an empty array gives six entries, the first five empty;
// stored and read back, only the loaded entry is left, at index 0. Stored
// while Enc reads "none", the array comes back empty.
TEST_F(BitmapFilesTest, ArrayFromFileLoadsAtTheIndexAndStoresOnlyItsPictures)
{
    const std::string file = WritePicture("entry.gif", *PatternBitmap(4, 3, false), "image/gif");
    ArrayRig rig = NewArrayFromFile();
    ValueSource* enc = StringAt(rig.array, 3, "png");
    TriggerProbe* probe = ProbeOutputs(rig.array, {0, 1});
    LoadEntry(rig, file, 5);
    const CBitmapArray& entries = EntriesOf(rig.array);
    ASSERT_EQ(entries.size(), 6u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(entries[i], nullptr) << i;
    ASSERT_NE(entries[5], nullptr);
    EXPECT_TRUE(PixelsWithin(*entries[5], *PatternBitmap(4, 3, false), 0));
    EXPECT_EQ(Pins(*probe), (std::vector<short>{0, 1}));
    EXPECT_NE(probe->Stamps()[0], probe->Stamps()[1]);

    const std::vector<BYTE> stored = SaveData(*rig.array);
    EXPECT_EQ(Le32(stored, 0), 6u);
    CInstBase* loaded = MakeComponent(kArrayFromFile);
    ASSERT_TRUE(LoadData(*loaded, stored));
    ASSERT_EQ(EntriesOf(loaded).size(), 1u);
    ASSERT_NE(EntriesOf(loaded)[0], nullptr);
    EXPECT_TRUE(PixelsWithin(*EntriesOf(loaded)[0], *entries[5], 0));
    const std::vector<BYTE> again = SaveData(*loaded);
    CInstBase* reloaded = MakeComponent(kArrayFromFile);
    ASSERT_TRUE(LoadData(*reloaded, again));
    EXPECT_EQ(SaveData(*reloaded), again);

    enc->m_string = "none";
    CInstBase* none = MakeComponent(kArrayFromFile);
    ASSERT_TRUE(LoadData(*none, SaveData(*rig.array)));
    EXPECT_TRUE(EntriesOf(none).empty());

    // Clear empties the array and sends nothing.
    probe->m_triggers.clear();
    TriggerInput(rig.array, 4);
    EXPECT_TRUE(EntriesOf(rig.array).empty());
    EXPECT_TRUE(probe->m_triggers.empty());
    EXPECT_TRUE(Messages().empty());
}

// An index below 0, or at 4,096 or above, addresses no entry: nothing
// changes, nothing is read, and both outputs still fire; 4,095 is the last
// entry; a missing file changes nothing and fires both.
TEST_F(BitmapFilesTest, ArrayFromFileGrowsOnlyWithinItsRange)
{
    const std::string file = WritePicture("entry.png", *PatternBitmap(2, 2));
    ArrayRig rig = NewArrayFromFile();
    TriggerProbe* probe = ProbeOutputs(rig.array, {0, 1});
    LoadEntry(rig, file, 1);
    ASSERT_EQ(EntriesOf(rig.array).size(), 2u);
    Gdiplus::Bitmap* entry = EntriesOf(rig.array)[1];
    const uint64_t peakBefore = pf_test::PeakMemoryBytes();
    for (int index : {-1, 4096, 2147483647, -2147483647 - 1}) {
        SCOPED_TRACE(index);
        probe->m_triggers.clear();
        LoadEntry(rig, file, index);
        EXPECT_EQ(EntriesOf(rig.array).size(), 2u);
        EXPECT_EQ(EntriesOf(rig.array)[1], entry);
        EXPECT_EQ(Pins(*probe), (std::vector<short>{0, 1}));
    }
    EXPECT_LT(pf_test::PeakMemoryBytes() - peakBefore, uint64_t(16) << 20);
    probe->m_triggers.clear();
    LoadEntry(rig, m_dir + "/missing.png", 1);
    EXPECT_EQ(EntriesOf(rig.array)[1], entry);
    EXPECT_EQ(Pins(*probe), (std::vector<short>{0, 1}));
    LoadEntry(rig, file, 4095);
    EXPECT_EQ(EntriesOf(rig.array).size(), 4096u);
    LoadEntry(rig, file, 1);
    EXPECT_NE(EntriesOf(rig.array)[1], entry); // replaced
}

// ===========================================================================
// BmpToARGB and ARGBtoBmp
// ===========================================================================

// A 2 x 1 image of opaque red and 0x8000FF00 splits into A 255, 128; R 255,
// 0; G 0, 255; B 0, 0: outputs 0 to 3 fire with one new stamp, output 4
// never, and answer the four arrays. ARGBtoBmp puts them back together.
TEST_F(BitmapFilesTest, BmpToArgbSplitsAndArgbToBmpAssembles)
{
    auto picture = std::make_unique<Gdiplus::Bitmap>(2, 1, Gdiplus::PixelFormat32bppARGB);
    picture->SetPixel(0, 0, Gdiplus::Color(0xFFFF0000));
    picture->SetPixel(1, 0, Gdiplus::Color(0x8000FF00));
    CInstBase* split = MakeComponent(kBmpToArgb);
    BitmapSource* source = NewBitmapSource();
    TriggerProbe* probe = ProbeOutputs(split, {0, 1, 2, 3, 4});
    Link(source, 0, split, 0);
    TriggerInput(split, 0);
    EXPECT_TRUE(probe->m_triggers.empty()); // no holder, nothing to split

    source->m_holder = std::make_unique<CBitmapHolder>(pf::gui::CopyBitmap(*picture).release());
    source->m_bitmap = FilledBitmap(1, 1, 0xFF0000FF); // the plain form is not asked for
    Link(NewBitmapSource(), 0, split, 0);
    EXPECT_TRUE(probe->m_triggers.empty()); // a new link sends nothing
    const int trigger = TriggerInput(split, 0);
    EXPECT_EQ(Pins(*probe), (std::vector<short>{0, 1, 2, 3}));
    const std::vector<int> stamps = probe->Stamps();
    EXPECT_TRUE(std::all_of(stamps.begin(), stamps.end(), [&](int s) { return s == stamps[0]; }));
    EXPECT_NE(stamps[0], trigger);
    const std::vector<CIntArray> expected = {{255, 128}, {255, 0}, {0, 255}, {0, 0}};
    for (short output = 0; output < 4; ++output) {
        const CIntArray* channel = split->R2L_GetIntArray(m_engine->NextCallId(), output);
        ASSERT_NE(channel, nullptr) << output;
        EXPECT_EQ(*channel, expected[size_t(output)]) << output;
    }
    EXPECT_EQ(split->R2L_GetIntArray(m_engine->NextCallId(), 4), nullptr);
    // After a load it splits again.
    probe->m_triggers.clear();
    split->OnAfterLoad();
    EXPECT_EQ(probe->m_triggers.size(), 4u);

    CInstBase* join = MakeComponent(kArgbToBmp);
    IntSource* width = IntAt(join, 0, Int, 2);
    IntAt(join, 1, Int, 1);
    for (int channel = 0; channel < 3; ++channel)
        Connect(split, channel, join, 2 + channel);
    EXPECT_EQ(BitmapOf(join), nullptr);
    // A changed link makes it assemble, without a trigger.
    Link(split, 3, join, 5);
    Gdiplus::Bitmap* joined = BitmapOf(join);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->GetPixelFormat(), Gdiplus::PixelFormat32bppARGB);
    EXPECT_TRUE(PixelsWithin(*joined, *picture, 0));
    EXPECT_TRUE(BitmapsEqual(joined, picture.get()));
    CBitmapHolder* holder = join->R2L_GetPFBitmap(m_engine->NextCallId(), 0);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->m_width, 2u);
    EXPECT_TRUE(BitmapsEqual(holder->GetBitmap(), picture.get()));

    // One assembly per stamp; nothing is sent.
    TriggerProbe* sent = NewTriggerProbe(Bitmap);
    Connect(join, 0, sent, 0);
    width->m_pullStamps.clear();
    const int stamp = m_engine->NextCallId();
    join->GetInput(6)->Trigger(stamp);
    join->GetInput(6)->Trigger(stamp);
    EXPECT_EQ(width->m_pullStamps.size(), 1u);
    EXPECT_TRUE(sent->m_triggers.empty());
}

// ARGBtoBmp clamps each channel to 0-255 and holds nothing when w or h is
// below 1, the size is beyond the layer's cap, or an array does not hold
// exactly w x h values.
TEST_F(BitmapFilesTest, ArgbToBmpNeedsArraysOfExactlyItsSize)
{
    CInstBase* join = MakeComponent(kArgbToBmp);
    IntSource* width = IntAt(join, 0, Int, 2);
    IntSource* height = IntAt(join, 1, Int, 1);
    std::array<IntSource*, 4> channels{};
    for (int i = 0; i < 4; ++i)
        channels[size_t(i)] = IntAt(join, 2 + i, IntArray);
    struct Case {
        const char* what;
        int w, h;
        std::array<CIntArray, 4> arrays;
        std::optional<Gdiplus::ARGB> first, second;
    };
    const Case cases[] = {
        {"clamped", 2, 1, {{{300, -5}, {-1, 256}, {128, 1000}, {7, 0}}}, 0xFF008007, 0x00FFFF00},
        {"R one entry short", 2, 1, {{{255, 255}, {1}, {2, 2}, {3, 3}}}, std::nullopt, std::nullopt},
        {"R one entry long", 2, 1, {{{255, 255}, {1, 1, 1}, {2, 2}, {3, 3}}}, std::nullopt, std::nullopt},
        {"h 0", 2, 0, {{{}, {}, {}, {}}}, std::nullopt, std::nullopt},
        {"w -2, h -1", -2, -1, {{{255, 255}, {1, 1}, {2, 2}, {3, 3}}}, std::nullopt, std::nullopt},
        {"40,000 x 1", 40000, 1, {{{}, {}, {}, {}}}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        width->m_int = c.w;
        height->m_int = c.h;
        for (size_t i = 0; i < 4; ++i)
            channels[i]->m_array = c.arrays[i];
        TriggerInput(join, 6);
        if (!c.first) {
            EXPECT_EQ(BitmapOf(join), nullptr);
            EXPECT_EQ(join->R2L_GetPFBitmap(m_engine->NextCallId(), 0), nullptr);
            continue;
        }
        ASSERT_NE(BitmapOf(join), nullptr);
        EXPECT_EQ(Hex(PixelAt(*BitmapOf(join), 0, 0)), Hex(*c.first));
        EXPECT_EQ(Hex(PixelAt(*BitmapOf(join), 1, 0)), Hex(*c.second));
    }
    // Without an array there is nothing to assemble.
    width->m_int = 1;
    height->m_int = 1;
    for (IntSource* channel : channels)
        channel->m_array = CIntArray{1};
    channels[3]->m_array.reset();
    TriggerInput(join, 6);
    EXPECT_EQ(BitmapOf(join), nullptr);
}

// ===========================================================================
// Damaged stored data
// ===========================================================================

// Every cut of a stored Bitmap (mode 0) and of a stored array stops the
// load with a message; the array keeps the entries read before the cut.
// Counts beyond the data are refused before anything is reserved.
TEST_F(BitmapFilesTest, EveryTruncationIsRefusedWithAMessage)
{
    const std::vector<BYTE> bitmap = ModeZeroRecord(*PatternBitmap(5, 4));
    ArrayRig rig = NewArrayFromFile();
    LoadEntry(rig, WritePicture("a.png", *FilledBitmap(3, 3, 0xFF00FF00)), 0);
    LoadEntry(rig, WritePicture("b.png", *FilledBitmap(2, 2, 0xFFFF00FF)), 2);
    const std::vector<BYTE> array = SaveData(*rig.array);
    const size_t firstRecordEnd = 4 + 5 + Le32(array, 5);
    for (const auto* stored : {&bitmap, &array}) {
        const bool isArray = stored == &array;
        for (size_t length = 0; length < stored->size(); ++length) {
            SCOPED_TRACE(testing::Message() << (isArray ? "array" : "bitmap") << " cut at " << length);
            pf::MessageService::Instance().ClearRecord();
            CInstBase* inst = MakeComponent(isArray ? kArrayFromFile : kBitmap);
            EXPECT_FALSE(LoadData(*inst, std::vector<BYTE>(stored->begin(), stored->begin() + long(length))));
            ASSERT_FALSE(Messages().empty());
            if (isArray) {
                EXPECT_NE(Messages().back().find("The images stored in a Bitmap Array from File are "
                                                 "incomplete"),
                    std::string::npos);
                EXPECT_EQ(EntriesOf(inst).size(), length >= firstRecordEnd ? 1u : 0u);
            } else {
                EXPECT_NE(Messages().back().find("The image stored in a Bitmap is incomplete"),
                    std::string::npos);
                EXPECT_EQ(HolderOf(inst), nullptr);
            }
        }
        ClearChain();
    }

    const uint64_t peakBefore = pf_test::PeakMemoryBytes();
    CInstBase* inst = MakeComponent(kBitmap);
    EXPECT_FALSE(LoadData(*inst, {0, 0xFF, 0xFF, 0xFF, 0x7F, 0x89, 'P', 'N', 'G'}));
    inst = MakeComponent(kArrayFromFile);
    EXPECT_FALSE(LoadData(*inst, {0xFF, 0xFF, 0xFF, 0x7F, 1, 0xFF, 0xFF, 0xFF, 0x7F, 0}));
    EXPECT_TRUE(EntriesOf(inst).empty());
    EXPECT_LT(pf_test::PeakMemoryBytes() - peakBefore, uint64_t(16) << 20);
    // A negative byte count holds no image and the load goes on.
    inst = MakeComponent(kBitmap);
    EXPECT_TRUE(LoadData(*inst, {0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(HolderOf(inst), nullptr);
}

// Bytes that are no image give no picture, with a message, and the load
// goes on.
TEST_F(BitmapFilesTest, StoredBytesThatAreNoImageAreReported)
{
    std::mt19937 random(63);
    std::vector<BYTE> data = {0};
    AppendLe32(data, 2048);
    for (int i = 0; i < 2048; ++i)
        data.push_back(BYTE(random()));
    CInstBase* bitmap = MakeComponent(kBitmap);
    EXPECT_TRUE(LoadData(*bitmap, data));
    EXPECT_EQ(HolderOf(bitmap), nullptr);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("Image 1 stored in a Bitmap cannot be read"), std::string::npos);
}

// ===========================================================================
// Trust
// ===========================================================================

// The components that reach files at paths the schematic gives are named to
// the user before a schematic from elsewhere runs, and touch no file while
// it is held back.
TEST_F(BitmapFilesTest, FileComponentsTouchNoFileWhileTheSchematicIsHeldBack)
{
    for (short typeId : {kBitmap, kArrayFromFile, kSave, kLoad})
        EXPECT_TRUE(pf::IsSystemReaching(*MakeComponent(typeId))) << typeId;
    for (short typeId : {kArgbToBmp, kBmpToArgb})
        EXPECT_FALSE(pf::IsSystemReaching(*MakeComponent(typeId))) << typeId;

    const std::string file = WritePicture("held.png", *PatternBitmap(2, 2));
    const std::string target = m_dir + "/written.png";
    CInstBase* load = MakeComponent(kLoad);
    StringAt(load, 0, file);
    CInstBase* bitmap = MakeComponent(kBitmap);
    StringAt(bitmap, 0, file);
    ArrayRig rig = NewArrayFromFile();
    rig.path->m_string = file.c_str();
    CInstBase* save = MakeComponent(kSave);
    BitmapSource* source = NewBitmapSource();
    source->m_bitmap = PatternBitmap(2, 2);
    Connect(source, 0, save, 0);
    StringAt(save, 1, target);

    m_engine->SetHeld(true);
    // Straight into the components: a held engine sends no triggers at all.
    load->L2R_TriggerId(m_engine->NextCallId(), 1);
    bitmap->L2R_TriggerId(m_engine->NextCallId(), 1);
    rig.array->L2R_TriggerId(m_engine->NextCallId(), 2);
    save->L2R_TriggerId(m_engine->NextCallId(), 2);
    EXPECT_EQ(BitmapOf(load), nullptr);
    EXPECT_EQ(HolderOf(bitmap), nullptr);
    EXPECT_TRUE(EntriesOf(rig.array).empty());
    EXPECT_EQ(::access(target.c_str(), F_OK), -1);

    m_engine->SetHeld(false);
    load->L2R_TriggerId(m_engine->NextCallId(), 1);
    bitmap->L2R_TriggerId(m_engine->NextCallId(), 1);
    rig.array->L2R_TriggerId(m_engine->NextCallId(), 2);
    save->L2R_TriggerId(m_engine->NextCallId(), 2);
    EXPECT_NE(BitmapOf(load), nullptr);
    EXPECT_NE(HolderOf(bitmap), nullptr);
    EXPECT_EQ(EntriesOf(rig.array).size(), 1u);
    EXPECT_EQ(::access(target.c_str(), F_OK), 0);
}

} // namespace
} // namespace gui_test
