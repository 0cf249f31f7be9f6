// The text-file input layer: line ends, the end-of-file mark, characters and
// number tokens.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chk_test_dir.h"
#include "mover/mover.h"
#include "mover/text_file.h"

using namespace std::string_literals;

namespace {

// Reads until AtEnd turns true and tests it before each ReadLine, so an empty text gives no line
// at all and a text that closes with a line end gives no extra empty one.
std::vector<std::string> AllLines(TextFile& file) {
    std::vector<std::string> lines;
    while (!file.AtEnd()) lines.push_back(file.ReadLine());
    return lines;
}

TEST(TextFileLines, EveryLineEndKindEndsOneLine) {
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::string> lines;
    };
    // A CR takes a directly following LF with it, so CR LF ends one line, while LF followed by CR
    // ends two and leaves an empty line between them. The last line counts even without a line
    // end. The s suffix keeps the NUL bytes; a plain literal turned into a string would stop at
    // the first one.
    const Case cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"CR", "a\rb\r", {"a", "b"}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"mixed", "a\rb\r\nc\nd", {"a", "b", "c", "d"}},
        {"LF then CR LF", "a\n\r\nb", {"a", "", "b"}},
        {"CR CR", "a\r\rb", {"a", "", "b"}},
        {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"empty lines", "\r\n\r\n", {"", ""}},
        {"no final line end", "a\r\nlast", {"a", "last"}},
        {"single line", "only", {"only"}},
        {"empty file", "", {}},
        {"NUL bytes", "a\0b\r\n\0"s, {"a\0b"s, "\0"s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TextFile file;
        file.OpenText(c.text);
        EXPECT_EQ(AllLines(file), c.lines);
    }
}

