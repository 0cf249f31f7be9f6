// The annotated chart: round numbers on both axes at the places of their
// values, the legend of the curves that show, the position labels or the
// note that lists them, the nominal adhesion limit and its band, the SVG's
// structure and exact coordinates, a PDF at fractional coordinates, smooth
// antialiased curves at every scale, readable charts from bad input, the
// chart frame's parts for other charts, the scales that fit the curves, and
// the words of the tooltip that names the curve under the pointer.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "chart/chart.h"
#include "chart/curve_tooltip.h"
#include "chart/plot_export.h"
#include "chart/rating_chart.h"
#include "chart/traction_chart.h"
#include "files/chosen_file.h"
#include "tests/window/svg_path.h"
#include "tests/window/window_test_support.h"
#include "text/number_text.h"

namespace {

// Plain concatenation: ROLVEGA_EXAMPLES must already end with a directory separator, and the name
// carries its extension.
std::string Example(const char* name) { return std::string(ROLVEGA_EXAMPLES) + name; }

// A train loaded as the window loads it; the adhesion scatter is switched off
// (a draw of 0.5 gives the factor 1), so every run draws the same curves.
class ChartTest : public ::testing::Test {
protected:
    void SetUp() override { SetRandomSource([] { return 0.5; }); }
    // The source is set through a free function, not kept in the fixture, so the constant draw has
    // to be taken away again or it would reach the tests that run later in the same program.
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
    QByteArray Chart(ChartFormat format, double forceKn, double speedKmh, int scale = 1,
                     PdfPage page = PdfPage::Fit) {
        std::vector<std::string> notes;
        std::string error;
        const QByteArray bytes = RenderChart(format, scale, page, forceKn * 1000.0, speedKmh, *train.front(),
                                             Further(), MakePlotDefaults(), notes, error);
        EXPECT_FALSE(bytes.isEmpty()) << error;
        return bytes;
    }

    // Index 0 is the vehicle that drives; the others are handed over through Further.
    std::vector<VehicleSlot> train;
    TrainSummary summary;
};

// The numbers the layout shows on one axis, as "text@position" (plot-area
// px, two decimals).
std::vector<std::string> Shown(const ChartLayout& layout, ChartText::Role role) {
    std::vector<std::string> shown;
    for (const ChartText& t : layout.Texts) {
        if (t.Kind != role) continue;
        const double at = role == ChartText::Role::XNumber ? t.X - layout.PlotLeft
                                                           : t.Box.Top + t.Box.Height / 2 - layout.PlotTop;
        shown.push_back(t.Text + "@" + DecimalText(at, 2));
    }
    std::sort(shown.begin(), shown.end());
    return shown;
}

// Takes its own copy, so the tables below can stay in the order of the axis.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The numbers of "text@position" entries, ascending.
std::vector<double> Values(const std::vector<std::string>& shown) {
    std::vector<double> values;
    for (const std::string& s : shown) values.push_back(std::stod(s.substr(0, s.find('@'))));
    std::sort(values.begin(), values.end());
    return values;
}

// The values are 0 and further multiples of one step of 1, 2 or 5 × 10^n.
void ExpectRoundSteps(const std::vector<double>& values) {
    ASSERT_GE(values.size(), 2u);
    EXPECT_EQ(values.front(), 0.0);
    const double step = values[1] - values[0];
    const double decade = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double mantissa = step / decade;
    EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 || std::fabs(mantissa - 5) < 1e-9)
        << "step " << step;
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_NEAR(values[i], static_cast<double>(i) * step, 1e-9 * step) << "not a multiple of " << step;
    }
}

