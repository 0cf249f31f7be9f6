// The rolvega program on the command line: its help and version, the choice
// between a window and a picture drawn without a display, and where that
// picture goes.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include "tests/window/process_run.h"
#include "tests/window/window_test_support.h"

namespace {

// QStringLiteral takes a literal only, so the build has to define this macro, like the other
// ROLVEGA_ ones here, as a quoted string. The tests start the program as a process and judge it by
// its exit code, its two output streams and the files it leaves.
const QString Window = QStringLiteral(ROLVEGA_WINDOW);

// Nothing is put between folder and name, so the folder macro has to end with a separator.
QString Example(const char* name) { return QStringLiteral(ROLVEGA_EXAMPLES) + QString::fromUtf8(name); }

TEST(WindowProgram, HelpListsTheRealOptionsAndHidesTheTestOnes) {
    const ProcessRun help = RunProgram(Window, {QStringLiteral("--help")});
    EXPECT_EQ(help.Exit, 0) << help.Err.toStdString();
    // Each entry is matched as a plain substring, spacing and value name included, so rewording an
    // option's help entry fails here.
    for (const char* shown : {"--watch", "-o, --output <file.png>", "--version", "--help", "FILE.chk"}) {
        EXPECT_TRUE(help.Out.contains(QString::fromUtf8(shown))) << shown << "\n" << help.Out.toStdString();
    }
    for (const char* hidden : {"--screenshot", "--quit-after-first-paint"}) {
        EXPECT_FALSE(help.Out.contains(QString::fromUtf8(hidden))) << hidden;
    }

    const ProcessRun version = RunProgram(Window, {QStringLiteral("--version")});
    EXPECT_EQ(version.Exit, 0);
    EXPECT_TRUE(version.Out.startsWith(QStringLiteral("rolvega "))) << version.Out.toStdString();

    const ProcessRun unknown = RunProgram(Window, {QStringLiteral("--frobnicate")});
    // 2 stands for a command line that was not understood, apart from the 1 expected below for a
    // picture that cannot be written.
    EXPECT_EQ(unknown.Exit, 2);  // as for rolvega-cli
    EXPECT_TRUE(unknown.Err.contains(QStringLiteral("frobnicate"))) << unknown.Err.toStdString();
    EXPECT_TRUE(unknown.Err.contains(QStringLiteral("--help"))) << unknown.Err.toStdString();
}

TEST(WindowProgram, WithoutADisplayThePictureGoesWhereAskedOrWhereTheUserIs) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString shunter = Example("shunter_dumb.chk");
    // No platform chosen and no display: Qt's own fallback ends at the offscreen platform.
    const QList<QPair<QString, QString>> noDisplay = {
        {QStringLiteral("QT_QPA_PLATFORM"), QString()},
        {QStringLiteral("DISPLAY"), QString()},
        {QStringLiteral("WAYLAND_DISPLAY"), QString()},
    };
    // Picture holds a full path even where the argument is relative, because it serves both to
    // find the file and to match the path the program prints.
    struct Case {
        const char* Title;
        QStringList Arguments;
        QString WorkingDirectory;
        QString Picture;  // where the picture must be
    };
    const QString sourceFolder = QStringLiteral(ROLVEGA_SOURCE_DIR "/tests/fixtures");
    // The last two cases pass the same single argument and differ only in the working directory,
    // so that alone must move the picture from there to the temporary folder. In the second case
    // rel.png, started in folder, must end up as folder/rel.png.
    const Case cases[] = {
        {"-o",
         {QStringLiteral("-o"), folder.filePath(QStringLiteral("asked.png")), shunter},
         folder.path(),
         folder.filePath(QStringLiteral("asked.png"))},
        {"--output relative to the user's folder",
         {QStringLiteral("--output=rel.png"), shunter},
         folder.path(),
         folder.filePath(QStringLiteral("rel.png"))},
        {"the user's folder", {shunter}, folder.path(), folder.filePath(QStringLiteral("rolvega-plot.png"))},
        {"started in the source tree: the temporary folder",
         {shunter},
         sourceFolder,
         QDir(QDir::tempPath()).filePath(QStringLiteral("rolvega-plot.png"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        // A picture left by an earlier run, likely in the shared temporary folder, would otherwise
        // pass the size check although this run wrote nothing.
        QFile::remove(c.Picture);
        const ProcessRun run = RunProgram(Window, c.Arguments, c.WorkingDirectory, noDisplay);
        EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.contains(QStringLiteral("no display"))) << run.Out.toStdString();
        EXPECT_TRUE(run.Out.contains(QStringLiteral("Plot written to ") + c.Picture)) << run.Out.toStdString();
        // A missing or undecodable file gives a null QImage of size 0 x 0, so this one comparison
        // covers existence, format and dimensions.
        EXPECT_EQ(QImage(c.Picture).size(), QSize(945, 521));
        EXPECT_FALSE(run.Err.contains(QStringLiteral("qt.qpa"))) << "the platforms tried stay quiet";
    }
    // The last case ran in this folder. Finding its picture in the temporary folder does not rule
    // out a second copy here.
    EXPECT_FALSE(QFile::exists(sourceFolder + QStringLiteral("/rolvega-plot.png")));

    // "-" is standard output, and the words go to the error stream.
    const ProcessRun piped = RunProgram(Window, {QStringLiteral("-o"), QStringLiteral("-"), shunter}, {}, noDisplay);
    EXPECT_EQ(piped.Exit, 0) << piped.Err.toStdString();
    // The raw bytes are decoded, since PNG data does not survive conversion to text. A message
    // printed ahead of the picture would spoil the PNG signature and give a null image.
    EXPECT_EQ(QImage::fromData(piped.RawOut, "PNG").size(), QSize(945, 521));
    EXPECT_TRUE(piped.Err.contains(QStringLiteral("Plot written to -"))) << piped.Err.toStdString();

    // A picture that cannot be written is an error, not a file elsewhere.
    const ProcessRun unwritable =
        RunProgram(Window, {QStringLiteral("-o"), folder.filePath(QStringLiteral("no/such/folder/p.png")), shunter}, {},
                   noDisplay);
    EXPECT_EQ(unwritable.Exit, 1);
    EXPECT_TRUE(unwritable.Err.contains(QStringLiteral("cannot write"))) << unwritable.Err.toStdString();
}

// cmake --install puts the program, its samples and its desktop files where
// the desktop looks for them, and they fit together.
TEST(WindowProgram, InstallsADesktopEntryWithItsIconAndTheFileTypeOfChkFiles) {
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    // --install copies what the build tree already holds and compiles nothing, so the programs
    // must be built before this test runs. --prefix replaces the configured destination, which
    // keeps the installation inside the temporary folder.
    const ProcessRun install = RunProgram(
        QStringLiteral(ROLVEGA_CMAKE),
        {QStringLiteral("--install"), QStringLiteral(ROLVEGA_BINARY_DIR), QStringLiteral("--prefix"), prefix.path()});
    ASSERT_EQ(install.Exit, 0) << install.Out.toStdString() << install.Err.toStdString();
    const QDir root(prefix.path());
    const QString entry = root.filePath(QStringLiteral("share/applications/rolvega.desktop"));
    for (const char* file : {"bin/rolvega", "bin/rolvega-cli", "share/applications/rolvega.desktop",
                             "share/icons/hicolor/scalable/apps/rolvega.svg", "share/mime/packages/rolvega.xml",
                             "share/rolvega/examples/loco_ep3000.chk"}) {
        EXPECT_TRUE(QFileInfo::exists(root.filePath(QString::fromUtf8(file)))) << file;
    }

    // The entry names the installed icon and the installed file type.
    QFile entryFile(entry);
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(entryFile.readAll());
    // The line breaks on both sides make this a whole-line match: Icon=rolvega.svg would fail. The
    // bare name is what the icon theme resolves to the installed rolvega.svg.
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=rolvega\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nMimeType=application/x-rolvega-characteristics;\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=rolvega %F\n")));

    // The shared MIME database takes the type: *.chk is a characteristics file.
    const QString updateMime = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    // Without the tool only this block is left out, and the checks after it still run.
    if (!updateMime.isEmpty()) {
        const ProcessRun update = RunProgram(updateMime, {root.filePath(QStringLiteral("share/mime"))});
        EXPECT_EQ(update.Exit, 0) << update.Err.toStdString();
        QFile globs(root.filePath(QStringLiteral("share/mime/globs2")));
        ASSERT_TRUE(globs.open(QIODevice::ReadOnly | QIODevice::Text));
        // A globs2 line reads weight:type:pattern, so starting the match at the first colon leaves
        // the weight open. The type must be spelled as in the entry's MimeType, or the desktop
        // would not connect *.chk files with the program.
        EXPECT_TRUE(QString::fromUtf8(globs.readAll())
                        .contains(QStringLiteral(":application/x-rolvega-characteristics:*.chk")));
    }

    // The installed program finds the installed samples.
    QTemporaryDir elsewhere;
    // No file is named and the working directory is empty, so a sample cannot turn up by way of
    // the current folder.
    const ProcessRun headless = RunProgram(root.filePath(QStringLiteral("bin/rolvega")), {}, elsewhere.path());
    EXPECT_EQ(headless.Exit, 0) << headless.Err.toStdString();
    EXPECT_TRUE(
        headless.Out.contains(QDir::cleanPath(root.filePath(QStringLiteral("share/rolvega/examples/loco_ep3000.chk")))))
        << headless.Out.toStdString();

    // This check comes last because GTEST_SKIP leaves the test function at once, and anything
    // placed after it would go unchecked on machines without the validator.
    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validate.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed (scripts/install-deps.sh installs it)";
    const ProcessRun valid = RunProgram(validate, {entry});
    EXPECT_EQ(valid.Exit, 0) << valid.Out.toStdString() << valid.Err.toStdString();
    // The validator can print hints and still exit with 0, so the exit code alone is not enough.
    EXPECT_TRUE(valid.Out.isEmpty() && valid.Err.isEmpty()) << "not even a hint: " << valid.Out.toStdString();
}

}  // namespace
