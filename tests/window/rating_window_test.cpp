// The rating window as a user meets it: the Run window's Rate… rates its
// train on a thread of its own, with the same table as rolvega-cli rating; a
// rating can be cancelled and keeps the gradients rated whole; the table and
// the chart can be saved; a train without a locomotive or a wagon is refused.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include "run/rating.h"
#include "tests/run/run_test_support.h"
#include "tests/window/window_test_support.h"
#include "window/rating_window.h"
#include "window/run_window.h"

namespace {

QByteArray ReadAllOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sample locomotive with one freight wagon loaded to 80 t.
struct SampleTrain {
    std::unique_ptr<TMoverParameters> Loco = run_support::LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    std::unique_ptr<TMoverParameters> Wagon = run_support::LoadedFreightWagon(ROLVEGA_EXAMPLES);
    std::vector<const TMoverParameters*> Records() const { return {Loco.get(), Wagon.get()}; }
};

void WaitForRating(TRatingWindow& window) {
    if (!window.Rating()) return;
    QSignalSpy finished(&window, &TRatingWindow::RatingFinished);
    ASSERT_TRUE(finished.wait(120000));
}

// On 40 ‰ over 50 m, by hand: eight wagons of 80 t and the 80 t locomotive
// need 720 t · 9.81 · (40 + 2.5) ‰ = 300 kN to start, nine 334 kN; the
// locomotive gives 309 kN within its relay's margin. The window's table is
// the command line's, and its files are the command line's too.
TEST(RatingWindow, RatesTheRunWindowsTrainAsTheCommandLineDoes) {
    SampleTrain train;
    ASSERT_TRUE(train.Loco && train.Wagon);
    TRunWindow run(train.Records(), nullptr);
    TRatingWindow* window = run.OpenRating();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(run.OpenRating(), window) << "one rating window per run window";
    EXPECT_TRUE(window->Refusal().isEmpty());
    EXPECT_TRUE(window->TrainLabel->text().contains(QStringLiteral("loco_ep3000")));
    EXPECT_TRUE(window->TrainLabel->text().contains(QStringLiteral("80.0 t"))) << window->TrainLabel->text().toStdString();
    window->FromGradient->setValue(40.0);
    window->ToGradient->setValue(40.0);
    window->StepGradient->setValue(1.0);
    window->Length->setValue(50.0);
    QTest::mouseClick(window->RateButton, Qt::LeftButton);
    EXPECT_TRUE(window->Rating());
    EXPECT_FALSE(window->RateButton->isEnabled());
    WaitForRating(*window);
    ASSERT_FALSE(window->Rating());
    ASSERT_EQ(window->Cells().size(), 1u);
    const RatingCell& cell = window->Cells().front();
    EXPECT_EQ(cell.Wagons, 8);
    EXPECT_EQ(cell.Limit, "relay current");
    EXPECT_DOUBLE_EQ(cell.TrailingTonnes, 640.0);

    // The same rating on this thread, as rolvega-cli rating makes it.
    RatingSettings settings;
    settings.FromPermille = 40.0;
    settings.ToPermille = 40.0;
    settings.StepPermille = 1.0;
    settings.LengthM = 50.0;
    const std::vector<const TMoverParameters*> locomotives{train.Loco.get()};
    const std::vector<RatingCell> cli = RateTonnage(locomotives, *train.Wagon, settings);
    const std::vector<std::string> locoFiles{train.Loco->CharacteristicsPath};
    EXPECT_EQ(window->TableView->toPlainText().toStdString(),
              RatingTableText(locoFiles, train.Wagon->CharacteristicsPath, settings, cli));
    EXPECT_TRUE(window->SaveTableButton->isEnabled());
    EXPECT_TRUE(window->SaveChartButton->isEnabled());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString table = dir.filePath(QStringLiteral("rating"));
    const QString chart = dir.filePath(QStringLiteral("rating.svg"));
    std::vector<SaveKind> asked;
    window->SetSaveChooser([&](const SaveRequest& request) -> std::optional<SaveChoice> {
        asked.push_back(request.Kind);
        return SaveChoice{request.Kind == SaveKind::RatingTable ? table : chart, 0};
    });
    ASSERT_TRUE(window->SaveTable());
    EXPECT_EQ(ReadAllOf(table + QStringLiteral(".csv")).toStdString(), RatingTableCsv(cli)) << "the suffix is added";
    ASSERT_TRUE(window->SaveChart());
    EXPECT_TRUE(ReadAllOf(chart).contains("<title>limited by relay current</title>"));
    EXPECT_EQ(asked, (std::vector<SaveKind>{SaveKind::RatingTable, SaveKind::RatingChart}));
}

// Cancel stops the rating's thread at once and says how far it came;
// closing the window while a rating goes stops it too. (That a stopped
// rating keeps the gradients it rated whole is the rating's own test.)
TEST(RatingWindow, CancelAndCloseStopTheRatingAtOnce) {
    SampleTrain train;
    ASSERT_TRUE(train.Loco && train.Wagon);
    TRatingWindow window(train.Records(), nullptr);
    window.FromGradient->setValue(0.0);
    window.ToGradient->setValue(30.0);
    window.StepGradient->setValue(5.0);
    window.MinSpeed->setValue(20.0);
    window.StartRating();
    ASSERT_TRUE(window.Rating());
    EXPECT_TRUE(window.CancelButton->isEnabled());
    QTest::mouseClick(window.CancelButton, Qt::LeftButton);
    EXPECT_FALSE(window.Rating());
    EXPECT_TRUE(window.Cells().empty()) << "0 ‰ with up to 132 wagons takes far longer than a click";
    EXPECT_TRUE(window.TableView->toPlainText().contains(QStringLiteral("Cancelled after 0 of 7 gradients")))
        << window.TableView->toPlainText().toStdString();
    EXPECT_TRUE(window.RateButton->isEnabled());
    EXPECT_FALSE(window.CancelButton->isEnabled());
    EXPECT_FALSE(window.SaveTableButton->isEnabled());
    window.StartRating();
    ASSERT_TRUE(window.Rating());
    window.close();
    EXPECT_FALSE(window.Rating());
    // Esc closes it as the Run window closes, and stops a rating under way.
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.StartRating();
    ASSERT_TRUE(window.Rating());
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.Rating());
}

TEST(RatingWindow, ATrainWithoutLocomotiveOrWagonIsRefused) {
    SampleTrain train;
    ASSERT_TRUE(train.Loco && train.Wagon);
    struct Case {
        const char* name;
        std::vector<const TMoverParameters*> records;
        const char* phrase;
    };
    const Case cases[] = {
        {"a wagon at the front", {train.Wagon.get(), train.Loco.get()}, "its front vehicle has no motors"},
        {"the locomotive alone", {train.Loco.get()}, "no wagon behind its locomotives"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRatingWindow window(c.records, nullptr);
        EXPECT_TRUE(window.Refusal().contains(QString::fromUtf8(c.phrase))) << window.Refusal().toStdString();
        EXPECT_FALSE(window.RateButton->isEnabled());
        window.StartRating();
        EXPECT_FALSE(window.Rating());
    }
}

}  // namespace