TEST_F(ChartTest, AxisNumbersAreRoundStepsAtTheirValuesPlaces) {
    // The plot area is 945 × 521 px: v km/h at v / scale · 944 px from the
    // left, F kN at 520 − F / scale · 520 px from the top.
    struct Case {
        const char* Title;
        const char* File;
        double ForceKn;
        double SpeedKmh;
        std::vector<std::string> X;  // "number@column"
        std::vector<std::string> Y;  // "number@row"
    };
    const std::vector<std::string> y300 = {"0@520",     "50@433.33", "100@346.67", "150@260",
                                           "200@173.33", "250@86.67", "300@0"};
    const Case cases[] = {
        {"start scales", "loco_ep3000.chk", 300, 125,
         {"0@0", "10@75.52", "20@151.04", "30@226.56", "40@302.08", "50@377.6", "60@453.12", "70@528.64",
          "80@604.16", "90@679.68", "100@755.2", "110@830.72", "120@906.24"},
         y300},
        {"450 kN, 150 km/h", "loco_ep3000.chk", 450, 150,
         {"0@0", "10@62.93", "20@125.87", "30@188.8", "40@251.73", "50@314.67", "60@377.6", "70@440.53",
          "80@503.47", "90@566.4", "100@629.33", "110@692.27", "120@755.2", "130@818.13", "140@881.07", "150@944"},
         {"0@520", "50@462.22", "100@404.44", "150@346.67", "200@288.89", "250@231.11", "300@173.33",
          "350@115.56", "400@57.78", "450@0"}},
        {"the shunter's fitted scales", "shunter_dumb.chk", 70, 40,
         {"0@0", "5@118", "10@236", "15@354", "20@472", "25@590", "30@708", "35@826", "40@944"},
         {"0@520", "10@445.71", "20@371.43", "30@297.14", "40@222.86", "50@148.57", "60@74.29", "70@0"}},
        {"a few kN", "shunter_dumb.chk", 7, 40,
         {"0@0", "5@118", "10@236", "15@354", "20@472", "25@590", "30@708", "35@826", "40@944"},
         {"0@520", "1@445.71", "2@371.43", "3@297.14", "4@222.86", "5@148.57", "6@74.29", "7@0"}},
        {"1000 kN, 300 km/h", "loco_ep3000.chk", 1000, 300,
         {"0@0", "20@62.93", "40@125.87", "60@188.8", "80@251.73", "100@314.67", "120@377.6", "140@440.53",
          "160@503.47", "180@566.4", "200@629.33", "220@692.27", "240@755.2", "260@818.13", "280@881.07",
          "300@944"},
         {"0@520", "100@468", "200@416", "300@364", "400@312", "500@260", "600@208", "700@156", "800@104",
          "900@52", "1000@0"}},
        {"speeds too many to number every 10 km/h", "loco_ep3000.chk", 300, 2000,
         {"0@0", "200@94.4", "400@188.8", "600@283.2", "800@377.6", "1000@472", "1200@566.4", "1400@660.8",
          "1600@755.2", "1800@849.6", "2000@944"},
         y300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        Load({Example(c.File)});
        const ChartPlan plan = TractionChart(Record(c.ForceKn, c.SpeedKmh), summary);
        const ChartLayout layout = LayoutChart(plan);
        const std::vector<std::string> x = Shown(layout, ChartText::Role::XNumber);
        const std::vector<std::string> y = Shown(layout, ChartText::Role::YNumber);
        EXPECT_EQ(x, Sorted(c.X));
        EXPECT_EQ(y, Sorted(c.Y));
        ExpectRoundSteps(Values(x));
        ExpectRoundSteps(Values(y));
        // The chart's own light grid at every number, none of the bare picture's lines.
        EXPECT_TRUE(plan.X.Grid && plan.Y.Grid);
        EXPECT_EQ(layout.XShown.size(), c.X.size());
        EXPECT_EQ(layout.YShown.size(), c.Y.size());
        for (const ChartCurve& curve : plan.Curves) EXPECT_FALSE(curve.Id.empty()) << curve.Class;
    }
}

// The name and colour of every legend entry, and whether a band is behind it.
std::vector<std::string> LegendWords(const std::vector<ChartLegendEntry>& legend) {
    std::vector<std::string> words;
    for (const ChartLegendEntry& e : legend) {
        words.push_back(e.Name + " in " + std::to_string(e.Colour.Red) + "," + std::to_string(e.Colour.Green) + "," +
                        std::to_string(e.Colour.Blue) + (e.Band ? " on a band" : "") +
                        (e.Style == PenStyle::Solid ? "" : " dotted"));
    }
    return words;
}

TEST_F(ChartTest, LegendNamesTheCurvesThatShowInTheirColours) {
    const std::string black = " in 0,0,0";
    const std::string gray = " in 128,128,128";
    const std::string resistance = "running resistance of the train in 255,0,0";
    const std::string adhesion = std::string(AdhesionLegendName) + " in 0,0,255 on a band";
    struct Case {
        const char* Title;
        std::vector<std::string> Files;
        double ForceKn;
        double SpeedKmh;
        std::vector<std::string> Legend;
    };
    const Case cases[] = {
        {"the sample train",
         {Example("loco_ep3000.chk"), Example("wagon_freight.chk")},
         300,
         125,
         {"main positions 22, 36, without starting resistance" + black,
          "main positions 1\u201321, 23\u201335, with starting resistance" + gray,
          "field-shunting steps 1\u20134 at main position 36, labelled F1\u2013F4, from 40 km/h" + black, resistance,
          adhesion}},
        {"a shunter", {Example("shunter_dumb.chk")}, 300, 125,
         {"main positions 1\u20135, without starting resistance" + black, resistance, adhesion}},
        {"a wagon first", {Example("wagon_freight.chk"), Example("loco_ep3000.chk")}, 300, 125,
         {resistance, adhesion}},
        // Up to 25 km/h: the field shunting begins at 40 km/h, positions 26 to
        // 36 only above 25 km/h (their relays trip below).
        {"a speed scale that leaves out the upper positions",
         {Example("loco_ep3000.chk")},
         300,
         25,
         {"main positions 22, without starting resistance" + black,
          "main positions 1\u201321, 23\u201325, with starting resistance" + gray, resistance, adhesion}},
        // The adhesion limit, band and all, lies above 200 kN.
        {"a force scale under the adhesion limit",
         {Example("loco_ep3000.chk")},
         100,
         125,
         {"main positions 22, 36, without starting resistance" + black,
          "main positions 1\u201321, 23\u201335, with starting resistance" + gray,
          "field-shunting steps 1\u20134 at main position 36, labelled F1\u2013F4, from 40 km/h" + black, resistance}},
        {"scales below zero, where no curve goes", {Example("loco_ep3000.chk")}, -300, -125, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        Load(c.Files);
        const TractionRun run = Record(c.ForceKn, c.SpeedKmh);
        EXPECT_EQ(LegendWords(TractionLegend(run)), c.Legend);
        EXPECT_EQ(LegendWords(TractionChart(run, summary).Legend), c.Legend);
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
        const TractionRun run = Record(300, 125);
        const ChartPlan plan = TractionChart(run, summary);
        EXPECT_EQ(plan.Title, c.Title);
        EXPECT_EQ(plan.Subtitle, c.Subtitle);
        const std::vector<std::string> trainNotes =
            std::string(c.Note).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Note};
        EXPECT_EQ(TractionNotes(run, summary), trainNotes);
        // The train's notes come first; the chart's notes on its labels follow.
        ASSERT_GE(plan.Notes.size(), trainNotes.size());
        EXPECT_TRUE(std::equal(trainNotes.begin(), trainNotes.end(), plan.Notes.begin()));
        EXPECT_EQ(plan.X.Title + " (" + plan.X.Unit + ")", "Speed (km/h)");
        EXPECT_EQ(plan.Y.Unit, "kN");
    }
}

// --- Position labels -------------------------------------------------------

// The positions a note lists after its start ("2–21, 24–35, F2" gives 2 to
// 21, 24 to 35 and F2); empty when no note starts so.
std::set<std::string> NotedPositions(const std::vector<std::string>& notes, const std::string& start) {
    std::set<std::string> positions;
    for (const std::string& note : notes) {
        if (note.rfind(start, 0) != 0) continue;
        std::string rest = note.substr(start.size());
        std::size_t at = 0;
        while (at < rest.size()) {
            std::size_t end = rest.find(", ", at);
            if (end == std::string::npos) end = rest.size();
            const std::string item = rest.substr(at, end - at);
            const std::string prefix = item[0] == 'F' ? "F" : "";
            const std::size_t dash = item.find("\u2013");
            const int first = std::stoi(item.substr(prefix.size()));
            const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 3 + prefix.size()));
            for (int p = first; p <= last; ++p) positions.insert(prefix + std::to_string(p));
            at = end + 2;
        }
    }
    return positions;
}

