// What the window keeps of a train through later loads and reloads: every
// vehicle's warnings on the bar, however the files came (Load, the command
// line, a drop); after a reload of an edited file, the largest change of the
// curves in the status line, checked against plot runs of both files, and
// the curves before the reload as faint ghosts on screen only, never in the
// picture or its saved image.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <QDir>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files/load_report.h"
#include "mover/load_diagnostics.h"
#include "mover/vehicle_load.h"
#include "plot/canvas.h"
#include "plot/plot.h"
#include "tests/window/process_run.h"
#include "tests/window/window_test_support.h"

namespace {

QString Example(const char* name) { return QStringLiteral(ROLVEGA_EXAMPLES) + QString::fromUtf8(name); }

std::string Local(const QString& name) { return QFile::encodeName(name).toStdString(); }

void Write(const QString& file, const QByteArray& text) {
    std::ofstream out(Local(file), std::ios::binary | std::ios::trunc);
    out.write(text.constData(), text.size());
}

// --- Plot runs of the files themselves, as `curves` gives their points -----

using Key = std::pair<PlotSample::CurveKind, std::int32_t>;
using Points = std::map<Key, std::vector<PlotSample>>;

struct KeepPoints : PlotSampleSink {
    Points Kept;
    void Add(const PlotSample& s) override { Kept[{s.Curve, s.Position}].push_back(s); }
};

// The points of the plot run of the train loaded afresh from the files,
// driving vehicle first.
Points PlotRunOf(const QStringList& files) {
    std::vector<std::unique_ptr<TMoverParameters>> train;
    for (const QString& file : files) {
        train.push_back(std::make_unique<TMoverParameters>());
        const char* name = train.size() == 1 ? "lokomotywa" : "wagon";
        const VehicleLoad load = LoadVehicleFile(*train.back(), Local(file), name);
        EXPECT_TRUE(load.Loaded()) << file.toStdString();
    }
    std::vector<TMoverParameters*> further;
    for (std::size_t i = 1; i < train.size(); ++i) further.push_back(train[i].get());
    KeepPoints keep;
    NullCanvas canvas(945, 521);
    DrawTractionPlot(canvas, {945, 521, 300000.0, 125.0}, *train.front(), further, MakePlotDefaults(),
                     PlotRailFriction, &keep);
    return keep.Kept;
}

std::string NameOf(const Key& key) {
    switch (key.first) {
        case PlotSample::CurveKind::Main: return "main position " + std::to_string(key.second);
        case PlotSample::CurveKind::Secondary: return "field-shunting step " + std::to_string(key.second);
        default: return "running resistance";
    }
}

struct Change {
    Key Curve;
    std::int64_t AtKmh = 0;
    double Old = 0.0;  // N
    double New = 0.0;  // N
};

// The largest |new − old| at a speed where both runs draw the curve, over
// the controller curves, or failing that over the running resistance; the
// first of equal ones in the runs' order. Nothing when neither changed.
// Up to the sample's Vmax, 125 km/h, the range the window compares.
std::optional<Change> LargestByHand(const Points& before, const Points& after) {
    for (const bool controller : {true, false}) {
        std::optional<Change> largest;
        for (const auto& [key, points] : before) {
            const bool isController =
                key.first == PlotSample::CurveKind::Main || key.first == PlotSample::CurveKind::Secondary;
            if (isController != controller || (!controller && key.first != PlotSample::CurveKind::Resistance)) continue;
            const auto found = after.find(key);
            if (found == after.end()) continue;
            for (std::size_t i = 0; i < points.size() && i < found->second.size(); ++i) {
                const PlotSample& a = points[i];
                const PlotSample& b = found->second[i];
                EXPECT_EQ(a.SpeedKmh, b.SpeedKmh);
                if (a.SpeedKmh > 125 || a.OverloadTripped || b.OverloadTripped || a.Force == b.Force) continue;
                if (!largest || std::fabs(b.Force - a.Force) > std::fabs(largest->New - largest->Old)) {
                    largest = Change{key, a.SpeedKmh, a.Force, b.Force};
                }
            }
        }
        if (largest) return largest;
    }
    return std::nullopt;
}

// "main position 7: up to +70.7 kN at 1 km/h (209.3 kN -> 280.0 kN)" for
// changes and forces of a kilonewton or more.
QString WordsOf(const Change& c) {
    EXPECT_GE(std::fabs(c.New - c.Old), 1000.0);
    EXPECT_GE(std::fabs(c.Old), 1000.0);
    EXPECT_GE(std::fabs(c.New), 1000.0);
    return QString::fromStdString(NameOf(c.Curve)) +
           QString::asprintf(": up to %+.1f kN at %lld km/h (%.1f kN -> %.1f kN)", (c.New - c.Old) / 1000.0,
                             static_cast<long long>(c.AtKmh), c.Old / 1000.0, c.New / 1000.0);
}

QImage Rgb32(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

bool IsWhite(QRgb pixel) { return (pixel & RGB_MASK) == (qRgb(255, 255, 255) & RGB_MASK); }

// The picture a fresh window plots for the files with the force scale.
QImage FreshPicture(const QStringList& files, const char* forceScale) {
    TForm1 fresh;
    fresh.SetReporter([](QMessageBox::Icon, const QString&, const QString& text) {
        ADD_FAILURE() << text.toStdString();
    });
    fresh.Edit1->setText(QString::fromUtf8(forceScale));
    EXPECT_TRUE(fresh.LoadFiles(files));
    fresh.BStartClick();
    return Rgb32(fresh.Image1->Picture());
}

class ChangesTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        SetRandomSource([] { return 0.5; });
        ASSERT_TRUE(folder.isValid());
    }

