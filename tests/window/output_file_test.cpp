// The one output writer, called as the window's Save and Export call it: the
// targets rolvega-cli's tests cannot reach from outside (a socket, a pipe
// whose reader leaves early, the permissions and links of the file replaced),
// and the refusal of a train's own files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chart/plot_export.h"
#include "files/output_file.h"
#include "tests/chk_test_dir.h"
#include "tests/window/window_test_support.h"

namespace {

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

mode_t Mode(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(OutputFile, RegularFilesAreReplacedWholeKeepingTheirLinksAndPermissions) {
    ChkTestDir dir;
    const std::string folder = dir.Directory();
    dir.Write("old", "old");
    ASSERT_EQ(::chmod((folder + "old.chk").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("old.chk", (folder + "link.chk").c_str()), 0);
    std::string error;

    // Through the link: the file it points to is replaced, the link stays.
    ASSERT_TRUE(WriteOutputFile(folder + "link.chk", "new", {}, error)) << error;
    EXPECT_EQ(Contents(folder + "old.chk"), "new");
    EXPECT_TRUE(S_ISLNK(Mode(folder + "link.chk")));
    EXPECT_EQ(Mode(folder + "old.chk") & 07777, 0640u);

    // A new file gets the permissions of any new file; nothing else is left.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(WriteOutputFile(folder + "fresh.csv", "x", {}, error)) << error;
    ::umask(mask);
    EXPECT_EQ(Mode(folder + "fresh.csv") & 07777, 0644u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fresh.csv", "link.chk", "old.chk"}));
}

TEST(OutputFile, ASocketTakesTheBytesOverAConnection) {
    ChkTestDir dir;
    const std::string path = dir.Directory() + "plot.sock";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::string got;
    std::thread server([&] {
        const int connection = ::accept(listener, nullptr, nullptr);
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(connection, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
        ::close(connection);
    });
    const std::string bytes(200000, 'p');
    std::string error;
    EXPECT_TRUE(WriteOutputFile(path, bytes, {}, error)) << error;
    server.join();
    ::close(listener);
    EXPECT_EQ(got, bytes);
    EXPECT_TRUE(S_ISSOCK(Mode(path)));
}

// The reader closes the pipe after the first bytes: the write fails with the
// system's reason, and the program (a window, here the test) lives on.
TEST(OutputFile, APipeWhoseReaderLeavesIsAFailureNotTheEndOfTheProgram) {
    ChkTestDir dir;
    const std::string path = dir.Directory() + "pipe";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::thread leaver([&] {
        pollfd p{reader, POLLIN, 0};
        ::poll(&p, 1, 5000);
        ::close(reader);
    });
    std::string error;
    EXPECT_FALSE(WriteOutputFile(path, std::string(1 << 20, 'x'), {}, error));
    leaver.join();
    EXPECT_EQ(error, "cannot write \"" + path + "\": Broken pipe");
}

// The window's Save and Export write the train they were given: never over a
// file one of its vehicles was read from.
TEST(OutputFile, TheTrainsOwnFilesAreNeverWrittenOver) {
    ChkTestDir dir;
    const std::string folder = dir.Directory();
    const std::string loco = Contents(std::string(ROLVEGA_EXAMPLES) + "loco_ep3000.chk");
    const std::string wagon = Contents(std::string(ROLVEGA_EXAMPLES) + "wagon_freight.chk");
    dir.Write("loco", loco);
    dir.Write("wagon", wagon);
    ASSERT_EQ(::symlink("wagon.chk", (folder + "wagon.png").c_str()), 0);
    std::vector<VehicleSlot> train;
    for (const char* name : {"loco", "wagon"}) {
        train.push_back(std::make_unique<TMoverParameters>());
        Create(*train.back(), Vector3{}, Vector3{}, 0.0, name, "wagon", 0, "", 1);
        ASSERT_TRUE(ReadCharacteristics(*train.back(), folder));
    }
    std::vector<TMoverParameters*> further{train[1].get()};

    struct Case {
        const char* Output;
        bool Curves;
        const char* Input;
    };
    const Case cases[] = {
        {"loco.chk", true, "loco.chk"},
        {"wagon.png", false, "wagon.chk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Output);
        const QString output = QString::fromStdString(folder + c.Output);
        std::string error;
        const bool written = c.Curves
                                 ? WriteCurvesFile(output, *train[0], further, MakePlotDefaults(), error)
                                 : WritePlotFile(output, PlotFormat::Png, 300000.0, 125.0, *train[0], further,
                                                 MakePlotDefaults(), error);
        EXPECT_FALSE(written);
        EXPECT_EQ(error, "will not write \"" + folder + c.Output + "\": it is the input file \"" + folder + c.Input +
                             "\", which the output would overwrite; choose another output name");
    }
    EXPECT_EQ(Contents(folder + "loco.chk"), loco);
    EXPECT_EQ(Contents(folder + "wagon.chk"), wagon);
}

// The window program's pictures take the same road.
TEST(OutputFile, APictureIsWrittenAsPngButNeverOverItsInput) {
    ChkTestDir dir;
    const std::string folder = dir.Directory();
    dir.Write("input", "Param.");
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const std::vector<std::string> inputs{folder + "input.chk"};
    std::string error;
    EXPECT_FALSE(WritePngFile(QString::fromStdString(folder + "input.chk"), picture, inputs, error));
    EXPECT_NE(error.find("it is the input file"), std::string::npos) << error;
    EXPECT_EQ(Contents(folder + "input.chk"), "Param.");
    ASSERT_TRUE(WritePngFile(QString::fromStdString(folder + "shot.png"), picture, inputs, error)) << error;
    EXPECT_EQ(QImage(QString::fromStdString(folder + "shot.png")).pixel(5, 5), QColor(Qt::red).rgb());
}

}  // namespace