TEST_F(ChartTest, EveryPositionIsLabelledOrListedInANote) {
    struct Case {
        const char* Title;
        const char* File;
        double ForceKn;
        double SpeedKmh;
        std::set<std::string> Labels;  // empty: not checked beyond the rules
    };
    const Case cases[] = {
        // At 125 km/h positions 23 to 36 end within 11 px, 1 to 22 within
        // 4 px: a label stands only at the top or the bottom curve of each
        // band (the top of the upper one is F1's place, the bottom of the
        // lower one 22's), the rest are listed.
        {"start scales", "loco_ep3000.chk", 300, 125, {"F1", "F2", "F3", "F4", "22", "23"}},
        {"450 kN, 150 km/h", "loco_ep3000.chk", 450, 150, {}},
        {"1000 kN, 300 km/h", "loco_ep3000.chk", 1000, 300, {}},
        {"100 kN, 50 km/h", "loco_ep3000.chk", 100, 50, {}},
        {"ends inside the plot area", "loco_ep3000.chk", 300, 2000, {}},
        {"the shunter's fitted scales", "shunter_dumb.chk", 70, 40, {"1", "2", "3", "4", "5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        Load({Example(c.File)});
        const TractionRun run = Record(c.ForceKn, c.SpeedKmh);
        const ChartPlan plan = TractionChart(run, summary);
        const ChartLayout layout = LayoutChart(plan);
        std::map<std::string, const ChartText*> labels;
        for (const ChartText& t : layout.Texts) {
            if (t.Kind == ChartText::Role::EndLabel) {
                EXPECT_TRUE(labels.emplace(t.Text, &t).second) << t.Text;
            }
        }
        const std::set<std::string> roomless = NotedPositions(plan.Remarks, UnlabelledNote);
        const std::set<std::string> hidden = NotedPositions(plan.Remarks, NotShownNote);
        std::set<std::string> positions;
        for (const TractionCurve& curve : run.Curves) {
            if (curve.Kind == PlotSample::CurveKind::Main) positions.insert(std::to_string(curve.Position));
            if (curve.Kind == PlotSample::CurveKind::Secondary) positions.insert("F" + std::to_string(curve.Position));
        }
        for (const std::string& p : positions) {
            EXPECT_EQ(labels.count(p) + roomless.count(p) + hidden.count(p), 1u) << "position " << p;
        }
        EXPECT_EQ(labels.size() + roomless.size() + hidden.size(), positions.size());
        if (!c.Labels.empty()) {
            std::set<std::string> shown;
            for (const auto& [text, t] : labels) shown.insert(text);
            EXPECT_EQ(shown, c.Labels);
        }

        // A placed label stands by its curve's end, and never inside a band
        // of ends closer than a third of its height, where it could be any of
        // theirs: every such neighbour lies on one side, and the label moved
        // away from them.
        std::map<std::string, const ChartEndLabel*> ends;
        for (const ChartEndLabel& e : plan.EndLabels) ends[e.Text] = &e;
        for (const auto& [text, t] : labels) {
            SCOPED_TRACE("label " + text);
            ASSERT_TRUE(ends.count(text));
            const ChartEndLabel& own = *ends[text];
            const double middle = t->Box.Top + t->Box.Height / 2 - layout.PlotTop;
            EXPECT_LE(std::fabs(middle - own.Y), 4.5);
            int above = 0;
            int below = 0;
            for (const ChartEndLabel& other : plan.EndLabels) {
                if (&other == &own || other.AtRightEdge != own.AtRightEdge) continue;
                if (!own.AtRightEdge && std::fabs(other.X - own.X) >= t->Box.Height) continue;
                if (std::fabs(other.Y - own.Y) >= t->Box.Height / 3) continue;
                (other.Y < own.Y ? above : below) += 1;
            }
            EXPECT_TRUE(above == 0 || below == 0) << above << " ends above, " << below << " below";
            if (above > 0) {
                EXPECT_GE(middle, own.Y - 0.01);
            }
            if (below > 0) {
                EXPECT_LE(middle, own.Y + 0.01);
            }
        }
    }
    // The note of the start scales, word for word.
    Load({Example("loco_ep3000.chk")});
    const ChartPlan plan = TractionChart(Record(300, 125), summary);
    EXPECT_EQ(plan.Remarks, std::vector<std::string>{"Positions without room for a label: 1\u201321, 24\u201336"});
    EXPECT_TRUE(plan.Notes.empty());
    // A remark warns of nothing: it is drawn in the text colour, a note in dark red.
    ChartPlan both = plan;
    both.Notes.push_back("a note");
    int remarks = 0;
    for (const ChartText& text : LayoutChart(both).Texts) {
        if (text.Kind != ChartText::Role::Note) continue;
        const bool remark = text.Text.starts_with("Positions without room");
        remarks += remark;
        EXPECT_EQ(text.Colour, remark ? (Rgb{0, 0, 0}) : (Rgb{170, 0, 0})) << text.Text;
    }
    EXPECT_EQ(remarks, 1);
}

// --- The files -------------------------------------------------------------

struct SvgPath {
    // The fields hold the attributes as written in the file; an attribute that is absent gives an
    // empty string.
    std::string Class;
    std::string Id;
    // Not an attribute: it is filled in later, from the title element that follows the path's
    // start.
    std::string Title;
    std::string Stroke;
    std::string Data;
};

struct SvgDocument {
    std::string ViewBox;
    std::vector<SvgPath> Paths;
    std::vector<std::pair<std::string, std::string>> Texts;  // class, text
    // Stays false until the whole document has been read without an XML error.
    bool Valid = false;
};

// Reads the SVG as a stream and picks out what the tests compare. There is no tree: a title
// element belongs to the path started last, which holds as long as a path's title is written
// inside it.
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
        // A title that comes before the first path, such as one for the whole document, has no
        // path to go to and is passed over.
        if (xml.name() == QLatin1String("title") && !svg.Paths.empty()) {
            svg.Paths.back().Title = xml.readElementText().toStdString();
        }
        if (xml.name() == QLatin1String("text")) {
            const std::string cls = a.value("class").toString().toStdString();
            // readElementText accepts plain text alone: a child element inside the text raises a
            // reader error, and the document then counts as not valid.
            svg.Texts.emplace_back(cls, xml.readElementText().toStdString());
        }
    }
    // atEnd is also true after an error, so the loop ends the same way for a broken document;
    // hasError tells the two apart.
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
    EXPECT_EQ(kinds["adhesion-band"], 1);
    EXPECT_EQ(kinds["chart-grid"], 2) << "the chart's own grid, across and up";
    EXPECT_EQ(kinds.size(), 7u) << "none of the bare picture's grid, ticks or axes";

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
        {"adhesion", "adhesion", "adhesion limit, nominal: the model's formula without its random scatter", "#0000ff"},
        {"adhesion-band", "adhesion-band", "adhesion limit band \u00b110 %: the range of the model's random scatter",
         "none"},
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
             {"x-number", "120"},
             {"y-number", "50"},
             {"y-number", "300"},
             {"legend", AdhesionLegendName},
             {"end-label", "F4"},
             {"note", "Positions without room for a label: 1\u201321, 24\u201336"},
         }) {
        EXPECT_TRUE(texts.count(text)) << text.first << ": " << text.second;
    }
}