    /// The sample locomotive under its own name in the temporary folder.
    QString Loco() {
        const QString copy = folder.filePath(QStringLiteral("loco_ep3000.chk"));
        Write(copy, ReadAll(Example("loco_ep3000.chk")));
        return copy;
    }

    /// Replaces text, which occurs in the file exactly once, in place.
    static void Edit(const QString& file, const char* from, const char* to) {
        QByteArray text = ReadAll(file);
        ASSERT_EQ(text.count(from), 1) << from;
        text.replace(from, to);
        Write(file, text);
    }

    QTemporaryDir folder;
};

// --- Warnings ----------------------------------------------------------------

TEST_F(ChangesTest, EveryVehiclesWarningsStayOnTheBarHoweverItsFileCame) {
    const QString loco = Fixture("window_loco.chk");  // no warnings
    const QString wagon = folder.filePath(QStringLiteral("wagon_w.chk"));
    Write(wagon, ReadAll(Fixture("window_wagon.chk")) + "Cntrl. BrakeSystem=pneumatic\n");
    const QString keyword = Fixture("warn_keyword.chk");
    const QStringList files{loco, wagon, keyword};

    // The lines as the reader's own formatter gives them for each file.
    std::map<QString, QStringList> expectedLines;
    for (const QString& file : {wagon, keyword}) {
        TMoverParameters vehicle;
        const VehicleLoad load = LoadVehicleFile(vehicle, Local(file), "wagon");
        for (const LoadWarning& w : load.Warnings) {
            expectedLines[file] << QStringLiteral("  ") + QString::fromStdString(FormatWarning(Local(file), w));
        }
    }
    ASSERT_EQ(expectedLines[wagon].size(), 1);
    ASSERT_EQ(expectedLines[keyword].size(), 2);
    const QStringList expectedTip = QStringList{QStringLiteral("wagon_w, vehicle 2 of 3, 1 warning")} +
                                    expectedLines[wagon] +
                                    QStringList{QStringLiteral("warn_keyword, vehicle 3 of 3, 2 warnings")} +
                                    expectedLines[keyword];

    struct Way {
        const char* Title;
        std::function<void()> LoadThem;
    };
    const Way ways[] = {
        {"Load, one file after another",
         [&] {
             for (const QString& file : files) Load(file);
         }},
        {"the command line", [&] { EXPECT_TRUE(form->LoadFiles(files)); }},
        {"dropped onto the window",
         [&] {
             QMimeData mime;
             QList<QUrl> urls;
             for (const QString& file : files) urls << QUrl::fromLocalFile(file);
             mime.setUrls(urls);
             QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(form.get(), &enter);
             EXPECT_TRUE(enter.isAccepted());
             QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(form.get(), &drop);
             QCoreApplication::processEvents();  // the drop loads once it has finished
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.Title);
        Fresh();
        EXPECT_FALSE(form->WarningCounts->isVisible()) << "no vehicle yet";
        way.LoadThem();
        ASSERT_EQ(form->VehicleCount, 3);
        EXPECT_EQ(form->Label1->text(), " window_loco wagon_w warn_keyword") << "the caption keeps its words";
        EXPECT_EQ(form->StatusLine->text(), "warn_keyword: ok (train, no engine, 0 axles, 20 t), 2 warnings")
            << "the status line tells the last load";
        EXPECT_TRUE(form->WarningCounts->isVisible());
        EXPECT_EQ(form->WarningCounts->text(), QStringLiteral("Warnings: wagon_w 1 \u00b7 warn_keyword 2"));
        EXPECT_EQ(form->WarningCounts->toolTip().split(QLatin1Char('\n')), expectedTip);
        EXPECT_EQ(form->Panel1->toolTip(), form->WarningCounts->toolTip()) << "the whole bar tells them";
        EXPECT_EQ(form->WarningCounts->parentWidget(), form->Panel1);
        EXPECT_GT(form->WarningCounts->geometry().left(), form->Label1->geometry().right()) << "beside the names";
        EXPECT_LE(form->WarningCounts->geometry().right(), form->Panel1->width());
        EXPECT_TRUE(reports.empty());
    }

    // They stay through a plot run and follow a reload of the files as they are now.
    Plot();
    EXPECT_EQ(form->WarningCounts->text(), QStringLiteral("Warnings: wagon_w 1 \u00b7 warn_keyword 2"));
    Write(wagon, ReadAll(Fixture("window_wagon.chk")));
    ASSERT_TRUE(form->ReloadAndPlot());
    EXPECT_EQ(form->WarningCounts->text(), QStringLiteral("Warnings: warn_keyword 2"));
    EXPECT_EQ(form->WarningCounts->toolTip().split(QLatin1Char('\n')),
              QStringList{QStringLiteral("warn_keyword, vehicle 3 of 3, 2 warnings")} + expectedLines[keyword]);
    EXPECT_EQ(form->Label1->text(), " window_loco wagon_w warn_keyword");

    // A reload that fails keeps them; New train clears the bar.
    Write(wagon, "Param. Category=train M=80t Vmax=100\nDimensions: L=14 H=4 W=3\n");
    EXPECT_FALSE(form->ReloadAndPlot());
    EXPECT_EQ(form->WarningCounts->text(), QStringLiteral("Warnings: warn_keyword 2"));
    form->NewTrainAction->trigger();
    EXPECT_FALSE(form->WarningCounts->isVisible());
    EXPECT_TRUE(form->WarningCounts->toolTip().isEmpty());
    EXPECT_TRUE(form->Panel1->toolTip().isEmpty());
    EXPECT_EQ(form->Label1->text(), "TypeName");
}

TEST_F(ChangesTest, ManyWarningsShareTheTooltipSoEveryVehicleKeepsSomeInSight) {
    QByteArray many = ReadAll(Fixture("window_wagon.chk"));
    for (int i = 1; i <= 30; ++i) many += "Brak" + QByteArray::number(i) + ": NBpA=2\n";  // each line ignored
    const QString manyFile = folder.filePath(QStringLiteral("wagon_many.chk"));
    Write(manyFile, many);
    const QString keyword = Fixture("warn_keyword.chk");
    ASSERT_TRUE(form->LoadFiles({manyFile, keyword}));

    EXPECT_EQ(form->WarningCounts->text(), QStringLiteral("Warnings: wagon_many 30 \u00b7 warn_keyword 2"));
    const QStringList tip = form->WarningCounts->toolTip().split(QLatin1Char('\n'));
    // TooltipWarnings lines shared by two vehicles: 12 each at most.
    ASSERT_EQ(tip.size(), 1 + 12 + 1 + 1 + 2) << form->WarningCounts->toolTip().toStdString();
    EXPECT_EQ(tip[0], "wagon_many, vehicle 1 of 2, 30 warnings");
    for (int i = 1; i <= 12; ++i) {
        EXPECT_TRUE(tip[i].startsWith(QStringLiteral("  ") + manyFile + QStringLiteral(":%1:1: warning: ").arg(5 + i)))
            << tip[i].toStdString();
    }
    EXPECT_EQ(tip[13], "  and 18 more warnings");
    EXPECT_EQ(tip[14], "warn_keyword, vehicle 2 of 2, 2 warnings");
    EXPECT_TRUE(tip[15].startsWith(QStringLiteral("  ") + keyword + QStringLiteral(":4:20: warning: ")));
    EXPECT_TRUE(tip[16].startsWith(QStringLiteral("  ") + keyword + QStringLiteral(":4:41: warning: ")));
}

// --- The largest change after a reload -----------------------------------------

TEST_F(ChangesTest, ReloadNamesTheLargestChangeOfTheCurvesAsThePlotRunsOfBothFilesGiveIt) {
    struct Case {
        const char* Title;
        const char* From;
        const char* To;
        const char* Curve;  // named in the status line; nullptr: no change in the curves
        int Sign;
    };
    const Case cases[] = {
        // Less starting resistance: more current, more force.
        {"a resistor row", "1\t4.8\t1\t4\t1", "1\t3.8\t1\t4\t1", "main position 7", +1},
        {"more resistance at a parallel position", "2\t0.83\t2\t2\t1", "2\t1.03\t2\t2\t1", "main position 30", -1},
        // A higher saturation current of the torque: less torque below it.
        {"a field-shunting row", "2\t24\t646\t150\t646\t1", "2\t24\t746\t150\t646\t1", "field-shunting step 2", -1},
        // Air drag alone: no controller curve changes.
        {"the drag coefficient", "Cx=0.3", "Cx=0.6", "running resistance", +1},
        {"a comment", "// Rolvega sample vehicle:", "// Rolvega sample vehicle, edited:", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        Fresh();
        const QString loco = Loco();
        const Points before = PlotRunOf({loco});
        Load(loco);
        Plot();
        Edit(loco, c.From, c.To);
        const Points after = PlotRunOf({loco});
        const std::optional<Change> largest = LargestByHand(before, after);

        form->ReloadAction->trigger();
        const QString status = form->StatusLine->text();
        EXPECT_TRUE(status.startsWith("Reloaded and plotted at ")) << status.toStdString();
        EXPECT_TRUE(status.contains("loco_ep3000: ok (train, ElectricSeriesMotor, 4 axles, 80 t)"))
            << status.toStdString();
        if (!c.Curve) {
            EXPECT_FALSE(largest);
            EXPECT_TRUE(status.contains(": no change in the curves up to 125 km/h. loco_ep3000: ok")) << status.toStdString();
            continue;
        }
        ASSERT_TRUE(largest);
        EXPECT_EQ(NameOf(largest->Curve), c.Curve);
        EXPECT_EQ((largest->New > largest->Old) - (largest->New < largest->Old), c.Sign);
        EXPECT_TRUE(status.contains(". Largest change up to 125 km/h: " + WordsOf(*largest))) << status.toStdString() << "\n"
                                                                                << WordsOf(*largest).toStdString();
        EXPECT_TRUE(reports.empty());
    }
}

TEST_F(ChangesTest, ABackgroundReloadNamesTheChangeAsAReloadInTheClickDoes) {
    const QString loco = Loco();
    Load(loco);
    Plot();
    const Points before = PlotRunOf({loco});
    QByteArray text = ReadAll(loco);
    text.replace("1\t4.8\t1\t4\t1", "1\t3.8\t1\t4\t1");
    QByteArray padded;
    while (padded.size() <= TForm1::BackgroundReloadBytes) {
        padded += "// a comment line that makes the file large; the reader reads it and goes on\n";
    }
    Write(loco, padded + text);
    const std::optional<Change> largest = LargestByHand(before, PlotRunOf({loco}));
    ASSERT_TRUE(largest);

    QSignalSpy spy(form.get(), &TForm1::Reloaded);
    form->ReloadAction->trigger();
    EXPECT_TRUE(form->Reloading());
    ASSERT_TRUE(spy.wait(60000));
    ASSERT_TRUE(spy[0][0].toBool());
    EXPECT_TRUE(form->StatusLine->text().contains(". Largest change up to 125 km/h: " + WordsOf(*largest)))
        << form->StatusLine->text().toStdString();
    EXPECT_TRUE(form->HasGhosts());
    EXPECT_TRUE(form->Image1->HasUnderlay());
}

// --- Ghosts ------------------------------------------------------------------

TEST_F(ChangesTest, GhostsOfTheCurvesBeforeAReloadShowOnScreenOnlyUntilNewTrain) {
    const QString loco = Loco();
    const QString original = folder.filePath(QStringLiteral("original/loco_ep3000.chk"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("original")));
    Write(original, ReadAll(loco));
    Load(loco);
    Plot();
    EXPECT_FALSE(form->HasGhosts()) << "a plot run alone leaves none";
    EXPECT_FALSE(form->Image1->HasUnderlay());
    const Points before = PlotRunOf({loco});
    Edit(loco, "1\t4.8\t1\t4\t1", "1\t3.8\t1\t4\t1");
    const std::optional<Change> largest = LargestByHand(before, PlotRunOf({loco}));
    ASSERT_TRUE(largest);
    form->ReloadAction->trigger();
    ASSERT_TRUE(form->HasGhosts());
    ASSERT_TRUE(form->Image1->HasUnderlay());

    // The picture is a fresh window's for the edited file; the screen adds
    // ghost pixels, of one faint colour, only where the picture has
    // background, and only where the picture before the reload had a curve.
    const auto checkGhosts = [&](const char* forceScale) {
        SCOPED_TRACE(forceScale);
        const QImage picture = Rgb32(form->Image1->Picture());
        const QImage shown = Rgb32(form->Image1->Shown());
        const QImage old = FreshPicture({original}, forceScale);
        EXPECT_EQ(picture, FreshPicture({loco}, forceScale));
        ASSERT_EQ(shown.size(), picture.size());
        std::set<QRgb> ghostColours;
        int ghosts = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (shown.pixel(x, y) == picture.pixel(x, y)) continue;
                ++ghosts;
                ghostColours.insert(shown.pixel(x, y));
                EXPECT_TRUE(IsWhite(picture.pixel(x, y))) << x << ", " << y;
                EXPECT_FALSE(IsWhite(old.pixel(x, y))) << x << ", " << y;
            }
        }
        EXPECT_GT(ghosts, 100);
        ASSERT_EQ(ghostColours.size(), 1u);
        const QRgb ghost = *ghostColours.begin();
        for (const QRgb curve : {qRgb(0, 0, 0), qRgb(128, 128, 128), qRgb(255, 0, 0), qRgb(0, 0, 255)}) {
            EXPECT_NE(ghost & RGB_MASK, curve & RGB_MASK);
        }
        // The old curve of the largest change, at each speed it is drawn
        // where the new picture is background, shows as a ghost.
        const PlotMapping mapping{945, 521, std::atoi(forceScale) * 1000.0, 125.0};
        int checked = 0;
        for (const PlotSample& point : before.at(largest->Curve)) {
            if (point.OverloadTripped) continue;
            const int x = mapping.SpeedToX(static_cast<double>(point.SpeedKmh));
            const int y = mapping.ForceToY(point.Force);
            if (!picture.rect().contains(x, y) || !IsWhite(picture.pixel(x, y))) continue;
            EXPECT_EQ(shown.pixel(x, y), ghost) << point.SpeedKmh << " km/h";
            ++checked;
        }
        EXPECT_GT(checked, 10);
    };
    checkGhosts("300");

    // The tooltip says what a ghost is.
    bool named = false;
    const PlotMapping mapping{945, 521, 300000.0, 125.0};
    for (const PlotSample& point : before.at(largest->Curve)) {
        form->ShowCurveAt(mapping.SpeedToX(static_cast<double>(point.SpeedKmh)), mapping.ForceToY(point.Force));
        const QString tip = form->Image1->toolTip();
        if (!tip.startsWith("Faint, the curve before the reload: ")) continue;
        EXPECT_TRUE(tip.contains(QString::fromStdString(NameOf(largest->Curve)))) << tip.toStdString();
        named = true;
    }
    EXPECT_TRUE(named);

    // The saved plot image is the picture, pixel for pixel, without ghosts.
    const QString saved = folder.filePath(QStringLiteral("plot.png"));
    form->SetSaveChooser([&](const SaveRequest&) -> std::optional<SaveChoice> { return SaveChoice{saved}; });
    form->SavePlotAction->trigger();
    EXPECT_EQ(Rgb32(QImage(saved)), Rgb32(form->Image1->Picture()));
    EXPECT_NE(Rgb32(QImage(saved)), Rgb32(form->Image1->Shown()));

    // The menu item hides and shows them.
    const QImage withGhosts = Rgb32(form->Image1->Shown());
    EXPECT_TRUE(form->GhostAction->isCheckable());
    EXPECT_TRUE(form->Image1->actions().contains(form->GhostAction));
    form->GhostAction->trigger();
    EXPECT_FALSE(form->GhostAction->isChecked());
    EXPECT_FALSE(form->Image1->HasUnderlay());
    EXPECT_EQ(Rgb32(form->Image1->Shown()), Rgb32(form->Image1->Picture()));
    EXPECT_EQ(Rgb32(form->Image1->grab().toImage()), Rgb32(form->Image1->Picture()));
    form->GhostAction->trigger();
    EXPECT_TRUE(form->Image1->HasUnderlay());
    EXPECT_EQ(Rgb32(form->Image1->Shown()), withGhosts);
    EXPECT_EQ(Rgb32(form->Image1->grab().toImage()), withGhosts) << "what the screen shows";

    // A plot at another scale draws them at that scale.
    form->Edit1->setText("200");
    Plot();
    checkGhosts("200");

    // A second reload: the ghosts are the curves just before it.
    ASSERT_TRUE(form->ReloadAndPlot());
    EXPECT_TRUE(form->StatusLine->text().contains(": no change in the curves up to 125 km/h."))
        << form->StatusLine->text().toStdString();
    EXPECT_EQ(Rgb32(form->Image1->Shown()), Rgb32(form->Image1->Picture())) << "ghosts behind identical curves";

    // New train ends them; a Load and plot after it shows none.
    form->NewTrainAction->trigger();
    EXPECT_FALSE(form->HasGhosts());
    EXPECT_FALSE(form->Image1->HasUnderlay());
    Load(loco);
    Plot();
    EXPECT_FALSE(form->HasGhosts());
    EXPECT_FALSE(form->Image1->HasUnderlay());
    EXPECT_TRUE(reports.empty());
}

TEST_F(ChangesTest, AReloadBeforeAnyPlotHasNothingToCompareWith) {
    const QString loco = Loco();
    Load(loco);
    Edit(loco, "1\t4.8\t1\t4\t1", "1\t3.8\t1\t4\t1");
    ASSERT_TRUE(form->ReloadAndPlot());
    EXPECT_FALSE(form->HasGhosts());
    EXPECT_FALSE(form->Image1->HasUnderlay());
    const QString status = form->StatusLine->text();
    EXPECT_TRUE(status.startsWith("Reloaded and plotted at ")) << status.toStdString();
    EXPECT_FALSE(status.contains("change")) << status.toStdString();
}

}  // namespace
