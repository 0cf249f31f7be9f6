// The annotated chart: the numbers of both axes at the plot's own pixels, the
// legend, the SVG's structure, a valid PDF, the exact plot inside the framed
// chart pixel for pixel, readable charts from bad input, the scales that fit
// the curves, and the words of the tooltip that names the curve under the
// pointer.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <map>
#include <set>

#include "chart/chart.h"
#include "chart/curve_tooltip.h"
#include "chart/plot_export.h"
#include "chart/traction_chart.h"
#include "files/chosen_file.h"
#include "tests/window/window_test_support.h"

namespace {

std::string Example(const char* name) { return std::string(ROLVEGA_EXAMPLES) + name; }

// A train loaded as the window loads it; the adhesion scatter is switched off
// (a draw of 0.5 gives the factor 1), so every run draws the same curves.
class ChartTest : public ::testing::Test {
protected:
    void SetUp() override { SetRandomSource([] { return 0.5; }); }
    void TearDown() override { SetRandomSource({}); }

    void Load(const std::vector<std::string>& files) {
        train.clear();
        for (std::size_t i = 0; i < files.size(); ++i) {
            RandomEventsDisabled = true;
            const ChosenFile chosen = SplitChosenFile(files[i]);
            auto vehicle = std::make_unique<TMoverParameters>();
            Create(*vehicle, Vector3{}, Vector3{}, 0.0, chosen.TypeName, i == 0 ? "lokomotywa" : "wagon", 0, "", 1);
            ASSERT_TRUE(ReadCharacteristics(*vehicle, chosen.Directory) && CheckAfterLoad(*vehicle, 1)) << files[i];
            train.push_back(std::move(vehicle));
        }
    }
    std::vector<TMoverParameters*> Further() const {
        std::vector<TMoverParameters*> further;
        for (std::size_t i = 1; i < train.size(); ++i) further.push_back(train[i].get());
        return further;
    }
    // A plot run on copies of the train, recorded.
    TractionRun Record(double forceKn, double speedKmh) {
        std::vector<VehicleSlot> copies;
        for (const VehicleSlot& v : train) copies.push_back(std::make_unique<TMoverParameters>(*v));
        std::vector<TMoverParameters*> further;
        for (std::size_t i = 1; i < copies.size(); ++i) further.push_back(copies[i].get());
        summary = SummariseTrain(*copies.front(), further);
        return RecordTractionRun(PlotMapping{PlotWidth, PlotHeight, forceKn * 1000.0, speedKmh}, *copies.front(),
                                 further, MakePlotDefaults(), PlotRailFriction);
    }
    QByteArray Chart(ChartFormat format, double forceKn, double speedKmh, int scale = 1) {
        std::vector<std::string> notes;
        std::string error;
        const QByteArray bytes = RenderChart(format, scale, forceKn * 1000.0, speedKmh, *train.front(), Further(),
                                             MakePlotDefaults(), notes, error);
        EXPECT_FALSE(bytes.isEmpty()) << error;
        return bytes;
    }