// The content streams of a PDF, inflated, one after another.
QByteArray PdfContent(const QByteArray& pdf) {
    QByteArray content;
    qsizetype at = 0;
    while ((at = pdf.indexOf("stream", at)) >= 0) {
        qsizetype begin = at + 6;
        if (begin < pdf.size() && pdf[begin] == '\r') ++begin;
        if (begin < pdf.size() && pdf[begin] == '\n') ++begin;
        const qsizetype end = pdf.indexOf("endstream", begin);
        if (end < 0) break;
        const qsizetype dictionary = pdf.lastIndexOf("<<", at);
        if (dictionary >= 0 && pdf.mid(dictionary, at - dictionary).contains("/FlateDecode")) {
            // qUncompress wants the inflated size first; a guess grows as needed.
            const QByteArray sized = QByteArray::fromHex("00100000") + pdf.mid(begin, end - begin);
            content += qUncompress(sized) + "\n";
        }
        at = end + 9;
    }
    return content;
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

    // The curves at the places of their values: most line-to operators of
    // the page have fractional coordinates (the curves' 18,747 points, as far
    // as they lie inside the scales), not whole pixels.
    const QString content = QString::fromLatin1(PdfContent(pdf));
    const QRegularExpression lineTo(QStringLiteral("(?:^|\\n)(-?[0-9.]+) (-?[0-9.]+) l(?=\\n)"));
    int lines = 0;
    int fractional = 0;
    for (auto match = lineTo.globalMatch(content); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        ++lines;
        const double x = m.captured(1).toDouble();
        const double y = m.captured(2).toDouble();
        if (x != std::round(x) || y != std::round(y)) ++fractional;
    }
    EXPECT_GT(fractional, 3000) << "of " << lines << " line-to operators";
}

// On paper the page stands as the chart does (landscape: it is wider than
// high) and the chart, scaled as a whole, fills the room within the margins
// in one direction, centred in the other.
TEST_F(ChartTest, PdfOnPaperScalesTheChartToThePage) {
    Load({Example("loco_ep3000.chk")});
    const ChartLayout layout = LayoutChart(TractionChart(Record(300, 125), summary));
    ASSERT_GT(layout.Width, layout.Height);
    struct Case {
        PdfPage Page;
        double Width;  // pt
        double Height;
    };
    const Case cases[] = {{PdfPage::A4, 841.89, 595.28}, {PdfPage::Letter, 792, 612}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Width);
        const QByteArray pdf = Chart(ChartFormat::Pdf, 300, 125, 1, c.Page);
        const QRegularExpressionMatch box =
            QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]")).match(QString::fromLatin1(pdf));
        ASSERT_TRUE(box.hasMatch());
        EXPECT_NEAR(box.captured(1).toDouble(), c.Width, 1.0);
        EXPECT_NEAR(box.captured(2).toDouble(), c.Height, 1.0);
        // s = min(room width / chart width, room height / chart height), in the content's matrix.
        const double s = std::min((c.Width - 2 * PdfMarginPt) / layout.Width, (c.Height - 2 * PdfMarginPt) / layout.Height);
        const QString content = QString::fromLatin1(PdfContent(pdf));
        bool scaled = false;
        const QRegularExpression matrix(QStringLiteral("(-?[0-9.]+) 0 0 (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) cm"));
        for (auto match = matrix.globalMatch(content); match.hasNext();) {
            const QRegularExpressionMatch m = match.next();
            if (std::fabs(m.captured(1).toDouble() - s) < 1e-3 && std::fabs(std::fabs(m.captured(2).toDouble()) - s) < 1e-3) {
                scaled = true;
            }
        }
        EXPECT_TRUE(scaled) << "scaled by " << s;
    }
}

// The points of a path's data "M1 2L3 4 M…", each with whether it starts a polyline.
std::vector<ChartPoint> PathPoints(const std::string& d) {
    std::vector<ChartPoint> points;
    for (const PathVertex& v : PathVertices(d)) points.push_back({v.X, v.Y, v.Move});
    return points;
}

// The pixels of a column of an image around a row, weighed by how far their
// red falls below the given red: the row the dark line across them lies on,
// in device pixels (the middle of row r is r).
double LineRow(const QImage& image, int column, int fromRow, int toRow, int backgroundRed) {
    double weight = 0.0;
    double sum = 0.0;
    for (int row = fromRow; row <= toRow; ++row) {
        const double w = std::max(0, backgroundRed - qRed(image.pixel(column, row)));
        weight += w;
        sum += w * row;
    }
    return weight > 0.0 ? sum / weight : -1.0;
}

TEST_F(ChartTest, PngCurvesAreAntialiasedAtTheirValuesPlacesAtEveryScale) {
    // The nominal adhesion limit of the 80 t locomotive at 450 kN: between
    // 63 and 67 km/h it runs through its light band alone, far from grid
    // lines and other curves. Its force in closed form: μ · m · g with μ =
    // (100 + v) · 0.25 / (50 + v), m = 80,000 kg, g = 9.81 m/s².
    Load({Example("loco_ep3000.chk")});
    const ChartLayout layout = LayoutChart(TractionChart(Record(450, 125), summary));
    const auto row = [](double v) { return 520.0 - (100 + v) * 0.25 / (50 + v) * 80000 * 9.81 / 450000 * 520; };
    for (const int scale : {1, 2, 3}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const QImage chart = QImage::fromData(Chart(ChartFormat::Png, 450, 125, scale), "PNG");
        ASSERT_EQ(chart.size(), QSize(scale * layout.Width, scale * layout.Height));
        int shades = 0;
        for (int column = scale * (layout.PlotLeft + 476); column < scale * (layout.PlotLeft + 506); ++column) {
            // Where the chart's one-pixel lines lie at this scale: on the
            // device pixels right of and below a whole coordinate at an odd
            // scale (the pixel itself at 1), centred on it at an even one.
            const double offset = scale % 2 == 1 ? 0.5 : 0.0;
            // Plot-area px of the column's middle, and the speed there.
            const double x = (column + 0.5 - offset) / scale - layout.PlotLeft;
            const double y = row(x * 125.0 / 944.0);
            // The middle of device pixel row r lies at r + ½.
            const double expected = (layout.PlotTop + y) * scale + offset - 0.5;
            const int from = TruncateToInt<int>(expected) - 5 * scale;
            const int to = TruncateToInt<int>(expected) + 5 * scale;
            EXPECT_NEAR(LineRow(chart, column, from, to, 214), expected, 0.15 * scale) << "column " << column;
            for (int r = from; r <= to; ++r) {
                const int red = qRed(chart.pixel(column, r));
                shades += red > 0 && red < 214;
            }
        }
        EXPECT_GT(shades, 0) << "antialiased: pixels between the line's colour and the band's";
    }
}

