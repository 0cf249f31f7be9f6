// The save dialogs of both windows: the folder they open in (the last one
// saved to, else the documents or home folder, never one that cannot be
// written), the name they suggest from the train, the one rule for a name
// without a suffix, and a failed save asked again where the user left it.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

#include <deque>
#include <utility>

#include "tests/window/window_test_support.h"
#include "window/run_window.h"
#include "window/save_dialog.h"

namespace {

QString Example(const char* name) { return QStringLiteral(ROLVEGA_EXAMPLES) + QString::fromUtf8(name); }

// A home folder of the test's own for the time of a test: the user's
// documents folder is looked for in it.
class TemporaryHome {
public:
    TemporaryHome() : home_(qgetenv("HOME")), config_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("HOME", folder.path().toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");  // the documents folder as the home folder's settings name it
    }
    ~TemporaryHome() {
        qputenv("HOME", home_);
        if (config_.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", config_);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;
    QTemporaryDir folder;

private:
    QByteArray home_;
    QByteArray config_;
};

class SaveDialogTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        requests.clear();
        answers.clear();
        form->SetSaveChooser([this](const SaveRequest& request) { return Answer(request); });
    }
    std::optional<SaveChoice> Answer(const SaveRequest& request) {
        requests.push_back(request);
        if (answers.empty()) return std::nullopt;
        const bool chosen = answers.front().has_value();
        const SaveChoice answer = chosen ? *answers.front() : SaveChoice{};
        answers.pop_front();
        if (!chosen) return std::nullopt;
        return answer;
    }
    static QString FolderOf(const SaveRequest& request) { return QFileInfo(request.Start).absolutePath(); }
    static QString NameOf(const SaveRequest& request) { return QFileInfo(request.Start).fileName(); }

    std::vector<SaveRequest> requests;
    std::deque<std::optional<SaveChoice>> answers;
};

TEST(SaveDialogRules, ANameWithoutASuffixOfTheDialogGetsTheChosenFiltersOne) {
    const SaveRequest chart = MakeSaveRequest(SaveKind::Chart, QStringLiteral("/f"), QStringLiteral("loco"));
    const SaveRequest summary = MakeSaveRequest(SaveKind::Summary, QStringLiteral("/f"), QStringLiteral("loco"));
    struct Case {
        const SaveRequest* Request;
        const char* Name;
        std::size_t Filter;
        const char* Saved;
    };
    const Case cases[] = {
        {&chart, "/f/a", 0, "/f/a.png"},
        {&chart, "/f/a", 1, "/f/a.svg"},
        {&chart, "/f/a", 2, "/f/a.pdf"},
        {&chart, "/f/a.PNG", 2, "/f/a.PNG"},        // a suffix of the dialog's, in any case, is kept
        {&chart, "/f/a.svg", 0, "/f/a.svg"},        // also when another filter is chosen
        {&chart, "/f/a.jpg", 0, "/f/a.jpg.png"},    // a suffix of no filter is part of the name
        {&chart, "/f/v1.2", 1, "/f/v1.2.svg"},
        {&chart, "/f/a", 7, "/f/a.png"},            // a filter the dialog has not: the first
        {&summary, "/f/s", 1, "/f/s.json"},
        {&summary, "/f/s.JSON", 0, "/f/s.JSON"},
        {&summary, "/f/s.csv", 0, "/f/s.csv.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(NameWithSuffix(*c.Request, SaveChoice{QString::fromUtf8(c.Name), c.Filter}), QString::fromUtf8(c.Saved));
    }
}

TEST(SaveDialogRules, OnlyFoldersThatCanBeWrittenAreStartedIn) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("file"));
    QFile(file).open(QIODevice::WriteOnly);
    const QString readOnly = folder.filePath(QStringLiteral("samples"));
    ASSERT_TRUE(QDir().mkdir(readOnly));
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    EXPECT_TRUE(WritableFolder(folder.path()));
    EXPECT_FALSE(WritableFolder(folder.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(WritableFolder(file));
    EXPECT_FALSE(WritableFolder(QString()));
    // As an installed user's samples folder is (root writes everywhere).
    if (geteuid() != 0) {
        EXPECT_FALSE(WritableFolder(readOnly));
    }
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The last folder saved to while it can be written; then the documents
    // folder, the home folder.
    TemporaryHome home;
    SaveFolder saves;
    EXPECT_EQ(saves.Folder(), home.folder.path()) << "no documents folder: home";
    const QString documents = home.folder.filePath(QStringLiteral("Documents"));
    ASSERT_TRUE(QDir().mkdir(documents));
    EXPECT_EQ(saves.Folder(), documents);
    const QString last = folder.filePath(QStringLiteral("last"));
    ASSERT_TRUE(QDir().mkdir(last));
    QFile(last + QStringLiteral("/chart.png")).open(QIODevice::WriteOnly);
    saves.Saved(last + QStringLiteral("/chart.png"));
    EXPECT_EQ(saves.Folder(), last);
    saves.Saved(QStringLiteral("/dev/null"));  // a device written in place is no folder to go back to
    EXPECT_EQ(saves.Folder(), last);
    ASSERT_TRUE(QDir(last).removeRecursively());
    EXPECT_EQ(saves.Folder(), documents) << "the last folder is gone";
}

TEST_F(SaveDialogTest, TheFirstSaveOpensInTheDocumentsFolderWithANameFromTheTrainAndTheNextWhereTheLastWent) {
    TemporaryHome home;
    const QString documents = home.folder.filePath(QStringLiteral("Documents"));
    ASSERT_TRUE(QDir().mkdir(documents));
    ASSERT_TRUE(form->LoadFiles({Example("loco_ep3000.chk"), Example("wagon_freight.chk")}));

    form->SaveChartAction->trigger();
    form->SavePlotAction->trigger();
    form->ExportCurvesAction->trigger();
    ASSERT_EQ(requests.size(), 3u);
    struct Expected {
        SaveKind Kind;
        const char* Name;
        std::size_t Filters;
    };
    const Expected expected[] = {
        {SaveKind::Chart, "loco_ep3000_chart.png", 3},
        {SaveKind::Plot, "loco_ep3000_plot.png", 2},
        {SaveKind::Curves, "loco_ep3000_curves.csv", 1},
    };
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(expected[i].Name);
        EXPECT_EQ(requests[i].Kind, expected[i].Kind);
        EXPECT_EQ(FolderOf(requests[i]), documents) << "never the samples folder the train came from";
        EXPECT_EQ(NameOf(requests[i]), QString::fromUtf8(expected[i].Name));
        EXPECT_EQ(requests[i].Filters.size(), expected[i].Filters);
        EXPECT_EQ(requests[i].Filter, 0u);
    }

    // Saved elsewhere, with a name typed without a suffix and SVG chosen.
    QTemporaryDir elsewhere;
    answers.push_back(SaveChoice{elsewhere.filePath(QStringLiteral("mine")), 1});
    form->SaveChartAction->trigger();
    const QString saved = elsewhere.filePath(QStringLiteral("mine.svg"));
    EXPECT_TRUE(QFile(saved).open(QIODevice::ReadOnly));
    EXPECT_EQ(form->StatusLine->text(), QStringLiteral("Chart saved to ") + saved);
    EXPECT_TRUE(reports.empty());

    // Every dialog opens there now, the run window's too.
    form->ExportCurvesAction->trigger();
    EXPECT_EQ(FolderOf(requests.back()), elsewhere.path());
    EXPECT_EQ(NameOf(requests.back()), QStringLiteral("loco_ep3000_curves.csv"));
    form->RunAction->trigger();
    TRunWindow* window = form->RunWindow();
    ASSERT_NE(window, nullptr);
    while (window->Running()) QCoreApplication::processEvents();
    window->SetSaveChooser([this](const SaveRequest& request) { return Answer(request); });
    EXPECT_FALSE(window->SaveDiagrams());
    EXPECT_FALSE(window->SaveSeries());
    EXPECT_FALSE(window->SaveSummary());
    const char* runNames[] = {"loco_ep3000_run.png", "loco_ep3000_run.csv", "loco_ep3000_summary.txt"};
    ASSERT_EQ(requests.size(), 8u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(FolderOf(requests[5 + i]), elsewhere.path());
        EXPECT_EQ(NameOf(requests[5 + i]), QString::fromUtf8(runNames[i]));
    }
}

TEST_F(SaveDialogTest, AFailedSaveSaysWhyAndOpensTheDialogAgainAtTheChoice) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Load(Fixture("window_loco.chk"));
    const QString missing = folder.filePath(QStringLiteral("no/such/chart"));
    const QString good = folder.filePath(QStringLiteral("chart"));
    answers.push_back(SaveChoice{missing, 2});
    answers.push_back(SaveChoice{good, 2});
    form->SaveChartAction->trigger();

