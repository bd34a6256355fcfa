/*
 * Checks how a path text is cut into folder, file name and extension, and how a relative one is
 * joined to a base folder. Table rows build a CCmdLinePath and compare its parts; further tests
 * parse again into one object, probe the length limit from both sides and canonicalise joined
 * paths. The last test covers the free function that ends a folder text in a separator.
 */
#include <gtest/gtest.h>

#include <string>

#include "files/CmdLinePath.h"

TEST(CmdLinePathTest, SplitsPathsIntoTheirParts)
{
    struct Case {
        const char* text;
        bool folderMode;
        const char* folder;     // GetFolder: drive and folder
        const char* fileName;   // GetFileName
        const char* extension;  // GetExtension
        // True only for a file text whose folder part has no root: Samples/a.b.wav is relative,
        // while the bare x.txt and the folder-mode Data are not.
        bool relative;
    };
    // Backslashes come out as slashes and enclosing quotes are dropped. The extension starts at
    // the last dot, but a dot that opens the name (.config) or closes it (notes.) gives none.
    const Case cases[] = {
        {"C:/Sounds/Kick.WAV", false, "C:/Sounds/", "Kick.WAV", ".WAV", false},
        {"C:\\Sounds\\Kick.WAV", false, "C:/Sounds/", "Kick.WAV", ".WAV", false},
        {"Samples\\a.b.wav", false, "Samples/", "a.b.wav", ".wav", true},
        {"x.txt", false, "", "x.txt", ".txt", false},
        {"C:x.txt", false, "C:", "x.txt", ".txt", false},
        {"C:\\Data\\My.Folder", true, "C:/Data/My.Folder/", "", "", false},
        {"/home/me/Data", true, "/home/me/Data/", "", "", false},
        {"/home/me/Data/", true, "/home/me/Data/", "", "", false},
        {"Data", true, "Data/", "", "", false},
        {"\"/home/me/My Song.wav\"", false, "/home/me/", "My Song.wav", ".wav", false},
        {"\"\"", false, "", "", "", false},
        {"", false, "", "", "", false},
        {"/home/me/", false, "/home/me/", "", "", false},
        {"/home/me/README", false, "/home/me/", "README", "", false},
        {"/home/me/.config", false, "/home/me/", ".config", "", false},
        {"notes.", false, "", "notes.", "", false},
        {"../up/x.txt", false, "../up/", "x.txt", ".txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.folderMode ? " (folder)" : ""));
        const CCmdLinePath path(c.text, c.folderMode);
        EXPECT_EQ(path.GetFolder(), c.folder);
        EXPECT_EQ(path.GetFileName(), c.fileName);
        EXPECT_EQ(path.GetExtension(), c.extension);
        EXPECT_EQ(path.IsRelative(), c.relative);
        EXPECT_EQ(path.GetPath(), std::string(c.folder) + c.fileName);
    }
}

TEST(CmdLinePathTest, ParseReplacesEveryPart)
{
    CCmdLinePath path("Samples\\kick.wav");
    // The first text set the relative flag, so a flag left over from it would show here.
    path.Parse("/abs/x", false);
    EXPECT_EQ(path.GetPath(), "/abs/x");
    EXPECT_FALSE(path.IsRelative());
    path.Parse("", false);
    EXPECT_EQ(path.GetPath(), "");
}

TEST(CmdLinePathTest, TextsBeyondThePathLimitLeaveEveryPartEmpty)
{
    // One slash plus kMaxText - 1 letters is exactly kMaxText characters, the longest text still
    // taken; one more empties the whole path instead of cutting it short.
    const std::string longest = "/" + std::string(size_t(CCmdLinePath::kMaxText) - 1, 'a');
    EXPECT_EQ(CCmdLinePath(longest.c_str()).GetPath().std(), longest);
    const CCmdLinePath tooLong((longest + "b").c_str());
    EXPECT_EQ(tooLong.GetPath(), "");
    EXPECT_FALSE(tooLong.IsRelative());
}

TEST(CmdLinePathTest, AbsolutePathsJoinAndCanonicalise)
{
    struct Case {
        const char* text;
        const char* base;
        const char* absolute;
    };
    // Joined to /r, the four climbs from /r/a/b reach /r/a, /r and /, and the last stays at the
    // root, which leaves /x. A relative base has no root to stop at and keeps the surplus step, as
    // in ../x. Texts that are not relative, and an empty base, give an empty result.
    const Case cases[] = {
        {"Samples\\a.b.wav", "D:\\Proj", "D:/Proj/Samples/a.b.wav"},
        {"Samples\\..\\x.txt", "D:\\Proj\\", "D:/Proj/x.txt"},
        {"Samples/../x.txt", "/home/me/proj", "/home/me/proj/x.txt"},
        {"a/./b/../../../../x", "/r", "/x"},
        {"../x", "D:", "D:/x"},
        {"../../x", "rel", "../x"},
        {"sub//deep/./y", "/base/", "/base/sub/deep/y"},
        {"/abs/x", "/r", ""},
        {"x.txt", "/r", ""},
        {"Samples\\x", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CCmdLinePath(c.text).GetAbsolutePath(c.base), c.absolute) << c.text << " on " << c.base;

    const std::string longBase = "/" + std::string(size_t(CCmdLinePath::kMaxText), 'b');
    EXPECT_EQ(CCmdLinePath("sub/x").GetAbsolutePath(longBase.c_str()), "");
}

TEST(CmdLinePathTest, TrailingSeparatorIsAddedOnlyWhenMissing)
{
    EXPECT_EQ(AddTrailingSeparator(""), "");
    EXPECT_EQ(AddTrailingSeparator("/a"), "/a/");
    EXPECT_EQ(AddTrailingSeparator("/a/"), "/a/");
    // A backslash already counts as a separator and is not rewritten.
    EXPECT_EQ(AddTrailingSeparator("C:\\a\\"), "C:\\a\\");
}