TEST_F(ChartTest, AdhesionLimitIsTheNominalFormulaInTheBandOfItsScatter) {
    // The model's own random draws: every plot run scatters its adhesion
    // points anew.
    SetRandomSource({});
    ReseedRandom(7);
    Load({Example("loco_ep3000.chk")});
    const auto paths = [&](const QByteArray& svg) {
        std::map<std::string, std::string> byId;
        for (const SvgPath& p : ParseSvg(svg).Paths) byId[p.Id] = p.Data;
        return byId;
    };
    std::map<std::string, std::string> first = paths(Chart(ChartFormat::Svg, 450, 125));
    std::map<std::string, std::string> second = paths(Chart(ChartFormat::Svg, 450, 125));
    EXPECT_EQ(first["adhesion"], second["adhesion"]);
    EXPECT_EQ(first["adhesion-band"], second["adhesion-band"]);
    std::string error;
    EXPECT_NE(RenderPlot(PlotFormat::Png, 450000.0, 125, *train.front(), Further(), MakePlotDefaults(), error),
              RenderPlot(PlotFormat::Png, 450000.0, 125, *train.front(), Further(), MakePlotDefaults(), error))
        << "the bare picture draws the scatter";

    // μ · m · g with μ = (100 + v) · 0.25 / (50 + v), m = 80,000 kg, g = 9.81
    // m/s², worked out by hand; the band is that ±10 %.
    struct Speed {
        double Kmh;
        double Newtons;
    };
    const Speed speeds[] = {{0, 392400}, {50, 294300}, {60, 285381.818181818}, {100, 261600}, {125, 252257.142857143}};
    const auto find = [](const std::vector<ChartPoint>& points, double x, double y) {
        return std::any_of(points.begin(), points.end(), [&](const ChartPoint& p) {
            return std::fabs(p.X - x) < 1e-6 && std::fabs(p.Y - y) < 1e-6;
        });
    };
    const std::vector<ChartPoint> nominal = PathPoints(first["adhesion"]);
    const std::vector<ChartPoint> band = PathPoints(first["adhesion-band"]);
    for (const Speed& s : speeds) {
        SCOPED_TRACE(DecimalText(s.Kmh, 0) + " km/h");
        const double x = s.Kmh / 125 * 944;
        const auto y = [](double newtons) { return 520 - newtons / 450000 * 520; };
        EXPECT_TRUE(find(nominal, x, y(s.Newtons)));
        EXPECT_TRUE(find(band, x, y(1.1 * s.Newtons)));
        EXPECT_TRUE(find(band, x, y(0.9 * s.Newtons)));
    }
    // Every scattered point of a run lies in the band.
    const TractionRun run = Record(450, 125);
    for (const TractionCurve& curve : run.Curves) {
        if (curve.Kind != PlotSample::CurveKind::Adhesion) continue;
        ASSERT_EQ(curve.Samples.size(), 451u);
        for (const PlotSample& p : curve.Samples) {
            const double v = static_cast<double>(p.SpeedKmh);
            const double nominalForce = (100 + v) * 0.25 / (50 + v) * 80000 * 9.81;
            EXPECT_GE(p.Force, 0.9 * nominalForce * (1 - 1e-12)) << v;
            EXPECT_LE(p.Force, 1.1 * nominalForce * (1 + 1e-12)) << v;
        }
    }
}

TEST(NominalAdhesion, IsTheModelsFormulaAtTheMeanOfItsScatter) {
    // Closed forms for an 80 t vehicle on rail friction 0.25 (m · g =
    // 784,800 N): rolling μ = (100 + v) · 0.25 / (50 + v); sanding 1.1 times
    // that, at least 0.48; slipping 0.2 · 0.25, or 0.48 with sand.
    struct Case {
        bool Slip;
        bool Sanding;
        double Kmh;
        double Newtons;
    };
    const Case cases[] = {
        {false, false, 0, 392400},       {false, false, 60, 285381.818181818},
        {false, true, 0, 431640},        {false, true, 60, 376704},
        {true, false, 60, 39240},        {true, true, 60, 376704},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Slip ? "slipping" : "rolling") + (c.Sanding ? ", sanding, " : ", ") +
                     DecimalText(c.Kmh, 0) + " km/h");
        const AdhesionModel model{0.25, 80000.0, c.Slip, c.Sanding};
        EXPECT_NEAR(NominalAdhesion(model, c.Kmh), c.Newtons, 1e-6);
        // The model itself with its draw at the mean, and at both ends of the
        // scatter: the band's edges.
        TMoverParameters vehicle;
        vehicle.Mass = 80000.0;
        vehicle.WheelSlip = c.Slip;
        vehicle.SandingOn = c.Sanding;
        vehicle.SpeedKmh = c.Kmh;
        for (const double draw : {0.5, 0.0, 1.0}) {
            SetRandomSource([draw] { return draw; });
            EXPECT_EQ(AdhesionLimit(model, c.Kmh, draw), AdhesionCoefficient(vehicle, 0.25) * vehicle.Mass * Gravity)
                << "draw " << draw;
        }
        SetRandomSource({});
        EXPECT_NEAR(AdhesionLimit(model, c.Kmh, 0.0), 1.1 * c.Newtons, 1e-6);
        EXPECT_NEAR(AdhesionLimit(model, c.Kmh, 1.0), 0.9 * c.Newtons, 1e-6);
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
        // Half a pixel of slack on each side allows for text boxes with fractional edges.
        EXPECT_GE(a.Box.Left, chart.Left - 0.5);
        EXPECT_LE(a.Box.Right(), chart.Right() + 0.5);
        EXPECT_GE(a.Box.Top, chart.Top - 0.5);
        EXPECT_LE(a.Box.Bottom(), chart.Bottom() + 0.5);
        // The labels at the ends of curves, such as F4, may reach into the plot; they must still
        // keep clear of the other texts.
        if (a.Kind != ChartText::Role::EndLabel) {
            EXPECT_FALSE(a.Box.Overlaps(plot));
        }
        // Starting behind i compares each pair once and no text with itself.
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
        SCOPED_TRACE(DecimalText(c.ForceKn, 0) + " kN, " + DecimalText(c.SpeedKmh, 0) + " km/h");
        const ChartPlan plan = TractionChart(Record(c.ForceKn, c.SpeedKmh), summary);
        const ChartLayout layout = LayoutChart(plan);
        ExpectReadable(layout);
        EXPECT_GE(Shown(layout, ChartText::Role::XNumber).size() + Shown(layout, ChartText::Role::YNumber).size(), 1u);
        EXPECT_TRUE(ParseSvg(ChartSvg(plan, layout)).Valid);
    }
}

TEST_F(ChartTest, ScalesThatAreNoNumbersAreRefusedWithAMessage) {
    struct Case {
        double ForceN;
        double SpeedKmh;
        const char* Words;
    };
    const Case cases[] = {
        {std::nan(""), 125, "the force and speed scales must be finite numbers"},
        {300000, INFINITY, "the force and speed scales must be finite numbers"},
        {-INFINITY, 125, "the force and speed scales must be finite numbers"},
        {0, 125, "the plot cannot be drawn: Division by zero: the force scale is 0 kN."},
        {300000, 0, "the plot cannot be drawn: Division by zero: the speed scale is 0 km/h."},
    };
    Load({Example("loco_ep3000.chk")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Words);
        for (const ChartFormat format : {ChartFormat::Png, ChartFormat::Svg, ChartFormat::Pdf}) {
            std::vector<std::string> notes;
            std::string error;
            EXPECT_TRUE(RenderChart(format, 1, PdfPage::A4, c.ForceN, c.SpeedKmh, *train.front(), Further(), MakePlotDefaults(),
                                    notes, error)
                            .isEmpty());
            EXPECT_NE(error.find(c.Words), std::string::npos) << error;
        }
    }
}

