// The plot: the coordinate mapping, and the primitives a plot run draws,
// observed through the window's own StartPlot and directly on the plot code.
#include <QImage>

#include <cmath>
#include <limits>
#include <string>

#include "plot/plot.h"
#include "tests/window/window_test_support.h"

namespace {

// Image width and height in pixels, then the force scale in N and the speed scale in km/h: the
// values of a fresh window.
const PlotMapping startMapping{945, 521, 300000.0, 125.0};

TEST(PlotMapping, StartScales) {
    struct Case {
        double Speed;
        std::int32_t X;
    };
    // A column is the width times speed over scale, truncated toward zero, plus 2. For 10 km/h
    // that is 945 · 10 / 125 = 75.6, so 75 + 2 = 77; for -1 km/h it is -7.56, so -7 + 2 = -5.
    // Rounding or flooring would fail these cases.
    const Case columns[] = {{0, 2}, {125, 947}, {50, 380}, {100, 758}, {10, 77}, {130, 984}, {-1, -5}};
    for (const Case& c : columns) EXPECT_EQ(startMapping.SpeedToX(c.Speed), c.X) << c.Speed << " km/h";

    struct Row {
        double Force;
        std::int32_t Y;
    };
    // Rows count downward: the height, less the truncated share of the force scale, less 2. 150000
    // N gives 260.5, so 521 - 260 - 2 = 259; -1000 N gives -1.74, so 521 + 1 - 2 = 520, one row
    // below the axis.
    const Row rows[] = {{0, 519},      {300000, -2},  {-1000, 520}, {150000, 259},
                        {75000, 389},  {225000, 129}, {-1e5, 692},  {1.7e5, 224}};
    for (const Row& r : rows) EXPECT_EQ(startMapping.ForceToY(r.Force), r.Y) << r.Force << " N";

    // The readout undoes the offset of 2 first and truncates last: column 758 gives 756 · 125 /
    // 945 = 100, and row 259 gives 260 · 300000 / 521 = 149712.09.
    EXPECT_EQ(startMapping.XToSpeed(2), 0);
    EXPECT_EQ(startMapping.XToSpeed(758), 100);
    EXPECT_EQ(startMapping.XToSpeed(0), 0);  // -0.26 truncates toward zero
    EXPECT_EQ(startMapping.YToForce(519), 0);
    EXPECT_EQ(startMapping.YToForce(259), 149712);  // not 150000: the readout truncates
    EXPECT_EQ(startMapping.YToForce(520), -575);
}

TEST(PlotMapping, ExtremeValuesSaturateInsteadOfOverflowing) {
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    const PlotMapping tiny{945, 521, 1.0, 1.0};
    EXPECT_EQ(tiny.SpeedToX(1e300), hi);
    // The scaled value is held at the lowest int before the offset is added, hence 2 above the
    // minimum. On the other side the same offset would pass the maximum, so the sum is held there
    // too.
    EXPECT_EQ(tiny.SpeedToX(-1e300), lo + 2);
    EXPECT_EQ(tiny.SpeedToX(2.5e6), hi);  // the quotient fits a double, the sum would not fit an int
    EXPECT_EQ(tiny.ForceToY(1e300), 521 - std::int64_t{hi} - 2);
    EXPECT_EQ(tiny.ForceToY(-1e300), hi);
    const PlotMapping huge{945, 521, 2147483647000.0, 2147483647.0};
    EXPECT_NEAR(static_cast<double>(huge.XToSpeed(hi)), 4.880091015701009e15, 1e3);  // beyond 32 bits
    // About 8.85e18, still below the 64-bit maximum of about 9.22e18, so this is a real value and
    // not a saturated one.
    EXPECT_EQ(huge.YToForce(lo), TruncateToInt<std::int64_t>((521.0 - lo - 2.0) * 2147483647000.0 / 521.0));
}

// A zero scale makes 0/0 not a number and any other quotient infinite. Neither has a pixel, so
// both throw, whereas large finite values saturate.
TEST(PlotMapping, NonFiniteCoordinatesAreArithmeticErrors) {
    const PlotMapping zeroSpeed{945, 521, 300000.0, 0.0};
    const PlotMapping zeroForce{945, 521, 0.0, 125.0};
    EXPECT_THROW(zeroSpeed.SpeedToX(0), PlotArithmeticError);  // 0/0
    EXPECT_THROW(zeroSpeed.SpeedToX(50), PlotArithmeticError);
    EXPECT_THROW(zeroForce.ForceToY(0), PlotArithmeticError);
    EXPECT_THROW(zeroForce.ForceToY(-1000), PlotArithmeticError);
    EXPECT_THROW(startMapping.ForceToY(std::nan("")), PlotArithmeticError);
    EXPECT_THROW(startMapping.SpeedToX(std::numeric_limits<double>::infinity()), PlotArithmeticError);
    // The readout divides by the image size only.
    EXPECT_EQ(zeroSpeed.XToSpeed(500), 0);
    EXPECT_EQ(zeroForce.YToForce(100), 0);
}

// The recorded run split into its parts, in the order they are drawn.
struct Curve {
    Rgb Colour;
    // The opening move is stored too, so the size equals the number of speeds drawn.
    std::vector<CanvasOp> Points;  // a move, then lines
};
// Grid and Ticks keep only their lines. The other lists keep their moves as well, so their sizes
// count points and their first element is the starting move.
struct PlotParts {
    CanvasOp Clear;
    std::vector<CanvasOp> Grid;   // lines
    std::vector<CanvasOp> Ticks;  // lines
    std::vector<Curve> Curves;    // one per polyline
    std::vector<CanvasOp> Resistance;
    std::vector<CanvasOp> Adhesion;
    std::vector<CanvasOp> Axes;
};

// Walks the record once with a single index and recognises each part by pen style, shape or
// colour. It relies on the drawing order: fill, grid, ticks, controller curves, red resistance,
// blue adhesion, axes. A change of order or colour in the plot code must be followed here.
PlotParts Split(const std::vector<CanvasOp>& ops) {
    PlotParts parts;
    std::size_t i = 0;
    // Checked access: an empty record throws std::out_of_range at the first read instead of
    // reading past the end.
    auto at = [&](std::size_t k) -> const CanvasOp& { return ops.at(k); };
    parts.Clear = at(i++);
    while (i < ops.size() && at(i).Style == PenStyle::Dotted) {
        // The dotted moves between the lines are passed over and not kept.
        if (at(i).Op == CanvasOp::Kind::Line) parts.Grid.push_back(at(i));
        ++i;
    }
    // Ticks: a move and a vertical line each.
    while (i + 1 < ops.size() && at(i).Op == CanvasOp::Kind::Move && at(i + 1).Op == CanvasOp::Kind::Line &&
           at(i + 1).X1 == at(i + 1).X2 && at(i).Colour == Black) {
        // The first pair whose line is not vertical ends the ticks. That keeps a black controller
        // curve, which also starts with a black move, out of this list.
        parts.Ticks.push_back(at(i + 1));
        i += 2;
    }
    // Controller curves: everything before the red resistance curve.
    while (i < ops.size() && !(at(i).Colour == Red)) {
        // Each move opens a new curve and is then stored as its first point below, so a curve
        // broken in the middle would show up as two.
        if (at(i).Op == CanvasOp::Kind::Move) parts.Curves.push_back({at(i).Colour, {}});
        if (parts.Curves.empty()) {
            // Without this check, back() would be called on an empty list. The parts found so far
            // are returned, so the caller's own checks still run.
            ADD_FAILURE() << "a curve begins without a move at primitive " << i;
            return parts;
        }
        parts.Curves.back().Points.push_back(at(i++));
    }
    while (i < ops.size() && at(i).Colour == Red) parts.Resistance.push_back(at(i++));
    while (i < ops.size() && at(i).Colour == Blue) parts.Adhesion.push_back(at(i++));
    while (i < ops.size()) parts.Axes.push_back(at(i++));
    // Whatever followed the blue run has landed in Axes, so an unexpected primitive at the end
    // makes the comparison of the axes fail.
    return parts;
}

// The whole km/h drawn on column x at the start scales (-1 when none).
std::int64_t SpeedAt(int x) {
    // Searches with the forward mapping because the readout truncates: 10 km/h is drawn on column
    // 77, but XToSpeed(77) gives 9.92 and so 9. At 7.56 columns per km/h no two whole speeds share
    // a column.
    for (std::int64_t v = 0; v <= 200; ++v) {
        if (startMapping.SpeedToX(static_cast<double>(v)) == x) return v;
    }
    return -1;
}

CanvasOp Line(int x1, int y1, int x2, int y2, Rgb colour, PenStyle style) {
    return {CanvasOp::Kind::Line, x1, y1, x2, y2, colour, style};
}

// Runs the window's own plot with a recorder attached, so a test can check the exact primitives as
// well as the finished picture.
class PlotRunTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        recorder.Clear();
        // The window gets a pointer to the fixture's recorder, which therefore has to be detached
        // again in TearDown.
        form->SetPlotRecorder(&recorder);
        // The adhesion scatter factor (11 − 2r) / 10 is exactly 1 for r = 0.5.
        SetRandomSource([] { return 0.5; });
    }
    void TearDown() override {
        // Detached before the base class tears down, while the recorder still exists. A test may
        // already have released the form, hence the check.
        if (form) form->SetPlotRecorder(nullptr);
        FormTest::TearDown();
    }
    // Created with size 0 by 0, yet the fill it records is 945 by 521: the size of a fill comes
    // from the plot run and not from here.
    RecordingCanvas recorder{0, 0};
};