    ASSERT_EQ(requests.size(), 2u);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(reports[0].Text.startsWith(QStringLiteral("Cannot write \"") + missing + QStringLiteral(".pdf\"")))
        << reports[0].Text.toStdString();
    EXPECT_TRUE(reports[0].Text.contains(QStringLiteral("No such file or directory"))) << reports[0].Text.toStdString();
    EXPECT_EQ(requests[1].Start, missing + QStringLiteral(".pdf")) << "the choice is kept";
    EXPECT_EQ(requests[1].Filter, 2u);
    EXPECT_TRUE(QFile::exists(good + QStringLiteral(".pdf")));
    EXPECT_EQ(form->StatusLine->text(), QStringLiteral("Chart saved to ") + good + QStringLiteral(".pdf"));

    // Cancelled after a failure: nothing saved, the status line as it was.
    const QString status = form->StatusLine->text();
    answers.push_back(SaveChoice{missing, 0});
    form->SavePlotAction->trigger();
    EXPECT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].Start, missing + QStringLiteral(".png"));
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(form->StatusLine->text(), status);

    // The run window says why in its readout, and asks again.
    form->RunAction->trigger();
    TRunWindow* window = form->RunWindow();
    ASSERT_NE(window, nullptr);
    while (window->Running()) QCoreApplication::processEvents();
    std::vector<QString> readouts;
    window->SetSaveChooser([&](const SaveRequest& request) {
        readouts.push_back(window->Readout->text());
        return Answer(request);
    });
    answers.push_back(SaveChoice{missing, 1});
    EXPECT_FALSE(window->SaveSummary());
    ASSERT_EQ(readouts.size(), 2u);
    EXPECT_TRUE(readouts[1].startsWith(QStringLiteral("Not saved: cannot write \"") + missing + QStringLiteral(".json\"")))
        << readouts[1].toStdString();
    EXPECT_EQ(requests.back().Start, missing + QStringLiteral(".json"));
    EXPECT_EQ(requests.back().Filter, 1u);
}

}  // namespace
