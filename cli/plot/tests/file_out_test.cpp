// Tests of the plot's file output: a set of files replaces the previous run's only when all are
// written, a link planted in the out folder is replaced and never written through, the folder's
// probe changes nothing there, and a failure names the file and the system's reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "plot/writers/file_out.h"

namespace {

namespace fs = std::filesystem;

// Writes files through OutFiles and FileOut into a temporary folder and reads them back with plain
// streams. The usual order is Begin for a file, Close to learn whether its bytes were written, and
// Commit once for the set, until which the previous files must stay as they were. Entries counts
// what the folder holds, so a forgotten temporary or probe shows up as one too many. The fixture
// makes a new folder before each test and removes it with its contents afterwards.
class FileOutTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device entropy;
        // Random numbers in the name keep test processes running at the same time out of each
        // other's folder.
        folder_ = fs::path(::testing::TempDir()) /
                  ("vorn-file-out-" + std::to_string(entropy()) + "-" + std::to_string(entropy()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Path(char const* name) const { return (folder_ / name).string(); }

    static void Put(std::string const& path, std::string const& text) {
        // Binary mode here and in Read keeps Windows from translating line ends, so the bytes are
        // compared as they are.
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Read(std::string const& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::size_t Entries() const {
        std::size_t count = 0;
        for (auto const& entry : fs::directory_iterator(folder_)) {
            (void)entry;
            ++count;
        }
        return count;
    }

    fs::path folder_;
};

TEST_F(FileOutTest, ASetNotCommittedLeavesThePreviousFilesAndNoTemporary) {
    Put(Path("a.txt"), "previous a");
    Put(Path("b.txt"), "previous b");
    {
        // The set lives in a block of its own, so its destructor has run before the checks below.
        // At that point a is closed and complete and b is not even closed, yet neither may show
        // under its final name.
        vorn_plot::OutFiles files(folder_.string());
        vorn_plot::FileOut& a = files.Begin("a.txt");
        a << "new a";
        std::string error;
        ASSERT_TRUE(a.Close(error)) << error;
        files.Begin("b.txt") << "half of b";
        // The run ends here, as at a failure of b or an exception.
    }
    EXPECT_EQ(Read(Path("a.txt")), "previous a");
    EXPECT_EQ(Read(Path("b.txt")), "previous b");
    EXPECT_EQ(Entries(), 2u) << "a temporary was left";
}

TEST_F(FileOutTest, ACommittedSetReplacesEveryFile) {
    Put(Path("a.txt"), "previous a");
    vorn_plot::OutFiles files(folder_.string());
    // a.txt exists already and b.txt does not, so one commit both replaces a file and creates one.
    for (char const* name : {"a.txt", "b.txt"}) {
        vorn_plot::FileOut& out = files.Begin(name);
        out << "new " << name << ' ';
        out.Int(42) << ' ' << 0.1;
        std::string error;
        ASSERT_TRUE(out.Close(error)) << error;
    }
    std::string error;
    ASSERT_TRUE(files.Commit(error)) << error;
    EXPECT_EQ(Read(Path("a.txt")), "new a.txt 42 0.1");
    EXPECT_EQ(Read(Path("b.txt")), "new b.txt 42 0.1");
    EXPECT_EQ(Entries(), 2u);
}

#if !defined(_WIN32)
TEST_F(FileOutTest, ALinkInTheOutFolderIsReplacedNotWrittenThrough) {
    std::string const victim = Path("victim.txt");
    Put(victim, "not to be touched");
    // The link bears the output's own name: opening that name for writing would follow the link
    // and overwrite the victim.
    fs::create_symlink(victim, Path("thickness.msh"));
    std::string error;
    ASSERT_TRUE(vorn_plot::PrepareOutFolder(folder_.string(), error)) << error;
    vorn_plot::OutFiles files(folder_.string());
    vorn_plot::FileOut& out = files.Begin("thickness.msh");
    out << "mesh";
    ASSERT_TRUE(out.Close(error)) << error;
    ASSERT_TRUE(files.Commit(error)) << error;
    EXPECT_EQ(Read(victim), "not to be touched");
    EXPECT_FALSE(fs::is_symlink(Path("thickness.msh")));
    EXPECT_EQ(Read(Path("thickness.msh")), "mesh");
}

TEST_F(FileOutTest, TheFoldersProbeTruncatesNothing) {
    std::string const victim = Path("victim.txt");
    Put(victim, "kept");
    // Opening this name with truncation would empty the victim through the link. The victim and
    // the link itself are the two entries expected at the end.
    fs::create_symlink(victim, Path(".vorn-cae-write-test"));
    std::string error;
    ASSERT_TRUE(vorn_plot::PrepareOutFolder(folder_.string(), error)) << error;
    EXPECT_EQ(Read(victim), "kept");
    EXPECT_EQ(Entries(), 2u) << "the probe was left";
}
#endif

TEST_F(FileOutTest, AFileThatCannotBeMadeNamesItsPathQuotedAndTheSystemsReason) {
    std::string const folder = (folder_ / "no such folder").string();
    // Neither the constructor nor the writing reports the missing folder; the failure comes out at
    // Close, which is why its result must be checked.
    vorn_plot::FileOut out(folder, "thickness.vtu");
    out << "grid";
    std::string error;
    EXPECT_FALSE(out.Close(error));
    EXPECT_EQ(error, "cannot write \"" + folder + "/thickness.vtu\": No such file or directory");
}

// Pieces larger than the buffer go to the file directly; the bytes keep their order whatever the
// sizes around them.
TEST_F(FileOutTest, PiecesLargerThanTheBufferKeepTheirPlaceAmongSmallOnes) {
    std::string const large(3 << 20, 'L');
    // Three bytes short of 1 MiB: the four bytes of "head" before it bring the total to one byte
    // over, so a piece has to cross that boundary.
    std::string const near_buffer((1 << 20) - 3, 'N');
    std::string expected;
    vorn_plot::OutFiles files(folder_.string());
    vorn_plot::FileOut& out = files.Begin("mixed.bin");
    for (std::string const* piece : {&near_buffer, &large, &near_buffer, &near_buffer, &large}) {
        out << "head" << *piece;
        out.Int(7);
        expected += "head" + *piece + "7";
    }
    std::string error;
    ASSERT_TRUE(out.Close(error)) << error;
    ASSERT_TRUE(files.Commit(error)) << error;
    std::string const written = Read(Path("mixed.bin"));
    ASSERT_EQ(written.size(), expected.size());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of text on a failure.
    EXPECT_TRUE(written == expected);
}

TEST_F(FileOutTest, AnOutFolderThatIsAFileIsRefused) {
    Put(Path("plain"), "");
    std::string error;
    EXPECT_FALSE(vorn_plot::PrepareOutFolder(Path("plain"), error));
    EXPECT_NE(error.find("plain"), std::string::npos) << error;
}

}  // namespace