    std::vector<VehicleSlot> train;
    TrainSummary summary;
};

// The numbers the layout shows on one axis, as "text@position".
std::vector<std::string> Shown(const ChartLayout& layout, ChartText::Role role) {
    std::vector<std::string> shown;
    for (const ChartText& t : layout.Texts) {
        if (t.Kind != role) continue;
        const double at = role == ChartText::Role::XNumber ? t.X - layout.PlotLeft
                                                           : t.Box.Top + t.Box.Height / 2 - layout.PlotTop;
        shown.push_back(t.Text + "@" + AxisNumber(std::round(at), 0));
    }
    std::sort(shown.begin(), shown.end());
    return shown;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(ChartTest, AxisNumbersStandAtThePlotsOwnPixels) {
    struct Case {
        const char* Title;
        const char* File;
        double ForceKn;
        double SpeedKmh;
        std::vector<std::string> X;  // "number@column", the column of the plot's mapping
        std::vector<std::string> Y;  // "number@row"
    };
    const Case cases[] = {
        {"start scales", "loco_ep3000.chk", 300, 125,
         {"0@2", "10@77", "20@153", "30@228", "40@304", "50@380", "60@455", "70@531", "80@606", "90@682", "100@758",
          "110@833", "120@909", "125@947"},
         {"0@519", "75@389", "150@259", "225@129", "300@-2"}},
        {"100 kN, 50 km/h", "shunter_dumb.chk", 100, 50,
         {"0@2", "10@191", "20@380", "30@569", "40@758", "50@947"},
         {"0@519", "25@389", "50@259", "75@129", "100@-2"}},
        {"1000 kN, 300 km/h", "loco_ep3000.chk", 1000, 300,
         {"0@2",    "10@33",   "20@65",   "30@96",   "40@128",  "50@159",  "60@191",  "70@222",
          "80@254", "90@285",  "100@317", "110@348", "120@380", "130@411", "140@443", "150@474",
          "160@506", "170@537", "180@569", "190@600", "200@632", "210@663", "220@695", "230@726",
          "240@758", "250@789", "260@821", "270@852", "280@884", "290@915", "300@947"},
         {"0@519", "250@389", "500@259", "750@129", "1000@-2"}},
        {"a quarter that is not whole", "shunter_dumb.chk", 7, 40,
         {"0@2", "10@238", "20@474", "30@710", "40@947"},
         {"0@519", "1.75@389", "3.5@259", "5.25@129", "7@-2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        Load({Example(c.File)});
        const ChartLayout layout = LayoutChart(TractionChart(Record(c.ForceKn, c.SpeedKmh), summary));
        EXPECT_EQ(Shown(layout, ChartText::Role::XNumber), Sorted(c.X));
        EXPECT_EQ(Shown(layout, ChartText::Role::YNumber), Sorted(c.Y));
    }
}

TEST_F(ChartTest, SpeedNumbersThinToARoundStepWhereTicksCrowd) {
    Load({Example("loco_ep3000.chk")});
    // 945 px for 2000 km/h: a tick every 4.7 px; N = 450, so ticks up to 460.
    const ChartLayout layout = LayoutChart(TractionChart(Record(300, 2000), summary));
    const std::vector<std::string> shown = Shown(layout, ChartText::Role::XNumber);
    EXPECT_EQ(shown, Sorted({"0@2", "50@25", "100@49", "200@96", "300@143", "400@191", "2000@947"}));
}

TEST_F(ChartTest, LegendNamesEveryKindOfCurveInItsColour) {
    struct Entry {
        const char* Name;
        Rgb Colour;
    };
    struct Case {
        std::vector<std::string> Files;
        std::vector<Entry> Legend;
    };
    const Case cases[] = {
        {{Example("loco_ep3000.chk"), Example("wagon_freight.chk")},
         {{"main positions 22, 36, without starting resistance", Black},
          {"main positions 1\u201321, 23\u201335, with starting resistance", Gray},
          {"field-shunting steps 1\u20134 at main position 36, labelled F1\u2013F4, from 40 km/h", Black},
          {"running resistance of the train", Red},
          {"adhesion limit", Blue}}},
        {{Example("shunter_dumb.chk")},
         {{"main positions 1\u20135, without starting resistance", Black},
          {"running resistance of the train", Red},
          {"adhesion limit", Blue}}},
        {{Example("wagon_freight.chk"), Example("loco_ep3000.chk")},
         {{"running resistance of the train", Red}, {"adhesion limit", Blue}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Files.front());
        Load(c.Files);
        const std::vector<ChartLegendEntry> legend = TractionLegend(Record(300, 125));
        ASSERT_EQ(legend.size(), c.Legend.size());
        for (std::size_t i = 0; i < legend.size(); ++i) {
            EXPECT_EQ(legend[i].Name, c.Legend[i].Name);
            EXPECT_EQ(legend[i].Colour, c.Legend[i].Colour) << legend[i].Name;
            EXPECT_EQ(legend[i].Style, PenStyle::Solid);
        }
    }
}

TEST_F(ChartTest, TitleAndNotesSayWhatTheTrainIs) {
    struct Case {
        std::vector<std::string> Files;
        const char* Title;
        const char* Subtitle;
        const char* Note;  // empty: none
    };
    const Case cases[] = {
        {{Example("loco_ep3000.chk"), Example("wagon_freight.chk")}, "loco_ep3000: tractive force against speed",
         "Train of 2 vehicles, 102 t; loco_ep3000 drives", ""},
        {{Example("shunter_dumb.chk")}, "shunter_dumb: tractive force against speed",
         "Train of 1 vehicle, 24 t; shunter_dumb drives", ""},
        {{Example("wagon_freight.chk"), Example("loco_ep3000.chk")}, "wagon_freight: tractive force against speed",
         "Train of 2 vehicles, 102 t; wagon_freight drives",
         "wagon_freight has no controller positions, so there are no tractive-force curves: the first vehicle "
         "loaded drives the train; load a locomotive first."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        Load(c.Files);
        const ChartPlan plan = TractionChart(Record(300, 125), summary);
        EXPECT_EQ(plan.Title, c.Title);
        EXPECT_EQ(plan.Subtitle, c.Subtitle);
        EXPECT_EQ(plan.Notes, std::string(c.Note).empty() ? std::vector<std::string>{}
                                                           : std::vector<std::string>{c.Note});
        EXPECT_EQ(plan.X.Title + " (" + plan.X.Unit + ")", "Speed (km/h)");
        EXPECT_EQ(plan.Y.Unit, "kN");
    }
}

// --- The files -------------------------------------------------------------

struct SvgPath {
    std::string Class;
    std::string Id;
    std::string Title;
    std::string Stroke;
    std::string Data;
};

struct SvgDocument {
    std::string ViewBox;
    std::vector<SvgPath> Paths;
    std::vector<std::pair<std::string, std::string>> Texts;  // class, text
    bool Valid = false;
};

SvgDocument ParseSvg(const QByteArray& bytes) {
    SvgDocument svg;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("svg")) svg.ViewBox = a.value("viewBox").toString().toStdString();
        if (xml.name() == QLatin1String("path")) {
            svg.Paths.push_back({a.value("class").toString().toStdString(), a.value("id").toString().toStdString(), "",
                                 a.value("stroke").toString().toStdString(), a.value("d").toString().toStdString()});
        }
        if (xml.name() == QLatin1String("title") && !svg.Paths.empty()) {
            svg.Paths.back().Title = xml.readElementText().toStdString();
        }
        if (xml.name() == QLatin1String("text")) {
            const std::string cls = a.value("class").toString().toStdString();
            svg.Texts.emplace_back(cls, xml.readElementText().toStdString());
        }
    }
    svg.Valid = !xml.hasError();
    return svg;
}

TEST_F(ChartTest, SvgHasOnePathPerCurveWithItsKindPositionAndTitleAndTextAsText) {
    Load({Example("loco_ep3000.chk"), Example("wagon_freight.chk")});
    const SvgDocument svg = ParseSvg(Chart(ChartFormat::Svg, 300, 125));
    ASSERT_TRUE(svg.Valid);

    std::map<std::string, int> kinds;
    std::map<std::string, const SvgPath*> byId;
    for (const SvgPath& p : svg.Paths) {
        ++kinds[p.Class];
        if (!p.Id.empty()) {
            EXPECT_TRUE(byId.emplace(p.Id, &p).second) << "id twice: " << p.Id;
        }
    }
    EXPECT_EQ(kinds["main"], 36);
    EXPECT_EQ(kinds["secondary"], 4);
    EXPECT_EQ(kinds["resistance"], 1);
    EXPECT_EQ(kinds["adhesion"], 1);
    EXPECT_EQ(kinds["grid"], 1);
    EXPECT_EQ(kinds["tick"], 1);
    EXPECT_EQ(kinds["axis"], 1);

    struct Case {
        const char* Id;
        const char* Class;
        const char* Title;
        const char* Stroke;
    };
    const Case cases[] = {
        {"main-1", "main", "main position 1, with starting resistance", "#808080"},
        {"main-22", "main", "main position 22, without starting resistance", "#000000"},
        {"main-23", "main", "main position 23, with starting resistance", "#808080"},
        {"main-36", "main", "main position 36, without starting resistance", "#000000"},
        {"field-shunting-1", "secondary", "field-shunting step 1 at main position 36", "#000000"},
        {"field-shunting-4", "secondary", "field-shunting step 4 at main position 36", "#000000"},
        {"resistance", "resistance", "running resistance of the train", "#ff0000"},
        {"adhesion", "adhesion", "adhesion limit", "#0000ff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Id);
        ASSERT_TRUE(byId.count(c.Id));
        const SvgPath& p = *byId[c.Id];
        EXPECT_EQ(p.Class, c.Class);
        EXPECT_EQ(p.Title, c.Title);
        EXPECT_EQ(p.Stroke, c.Stroke);
        EXPECT_EQ(p.Data.rfind("M", 0), 0u) << p.Data.substr(0, 40);
    }

    std::set<std::pair<std::string, std::string>> texts(svg.Texts.begin(), svg.Texts.end());
    for (const auto& text : std::vector<std::pair<std::string, std::string>>{
             {"title", "loco_ep3000: tractive force against speed"},
             {"subtitle", "Train of 2 vehicles, 102 t; loco_ep3000 drives"},
             {"axis-title", "Speed (km/h)"},
             {"axis-title", "Tractive force, resistance, adhesion limit (kN)"},
             {"x-number", "50"},
             {"x-number", "125"},
             {"y-number", "75"},
             {"y-number", "300"},
             {"legend", "adhesion limit"},
             {"end-label", "F4"},
         }) {
        EXPECT_TRUE(texts.count(text)) << text.first << ": " << text.second;
    }
}

TEST_F(ChartTest, PdfIsOnePageOfTheChartsSizeWithItsTextAsText) {
    Load({Example("loco_ep3000.chk")});
    const QByteArray pdf = Chart(ChartFormat::Pdf, 300, 125);
    EXPECT_TRUE(pdf.startsWith("%PDF-1.")) << pdf.left(8).toStdString();
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 1);
    const ChartLayout layout = LayoutChart(TractionChart(Record(300, 125), summary));
    const QRegularExpression mediaBox(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"));
    const QRegularExpressionMatch box = mediaBox.match(QString::fromLatin1(pdf));
    ASSERT_TRUE(box.hasMatch());
    EXPECT_NEAR(box.captured(1).toDouble(), layout.Width, 1.0);
    EXPECT_NEAR(box.captured(2).toDouble(), layout.Height, 1.0);
    EXPECT_TRUE(pdf.contains("/FontFile")) << "the text's font is embedded";
    EXPECT_TRUE(pdf.contains("/Title (\xfe\xff") || pdf.contains("/Title")) << "the chart's title";
}

// The pixels of the plot area of a chart.
QImage PlotArea(const QImage& chart, const ChartLayout& layout) {
    return chart.copy(layout.PlotLeft, layout.PlotTop, layout.PlotWidth, layout.PlotHeight)
        .convertToFormat(QImage::Format_RGB32);
}

TEST_F(ChartTest, PngChartHoldsTheExactPlotPixelForPixelAndScalesForPrint) {
    struct Case {
        const char* Title;
        std::vector<std::string> Files;
        double ForceKn;
        double SpeedKmh;
    };
    const Case cases[] = {
        {"a train at the start scales", {Example("loco_ep3000.chk"), Example("wagon_freight.chk")}, 300, 125},
        {"small scales", {Example("shunter_dumb.chk")}, 100, 50},
        {"large scales", {Example("loco_ep3000.chk")}, 1000, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        Load(c.Files);
        const ChartLayout layout = LayoutChart(TractionChart(Record(c.ForceKn, c.SpeedKmh), summary));
        std::vector<std::string> notes;
        std::string error;
        const QByteArray bare = RenderPlot(PlotFormat::Png, c.ForceKn * 1000.0, c.SpeedKmh, *train.front(), Further(),
                                           MakePlotDefaults(), error);
        const QImage chart = QImage::fromData(Chart(ChartFormat::Png, c.ForceKn, c.SpeedKmh), "PNG");
        ASSERT_EQ(chart.size(), QSize(layout.Width, layout.Height));
        EXPECT_EQ(PlotArea(chart, layout), QImage::fromData(bare, "PNG").convertToFormat(QImage::Format_RGB32));

        const QImage print = QImage::fromData(Chart(ChartFormat::Png, c.ForceKn, c.SpeedKmh, 2), "PNG");
        EXPECT_EQ(print.size(), QSize(2 * layout.Width, 2 * layout.Height));
    }
}

// --- Bad input ------------------------------------------------------------

// Every text of the layout: inside the chart, outside the plot area, apart
// from every other.
void ExpectReadable(const ChartLayout& layout) {
    const ChartBox chart{0, 0, static_cast<double>(layout.Width), static_cast<double>(layout.Height)};
    const ChartBox plot{static_cast<double>(layout.PlotLeft), static_cast<double>(layout.PlotTop),
                        static_cast<double>(layout.PlotWidth), static_cast<double>(layout.PlotHeight)};
    for (std::size_t i = 0; i < layout.Texts.size(); ++i) {
        const ChartText& a = layout.Texts[i];
        SCOPED_TRACE(a.Text);
        EXPECT_GE(a.Box.Left, chart.Left - 0.5);
        EXPECT_LE(a.Box.Right(), chart.Right() + 0.5);
        EXPECT_GE(a.Box.Top, chart.Top - 0.5);
        EXPECT_LE(a.Box.Bottom(), chart.Bottom() + 0.5);
        if (a.Kind != ChartText::Role::EndLabel) {
            EXPECT_FALSE(a.Box.Overlaps(plot));
        }
        for (std::size_t j = i + 1; j < layout.Texts.size(); ++j) {
            EXPECT_FALSE(a.Box.Overlaps(layout.Texts[j].Box)) << "overlaps " << layout.Texts[j].Text;
        }
    }
}

TEST_F(ChartTest, ScalesThatLeaveNoRoomStillGiveAReadableChart) {
    struct Case {
        double ForceKn;
        double SpeedKmh;
    };
    const Case cases[] = {{1, 1},     {1, 2147483647}, {2147483647, 1}, {2147483647, 2147483647},
                          {-300, 125}, {300, -125},    {3, 7},          {300, 125}};
    Load({Example("loco_ep3000.chk"), Example("wagon_freight.chk")});
    for (const Case& c : cases) {
        SCOPED_TRACE(AxisNumber(c.ForceKn, 0) + " kN, " + AxisNumber(c.SpeedKmh, 0) + " km/h");
        const ChartPlan plan = TractionChart(Record(c.ForceKn, c.SpeedKmh), summary);
        const ChartLayout layout = LayoutChart(plan);
        ExpectReadable(layout);
        EXPECT_GE(Shown(layout, ChartText::Role::XNumber).size() + Shown(layout, ChartText::Role::YNumber).size(), 1u);
        EXPECT_TRUE(ParseSvg(ChartSvg(plan, layout)).Valid);
    }
}

TEST_F(ChartTest, OddTypeNamesAndLongTrainsGiveAReadableChart) {
    struct Case {
        const char* Title;
        std::string TypeName;
        int Wagons;
        const char* Subtitle;
    };
    const Case cases[] = {
        {"200 characters", std::string(200, 'x'), 1, "Train of 2 vehicles, 102 t; "},
        {"bytes that are not UTF-8 and controls", "loco\xff\xfe\x01\x1b[31m<&>\"", 0, "Train of 1 vehicle, 80 t; "},
        {"30 further vehicles", "loco_ep3000", 30, "Train of 31 vehicles, 740 t; "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        std::vector<std::string> files{Example("loco_ep3000.chk")};
        for (int i = 0; i < c.Wagons; ++i) files.push_back(Example("wagon_freight.chk"));
        Load(files);
        train.front()->TypeName = c.TypeName;
        const ChartPlan plan = TractionChart(Record(300, 125), summary);
        EXPECT_EQ(plan.Subtitle.rfind(c.Subtitle, 0), 0u) << plan.Subtitle;
        const ChartLayout layout = LayoutChart(plan);
        ExpectReadable(layout);
        const SvgDocument svg = ParseSvg(ChartSvg(plan, layout));
        EXPECT_TRUE(svg.Valid);
        for (const auto& [cls, text] : svg.Texts) {
            EXPECT_EQ(text.find('\x01'), std::string::npos);
            EXPECT_EQ(text.find('\x1b'), std::string::npos);
        }
        EXPECT_FALSE(ChartPdf(plan, layout).isEmpty());
    }
}

// --- The chart's parts for other charts ------------------------------------

TEST(LinearTicks, RoundStepsAtTheirPixels) {
    struct Case {
        double Min;
        double Max;
        double Length;
        bool Reversed;
        int MaxCount;
        std::vector<std::string> Ticks;  // "text@position"
    };
    const Case cases[] = {
        {0, 100, 500, false, 6, {"0@0", "20@100", "40@200", "60@300", "80@400", "100@500"}},
        {0, 300, 521, true, 5, {"0@521", "100@347.33", "200@173.67", "300@0"}},
        {-1, 1, 200, false, 5, {"-1@0", "-0.5@50", "0@100", "0.5@150", "1@200"}},
        {12.3, 47.9, 356, false, 4, {"20@77", "30@177", "40@277"}},
        {0, 0.003, 30, false, 4, {"0@0", "0.001@10", "0.002@20", "0.003@30"}},
        {5, 5, 100, false, 5, {}},  // no range
        {0, 1, 0, false, 5, {}},    // no length
        {-1e308, 1e308, 100, false, 5, {}},  // a range beyond a double
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(AxisNumber(c.Min, 3) + " to " + AxisNumber(c.Max, 3));
        std::vector<std::string> ticks;
        for (const ChartTick& t : LinearTicks(c.Min, c.Max, c.Length, c.Reversed, c.MaxCount)) {
            ticks.push_back(t.Text + "@" + AxisNumber(t.Position, 2));
        }
        EXPECT_EQ(ticks, c.Ticks);
    }
}

TEST(ChartLayout, AGenericChartWithItsOwnGridAndCurves) {
    ChartPlan plan;
    plan.Title = "Run: speed against distance";
    plan.PlotWidth = 600;
    plan.PlotHeight = 300;
    plan.X = {"Distance", "km", LinearTicks(0, 12, 600, false, 7), true};
    plan.Y = {"Speed", "km/h", LinearTicks(0, 160, 300, true, 9), true};
    plan.Curves.push_back({"speed", "speed", "speed of the train", Blue, PenStyle::Solid,
                           {{0, 300, true}, {300, 100, false}, {600, 120, false}}});
    plan.Legend.push_back({"speed of the train", Blue});
    const ChartLayout layout = LayoutChart(plan);
    ExpectReadable(layout);
    EXPECT_EQ(layout.XShown.size(), 7u);
    EXPECT_EQ(layout.YShown.size(), 9u);
    const SvgDocument svg = ParseSvg(ChartSvg(plan, layout));
    ASSERT_TRUE(svg.Valid);
    EXPECT_EQ(svg.Paths.front().Class, "chart-grid");
    const QImage png = QImage::fromData(ChartPng(plan, layout, 1), "PNG");
    ASSERT_EQ(png.size(), QSize(layout.Width, layout.Height));
    EXPECT_EQ(png.pixel(layout.PlotLeft + 300, layout.PlotTop + 100), qRgb(0, 0, 255));
}

// --- Fit ------------------------------------------------------------------

TEST_F(ChartTest, FitShowsTheWholeTractionCharacteristic) {
    struct Case {
        std::vector<std::string> Files;
        FittedScales Fitted;
    };
    const Case cases[] = {
        {{Example("loco_ep3000.chk")}, {300, 125}},   // 294.5 kN at 22 km/h
        {{Example("shunter_dumb.chk")}, {70, 40}},    // 69.9 kN up to 9 km/h
        {{Example("wagon_freight.chk")}, {110, 100}},  // no tractive force: the adhesion limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Files.front());
        Load(c.Files);
        const FittedScales fitted = FitPlotScales(*train.front(), Further(), MakePlotDefaults());
        EXPECT_EQ(fitted.ForceKn, c.Fitted.ForceKn);
        EXPECT_EQ(fitted.SpeedKmh, c.Fitted.SpeedKmh);
    }
    // Two significant digits, whole kN, at least 1.
    TractionRun run;
    TractionCurve curve;
    curve.Samples.push_back({PlotSample::CurveKind::Main, 1, 10, 0.0, false});
    run.Curves.push_back(curve);
    struct Rounding {
        double Force;  // N
        std::int32_t Kn;
    };
    for (const Rounding& r : {Rounding{294453.2, 300}, {69860.3, 70}, {101000, 110}, {6300, 7}, {400, 1},
                              {1e300, 2147483647}}) {
        run.Curves[0].Samples[0].Force = r.Force;
        EXPECT_EQ(FitScales(run, 125).ForceKn, r.Kn) << r.Force;
    }
    run.Curves[0].Samples[0].OverloadTripped = true;
    EXPECT_EQ(FitScales(run, 0).SpeedKmh, 125) << "no Vmax: the start scale";
}

}  // namespace