TEST_F(PlotRunTest, PrimitivesOfTheSmallLocomotiveWithAWagon) {
    Load(Fixture("window_loco.chk"));
    Load(Fixture("window_wagon.chk"));
    Plot();
    ASSERT_TRUE(reports.empty());
    const std::int32_t n = 125;  // 3.6 · 34.73
    // An ASSERT, because the point counts and end points below all rest on this bound.
    ASSERT_EQ(SweepBound(*form->DrivingVehicle), n);
    const PlotParts parts = Split(recorder.Ops());

    // A fill carries its size in the first coordinate pair and leaves the second at zero.
    EXPECT_EQ(parts.Clear, (CanvasOp{CanvasOp::Kind::Fill, 945, 521, 0, 0, White, PenStyle::Solid}));

    // Horizontal lines at a quarter, half and three quarters of the force scale (75, 150 and 225
    // kN), then vertical lines at 50 and 100 km/h.
    const std::vector<CanvasOp> grid = {
        Line(2, 389, 947, 389, Black, PenStyle::Dotted), Line(2, 259, 947, 259, Black, PenStyle::Dotted),
        Line(2, 129, 947, 129, Black, PenStyle::Dotted), Line(380, 519, 380, -2, Black, PenStyle::Dotted),
        Line(758, 519, 758, -2, Black, PenStyle::Dotted)};
    EXPECT_EQ(parts.Grid, grid);

    ASSERT_EQ(parts.Ticks.size(), 13u) << "10 to 130 km/h";
    for (std::size_t k = 0; k < parts.Ticks.size(); ++k) {
        // The last tick, for 130 km/h, falls on column 984, to the right of the 945 pixel wide
        // image; it is recorded all the same.
        const int x = startMapping.SpeedToX(10.0 * (k + 1));
        EXPECT_EQ(parts.Ticks[k], Line(x, 520, x, 519, Black, PenStyle::Solid)) << "tick " << k;
    }

    // Three main positions and one field-shunting step; the colour follows the
    // resistance of the resistor-list row: 3 Ω, 0 Ω, 0.005 Ω, and the top
    // position's row for the shunting curve.
    ASSERT_EQ(parts.Curves.size(), 4u);
    // Gray stands for any resistance in the row, even 0.005 Ω; black needs exactly 0 Ω.
    const Rgb colours[] = {Gray, Black, Gray, Gray};
    // 0 means that the start is not fixed here: those curves begin where the overload relay stops
    // tripping, and the start is read from the drawing.
    const int firstSpeeds[] = {1, 0, 0, 0};
    for (std::size_t c = 0; c < 4; ++c) {
        SCOPED_TRACE("curve " + std::to_string(c + 1));
        const Curve& curve = parts.Curves[c];
        EXPECT_EQ(curve.Colour, colours[c]);
        ASSERT_FALSE(curve.Points.empty());
        EXPECT_EQ(curve.Points.front().Op, CanvasOp::Kind::Move);
        // A move carries its target in the second coordinate pair, so the first speed is found
        // from that column.
        const std::int64_t first = SpeedAt(curve.Points.front().X2);
        if (firstSpeeds[c] != 0) {
            EXPECT_EQ(first, firstSpeeds[c]);
        }
        // One point per km/h from the first drawn one up to N, without holes.
        ASSERT_EQ(curve.Points.size(), static_cast<std::size_t>(n - first + 1));
        for (std::size_t k = 0; k < curve.Points.size(); ++k) {
            // Checking each column in turn shows that no speed between the first and N was left
            // out or drawn twice.
            EXPECT_EQ(curve.Points[k].X2, startMapping.SpeedToX(static_cast<double>(first + k)));
            EXPECT_EQ(curve.Points[k].Colour, colours[c]);
            if (k > 0) {
                EXPECT_EQ(curve.Points[k].Op, CanvasOp::Kind::Line);
            }
        }
    }
    // Without starting resistance the overload relay trips at low speed: those
    // points leave a gap and the curve begins with a move further right.
    const std::int64_t fullFieldStart = SpeedAt(parts.Curves[1].Points.front().X2);
    const std::int64_t shuntedStart = SpeedAt(parts.Curves[3].Points.front().X2);
    EXPECT_GT(fullFieldStart, 1);
    // Shunting curves are swept from 40 km/h, so a start above 40 means that points were dropped.
    // For main positions the same holds above 1.
    EXPECT_GT(shuntedStart, 40);
    EXPECT_FALSE(form->DrivingVehicle->OverloadTripped) << "the sweep clears the relay after each trip";
    // The model agrees: the point just before the gap ends trips the relay.
    for (const auto& [position, shunt, start] : {std::tuple{2, 0, fullFieldStart}, std::tuple{3, 1, shuntedStart}}) {
        // Works on a copy, so the window's vehicle stays as the sweep left it for the resistance
        // checks below.
        TMoverParameters probe = *form->DrivingVehicle;
        // One speed on each side of the gap's end: the relay has to trip at start - 1 and hold at
        // start.
        for (const std::int64_t v : {start - 1, start}) {
            probe.MainControllerPosition = probe.MainPositionReached = static_cast<std::uint8_t>(position);
            probe.SecondaryControllerPosition = probe.SecondaryPositionReached = static_cast<std::uint8_t>(shunt);
            // Cleared for each speed, so a trip at start - 1 cannot count against start.
            probe.OverloadTripped = false;
            probe.Velocity = static_cast<double>(v) / 3.6;
            probe.SpeedKmh = static_cast<double>(v);
            // Taken from the record, so it has to follow the new speed and come before the force
            // is computed.
            probe.WheelRps = WheelRevolutions(probe);
            ComputeTractiveForce(probe, 0.01);
            EXPECT_EQ(probe.OverloadTripped, v < start) << "position " << position << " at " << v << " km/h";
        }
    }

    // Resistance of the whole train: at standstill 2.5 per mille of the weight
    // of 80 t + 20 t; at N the sum over both vehicles as they were left.
    ASSERT_EQ(parts.Resistance.size(), static_cast<std::size_t>(n + 1));
    EXPECT_EQ(parts.Resistance.front().Op, CanvasOp::Kind::Move);
    EXPECT_EQ(parts.Resistance.front().X2, 2);
    // 2.5e-3 · 100000 · 9.81 = 2452.5 N, which is 4.26 rows of the image, so the curve starts on
    // row 521 - 4 - 2 = 515.
    EXPECT_EQ(parts.Resistance.front().Y2, startMapping.ForceToY(2.5e-3 * 100000 * 9.81));
    // The sweep sets the wagon's speed as well, and leaves it at N. The sum below depends on that.
    EXPECT_EQ(form->Vehicles[1]->SpeedKmh, n);
    const double endSum = ComputeResistance(*form->DrivingVehicle, 0, 0.0) + ComputeResistance(*form->Vehicles[1], 0, 0.0);
    EXPECT_EQ(parts.Resistance.back(), Line(startMapping.SpeedToX(n - 1),
                                            parts.Resistance[parts.Resistance.size() - 2].Y2,
                                            startMapping.SpeedToX(n), startMapping.ForceToY(endSum), Red,
                                            PenStyle::Solid));

    // Adhesion limit of the 80 t locomotive for rail friction 0.25.
    ASSERT_EQ(parts.Adhesion.size(), static_cast<std::size_t>(n + 1));
    for (std::size_t v = 0; v < parts.Adhesion.size(); ++v) {
        // At standstill this is 0.5, so the limit is 392400 N and its row is -162, above the
        // image. At 125 km/h it is 0.321, about 252257 N, on row 81.
        const double base = (100.0 + v) * 0.25 / (50.0 + v);
        EXPECT_EQ(parts.Adhesion[v].Op, v == 0 ? CanvasOp::Kind::Move : CanvasOp::Kind::Line);
        EXPECT_EQ(parts.Adhesion[v].X2, startMapping.SpeedToX(static_cast<double>(v)));
        EXPECT_EQ(parts.Adhesion[v].Y2, startMapping.ForceToY(base * 80000 * 9.81)) << v << " km/h";
    }

    // One stroke from the bottom right corner to the origin and then up. The move has only a
    // target, so its first pair is zero.
    const std::vector<CanvasOp> axes = {{CanvasOp::Kind::Move, 0, 0, 945, 519, Black, PenStyle::Solid},
                                        Line(945, 519, 2, 519, Black, PenStyle::Solid),
                                        Line(2, 519, 2, 1, Black, PenStyle::Solid)};
    EXPECT_EQ(parts.Axes, axes);

    // The image shows the drawing: the axes are black, the top-right corner white.
    const QImage& picture = form->Image1->Picture();
    EXPECT_EQ(picture.pixelColor(500, 519), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(2, 300), QColor(Qt::black));
    // This corner lies away from the axes and the grid lines, so it shows the blank background.
    EXPECT_EQ(picture.pixelColor(940, 5), QColor(Qt::white));
}

