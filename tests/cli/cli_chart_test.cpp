// rolvega-cli plot as a user runs it for a chart: the annotated chart by
// default (PNG, SVG, PDF by the suffix, --scale for print), its curves at the
// values rolvega-cli curves writes, --bare for the window's picture, --fit, a
// wagon loaded first, and the command line's mistakes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chart/plot_export.h"
#include "files/chosen_file.h"
#include "mover/mover.h"
#include "tests/window/process_run.h"
#include "tests/window/svg_path.h"
#include "tests/window/train_here.h"

namespace {

// Text measuring needs a GUI application; it never opens a window.
class GuiEnvironment : public ::testing::Environment {
public:
    // The platform name must be in the environment before QGuiApplication is built, because its
    // constructor picks the platform plugin; "offscreen" lets the tests run on a machine without a
    // display.
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps references to argc and argv for its whole life, so they are static
        // and outlive this call. The name is a writable array because argv holds char*, not const
        // char*.
        static int argc = 1;
        static char name[] = "cli_chart_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    // Destroys the application while main is still running, not during static destruction, where
    // Qt's own globals may already be gone.
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QGuiApplication> app_;
};
// The constant exists so that its initializer runs before main and registers the environment ahead
// of RUN_ALL_TESTS. GoogleTest takes ownership of the object and deletes it.
const ::testing::Environment* const guiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// The name is appended with nothing in between, so ROLVEGA_EXAMPLES must be a string literal that
// ends with a directory separator.
QString Example(const char* name) { return QStringLiteral(ROLVEGA_EXAMPLES) + QString::fromUtf8(name); }

// Runs the program once per case, renders the same train in this process with the same scales, and
// compares the two results as far as the format allows.
TEST(CliChart, PlotDrawsTheChartInTheFormatOfTheSuffix) {
    const QStringList train = {Example("loco_ep3000.chk"), Example("wagon_freight.chk")};
    struct Case {
        const char* Name;
        QStringList Options;
        ChartFormat Format;
        int Scale;
        double ForceKn;
        double SpeedKmh;
    };
    // Cases without scale options expect 300 kN and 125 km/h, which pins the defaults for this
    // train. The suffixes in mixed case show that the format is chosen regardless of case, and
    // --force-scale=100 covers the form with an equals sign.
    const Case cases[] = {
        {"chart.png", {}, ChartFormat::Png, 1, 300, 125},
        {"chart.PNG", {"--scale", "2", "--force-scale", "450", "--speed-scale", "150"}, ChartFormat::Png, 2, 450, 150},
        {"chart.svg", {}, ChartFormat::Svg, 1, 300, 125},
        {"chart.Pdf", {"--force-scale=100"}, ChartFormat::Pdf, 1, 100, 125},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString output = dir.filePath(QString::fromUtf8(c.Name));
        const ProcessRun run =
            RunCli(QStringList{QStringLiteral("plot")} + train + QStringList{"-o", output} + c.Options);
        ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();
        const QByteArray written = ReadAll(output);

        // The chart of the same train made here.
        std::vector<VehicleSlot> here = LoadTrainHere(train);
        std::vector<std::string> notes;
        std::string error;
        // The scales of the table are in kN, while the renderer takes the force in N, so 300
        // becomes 300000. The first vehicle is passed apart from the others because it drives the
        // train.
        const QByteArray expected = RenderChart(c.Format, c.Scale, PdfPage::A4, c.ForceKn * 1000.0, c.SpeedKmh, *here.front(),
                                                Further(here), MakePlotDefaults(), notes, error);
        ASSERT_FALSE(expected.isEmpty()) << error;
        switch (c.Format) {
            case ChartFormat::Png: {
                const QImage picture = QImage::fromData(written, "PNG");
                // QImage's comparison also looks at the pixel format, so both pictures are brought
                // to RGB32 and only size and colours decide.
                EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32),
                          QImage::fromData(expected, "PNG").convertToFormat(QImage::Format_RGB32));
                // The annotated chart has to be larger than the bare plot at the same scale: at
                // --scale 2 it must exceed twice PlotWidth and twice PlotHeight.
                EXPECT_GT(picture.width(), c.Scale * PlotWidth);
                EXPECT_GT(picture.height(), c.Scale * PlotHeight);
                break;
            }
            case ChartFormat::Svg: EXPECT_EQ(written, expected); break;
            case ChartFormat::Pdf:
                // A PDF is checked only for its opening and closing marks, not against the
                // expected bytes. Trimming allows for a line break after the end mark.
                EXPECT_TRUE(written.startsWith("%PDF-"));
                EXPECT_TRUE(written.trimmed().endsWith("%%EOF"));
                break;
        }
    }
}

