/*
 * Checks how an import argument, a path with an optional switch word, is turned into a path, a
 * folder, a flag and a decoded image. The tests write small white BMP files into a temporary
 * folder and pass their paths to ReadTextureImportSource. Its return value tells whether the
 * argument named an image it accepts.
 */
#include "KTextureImport.h"

#include "ImageFiles.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace image_files;

class KTextureImport : public ::testing::Test {
protected:
    // Writes a white BMP of the size under the temporary folder; returns its
    // path with backslashes below the folder.
    std::string WriteBmp(const std::string& relative, int32_t width, int32_t height)
    {
        const Bytes bmp = MakeBmp(width, height, std::vector<Rgb>(size_t(width * height), kWhite));
        folder.Write(relative, std::string(bmp.begin(), bmp.end()));
        std::string below = relative;
        // The file is written with forward slashes, but the returned path uses backslashes,
        // because the folder is cut at the last backslash.
        for (char& c : below)
            c = c == '/' ? '\\' : c;
        return folder.Path() + "\\" + below;
    }

    TempFolder folder;
};

} // namespace

TEST_F(KTextureImport, ReadsPathSwitchAndFolder)
{
    const std::string path = WriteBmp("Art/Ui/icon.bmp", 2, 2);
    // The expected folder has no backslash at its end.
    const std::string folderText = path.substr(0, path.rfind('\\'));
    struct Case {
        std::string argument;
        bool keepFolder;
    };
    // The second word turns the flag on when it reads "true" in any mix of cases; other words, "1"
    // included, leave it off without failing the read. Blanks in front and words after the switch
    // are ignored.
    const Case cases[] = {
        { path, false },
        { path + " true", true },
        { "  " + path + "\tTRUE", true },
        { path + " TrUe extra", true },
        { path + " false", false },
        { path + " yes", false },
        { path + " 1", false },
    };
    for (const Case& c : cases) {
        KTextureImportSource source;
        ASSERT_TRUE(ReadTextureImportSource(c.argument.c_str(), source)) << c.argument;
        EXPECT_STREQ(source.path.Text(), path.c_str());
        EXPECT_STREQ(source.folder.Text(), folderText.c_str());
        EXPECT_EQ(source.keepFolder, c.keepFolder) << c.argument;
        // Four pixels of four bytes each: 2 * 2 * 4 = 16.
        EXPECT_EQ(source.image.pixels.Count(), 16);
        EXPECT_EQ(source.image.format, TF_RGBA8);
    }
}

TEST_F(KTextureImport, FolderStopsAtTheLastBackslashOnly)
{
    // Forward slashes are not folder separators here: the path has none.
    const Bytes bmp = MakeBmp(1, 1, { kWhite });
    folder.Write("sub/x.bmp", std::string(bmp.begin(), bmp.end()));
    KTextureImportSource source;
    ASSERT_TRUE(ReadTextureImportSource((folder.Path() + "/sub/x.bmp true").c_str(), source));
    // A path without a folder is still accepted, and the switch behind it is still read.
    EXPECT_TRUE(source.folder.IsEmpty());
    EXPECT_TRUE(source.keepFolder);
}

TEST_F(KTextureImport, RefusesWhatCannotBeImported)
{
    const std::string square = WriteBmp("ok.bmp", 4, 4);
    // This file and the next are valid images with one side of 3, first the width and then the
    // height, so both sides have to be checked.
    const std::string odd = WriteBmp("odd.bmp", 3, 4);
    const std::string wide = WriteBmp("wide.bmp", 8, 3);
    folder.Write("junk.bmp", "not an image at all");
    const std::string cases[] = {
        "",
        "   \t ",
        odd,
        wide,
        odd + " true",
        folder.Path() + "/missing.bmp",
        folder.Path() + "/junk.bmp",
    };
    for (const std::string& argument : cases) {
        KTextureImportSource source;
        EXPECT_FALSE(ReadTextureImportSource(argument.c_str(), source)) << "[" << argument << "]";
    }
    KTextureImportSource source;
    EXPECT_FALSE(ReadTextureImportSource(nullptr, source));
    // A 4 by 4 file made the same way is accepted, so the refusals above come from the sizes and
    // not from how the files are written.
    EXPECT_TRUE(ReadTextureImportSource(square.c_str(), source));
}