TEST_F(PlotRunTest, LaterRunsRedrawTheSameTrainFromABlankImage) {
    Load(Fixture("window_loco.chk"));
    Load(Fixture("window_wagon.chk"));
    Plot();
    const std::vector<CanvasOp> first = recorder.Ops();
    // A deep copy: the next run draws on the window's image again, and the earlier picture is
    // needed for comparison.
    const QImage firstPicture = form->Image1->Picture().copy();
    // The recorder collects across runs; without this the second run would be appended to the
    // first.
    recorder.Clear();
    Plot();
    ASSERT_TRUE(reports.empty());
    ASSERT_FALSE(recorder.Ops().empty());
    EXPECT_EQ(recorder.Ops().front().Op, CanvasOp::Kind::Fill);
    // Equality also shows that the sweep leaves nothing behind in the vehicles that would alter
    // the next run.
    EXPECT_EQ(recorder.Ops(), first);
    EXPECT_EQ(form->Image1->Picture(), firstPicture);

    // With other scales the blank image leaves nothing of the earlier picture.
    form->Edit1->setText("600");
    recorder.Clear();
    Plot();
    const std::vector<CanvasOp>& third = recorder.Ops();
    EXPECT_EQ(third.size(), first.size());
    // Index 0 is the fill and 1 the move before this line. The row stays 389 because the grid
    // divides the scale itself: a quarter of 600 kN lies where a quarter of 300 kN did.
    EXPECT_EQ(third[2], Line(2, 389, 947, 389, Black, PenStyle::Dotted));
    EXPECT_NE(form->Image1->Picture(), firstPicture);
}