// One point of rolvega-cli curves.
struct CurvePoint {
    double Force = 0.0;  // N
    bool Tripped = false;
};

// The points of a curves file by the chart's curve id ("main-23",
// "field-shunting-2", "resistance", "adhesion") and speed.
std::map<std::string, std::map<long, CurvePoint>> ReadCurves(const QByteArray& csv) {
    std::map<std::string, std::map<long, CurvePoint>> curves;
    const QList<QByteArray> lines = csv.split('\n');
    // Starts at 1 to pass over the header line. The empty piece that split leaves after a final
    // line break has one field, not five, and is skipped below.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split(',');
        if (f.size() != 5) continue;
        const std::string kind = f[0].toStdString();
        // Translates the kind and position columns to the ids used in the SVG: "main" with 23
        // gives "main-23", "secondary" with 2 gives "field-shunting-2", and other kinds stand for
        // themselves without a position.
        const std::string id = kind == "main"        ? "main-" + f[1].toStdString()
                               : kind == "secondary" ? "field-shunting-" + f[1].toStdString()
                                                     : kind;
        curves[id][f[2].toLong()] = {std::stod(f[3].toStdString()), f[4] == "1"};
    }
    return curves;
}

// The vertices of every path of an SVG with an id, by id.
std::map<std::string, std::vector<std::pair<double, double>>> ReadPaths(const QByteArray& svg) {
    std::map<std::string, std::vector<std::pair<double, double>>> paths;
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("path")) continue;
        const std::string id = xml.attributes().value("id").toString().toStdString();
        const std::string d = xml.attributes().value("d").toString().toStdString();
        if (id.empty()) continue;
        // Paths that share an id are joined into one list in document order, so a curve drawn in
        // several pieces still counts as one curve.
        std::vector<std::pair<double, double>>& points = paths[id];
        for (const PathVertex& v : PathVertices(d)) points.emplace_back(v.X, v.Y);
    }
    // The reader also reports atEnd after a syntax error, so without this check a broken SVG would
    // pass as one with fewer paths.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return paths;
}

