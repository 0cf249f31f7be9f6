// rolvega-cli (and the window program) against the files a careless or
// hostile setup hands them: an output that is one of the inputs, devices,
// pipes and sockets where files are expected, a full disk, a huge file.
// Every run is a separate process under a timeout, so a hang fails the test
// instead of stopping the suite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/window/process_run.h"

namespace {

// Longer than any answer takes; a run that needs it has hung.
constexpr int HangMilliseconds = 5000;

// Runs program (rolvega-cli unless given) in folder; stdoutFile, when given,
// takes its standard output (appended to).
ProcessRun RunIn(const QStringList& arguments, const QString& folder, const QString& stdoutFile = QString(),
                 const QString& program = QStringLiteral(ROLVEGA_CLI)) {
    // The time limit is passed on every run, and callers check Finished before they look at
    // anything else, so a hanging program is reported as such and not as a wrong exit code.
    return RunProgram(program, arguments, folder, {}, HangMilliseconds, stdoutFile);
}

void Copy(const char* example, const QString& to) {
    // A fatal assertion needs a function returning void, so the copy has its own helper; the
    // constructor of Train could not use ASSERT_TRUE itself. A failure leaves this helper but does
    // not stop its caller.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ROLVEGA_EXAMPLES) + QString::fromUtf8(example), to));
}

// System calls take the name as bytes in the file system's encoding, which is what encodeName
// yields.
std::string Local(const QString& name) { return QFile::encodeName(name).toStdString(); }

// A folder with two vehicles, loco.chk and wagon.chk.
struct Train {
    // Owns the folder: it is removed with its contents when the Train goes out of scope, so each
    // test or case with its own Train starts from fresh files.
    QTemporaryDir Dir;
    QByteArray Loco;
    QByteArray Wagon;
    Train() {
        Copy("loco_ep3000.chk", Path("loco.chk"));
        Copy("wagon_freight.chk", Path("wagon.chk"));
        // The bytes are remembered before any command runs. ExpectInputsUnchanged later compares
        // the files with them, and so notices a truncated input as well as an overwritten one.
        Loco = ReadAll(Path("loco.chk"));
        Wagon = ReadAll(Path("wagon.chk"));
    }
    QString Path(const char* name) const { return Dir.filePath(QString::fromUtf8(name)); }
    void ExpectInputsUnchanged() const {
        EXPECT_EQ(ReadAll(Path("loco.chk")), Loco);
        EXPECT_EQ(ReadAll(Path("wagon.chk")), Wagon);
    }
};

TEST(CliOutputTargets, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
    struct Case {
        const char* Title;
        QStringList Arguments;
        const char* Link;        // made before the run: a symbolic link of this name ...
        const char* HardLink;    // ... or a hard link of this name
        const char* To;          // ... to this input
        bool StandardOutput;     // standard output appended to loco.chk
    };
    // The rows reach the same file in different ways: by name, by a detour through the parent
    // folder, by either kind of link and through standard output. Comparing path texts would not
    // recognise them; the program has to compare the files. In the screenshot row the first
    // loco.chk is the output and the names after it are the inputs.
    const Case cases[] = {
        {"the input itself", {"curves", "loco.chk", "-o", "loco.chk"}, nullptr, nullptr, nullptr, false},
        {"the input by another path", {"curves", "loco.chk", "-o", "../IN/loco.chk"}, nullptr, nullptr, nullptr,
         false},
        {"a link to the input", {"plot", "loco.chk", "-o", "out.png"}, "out.png", nullptr, "loco.chk", false},
        {"a hard link to the input", {"curves", "loco.chk", "-o", "out.csv"}, nullptr, "out.csv", "loco.chk", false},
        {"a link to a further vehicle", {"plot", "loco.chk", "wagon.chk", "-o", "w.svg"}, "w.svg", nullptr,
         "wagon.chk", false},
        {"standard output appended to the input", {"curves", "loco.chk", "-o", "-"}, nullptr, nullptr, nullptr, true},
        {"the window program's screenshot", {"--screenshot", "loco.chk", "loco.chk", "wagon.chk"}, nullptr, nullptr,
         nullptr, false},
        {"the window program's picture without a display", {"-o", "out.png", "loco.chk"}, "out.png", nullptr,
         "loco.chk", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        Train train;
        QStringList arguments = c.Arguments;
        // IN stands for the name of the temporary folder, known only now. If the folder were
        // called abc, "../IN/loco.chk" would become "../abc/loco.chk", which leads back to the
        // input.
        arguments.replaceInStrings(QStringLiteral("IN"), QFileInfo(train.Dir.path()).fileName());
        if (c.Link) {
            // The target is stored as the bare name and is resolved from the folder that holds the
            // link, so it leads to the vehicle beside it.
            ASSERT_EQ(::symlink(c.To, Local(train.Path(c.Link)).c_str()), 0);
        }
        if (c.HardLink) {
            // Unlike a symbolic link, a hard link is made from a path resolved at once from the
            // test's own working folder, so both names are given in full.
            ASSERT_EQ(::link(Local(train.Path(c.To)).c_str(), Local(train.Path(c.HardLink)).c_str()), 0);
        }
        // The rows do not name their program. Arguments without curves or plot belong to the
        // window program.
        const bool window = !arguments.contains(QStringLiteral("curves")) && !arguments.contains(QStringLiteral("plot"));
        const ProcessRun run = RunIn(arguments, train.Dir.path(), c.StandardOutput ? train.Path("loco.chk") : QString(),
                                     window ? QStringLiteral(ROLVEGA_WINDOW) : QStringLiteral(ROLVEGA_CLI));
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.Exit, 1);
        EXPECT_TRUE(run.Err.contains(QStringLiteral("is the input file"))) << run.Err.toStdString();
        train.ExpectInputsUnchanged();
        if (c.Link) {
            // Replacing the link with a new file would leave the input untouched and pass the
            // check above, so the link itself is examined too.
            EXPECT_TRUE(QFileInfo(train.Path(c.Link)).isSymLink());
        }
    }
}

// A named pipe with a reader: the test holds both ends open while the
// command runs and drains it in a thread.
struct PipeReader {
    int ReadEnd = -1;
    int KeepOpen = -1;  // a writer of our own, so the reader sees no end before the command has written
    // The thread appends to this while it runs. Finish reads it after joining the thread, so no
    // lock is needed.
    QByteArray Got;
    std::thread Drain;
    explicit PipeReader(const std::string& fifo) {
        // Opening a pipe for reading normally waits for a writer. O_NONBLOCK makes it return at
        // once, and the writing end opened next then finds its reader and does not wait either.
        ReadEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        KeepOpen = ::open(fifo.c_str(), O_WRONLY);
        ::fcntl(ReadEnd, F_SETFL, 0);
        // The non-blocking flag has been cleared by now, so read waits for data instead of
        // failing. Draining in a thread matters because a pipe holds a limited amount: a command
        // with more output would block while the test waits for it to exit.
        Drain = std::thread([this] {
            char buffer[65536];
            ssize_t n = 0;
            while ((n = ::read(ReadEnd, buffer, sizeof buffer)) > 0) Got.append(buffer, static_cast<int>(n));
        });
    }
    // The order is fixed. Closing our own writer lets read return 0 once the command has closed
    // its end too; joining before that would wait for ever, and closing the reading end first
    // would take it away from the thread. Call it once, before the object is destroyed, since
    // destroying a std::thread that was not joined ends the program.
    QByteArray Finish() {
        ::close(KeepOpen);
        Drain.join();
        ::close(ReadEnd);
        return Got;
    }
};

TEST(CliOutputTargets, DevicesPipesAndStandardOutputAreWrittenInPlace) {
    Train train;
    // An ordinary file written by the same command serves as the measure for what must arrive
    // through the pipe and on standard output.
    const ProcessRun reference = RunIn({"curves", "loco.chk", "-o", "reference.csv"}, train.Dir.path());
    ASSERT_EQ(reference.Exit, 0) << reference.Err.toStdString();
    const QByteArray csv = ReadAll(train.Path("reference.csv"));
    ASSERT_TRUE(csv.startsWith("curve,position,"));

    const std::string node = Local(train.Path("null"));
    // Making a device node usually needs root. Without that right the row for it is left out below
    // and the others still run.
    const bool nodeMade = ::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    if (!nodeMade) std::cout << "[  SKIPPED ] a device node made here: mknod needs root\n";
    ASSERT_EQ(::mkfifo(Local(train.Path("pipe")).c_str(), 0600), 0);

    struct Case {
        const char* Title;
        const char* Command;
        QString Output;
        bool Pipe;                 // read through a PipeReader on "pipe"
        const char* Type;          // what the output still is afterwards
    };
    std::vector<Case> cases = {
        {"/dev/null, a plot", "plot", QStringLiteral("/dev/null"), false, "character device"},
        {"/dev/null, curves", "curves", QStringLiteral("/dev/null"), false, "character device"},
        {"a named pipe with a reader, curves", "curves", train.Path("pipe"), true, "named pipe"},
        {"a named pipe with a reader, a plot", "plot", train.Path("pipe"), true, "named pipe"},
        {"standard output, curves", "curves", QStringLiteral("-"), false, nullptr},
        {"standard output, a plot", "plot", QStringLiteral("-"), false, nullptr},
    };
    if (nodeMade) cases.push_back({"a device node made here", "plot", train.Path("null"), false, "character device"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        std::unique_ptr<PipeReader> reader;
        // The reader must be in place before the command starts, as a pipe without one is refused.
        // A new one is made per case, because Finish uses it up.
        if (c.Pipe) reader = std::make_unique<PipeReader>(Local(train.Path("pipe")));
        const ProcessRun run = RunIn({QString::fromUtf8(c.Command), "loco.chk", "-o", c.Output}, train.Dir.path());
        // Finish comes after the run, when the command has closed its end, so the thread sees the
        // end of the data.
        const QByteArray piped = reader ? reader->Finish() : QByteArray();
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();
        // The raw bytes are used for standard output because a PNG does not survive conversion to
        // text.
        const QByteArray& got = c.Pipe ? piped : run.RawOut;
        if (c.Pipe || c.Output == QLatin1String("-")) {
            if (std::string(c.Command) == "curves") {
                // The CSV has to match the reference byte for byte, so neither a message nor a
                // lost block would pass.
                EXPECT_EQ(got, csv);
            } else {
                EXPECT_FALSE(QImage::fromData(got, "PNG").isNull()) << "the chart arrives whole, as PNG";
            }
        }
        if (c.Type) {
            struct stat st {};
            // lstat looks at the name itself without following a link. A program that wrote a
            // temporary file and renamed it over the target would leave a regular file here, and
            // the type would come out as other.
            ASSERT_EQ(::lstat(Local(c.Output).c_str(), &st), 0);
            const char* type = S_ISCHR(st.st_mode) ? "character device" : S_ISFIFO(st.st_mode) ? "named pipe" : "other";
            EXPECT_STREQ(type, c.Type);
        }
    }
    train.ExpectInputsUnchanged();
}

// These targets fail at different moments: the full device when data is written, the pipe, the
// folder and the missing folder when the output is opened. The pipe row also guards against a
// hang, since a plain open for writing would wait for a reader.
TEST(CliOutputTargets, FailuresNameTheSystemsReasonAndLeaveNothingBehind) {
    Train train;
    ASSERT_EQ(::mkfifo(Local(train.Path("pipe")).c_str(), 0600), 0);
    struct Case {
        const char* Title;
        QStringList Arguments;
        const char* Words;
    };
    const Case cases[] = {
        {"a device that is full", {"plot", "loco.chk", "-o", "/dev/full"},
         "cannot write \"/dev/full\": No space left on device"},
        {"a named pipe nobody reads", {"curves", "loco.chk", "-o", "pipe"},
         "cannot write \"pipe\": no program is reading"},
        {"a folder", {"curves", "loco.chk", "-o", "."}, "cannot write \".\": Is a directory"},
        {"a missing folder", {"plot", "loco.chk", "-o", "no/plot.svg"}, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        const ProcessRun run = RunIn(c.Arguments, train.Dir.path());
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.Exit, 1);
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.Words))) << run.Err.toStdString();
        // Counting the line ends makes sure the program's own message is the only one and that Qt
        // adds no warning.
        EXPECT_EQ(run.Err.count(QLatin1Char('\n')), 1) << "one line, no library noise: " << run.Err.toStdString();
    }
    // QDir::System is needed for the pipe to be listed. The list comes sorted by name, so it can
    // be compared as a whole, and a leftover file would show up as an extra entry.
    EXPECT_EQ(QDir(train.Dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System),
              (QStringList{"loco.chk", "pipe", "wagon.chk"}));
}