TEST_F(PlotRunTest, SpeedGridFollowsTheSpeedScale) {
    struct Case {
        const char* Speed;
        int Left;   // column of s / 2
        int Right;  // column of s
        int Top;    // last column of the horizontal lines
    };
    // The vertical lines stand at 50 and 100 km/h for the scales above 100, at 20 and 40 for 51
    // and 100, and at 10 and 20 for 50 and 20. For 101, 945 · 50 / 101 = 467.8 gives column 469.
    // The neighbours 101/100 and 51/50 pin both limits.
    const Case cases[] = {
        {"125", 380, 758, 947},
        {"101", 469, 937, 947},
        {"100", 191, 380, 947},  // 20 and 40 km/h
        {"51", 372, 743, 947},
        {"50", 191, 380, 947},  // 10 and 20 km/h
        {"20", 474, 947, 947},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Speed);
        Fresh();
        form->Edit2->setText(QString::fromUtf8(c.Speed));
        Load(Fixture("window_loco.chk"));
        Plot();
        ASSERT_TRUE(reports.empty());
        const PlotParts parts = Split(recorder.Ops());
        ASSERT_EQ(parts.Grid.size(), 5u);
        // The horizontal lines end at the column of the full speed scale, which is 947 whatever
        // the scale is.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(parts.Grid[k].X2, c.Top);
        EXPECT_EQ(parts.Grid[3], Line(c.Left, 519, c.Left, -2, Black, PenStyle::Dotted));
        EXPECT_EQ(parts.Grid[4], Line(c.Right, 519, c.Right, -2, Black, PenStyle::Dotted));
    }
}