TEST(TextFileLines, CharacterTwentySixEndsTheFile) {
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::string> lines;
    };
    // Text before the mark on the same line is still a line, but a mark right behind a line end
    // adds no empty one. In "after CR" the LF lies beyond the mark and is not reached. The
    // literals are split after the mark because a hex escape takes in the hex digits that follow
    // it, here the c and the a.
    const Case cases[] = {
        {"inside a line", "a\r\nb\x1a" "c\r\nd\r\n", {"a", "b"}},
        {"at the start", "\x1a" "abc", {}},
        {"after CR LF", "a\r\n\x1a", {"a"}},
        {"after CR", "a\r\x1a\n", {"a"}},
        {"after LF", "a\n\x1a", {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TextFile file;
        file.OpenText(c.text);
        EXPECT_EQ(AllLines(file), c.lines);
    }
}

TEST(TextFileLines, CountsLinesForEveryLineEndKind) {
    TextFile file;
    file.OpenText("a\rb\r\nc\nd");
    // The count starts at 1 before anything is read and names the line about to be read, so it
    // goes up by one for each line end passed, whether CR, CR LF or LF.
    EXPECT_EQ(file.CurrentLine(), 1);
    file.ReadLine();
    EXPECT_EQ(file.CurrentLine(), 2);
    file.ReadLine();
    EXPECT_EQ(file.CurrentLine(), 3);
    // SkipLine drops "c" and must move the count on just as ReadLine does.
    file.SkipLine();
    EXPECT_EQ(file.CurrentLine(), 4);
    EXPECT_EQ(file.ReadLine(), "d");
    EXPECT_TRUE(file.AtEnd());
}

TEST(TextFileLines, ReadsAVeryLongLine) {
    // 1 << 20 is 1048576 characters, enough to show up a fixed line buffer. Reading "next"
    // afterwards proves that the position behind the long line is right too.
    const std::string longLine(1 << 20, 'x');
    TextFile file;
    file.OpenText(longLine + "\r\nnext");
    EXPECT_EQ(file.ReadLine(), longLine);
    EXPECT_EQ(file.ReadLine(), "next");
}

TEST(TextFileChars, ReadCharGivesEveryByteAndTwentySixAtTheEnd) {
    TextFile file;
    // Read as characters, CR and LF come back one by one, and the trailing NUL, kept by the s
    // suffix, is ordinary data and not the end.
    file.OpenText("a\r\n\0"s);
    EXPECT_EQ(file.ReadChar(), 'a');
    EXPECT_EQ(file.ReadChar(), '\r');
    EXPECT_EQ(file.ReadChar(), '\n');
    EXPECT_EQ(file.ReadChar(), '\0');
    EXPECT_TRUE(file.AtEnd());
    EXPECT_EQ(file.ReadChar(), '\x1a');
    // Reading on past the end is allowed and keeps giving the same character.
    EXPECT_EQ(file.ReadChar(), '\x1a');
}

TEST(TextFileChars, LineFeedAfterACarriageReturnReadAsACharacterBelongsToThatLineEnd) {
    TextFile file;
    file.OpenText("a\r\nb");
    EXPECT_EQ(file.ReadChar(), 'a');
    EXPECT_EQ(file.ReadChar(), '\r');
    // The LF is still unread here. ReadLine has to drop it as the second half of the line end, or
    // it would return an empty line and the count would reach 3.
    EXPECT_EQ(file.ReadLine(), "b");
    EXPECT_EQ(file.CurrentLine(), 2);
}

TEST(TextFileTokens, WholeTokensCrossLineEndsAndReadZeroAtTheEnd) {
    TextFile file;
    file.OpenText("1 2\r\n3\t4\n5\r  -6 $10\r\n");
    // Seven tokens, with $10 read as hexadecimal 16, then two reads past the end that give 0 and
    // do not throw.
    const std::int32_t expected[] = {1, 2, 3, 4, 5, -6, 16, 0, 0};
    for (std::int32_t value : expected) EXPECT_EQ(file.ReadWholeToken(), value);
}

TEST(TextFileTokens, RealTokensCrossLineEndsAndReadZeroAtTheEnd) {
    TextFile file;
    file.OpenText("1.5\r\n-2e1 .5\n\n\t7\x1a 8");
    // The 8 stands behind the end-of-file mark, so the last two reads give 0. The values are exact
    // in binary, which allows the comparison without a tolerance.
    const double expected[] = {1.5, -20.0, 0.5, 7.0, 0.0, 0.0};
    for (double value : expected) EXPECT_EQ(file.ReadRealToken(), value);
}

TEST(TextFileTokens, LineReadingContinuesAfterTheLastToken) {
    TextFile file;
    file.OpenText("1 2 rest\r\n3\r\nnext line");
    EXPECT_EQ(file.ReadWholeToken(), 1);
    EXPECT_EQ(file.ReadWholeToken(), 2);
    // A token read stops right behind the last digit and leaves the separator, hence the leading
    // blank.
    EXPECT_EQ(file.ReadLine(), " rest");
    EXPECT_EQ(file.ReadWholeToken(), 3);
    EXPECT_EQ(file.ReadLine(), "");  // the rest of the token's line
    EXPECT_EQ(file.ReadLine(), "next line");
}

TEST(TextFileTokens, MalformedTokenThrowsWithFileNameAndLine) {
    struct Case {
        const char* label;
        std::string text;
        int goodTokens;  // tokens read before the malformed one
        bool real;
        std::int32_t line;
    };
    const Case cases[] = {
        {"CR LF", "1 2\r\n3 4x\r\n5", 3, false, 2},
        {"LF and empty line", "1\n\n2.5.1\n", 1, true, 3},
        {"CR", "1\r2\r3q", 2, false, 3},
        {"real in a whole table", "7\r\n\r\n\r\n1.5", 1, false, 4},
        {"NUL inside", "1\r\n2\0"s, 1, true, 2},
        {"first token", "abc", 0, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TextFile file;
        file.OpenText(c.text, "vehicle.chk");
        // The good tokens are read outside the try block, so an InputError that comes too early
        // fails the test and is not taken for the expected one.
        for (int i = 0; i < c.goodTokens; ++i) {
            if (c.real) {
                file.ReadRealToken();
            } else {
                file.ReadWholeToken();
            }
        }
        try {
            if (c.real) {
                file.ReadRealToken();
            } else {
                file.ReadWholeToken();
            }
            ADD_FAILURE() << "no InputError";
        } catch (const InputError& error) {
            EXPECT_EQ(error.FileName(), "vehicle.chk");
            EXPECT_EQ(error.Line(), c.line);
        }
    }
}

TEST(TextFileOpen, ReadsAFileFromDiskByteForByte) {
    const std::string path = ::testing::TempDir() + "rolvega_text_file_test.chk";
    const std::string contents = "Param. M=1\r\nx\0y\n2 3.5\rend\x1a" "after"s;
    // Binary mode keeps the C library from translating line ends, so the bytes on disk are those
    // of the string.
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(contents.data(), 1, contents.size(), out);
    std::fclose(out);

    TextFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Name(), path);
    EXPECT_EQ(file.ReadLine(), "Param. M=1");
    EXPECT_EQ(file.ReadLine(), "x\0y"s);
    EXPECT_EQ(file.ReadWholeToken(), 2);
    EXPECT_EQ(file.ReadRealToken(), 3.5);
    // ReadRealToken stopped before the CR, so the rest of that line is empty.
    EXPECT_EQ(file.ReadLine(), "");
    EXPECT_EQ(file.ReadLine(), "end");
    EXPECT_TRUE(file.AtEnd());
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    // A closed file counts as being at its end, so a loop that waits for AtEnd also stops there.
    EXPECT_TRUE(file.AtEnd());
    std::remove(path.c_str());
}

TEST(TextFileOpen, FailsForAMissingFileAndForADirectory) {
    TextFile file;
    EXPECT_FALSE(file.Open(::testing::TempDir() + "rolvega_no_such_file.chk"));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Open(::testing::TempDir()));
    EXPECT_FALSE(file.IsOpen());
}