TEST_F(ChartTest, CurvesWithValuesThatAreNoNumbersGiveAReadableChart) {
    // A run as a broken model could leave it: forces that are no numbers or
    // infinite among finite ones, and an adhesion limit of no number.
    TractionRun run;
    run.Mapping = PlotMapping{PlotWidth, PlotHeight, 300000.0, 125.0};
    run.SweepBound = 5;
    const double nan = std::nan("");
    const auto curve = [](PlotSample::CurveKind kind, std::int32_t position, std::vector<double> forces) {
        TractionCurve c;
        c.Kind = kind;
        c.Position = position;
        c.Colour = kind == PlotSample::CurveKind::Main ? Black : kind == PlotSample::CurveKind::Adhesion ? Blue : Red;
        for (std::size_t v = 0; v < forces.size(); ++v) {
            c.Samples.push_back({kind, position, static_cast<std::int64_t>(v), forces[v], false});
        }
        return c;
    };
    run.Curves.push_back(curve(PlotSample::CurveKind::Main, 1, {nan, 1e5, 9e4, INFINITY, 8e4, 7e4, -INFINITY}));
    run.Curves.push_back(curve(PlotSample::CurveKind::Main, 2, {nan, INFINITY, nan}));
    run.Curves.push_back(curve(PlotSample::CurveKind::Resistance, 0, {nan, 2e3, 2e3, nan}));
    run.Curves.push_back(curve(PlotSample::CurveKind::Adhesion, 0, {3e5, 3e5, 3e5}));
    run.Adhesion = {0.25, nan, false, false};
    TrainSummary train;
    train.TypeName = "broken";
    train.Vehicles = 1;
    train.MainPositions = 2;

    const ChartPlan plan = TractionChart(run, train);
    const ChartLayout layout = LayoutChart(plan);
    ExpectReadable(layout);
    for (const ChartCurve& c : plan.Curves) {
        for (const ChartPoint& p : c.Points) EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y)) << c.Id;
    }
    const QByteArray svg = ChartSvg(plan, layout);
    EXPECT_TRUE(ParseSvg(svg).Valid);
    EXPECT_FALSE(svg.contains("nan") || svg.contains("inf")) << "no number that is none reaches the SVG";
    EXPECT_FALSE(ChartPng(plan, layout, 2).isEmpty());
    EXPECT_FALSE(ChartPdf(plan, layout, PdfPage::A4).isEmpty());
    // Position 1 shows in two pieces, position 2 not at all.
    EXPECT_EQ(NotedPositions(plan.Remarks, NotShownNote), std::set<std::string>{"2"});
    EXPECT_EQ(LegendWords(plan.Legend),
              (std::vector<std::string>{"main positions 1, without starting resistance in 0,0,0",
                                        "running resistance of the train in 255,0,0"}));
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
        {"every control byte, NUL first, and ]]>", std::string("\0", 1) + "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b"
         "\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f]]>\xc2\x85\xef\xbf\xbf",
         0, "Train of 1 vehicle, 80 t; "},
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
        // The bare picture's SVG names the train in its title too.
        std::string error;
        const QByteArray bare = RenderPlot(PlotFormat::Svg, 300000.0, 125.0, *train.front(), Further(),
                                           MakePlotDefaults(), error);
        QXmlStreamReader xml(bare);
        while (!xml.atEnd()) xml.readNext();
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        EXPECT_FALSE(ChartPdf(plan, layout, PdfPage::Fit).isEmpty());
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
        SCOPED_TRACE(DecimalText(c.Min, 3) + " to " + DecimalText(c.Max, 3));
        std::vector<std::string> ticks;
        for (const ChartTick& t : LinearTicks(c.Min, c.Max, c.Length, c.Reversed, c.MaxCount)) {
            ticks.push_back(t.Text + "@" + DecimalText(t.Position, 2));
        }
        EXPECT_EQ(ticks, c.Ticks);
    }
}

TEST(ChartLayout, AGenericChartWithItsOwnGridAndCurves) {
    ChartPlan plan;
    plan.Title = "Run: speed against distance";
    plan.PlotWidth = 600;
    plan.PlotHeight = 300;
    // At most 7 ticks over 12 km gives a step of 2 km, 100 px each; the 160 km/h below give steps
    // of 20 and 9 ticks. The force-like axis is reversed because rows count downwards, so speed 0
    // is at row 300.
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
    // SVG paints in document order, so the grid must be the first path to lie beneath the curves.
    EXPECT_EQ(svg.Paths.front().Class, "chart-grid");
    const QImage png = QImage::fromData(ChartPng(plan, layout, 1), "PNG");
    ASSERT_EQ(png.size(), QSize(layout.Width, layout.Height));
    // The curve's middle point (300, 100), moved by the plot's corner. Column 300 is also the 6 km
    // tick, so pure blue there shows the curve drawn on top.
    EXPECT_EQ(png.pixel(layout.PlotLeft + 300, layout.PlotTop + 100), qRgb(0, 0, 255));
}

// A plot area of 40 × 20 px with the given curves and nothing around it.
ChartPlan SmallPlan(std::vector<ChartCurve> curves, bool grid = false) {
    ChartPlan plan;
    plan.Title = "t";
    plan.PlotWidth = 40;
    plan.PlotHeight = 20;
    plan.X = {"x", "", LinearTicks(0, 4, 39, false, 5), grid};
    plan.Y = {"y", "", {}, false};
    plan.Curves = std::move(curves);
    return plan;
}

// The plot area of a chart drawn at a scale.
QImage PlotAreaAt(const ChartPlan& plan, int scale) {
    const ChartLayout layout = LayoutChart(plan);
    const QImage chart = QImage::fromData(ChartPng(plan, layout, scale), "PNG");
    return chart.copy(scale * layout.PlotLeft, scale * layout.PlotTop, scale * layout.PlotWidth,
                      scale * layout.PlotHeight)
        .convertToFormat(QImage::Format_RGB32);
}

TEST(ChartCurves, AnAntialiasedCurveAtWholeCoordinatesFillsTheAliasedOnesPixels) {
    // Lines across the plot area and out of it, so their ends are clipped alike.
    const std::vector<ChartPoint> across = {{-5, 7, true}, {45, 7, false}, {13, -5, true}, {13, 25, false}};
    ChartCurve aliased{"c", "c", "", Red, PenStyle::Solid, across};
    ChartCurve antialiased = aliased;
    antialiased.Antialiased = true;
    for (int scale = 1; scale <= MaxChartScale; ++scale) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const QImage plain = PlotAreaAt(SmallPlan({aliased}), scale);
        EXPECT_EQ(plain.pixel(scale * 30, scale * 7), qRgb(255, 0, 0)) << "the aliased line is where it was";
        EXPECT_EQ(PlotAreaAt(SmallPlan({antialiased}), scale), plain);
    }
}