TEST(CliChart, SvgCurvesLieAtTheValuesOfCurvesToAMillionthOfAPixel) {
    // The plot area is 945 × 521 px: v km/h at v / S · 944 px from its left,
    // F N at 520 − F / F_scale · 520 px from its top; the paths are clipped
    // one pixel beyond it.
    const QString loco = Example("loco_ep3000.chk");
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("curves.csv"));
    ASSERT_EQ(RunCli({QStringLiteral("curves"), loco, QStringLiteral("-o"), csv}).Exit, 0);
    const std::map<std::string, std::map<long, CurvePoint>> curves = ReadCurves(ReadAll(csv));
    // 36 main positions, 4 field-shunting steps, and the two single curves, resistance and
    // adhesion.
    ASSERT_EQ(curves.size(), 36u + 4u + 2u);
    struct Case {
        double ForceKn;
        double SpeedKmh;
    };
    for (const Case& c : {Case{300, 125}, Case{450, 150}, Case{70, 300}}) {
        SCOPED_TRACE(std::to_string(c.ForceKn) + " kN, " + std::to_string(c.SpeedKmh) + " km/h");
        const QString svg = dir.filePath(QStringLiteral("chart.svg"));
        ASSERT_EQ(RunCli({QStringLiteral("plot"), loco, QStringLiteral("-o"), svg, QStringLiteral("--force-scale"),
                          QString::number(c.ForceKn), QStringLiteral("--speed-scale"), QString::number(c.SpeedKmh)})
                      .Exit,
                  0);
        const auto paths = ReadPaths(ReadAll(svg));
        // The inverse of what the chart draws, in plot pixels: at 125 km/h and 300 kN full scale,
        // 40 km/h lies at x = 302.08, and 300 kN at y = 0, the top edge.
        const auto x = [&](double v) { return v / c.SpeedKmh * 944; };
        const auto y = [&](double force) { return 520 - force / (c.ForceKn * 1000) * 520; };
        // The bounds are strict, so a vertex exactly on the clip border, where a line was cut and
        // no point was computed, is left out.
        const auto inside = [](double px, double py) { return px > -1 && px < 945 && py > -1 && py < 521; };
        // Counts vertices with at least one coordinate off the whole pixels, over all curves of
        // this case. The check after the loop fails if the chart rounds its coordinates.
        int fractional = 0;
        for (const auto& [id, points] : curves) {
            // The chart draws the nominal limit and not the scattered points of the CSV, so
            // adhesion has its own check below.
            if (id == "adhesion") continue;
            SCOPED_TRACE(id);
            // Every computed point inside that a line of the curve reaches: one
            // with a neighbour that did not trip.
            std::size_t expected = 0;
            for (const auto& [v, p] : points) {
                // The count comes first because at() throws for a speed outside the sweep, such as
                // v - 1 at 0 km/h.
                const auto drawn = [&](long u) { return points.count(u) && !points.at(u).Tripped; };
                if (!p.Tripped && inside(x(v), y(p.Force)) && (drawn(v - 1) || drawn(v + 1))) ++expected;
            }
            std::size_t found = 0;
            // A curve without a path is treated as one without vertices. That is right only if no
            // drawable point lies inside, which the comparison of found and expected decides.
            for (const auto& [px, py] : paths.count(id) ? paths.at(id) : std::vector<std::pair<double, double>>{}) {
                if (!inside(px, py)) continue;  // where the path leaves the clipped area
                // Turns the pixel back into a speed. Rounding comes before the truncation, since
                // 39.9999999 would otherwise become 39.
                const long v = TruncateToInt<long>(std::round(px / 944 * c.SpeedKmh));
                // Stops the test at a vertex that matches no computed speed, before the at() calls
                // below would throw.
                ASSERT_TRUE(points.count(v)) << px;
                EXPECT_NEAR(px, x(static_cast<double>(v)), 1e-6);
                EXPECT_NEAR(py, y(points.at(v).Force), 1e-6) << v << " km/h";
                EXPECT_FALSE(points.at(v).Tripped) << v << " km/h";
                fractional += px != std::round(px) || py != std::round(py);
                ++found;
            }
            // Each vertex was already checked for its place; the equal count adds that no point is
            // left out and none is drawn twice.
            EXPECT_EQ(found, expected);
        }
        EXPECT_GT(fractional, 1000);

        // The adhesion limit: the nominal formula μ · m · g, μ = (100 + v) ·
        // 0.25 / (50 + v), m = 80 t, at every whole km/h, and the scattered
        // values of curves within its ±10 %.
        int whole = 0;
        for (const auto& [px, py] : paths.at("adhesion")) {
            const double v = px / 944 * c.SpeedKmh;
            // The path may have vertices between whole speeds, but the CSV has only whole ones to
            // compare with, so the others are passed over.
            if (!inside(px, py) || std::fabs(v - std::round(v)) > 1e-6) continue;
            // At 0 km/h this is 0.5 · 80000 · 9.81 = 392400 N; at 50 km/h the coefficient is 0.375
            // and the limit 294300 N.
            const double nominal = (100 + std::round(v)) * 0.25 / (50 + std::round(v)) * 80000 * 9.81;
            EXPECT_NEAR(py, y(nominal), 1e-6) << v << " km/h";
            const double scattered = curves.at("adhesion").at(TruncateToInt<long>(std::round(v))).Force;
            // The factors 1 ∓ 1e-12 leave room for floating-point rounding when the scatter comes
            // to the very edge of its band.
            EXPECT_GE(scattered, 0.9 * nominal * (1 - 1e-12));
            EXPECT_LE(scattered, 1.1 * nominal * (1 + 1e-12));
            ++whole;
        }
        // With 300 kN the limit enters the plot near 45 km/h, which leaves about 80 whole speeds
        // up to 125. With 70 kN it stays above the plot up to 300 km/h, where it is still about
        // 224 kN, so no count is asked for.
        if (c.ForceKn >= 300) {
            EXPECT_GT(whole, 75) << "from where the limit falls under the force scale up to the speed scale";
        }
    }
}