// Nothing but a regular file of at most 256 MB is read: the rest is refused
// from its kind and size alone, so a pipe or a device is never opened, and
// the reader answers -8 at once with the reason at hand. (A named pipe is
// tried by the rolvega-cli tests, in a process of its own.)
TEST(TextFileOpen, RefusesWhatIsNotARegularFileWithTheReason) {
    ChkTestDir dir;
    const std::string folder = dir.Directory();
    // The kind is judged through the link: the expected reason names the device and not a link.
    ASSERT_EQ(::symlink("/dev/zero", (folder + "zero.chk").c_str()), 0);
    ASSERT_EQ(::mkdir((folder + "folder.chk").c_str(), 0700), 0);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // strncpy writes no terminator when the path fills the field; the zeroed structure and the
    // size less one keep the last byte NUL.
    std::strncpy(address.sun_path, (folder + "socket.chk").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    dir.Write("huge", "");
    // One byte over the limit is reported as 257 MB, so the size in the message is rounded up.
    ASSERT_EQ(::truncate((folder + "huge.chk").c_str(), MaxTextFileSize + 1), 0);  // sparse: nothing on disk
    dir.Write("empty", "");

    struct Case {
        const char* TypeName;
        const char* Reason;  // empty: the file is read
    };
    const Case cases[] = {
        {"zero", "it is a character device, not a file"},
        {"folder", "it is a folder, not a file"},
        {"socket", "it is a socket, not a file"},
        {"huge", "it is 257 MB, more than the 256 MB a characteristics file may have"},
        {"absent", "No such file or directory"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.TypeName);
        const std::string path = folder + c.TypeName + ".chk";
        TextFile file;
        EXPECT_EQ(file.Open(path), *c.Reason == '\0');
        EXPECT_EQ(file.OpenFailure(), c.Reason);
        EXPECT_EQ(file.IsOpen(), *c.Reason == '\0');

        TMoverParameters vehicle;
        Create(vehicle, Vector3{}, Vector3{}, 0.0, c.TypeName, "lokomotywa", 0, "", 1);
        // Loading fails for the empty file as well, though it can be opened; only LoadErrorCode
        // tells the two apart.
        EXPECT_FALSE(ReadCharacteristics(vehicle, folder));
        EXPECT_EQ(LoadErrorCode, *c.Reason == '\0' ? LoadOk : LoadCannotOpen);
        EXPECT_EQ(LinesRead, 0);
    }
    ::close(socket);
}

}  // namespace