TEST_F(PlotRunTest, TicksReachTheFirstTenAboveTheSweepBound) {
    Load(Fixture("window_wagon.chk"));  // Vmax 33.34: N = 120, and no controller
    Plot();
    ASSERT_TRUE(reports.empty());
    ASSERT_EQ(SweepBound(*form->DrivingVehicle), 120);
    const PlotParts parts = Split(recorder.Ops());
    // The bound of 120 is itself a multiple of ten, and still one more tick follows: the last one
    // lies strictly above the bound.
    ASSERT_EQ(parts.Ticks.size(), 13u) << "10 to 130 km/h";
    EXPECT_EQ(parts.Ticks.back().X1, startMapping.SpeedToX(130));
    EXPECT_TRUE(parts.Curves.empty());
    // One point for each whole speed from 0 to 120, both ends included.
    EXPECT_EQ(parts.Resistance.size(), 121u);
    EXPECT_EQ(parts.Adhesion.size(), 121u);
    EXPECT_FALSE(form->DrivingVehicle->MainSwitchOn) << "a vehicle without controller refuses the main switch";
}

TEST_F(PlotRunTest, ScaleOfZeroIsAnArithmeticErrorAtTheGrid) {
    struct Case {
        const char* Force;
        const char* Speed;
        const char* Scale;  // named in the message
        const char* Fmax;
        const char* Vmax;
    };
    // A zero is a valid whole number, so it passes the reading of the boxes and fails only when
    // the grid divides by it.
    const Case cases[] = {{"300", "0", "speed scale", "300 kN", "0 km/h"},
                          {"0", "125", "force scale", "0 kN", "125 km/h"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Scale);
        Fresh();
        Load(Fixture("window_loco.chk"));
        form->Edit1->setText(QString::fromUtf8(c.Force));
        form->Edit2->setText(QString::fromUtf8(c.Speed));
        Plot();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].Icon, QMessageBox::Critical);
        EXPECT_EQ(reports[0].Title, "Arithmetic error");
        EXPECT_TRUE(reports[0].Text.contains(c.Scale)) << reports[0].Text.toStdString();
        // The failing coordinate is computed before the first grid primitive is drawn, so the fill
        // stands alone.
        ASSERT_EQ(recorder.Ops().size(), 1u) << "only the blank image";
        QImage white(945, 521, QImage::Format_RGB32);
        white.fill(Qt::white);
        EXPECT_EQ(form->Image1->Picture(), white);
        // The labels already show the new scales: they are set before the grid, and the error does
        // not take them back.
        EXPECT_EQ(form->LabelFmax->text(), c.Fmax);
        EXPECT_EQ(form->LabelVmax->text(), c.Vmax);
        EXPECT_FALSE(form->Button1->isEnabled());
        EXPECT_EQ(form->VehicleCount, 0);
        EXPECT_TRUE(form->DrivingVehicle->MainSwitchOn) << "the vehicle was switched on before the grid";
    }
}

