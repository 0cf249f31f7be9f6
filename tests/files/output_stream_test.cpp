// The output writer opened before the work and written piece by piece: the
// file appears whole at the commit or not at all, nothing is ever left beside
// it, a link to nothing yet gets its target made, and two names of one place
// are told apart from two places.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "tests/chk_test_dir.h"

namespace {

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OutputStream, TheFileAppearsWholeAtTheCommitAndNothingIsEverBesideIt) {
    ChkTestDir dir;
    const std::string folder = dir.Directory();
    const std::string path = folder + "run.csv";
    dir.Write("old", "old");
    std::string error;
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing);
        if (existing) std::filesystem::rename(folder + "old.chk", path);
        const std::string before = existing ? "old" : "";
        OutputFile out;
        ASSERT_TRUE(out.Open(path, {}, error)) << error;
        // Several MiB in pieces: beyond the writer's buffer, so bytes reach the disk meanwhile.
        const std::string piece(100000, 'x');
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(out.Write(piece, error)) << error;
        EXPECT_EQ(Entries(folder), std::vector<std::string>{existing ? "run.csv" : "old.chk"});
        EXPECT_EQ(Contents(path), before);
        ASSERT_TRUE(out.Commit(error)) << error;
        EXPECT_EQ(Contents(path).size(), 50u * piece.size());
        const std::vector<std::string> after =
            existing ? std::vector<std::string>{"run.csv"} : std::vector<std::string>{"old.chk", "run.csv"};
        EXPECT_EQ(Entries(folder), after);
        std::filesystem::remove(path);
    }
}

TEST(OutputStream, AnOutputNeverCommittedLeavesTheOldFileAsItWas) {
    ChkTestDir dir;
    const std::string path = dir.Directory() + "run.csv";
    {
        std::ofstream(path) << "kept\n";
    }
    std::string error;
    {
        OutputFile out;
        ASSERT_TRUE(out.Open(path, {}, error)) << error;
        ASSERT_TRUE(out.Write(std::string(3 << 20, 'y'), error)) << error;
    }  // dropped: a run stopped by a full disk or by its user
    EXPECT_EQ(Contents(path), "kept\n");
    EXPECT_EQ(Entries(dir.Directory()), std::vector<std::string>{"run.csv"});
}

// As cp does: the link stays, and the file it names is made.
TEST(OutputStream, ALinkToNothingYetGetsItsTargetMade) {
    ChkTestDir dir;
    const std::string folder = dir.Directory();
    std::filesystem::create_directory(folder + "results");
    ASSERT_EQ(::symlink("results/run.csv", (folder + "latest.csv").c_str()), 0);
    ASSERT_EQ(::symlink("latest.csv", (folder + "chain.csv").c_str()), 0);
    std::string error;
    ASSERT_TRUE(WriteOutputFile(folder + "chain.csv", "rows\n", {}, error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "chain.csv"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "latest.csv"));
    EXPECT_EQ(Contents(folder + "results/run.csv"), "rows\n");
    EXPECT_EQ(Entries(folder + "results"), std::vector<std::string>{"run.csv"});

    // A loop of links is a failure with the system's reason, and nothing is made.
    ASSERT_EQ(::symlink("loop_b", (folder + "loop_a").c_str()), 0);
    ASSERT_EQ(::symlink("loop_a", (folder + "loop_b").c_str()), 0);
    EXPECT_FALSE(WriteOutputFile(folder + "loop_a", "x", {}, error));
    EXPECT_NE(error.find("Too many levels of symbolic links"), std::string::npos) << error;
}

TEST(OutputStream, TwoNamesOfOnePlaceAreTheSameOutput) {
    ChkTestDir dir;
    const std::string folder = dir.Directory();
    dir.Write("old", "old");
    std::filesystem::create_directory(folder + "sub");
    ASSERT_EQ(::symlink("old.chk", (folder + "link.chk").c_str()), 0);
    ASSERT_EQ(::link((folder + "old.chk").c_str(), (folder + "hard.chk").c_str()), 0);
    struct Case {
        std::string a;
        std::string b;
        bool same;
    };
    const Case cases[] = {
        {"-", "-", true},
        {folder + "new.csv", folder + "new.csv", true},
        {folder + "new.csv", folder + "sub/../new.csv", true},
        {folder + "new.csv", folder + "new.json", false},
        {folder + "new.csv", folder + "sub/new.csv", false},
        {folder + "old.chk", folder + "link.chk", true},
        {folder + "old.chk", folder + "hard.chk", true},
        {folder + "old.chk", folder + "new.csv", false},
        {"/dev/null", "/dev/null", false},  // a device takes any number of outputs
        {"-", folder + "new.csv", false},
        {"-", "/dev/stdout", true},  // one stream by two names, whatever it is
        {"/proc/self/fd/1", "/dev/stdout", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " " + c.b);
        EXPECT_EQ(SameOutput(c.a, c.b), c.same);
        EXPECT_EQ(SameOutput(c.b, c.a), c.same);
    }
}

}  // namespace