TEST(ChartCurves, CurvesThatDoNotAskForAntialiasingAreDrawnAsBefore) {
    // A run chart's curve: whole pixels of pure colour, two decimals in the SVG.
    ChartCurve curve{"speed", "speed", "", Blue, PenStyle::Solid, {{0.333, 2.5, true}, {39.25, 17.256, false}}};
    const ChartPlan plan = SmallPlan({curve}, true);
    const QImage area = PlotAreaAt(plan, 1);
    std::set<QRgb> colours;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) colours.insert(area.pixel(x, y));
    }
    EXPECT_EQ(colours, (std::set<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 255), qRgb(200, 200, 200)}));
    const SvgDocument svg = ParseSvg(ChartSvg(plan, LayoutChart(plan)));
    ASSERT_TRUE(svg.Valid);
    const auto speed = std::find_if(svg.Paths.begin(), svg.Paths.end(), [](const SvgPath& p) { return p.Class == "speed"; });
    ASSERT_NE(speed, svg.Paths.end());
    EXPECT_EQ(speed->Data, "M0.33 2.5L39.25 17.26");
}

TEST(ChartCurves, AreasLieUnderTheGridAndTheLines) {
    ChartCurve area{"band", "band", "", Rgb{214, 224, 255}, PenStyle::Solid,
                    {{-10, -10, true}, {50, -10, false}, {50, 30, false}, {-10, 30, false}}};
    area.Filled = true;
    ChartCurve line{"c", "c", "", Red, PenStyle::Solid, {{-5, 15, true}, {45, 15, false}}};
    // Given after the line, the area is drawn before it all the same.
    const ChartPlan plan = SmallPlan({line, area}, true);
    const ChartLayout layout = LayoutChart(plan);
    ASSERT_FALSE(layout.XShown.empty());
    const QImage image = PlotAreaAt(plan, 1);
    EXPECT_EQ(image.pixel(5, 4), qRgb(214, 224, 255));
    EXPECT_EQ(image.pixel(5, 15), qRgb(255, 0, 0));
    const int gridColumn = TruncateToInt<int>(std::floor(layout.XShown[1]));
    bool gridShows = false;
    for (int y = 0; y < 10; ++y) {
        for (const int x : {gridColumn, gridColumn + 1}) gridShows = gridShows || image.pixel(x, y) == qRgb(200, 200, 200);
    }
    EXPECT_TRUE(gridShows) << "the grid over the area";
    const SvgDocument svg = ParseSvg(ChartSvg(plan, layout));
    ASSERT_TRUE(svg.Valid);
    ASSERT_GE(svg.Paths.size(), 3u);
    EXPECT_EQ(svg.Paths[0].Class, "band");
    EXPECT_EQ(svg.Paths[0].Data, "M-1 20L-1 -1L40 -1L40 20Z") << "clipped to the plot area and its margin";
    EXPECT_EQ(svg.Paths[1].Class, "chart-grid");
    EXPECT_EQ(svg.Paths[2].Class, "c");
}

TEST(ClipPolygon, KeepsThePartInsideTheRectangle) {
    // The area of a polygon (shoelace).
    const auto area = [](const std::vector<ChartPoint>& p) {
        double twice = 0.0;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const ChartPoint& a = p[i];
            const ChartPoint& b = p[(i + 1) % p.size()];
            twice += a.X * b.Y - b.X * a.Y;
        }
        return std::fabs(twice) / 2;
    };
    struct Case {
        const char* Title;
        std::vector<ChartPoint> Polygon;
        double Area;  // of what is left inside 0…10 × 0…10
    };
    const Case cases[] = {
        {"inside", {{2, 2, true}, {8, 2, false}, {8, 8, false}, {2, 8, false}}, 36},
        {"over one edge", {{5, 5, true}, {15, 5, false}, {15, 7, false}, {5, 7, false}}, 10},
        {"over the whole rectangle", {{-1e12, -1e12, true}, {1e12, -1e12, false}, {1e12, 1e12, false}, {-1e12, 1e12, false}}, 100},
        {"a triangle across an edge", {{8, -2, true}, {12, 2, false}, {8, 2, false}}, 4},
        {"outside", {{20, 20, true}, {30, 20, false}, {30, 30, false}}, 0},
        {"a point that is no number", {{2, 2, true}, {std::nan(""), 2, false}, {8, 8, false}}, 0},
        {"an infinite point", {{2, 2, true}, {INFINITY, 2, false}, {8, 8, false}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        const std::vector<ChartPoint> inside = ClipPolygon(c.Polygon, 0, 0, 10, 10);
        EXPECT_NEAR(inside.empty() ? 0.0 : area(inside), c.Area, 1e-9);
        for (const ChartPoint& p : inside) {
            EXPECT_TRUE(p.X >= 0 && p.X <= 10 && p.Y >= 0 && p.Y <= 10) << p.X << ", " << p.Y;
        }
        if (!inside.empty()) {
            EXPECT_TRUE(inside.front().Move);
        }
    }
}

// --- Fit ------------------------------------------------------------------

TEST_F(ChartTest, FitShowsTheWholeTractionCharacteristic) {
    struct Case {
        std::vector<std::string> Files;
        FittedScales Fitted;
    };
    const Case cases[] = {
        // The nominal adhesion limit, 0.25 · (100 + v)/(50 + v) · m · g, is
        // highest at standstill, 0.5 · m · g: 392.4 kN for 80 t, above the
        // highest tractive force, 294.5 kN; with 5 % above it, 412 kN.
        {{Example("loco_ep3000.chk")}, {420, 125}},
        {{Example("shunter_dumb.chk")}, {130, 40}},    // 24 t: 117.7 kN, 123.6 kN with the margin
        {{Example("wagon_freight.chk")}, {120, 100}},  // no tractive force: the adhesion limit, 22 t
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Files.front());
        Load(c.Files);
        const FittedScales fitted = FitPlotScales(*train.front(), Further(), MakePlotDefaults());
        EXPECT_EQ(fitted.ForceKn, c.Fitted.ForceKn);
        EXPECT_EQ(fitted.SpeedKmh, c.Fitted.SpeedKmh);
    }
    // 5 % above the top force, two significant digits, whole kN, at least 1.
    TractionRun run;
    TractionCurve curve;
    curve.Samples.push_back({PlotSample::CurveKind::Main, 1, 10, 0.0, false});
    run.Curves.push_back(curve);
    struct Rounding {
        double Force;  // N
        std::int32_t Kn;
    };
    for (const Rounding& r : {Rounding{294453.2, 310}, {69860.3, 74}, {95000, 100}, {95300, 110}, {6300, 7},
                              {400, 1}, {1e300, 2147483647}}) {
        run.Curves[0].Samples[0].Force = r.Force;
        EXPECT_EQ(FitScales(run, 125).ForceKn, r.Kn) << r.Force;
    }
    run.Curves[0].Samples[0].OverloadTripped = true;
    EXPECT_EQ(FitScales(run, 0).SpeedKmh, 125) << "no Vmax: the start scale";
}