TEST_F(PlotRunTest, ScaleBoxWithoutAWholeNumberStopsTheRunAfterTheBlankImage) {
    Load(Fixture("window_loco.chk"));
    Load(Fixture("window_wagon.chk"));
    form->Edit2->setText("fast");
    Plot();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Title, "Conversion error");
    EXPECT_EQ(reports[0].Text, "The speed scale (km/h) holds \"fast\", which is not a whole number.");
    EXPECT_EQ(recorder.Ops().size(), 1u);
    EXPECT_FALSE(form->Button1->isEnabled());
    // Two vehicles were loaded and the count is already 1, so the count is converted before the
    // scale boxes are read.
    EXPECT_EQ(form->VehicleCount, 1);
    EXPECT_EQ(form->LabelVmax->text(), "125 km/h");
    EXPECT_FALSE(form->DrivingVehicle->MainSwitchOn) << "the run stopped before switching on";

    form->Edit2->setText("100");
    recorder.Clear();
    Plot();
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(form->VehicleCount, 1) << "converted on the first run only";
    EXPECT_EQ(form->LabelVmax->text(), "100 km/h");
    // A rough bound for a full plot: with N = 125 the resistance and adhesion curves alone give
    // 126 points each.
    EXPECT_GT(recorder.Ops().size(), 100u);
}