// A small file system filled to the last block: every format fails with the
// system's reason and leaves the old file as it was. Needs root to mount.
TEST(CliOutputTargets, AFullDiskKeepsTheOldFile) {
    Train train;
    const QString mountPoint = train.Path("small");
    ASSERT_TRUE(QDir().mkdir(mountPoint));
    // 64 KB is small enough to fill with a few blocks. Where mounting is not permitted, the test
    // is skipped and not failed.
    if (::mount("tmpfs", Local(mountPoint).c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "a small file system cannot be mounted here (needs root): " << std::strerror(errno);
    }
    // Declared after train, so it is destroyed first: the file system is unmounted before the
    // temporary folder is removed, also when an assertion leaves the test early.
    struct Unmount {
        std::string Point;
        ~Unmount() { ::umount(Point.c_str()); }
    } unmount{Local(mountPoint)};
    // The old files must exist before the disk is filled, as there would be no room for them
    // later.
    for (const char* name : {"old.png", "old.svg", "old.csv"}) {
        QFile old(mountPoint + QLatin1Char('/') + QString::fromUtf8(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    {
        QFile fill(mountPoint + QStringLiteral("/fill"));
        ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // QFile buffers its writes, so flush is what brings the lack of space to light. At 4096
        // bytes a block, 64 KB holds sixteen at most, and the loop ends soon at the first write or
        // flush that fails.
        while (fill.write(block) == block.size() && fill.flush()) {
        }
    }
    for (const char* name : {"old.png", "old.svg", "old.csv"}) {
        SCOPED_TRACE(name);
        const QString out = QStringLiteral("small/") + QString::fromUtf8(name);
        const bool csv = QString::fromUtf8(name).endsWith(QLatin1String(".csv"));
        const ProcessRun run = RunIn({csv ? "curves" : "plot", "loco.chk", "-o", out}, train.Dir.path());
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.Exit, 1);
        EXPECT_TRUE(run.Err.contains(QStringLiteral("No space left on device"))) << run.Err.toStdString();
        EXPECT_EQ(run.Err.count(QLatin1Char('\n')), 1) << run.Err.toStdString();
        // The old content must survive whole, so the program may not truncate the target before
        // the new data is safely stored.
        EXPECT_EQ(ReadAll(mountPoint + QLatin1Char('/') + QString::fromUtf8(name)), QByteArray("old"));
    }
    // QDir::Hidden is included so that a temporary file whose name starts with a dot would be
    // found as well.
    EXPECT_EQ(QDir(mountPoint).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              (QStringList{"fill", "old.csv", "old.png", "old.svg"}));
}

// A socket bound at path for as long as it lives.
struct BoundSocket {
    // Stays -1 when binding fails, so the test can check it before relying on the socket.
    int Fd = -1;
    explicit BoundSocket(const std::string& path) {
        Fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The structure was zeroed and one byte is kept back, so the path ends with a zero byte
        // even if it fills the field.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::bind(Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(Fd);
            Fd = -1;
        }
    }
    // Closing does not remove the name from the folder; that goes when the temporary folder is
    // deleted.
    ~BoundSocket() {
        if (Fd >= 0) ::close(Fd);
    }
};

// Inputs that are not files, or far too large, are each refused at once with
// the reason, by every command and by the window's Load; none is read.
TEST(CliInputs, WhatIsNotAFileIsRefusedAtOnceWithTheReason) {
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
    ASSERT_EQ(::mkfifo(Local(path("pipe.chk")).c_str(), 0600), 0);
    // Both devices deliver data without end, so a program that read them to the end would run into
    // the time limit. Reached through links named .chk, they look like ordinary inputs until the
    // target is examined.
    ASSERT_EQ(::symlink("/dev/zero", Local(path("zero.chk")).c_str()), 0);
    ASSERT_EQ(::symlink("/dev/urandom", Local(path("random.chk")).c_str()), 0);
    ASSERT_TRUE(QDir().mkdir(path("folder.chk")));
    const BoundSocket socket(Local(path("socket.chk")));
    ASSERT_GE(socket.Fd, 0);
    {
        // A sparse file: large on paper, nothing on disk.
        QFile huge(path("huge.chk"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // Resizing sets the length without writing data. 300 x 1024 x 1024 bytes is 300 MB, above
        // the limit of 256 MB that the expected message names.
        ASSERT_TRUE(huge.resize(qint64{300} * 1024 * 1024));
    }
    struct Case {
        const char* File;
        const char* Reason;
    };
    const Case cases[] = {
        {"pipe.chk", "it is a named pipe, not a file"},
        {"zero.chk", "it is a character device, not a file"},
        {"random.chk", "it is a character device, not a file"},
        {"folder.chk", "it is a folder, not a file"},
        {"socket.chk", "it is a socket, not a file"},
        {"huge.chk", "it is 300 MB, more than the 256 MB a characteristics file may have"},
    };
    const QString window = QStringLiteral(ROLVEGA_WINDOW);
    for (const Case& c : cases) {
        const QString file = QString::fromUtf8(c.File);
        // For the pipe this builds: pipe.chk: error: cannot open "pipe.chk": it is a named pipe,
        // not a file [code -8].
        const QString line = file + QStringLiteral(": error: cannot open \"") + file + QStringLiteral("\": ") +
                             QString::fromUtf8(c.Reason) + QStringLiteral(" [code -8]\n");
        struct Run {
            const char* Title;
            QStringList Arguments;
            QString Program;
            bool OnStandardOutput;
        };
        // The same refusal is expected from five ways of loading. For check it is the result and
        // goes to standard output; for the others it is an error and goes to standard error.
        const Run runs[] = {
            {"check", {"check", file}, QStringLiteral(ROLVEGA_CLI), true},
            {"dump", {"dump", file}, QStringLiteral(ROLVEGA_CLI), false},
            {"plot", {"plot", file, "-o", "out.png"}, QStringLiteral(ROLVEGA_CLI), false},
            {"curves", {"curves", file, "-o", "out.csv"}, QStringLiteral(ROLVEGA_CLI), false},
            {"the window's Load", {"--screenshot", "out.png", file}, window, false},
        };
        for (const Run& r : runs) {
            SCOPED_TRACE(std::string(c.File) + ", " + r.Title);
            const ProcessRun run = RunIn(r.Arguments, dir.path(), QString(), r.Program);
            ASSERT_TRUE(run.Finished) << "no answer: the program hangs";
            EXPECT_EQ(run.Exit, 1);
            const QString said = r.OnStandardOutput ? run.Out : run.Err;
            EXPECT_TRUE(said.contains(line)) << said.toStdString();
            // Checked after each run, so a command that created its output before looking at the
            // input would be caught.
            EXPECT_FALSE(QFile::exists(path("out.png")));
        }
    }
}

// A file name holding a newline or an escape stays on its one line, shown
// as \xNN, whatever the command answers.
TEST(CliNames, ControlCharactersInNamesAreShownEscapedOnEveryPath) {
    QTemporaryDir dir;
    const QString odd = QStringLiteral("two\nlines\x1b.chk");
    // The doubled backslashes make this the visible text: a line feed becomes the four characters
    // \x0A and an escape \x1B, with capital hex digits.
    const QString shown = QStringLiteral("two\\x0Alines\\x1B.chk");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ROLVEGA_EXAMPLES "loco_ep3000.chk"), dir.filePath(odd)));
    struct Case {
        const char* Title;
        QStringList Arguments;
        bool OnStandardOutput;
        QString Line;
    };
    // The rows put the odd name in each place where a message can repeat it: a result, a failed
    // load, a rejected suffix, a failed write and a refused overwrite.
    const Case cases[] = {
        {"check, loaded", {"check", odd}, true,
         shown + QStringLiteral(": ok (train, ElectricSeriesMotor, 4 axles, 80 t)")},
        {"check, missing", {"check", QStringLiteral("no\n") + odd}, true,
         QStringLiteral("no\\x0A") + shown + QStringLiteral(": error: cannot open")},
        {"plot, a wrong suffix", {"plot", odd, "-o", QStringLiteral("a\nb.jpg")}, false,
         QStringLiteral("rolvega-cli: the plot is written as .png or .svg, the chart also as .pdf, not 'a\\x0Ab.jpg'")},
        {"curves, cannot write", {"curves", odd, "-o", QStringLiteral("no\nfolder/c.csv")}, false,
         QStringLiteral("rolvega-cli: cannot write \"no\\x0Afolder/c.csv\": No such file or directory")},
        {"curves over the input", {"curves", odd, "-o", odd}, false,
         QStringLiteral("rolvega-cli: will not write \"") + shown + QStringLiteral("\": it is the input file")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        const ProcessRun run = RunIn(c.Arguments, dir.path());
        ASSERT_TRUE(run.Finished);
        const QString said = c.OnStandardOutput ? run.Out : run.Err;
        EXPECT_TRUE(said.startsWith(c.Line)) << said.toStdString();
        // An unescaped newline in a name would raise this count. On standard error one line is
        // expected, plus one for a hint containing "Try ", so a message with such a hint has two
        // line ends and one without has one.
        EXPECT_EQ(said.count(QLatin1Char('\n')), c.OnStandardOutput ? 1 : said.count(QStringLiteral("Try ")) + 1)
            << said.toStdString();
    }
}

}  // namespace