TEST(CliChart, FitPrintsTheScalesItChoseAndPlotsWithThem) {
    struct Case {
        QStringList Files;
        const char* Line;
        double ForceKn;
        double SpeedKmh;
    };
    const Case cases[] = {
        {{Example("loco_ep3000.chk")}, "rolvega-cli: fitted scales: 420 kN, 125 km/h", 420, 125},
        {{Example("shunter_dumb.chk"), Example("coach_passenger.chk")}, "rolvega-cli: fitted scales: 130 kN, 40 km/h",
         130, 40},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        const QString output = dir.filePath(QStringLiteral("fit.png"));
        // --bare leaves out the annotations, so the picture can be compared with RenderPlot's
        // below.
        const ProcessRun run =
            RunCli(QStringList{QStringLiteral("plot"), QStringLiteral("--fit"), QStringLiteral("--bare")} + c.Files +
                   QStringList{"-o", output});
        ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
        // The whole error output must be this one line, so a further warning would fail the test
        // too.
        EXPECT_EQ(run.Err.trimmed(), QString::fromUtf8(c.Line));

        // Here: fitted on copies, then plotted with those scales.
        std::vector<VehicleSlot> here = LoadTrainHere(c.Files);
        std::vector<VehicleSlot> copies;
        // Copies the records themselves, not the pointers, so whatever fitting does to its
        // vehicles cannot reach the ones plotted below.
        for (const VehicleSlot& v : here) copies.push_back(std::make_unique<TMoverParameters>(*v));
        const FittedScales fitted = FitPlotScales(*copies.front(), Further(copies), MakePlotDefaults());
        EXPECT_EQ(fitted.ForceKn, c.ForceKn);
        EXPECT_EQ(fitted.SpeedKmh, c.SpeedKmh);
        std::string error;
        const QByteArray expected = RenderPlot(PlotFormat::Png, c.ForceKn * 1000.0, c.SpeedKmh, *here.front(),
                                               Further(here), MakePlotDefaults(), error);
        EXPECT_EQ(QImage(output).convertToFormat(QImage::Format_RGB32),
                  QImage::fromData(expected, "PNG").convertToFormat(QImage::Format_RGB32));
    }
}

TEST(CliChart, AWagonLoadedFirstIsNamedOnTheChartAndInTheOutput) {
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("wagon.svg"));
    const ProcessRun run =
        RunCli({QStringLiteral("plot"), Example("wagon_freight.chk"), Example("loco_ep3000.chk"), "-o", output});
    EXPECT_EQ(run.Exit, 0) << "the chart is written all the same";
    // The note contains no characters that XML escapes, so the same text can be looked for in the
    // error output and in the SVG. It must stand there unbroken.
    const QString note = QStringLiteral(
        "wagon_freight has no controller positions, so there are no tractive-force curves: the first vehicle loaded "
        "drives the train; load a locomotive first.");
    EXPECT_EQ(run.Err.trimmed(), QStringLiteral("rolvega-cli: note: ") + note);
    EXPECT_TRUE(QString::fromUtf8(ReadAll(output)).contains(QStringLiteral("<text class=\"note\"")));
    EXPECT_TRUE(QString::fromUtf8(ReadAll(output)).contains(note));
}