// The plot code on a record built in the test.
class DirectPlotTest : public ::testing::Test {
protected:
    // Builds a four-axle vehicle of 20 t with no file behind it. Vmax and the numbers of
    // controller positions are left to each test, since they decide how far and how many curves
    // are drawn.
    void SetUp() override {
        SetRandomSource([] { return 0.5; });
        Create(vehicle, {}, {}, 0.0, "test", "lokomotywa", 0, "", 1);
        vehicle.Mass = 20000;
        vehicle.WheelDia = 0.9;
        vehicle.AxleCount = 4;
        vehicle.NBpA = 1;
        vehicle.Dimensions = {3.0, 14.0, 4.0};
    }
    // Puts an empty source in place of the fixed 0.5, so the constant does not outlast the test.
    void TearDown() override { SetRandomSource({}); }
    PlotParts Draw() {
        RecordingCanvas canvas(945, 521);
        // Has to come first: Split takes the first primitive as the fill.
        ClearPlot(canvas);
        DrawTractionPlot(canvas, startMapping, vehicle, {}, MakePlotDefaults(), PlotRailFriction);
        return Split(canvas.Ops());
    }
    TMoverParameters vehicle;
};

TEST_F(DirectPlotTest, SweepBoundAtOrBelowZeroDrawsOneTickAndTheStartingMoves) {
    // The bounds are 0, 0 (3.6 · 0.27 = 0.97, truncated) and -180.
    for (const double vmax : {0.0, 0.27, -50.0}) {
        SCOPED_TRACE(vmax);
        vehicle.Vmax = vmax;
        // Positions are set on purpose, so that the empty list of curves comes from the bound and
        // not from a vehicle without a controller.
        vehicle.MCPN = 2;
        vehicle.SCPN = 1;
        const PlotParts parts = Split([&] {
            RecordingCanvas canvas(945, 521);
            ClearPlot(canvas);
            DrawTractionPlot(canvas, startMapping, vehicle, {}, MakePlotDefaults(), PlotRailFriction);
            // The lambda returns the list by value, so it outlives the local canvas.
            return canvas.Ops();
        }());
        ASSERT_EQ(parts.Ticks.size(), 1u);
        EXPECT_EQ(parts.Ticks[0].X1, 77);
        EXPECT_TRUE(parts.Curves.empty());
        ASSERT_EQ(parts.Resistance.size(), 1u);
        EXPECT_EQ(parts.Resistance[0].Op, CanvasOp::Kind::Move);
        ASSERT_EQ(parts.Adhesion.size(), 1u);
        EXPECT_EQ(parts.Adhesion[0].Op, CanvasOp::Kind::Move);
        EXPECT_EQ(parts.Axes.size(), 3u);
    }
}