// The rating's chart: each rated load at its gradient, in the colour of what
// limits it, with one legend entry per limit that occurs and a note where
// not even one wagon goes. Places checked by hand: 0 to 20 ‰ with 3 % room
// either side is −0.6 to 20.6 ‰ on 640 px; the heaviest 1,600 t · 1.05 rounds
// up to an axis of 2,000 t (steps of 500) on 400 px.
TEST(RatingChart, MarksEachRatedLoadAtItsGradientInTheColourOfItsLimit) {
    RatingChartData data;
    data.Locomotives = "loco.chk";
    data.Wagon = "wagon.chk";
    data.WagonTonnes = 80.0;
    data.Settings.FromPermille = 0.0;
    data.Settings.ToPermille = 20.0;
    data.Settings.StepPermille = 10.0;
    const auto cell = [](double g, int wagons, const char* limit) {
        RatingCell c;
        c.GradientPermille = g;
        c.Wagons = wagons;
        c.TrailingTonnes = wagons * 80.0;
        c.Limit = limit;
        return c;
    };
    data.Cells = {cell(0, 20, "adhesion"), cell(10, 10, "relay current"), cell(20, 0, "adhesion"),
                  cell(15, 5, "a limit of its own")};
    std::sort(data.Cells.begin(), data.Cells.end(),
              [](const RatingCell& a, const RatingCell& b) { return a.GradientPermille < b.GradientPermille; });
    const ChartPlan plan = RatingChartPlan(data, 640, 400);
    const auto x = [](double g) { return (g + 0.6) * 640.0 / 21.2; };
    const auto y = [](double t) { return 400.0 - t * 400.0 / 2000.0; };
    ASSERT_FALSE(plan.Curves.empty());
    const ChartCurve& load = plan.Curves.front();
    EXPECT_EQ(load.Class, "rating");
    const std::vector<std::pair<double, double>> expected = {{x(0), y(1600)}, {x(10), y(800)}, {x(15), y(400)},
                                                             {x(20), y(0)}};
    ASSERT_EQ(load.Points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(load.Points[i].X, expected[i].first, 1e-9);
        EXPECT_NEAR(load.Points[i].Y, expected[i].second, 1e-9);
    }
    // Marks: the squares' centres, by the curve's title, to a millionth of a pixel.
    const auto at = [](double px, double py) { return DecimalText(px, 6) + "," + DecimalText(py, 6); };
    std::map<std::string, std::vector<std::string>> marks;
    for (const ChartCurve& c : plan.Curves) {
        if (c.Class != "limit") continue;
        EXPECT_TRUE(c.Filled);
        for (std::size_t i = 0; i + 3 < c.Points.size(); i += 4) {
            marks[c.Title].push_back(
                at((c.Points[i].X + c.Points[i + 1].X) / 2, (c.Points[i].Y + c.Points[i + 2].Y) / 2));
        }
    }
    using Marks = std::vector<std::string>;
    EXPECT_EQ(marks["limited by adhesion"], (Marks{at(x(0), y(1600)), at(x(20), y(0))}));
    EXPECT_EQ(marks["limited by relay current"], (Marks{at(x(10), y(800))}));
    EXPECT_EQ(marks["limited by a limit of its own"], (Marks{at(x(15), y(400))}));
    std::vector<std::string> legend;
    for (const ChartLegendEntry& e : plan.Legend) legend.push_back(e.Name);
    EXPECT_EQ(legend, (std::vector<std::string>{"trailing load rated", "limited by adhesion", "limited by relay current",
                                                "limited by a limit of its own"}));
    EXPECT_EQ(plan.Notes, std::vector<std::string>{"At 20 ‰ the locomotives do not take even one wagon"});
    std::vector<std::string> yNumbers;
    for (const ChartTick& t : plan.Y.Ticks) yNumbers.push_back(t.Text);
    EXPECT_EQ(yNumbers, (std::vector<std::string>{"0", "500", "1000", "1500", "2000"}));
    const ChartLayout layout = LayoutChart(plan);
    ExpectReadable(layout);
    const SvgDocument svg = ParseSvg(RatingChartBytes(ChartFormat::Svg, data));
    ASSERT_TRUE(svg.Valid);
    EXPECT_TRUE(std::any_of(svg.Paths.begin(), svg.Paths.end(),
                            [](const SvgPath& p) { return p.Title == "limited by relay current"; }));
    for (const ChartFormat format : {ChartFormat::Png, ChartFormat::Pdf}) {
        EXPECT_FALSE(RatingChartBytes(format, data).isEmpty());
    }
}

// The format a chart's file name asks for: by its suffix in any case, from
// the bytes a command line gives and from the window's names alike (a
// character that folds to the suffix's letter counts, as Qt compares).
TEST(ChartFormats, TheSuffixNamesTheFormatInAnyCase) {
    struct Case {
        const char* name;
        std::optional<ChartFormat> format;
    };
    const Case cases[] = {
        {"chart.png", ChartFormat::Png},      {"CHART.PNG", ChartFormat::Png}, {"a.b/c.Svg", ChartFormat::Svg},
        {"x.pDf", ChartFormat::Pdf},          {".pdf", ChartFormat::Pdf},      {"pdf", std::nullopt},
        {"chart.png.txt", std::nullopt},      {"chart.jpeg", std::nullopt},    {"", std::nullopt},
        {"chart.\xC3\xA9png", std::nullopt},  // bytes of another name only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChartFormatOfSuffix(c.name), c.format);
        EXPECT_EQ(ChartFormatOfName(QString::fromUtf8(c.name)), c.format);
    }
    EXPECT_EQ(ChartFormatOfName(QString::fromUtf8("chart.\u017Fvg")), ChartFormat::Svg);  // a long s folds to s
    EXPECT_EQ(PlotFormatOfSuffix("plot.SVG"), PlotFormat::Svg);
    EXPECT_EQ(PlotFormatOfSuffix("plot.pdf"), std::nullopt);
    EXPECT_EQ(PlotFormatOfName(QStringLiteral("plot.Png")), PlotFormat::Png);
    EXPECT_EQ(PdfPageOfWord("letter"), PdfPage::Letter);
    EXPECT_EQ(PdfPageOfWord("A4"), std::nullopt);
}

}  // namespace