TEST(CliChart, LongTypeNameAndThirtyFurtherVehicles) {
    QTemporaryDir dir;
    // The type name comes from the file's name, so a long file name makes a long title. With the
    // suffix it has 204 characters, within the usual limit of 255 for a file name.
    const QString longName = dir.filePath(QString(200, QLatin1Char('L')) + QStringLiteral(".chk"));
    ASSERT_TRUE(QFile::copy(Example("loco_ep3000.chk"), longName));
    QStringList thirty;
    for (int i = 0; i < 30; ++i) thirty << Example("wagon_freight.chk");
    struct Case {
        const char* Title;
        QStringList Files;
    };
    const Case cases[] = {
        {"a type name of 200 characters", {longName}},
        {"31 vehicles", QStringList{Example("loco_ep3000.chk")} + thirty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        const QString output = dir.filePath(QStringLiteral("chart.png"));
        const ProcessRun run = RunCli(QStringList{QStringLiteral("plot")} + c.Files + QStringList{"-o", output});
        EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
        EXPECT_FALSE(run.Crashed);
        const QImage chart(output);
        // An image that could not be read has width 0, so this also fails when the chart is absent
        // or damaged.
        EXPECT_GT(chart.width(), PlotWidth);
        EXPECT_LT(chart.width(), PlotWidth + 200) << "a long title is shortened, not widening the chart";
    }
}

TEST(CliChart, MistakesOnTheCommandLine) {
    const QString loco = Example("loco_ep3000.chk");
    struct Case {
        QStringList Arguments;
        const char* Words;
    };
    // Each case gives only a part of the message that names the mistake, so the wording around it
    // may change without breaking the test.
    const Case cases[] = {
        {{"plot", loco, "-o", "c.pdf", "--bare"}, "--bare draws the window's picture as .png or .svg"},
        {{"plot", loco, "-o", "c.png", "--scale", "0"}, "--scale needs a whole number from 1 to 4, not '0'"},
        {{"plot", loco, "-o", "c.png", "--scale", "5"}, "not '5'"},
        {{"plot", loco, "-o", "c.png", "--scale", "2x"}, "not '2x'"},
        {{"plot", loco, "-o", "c.svg", "--scale", "2"}, "--scale applies to a PNG chart"},
        {{"plot", loco, "-o", "c.png", "--scale", "2", "--bare"}, "--scale applies to a PNG chart"},
        {{"plot", loco, "-o", "c.png", "--fit", "--force-scale", "300"}, "--fit chooses the scales"},
        {{"curves", loco, "-o", "c.csv", "--fit"}, "only plot takes --bare, --scale, --fit and --page"},
        {{"check", loco, "--bare"}, "only plot takes --bare, --scale, --fit and --page"},
        {{"plot", loco, "-o", "c.pdf", "--page", "a3"}, "--page is a4, letter or fit, not 'a3'"},
        {{"plot", loco, "-o", "c.png", "--page", "a4"}, "--page applies to a PDF chart"},
        {{"plot", loco, "-o", "c.svg", "--bare", "--page", "fit"}, "--page applies to a PDF chart"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
        // The folder is passed along so that relative output names such as c.pdf fall into it,
        // which the check after the loop relies on.
        const ProcessRun run = RunCli(c.Arguments, dir.path());
        EXPECT_EQ(run.Exit, 2);
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.Words))) << run.Err.toStdString();
    }
    // Checked once after all cases: a refused command must not leave an output file behind, not
    // even an empty one.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    const ProcessRun help = RunCli({QStringLiteral("--help")});
    for (const char* word : {"--bare", "--scale", "--fit", ".pdf"}) {
        EXPECT_TRUE(help.Out.contains(QString::fromUtf8(word))) << word;
    }
}

}  // namespace