TEST(SweepBound, IsThreePointSixTimesVmaxCappedSoAnAbsurdFileCannotHangTheWindow) {
    struct Case {
        double Vmax;
        std::int32_t Expected;
    };
    // 3.6 · 2777.7 = 9999.72 truncates to 9999, just below the cap, and 2777.8 gives 10000.08 and
    // reaches it. The cap works only upward: a huge negative speed saturates at the lowest int,
    // which the sweep treats as nothing to draw.
    const Case cases[] = {{125.0, 450}, {34.7, 124}, {2777.7, 9999}, {2777.8, 10000}, {1e12, 10000},
                          {std::numeric_limits<double>::infinity(), 10000}, {-1e300, std::numeric_limits<std::int32_t>::min()}};
    for (const Case& c : cases) {
        TMoverParameters vehicle;
        vehicle.Vmax = c.Vmax;
        EXPECT_EQ(SweepBound(vehicle), c.Expected) << "Vmax " << c.Vmax;
    }
}

// With no main position there is no top row to take the colour from, so row zero decides: black
// for 0 Ω, gray otherwise. Secondary curves start at 40 km/h, so N = 72 gives 72 - 40 + 1 = 33
// points.
TEST_F(DirectPlotTest, SecondaryCurvesWithoutMainPositionsTakeRowZerosColour) {
    struct Case {
        double Vmax;
        double RowZeroResistance;
        Rgb Colour;
        std::size_t Points;  // per secondary curve
    };
    const Case cases[] = {
        {20.0, 0.0, Black, 33},   // N = 72: 40 to 72 km/h
        {20.0, 1.5, Gray, 33},
        {11.12, 0.0, Black, 1},   // N = 40: a single move
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Vmax);
        vehicle.Vmax = c.Vmax;
        vehicle.MCPN = 0;
        vehicle.SCPN = 2;
        vehicle.RList[0].Resistance = c.RowZeroResistance;
        const PlotParts parts = Draw();
        ASSERT_EQ(parts.Curves.size(), 2u);
        for (const Curve& curve : parts.Curves) {
            EXPECT_EQ(curve.Colour, c.Colour);
            EXPECT_EQ(curve.Points.size(), c.Points);
            EXPECT_EQ(curve.Points.front().X2, startMapping.SpeedToX(40));
        }
    }
}

TEST_F(DirectPlotTest, TablesBeyondTheRecordAreNeverIndexed) {
    // The small bound keeps the many sweeps short and lies below 40 km/h, so the secondary
    // positions add no curve and the count below is of main positions alone.
    vehicle.Vmax = 1.0;  // N = 3
    vehicle.MCPN = 200;
    vehicle.SCPN = 50;
    const PlotParts parts = Draw();
    // The 200 positions asked for are cut to the last row of the resistor list, one curve for each
    // row from 1 on.
    EXPECT_EQ(parts.Curves.size(), static_cast<std::size_t>(RListLastRow));
}

}  // namespace
