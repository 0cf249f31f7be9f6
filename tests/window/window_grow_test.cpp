// A window that grows: the main window resizes and maximises while the
// client area and the exact plot keep their size and pixels; the chart view
// beside them draws the annotated chart of the same plot run laid out for
// its size, at any pixel ratio, with the plot's tooltip. The run window's
// diagrams share one axis per kind that zooms, pans and resets, with a line
// that follows the pointer across the panels, and number long runs in km.
#include <QAction>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "chart/run_chart.h"
#include "chart/traction_chart.h"
#include "tests/run/run_test_support.h"
#include "tests/window/window_test_support.h"
#include "window/chart_view.h"
#include "window/menu_bar.h"
#include "window/run_window.h"

namespace {

QString Example(const char* name) { return QStringLiteral(ROLVEGA_EXAMPLES) + QString::fromUtf8(name); }

QImage Rgb32(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

class GrowTest : public FormTest {
protected:
    void LoadAndPlot() {
        ASSERT_TRUE(form->LoadFiles({Example("loco_ep3000.chk"), Example("wagon_freight.chk")}));
        Plot();
        ASSERT_TRUE(reports.empty());
    }
    void Resize(QSize size) {
        form->resize(size);
        QApplication::processEvents();
    }
    /// The chart rolvega-cli and Save chart make of the window's train at
    /// its scales, laid out with the chart view's plot area.
    ChartPlan ChartOfCopies(int plotWidth, int plotHeight) {
        std::vector<VehicleSlot> copies;
        copies.push_back(std::make_unique<TMoverParameters>(*form->DrivingVehicle));
        for (std::int32_t i = 1; i <= form->VehicleCount; ++i) {
            copies.push_back(std::make_unique<TMoverParameters>(*form->Vehicles[static_cast<std::size_t>(i)]));
        }
        const std::vector<TMoverParameters*> further = FurtherVehicles(copies);
        const TrainSummary train = SummariseTrain(*copies.front(), further);
        const TractionRun run =
            RecordTractionRun(PlotMapping{plotWidth, plotHeight, form->ForceScale, form->SpeedScale}, *copies.front(),
                              further, MakePlotDefaults(), PlotRailFriction);
        return TractionChart(run, train);
    }
};

// The size the window starts at, by the free part of the screen: the client
// area whole, wider by the chart view where there is room for 320 px of it
// (at most 600); on a screen lower than the client area (a 1080-line screen
// at 150 % is 720 high, less a panel) within it, with room for the client
// area's scroll bar. Once the window is high enough the bar and its room go.
TEST_F(GrowTest, TheWindowStartsWithinTheScreen) {
    const int menu = form->MenuBar->sizeHint().height();
    const int bar = form->ClientScroll->verticalScrollBar()->sizeHint().width();
    const int handle = form->Splitter->handleWidth();
    const int full = TForm1::ClientHeight + menu;
    struct Case {
        QRect Free;
        TForm1::StartSize Expected;
    };
    const Case cases[] = {
        {{0, 0, 1920, 1040}, {TForm1::ClientWidth + handle + 600, full, 0, 600}},
        {{0, 0, 1280, 1040}, {TForm1::ClientWidth + handle, full, 0, 0}},  // 272 px beside: closed
        {{0, 0, 1280, 690}, {TForm1::ClientWidth + bar + handle, 610, bar, 0}},
        {{0, 0, 2560, 400}, {TForm1::ClientWidth + bar + handle + 600, 320, bar, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Free.width()) + "x" + std::to_string(c.Free.height()));
        const TForm1::StartSize start = form->StartSizeOn(c.Free);
        EXPECT_EQ(start.Width, c.Expected.Width);
        EXPECT_EQ(start.Height, c.Expected.Height);
        EXPECT_EQ(start.ScrollBar, c.Expected.ScrollBar);
        EXPECT_EQ(start.Chart, c.Expected.Chart);
    }
    // Lower than the client area: it scrolls, its bar beside it; high enough, no bar and no room for it.
    Resize({1200, 500});
    QScrollBar* scroll = form->ClientScroll->verticalScrollBar();
    EXPECT_GT(scroll->maximum(), 0);
    EXPECT_EQ(form->ClientScroll->maximumWidth(), TForm1::ClientWidth + bar);
    Resize({1200, 900});
    EXPECT_EQ(scroll->maximum(), 0);
    EXPECT_EQ(form->ClientScroll->maximumWidth(), TForm1::ClientWidth);
    EXPECT_EQ(form->Client->size(), QSize(TForm1::ClientWidth, TForm1::ClientHeight));
}

TEST_F(GrowTest, TheWindowGrowsAndTheExactPlotKeepsItsSizeAndPixels) {
    EXPECT_LT(form->minimumSize().width(), form->maximumSize().width()) << "the window can be resized";
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint) ||
                !form->windowFlags().testFlag(Qt::CustomizeWindowHint));
    LoadAndPlot();
    const QImage picture = form->Image1->Picture().copy();
    const QImage shown = Rgb32(form->Image1->grab().toImage());
    const int chartBefore = form->ChartView->width();
    struct Size {
        QSize Window;
        bool Wider;  // than the window at start: the chart view grows
    };
    for (const Size& s : {Size{{1500, 950}, true}, Size{{700, 500}, false}, Size{{1900, 1000}, true}}) {
        SCOPED_TRACE(std::to_string(s.Window.width()) + "x" + std::to_string(s.Window.height()));
        Resize(s.Window);
        EXPECT_EQ(form->size(), s.Window);
        EXPECT_EQ(form->Client->size(), QSize(TForm1::ClientWidth, TForm1::ClientHeight));
        EXPECT_EQ(form->Image1->geometry(), QRect(8, 96, 945, 521));
        EXPECT_EQ(form->Image1->Picture(), picture) << "the plot's pixels stay as drawn";
        EXPECT_EQ(Rgb32(form->Image1->grab().toImage()), shown);
        if (s.Wider) {
            EXPECT_GT(form->ChartView->width(), chartBefore);
            EXPECT_LE(form->ClientScroll->width(), form->ClientScroll->maximumWidth()) << "the chart takes the room";
            EXPECT_GE(form->ClientScroll->width(), TForm1::ClientWidth);
        }
    }
    form->showMaximized();
    QApplication::processEvents();
    EXPECT_TRUE(form->isMaximized());
    EXPECT_EQ(form->Image1->Picture(), picture);
    EXPECT_TRUE(reports.empty());
}

TEST_F(GrowTest, TheChartViewDrawsTheChartOfTheSamePlotRunFillingItsRoomAtScaleOneAndTwo) {
    EXPECT_FALSE(form->ChartView->HasChart());
    LoadAndPlot();
    Resize({1600, 900});
    TChartView* view = form->ChartView;
    ASSERT_TRUE(view->HasChart());
    const ChartPlan& plan = view->Plan();
    const ChartLayout& layout = view->Layout();
    // It fills the view, with the margins of the chart around its plot area.
    EXPECT_LE(layout.Width, view->width());
    EXPECT_LE(layout.Height, view->height());
    EXPECT_GE(layout.Width, view->width() - 3);
    EXPECT_GE(layout.Height, view->height() - 30);  // a note's line more or less
    EXPECT_GT(layout.PlotWidth, 500);

    // The chart of the same train and scales, curve for curve.
    const ChartPlan same = ChartOfCopies(plan.PlotWidth, plan.PlotHeight);
    EXPECT_EQ(plan.Title, same.Title);
    EXPECT_EQ(plan.Subtitle, same.Subtitle);
    EXPECT_EQ(plan.Notes, same.Notes);
    EXPECT_EQ(plan.Remarks, same.Remarks);
    ASSERT_EQ(plan.Curves.size(), same.Curves.size());
    for (std::size_t i = 0; i < plan.Curves.size(); ++i) {
        SCOPED_TRACE(plan.Curves[i].Id);
        EXPECT_EQ(plan.Curves[i].Id, same.Curves[i].Id);
        ASSERT_EQ(plan.Curves[i].Points.size(), same.Curves[i].Points.size());
        for (std::size_t k = 0; k < plan.Curves[i].Points.size(); ++k) {
            EXPECT_EQ(plan.Curves[i].Points[k].X, same.Curves[i].Points[k].X);
            EXPECT_EQ(plan.Curves[i].Points[k].Y, same.Curves[i].Points[k].Y);
        }
    }

    // What the view paints at a pixel ratio is the chart's PNG at that scale.
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        QImage painted(view->size() * scale, QImage::Format_RGB32);
        painted.setDevicePixelRatio(scale);
        painted.fill(Qt::black);
        view->render(&painted);
        const QPoint origin = view->ChartOrigin() * scale;
        const QImage chart = Rgb32(QImage::fromData(ChartPng(plan, layout, scale)));
        ASSERT_EQ(chart.size(), QSize(layout.Width, layout.Height) * scale);
        QImage part = painted.copy(QRect(origin, chart.size()));
        part.setDevicePixelRatio(1);
        EXPECT_TRUE(part == chart) << "the view differs from the chart";
    }
    // New train takes the chart away with the plot.
    form->NewTrain();
    EXPECT_FALSE(view->HasChart());
    EXPECT_TRUE(reports.empty());
}

TEST_F(GrowTest, TheChartViewsTooltipNamesTheCurveUnderThePointer) {
    LoadAndPlot();
    Resize({1600, 900});
    TChartView* view = form->ChartView;
    const ChartPlan& plan = view->Plan();
    const ChartLayout& layout = view->Layout();
    const QPoint origin = view->ChartOrigin() + QPoint(layout.PlotLeft, layout.PlotTop);
    struct Case {
        const char* Id;
        const char* Words;  // how the tooltip starts
    };
    for (const Case& c : {Case{"main-36", "main position 36, without starting resistance: "},
                          Case{"resistance", "running resistance of the train: "}}) {
        SCOPED_TRACE(c.Id);
        const auto curve = std::find_if(plan.Curves.begin(), plan.Curves.end(),
                                        [&](const ChartCurve& line) { return line.Id == c.Id; });
        ASSERT_NE(curve, plan.Curves.end());
        // A point of the curve where no other line passes within 4 px: the
        // one the pointer can only mean, at whatever place the fonts of the
        // machine leave the plot area.
        const auto alone = [&](const ChartPoint& p) {
            for (const ChartCurve& other : plan.Curves) {
                if (&other == &*curve || other.Filled) continue;
                for (const ChartPoint& q : other.Points) {
                    if (std::hypot(q.X - p.X, q.Y - p.Y) < 4.0) return false;
                }
            }
            return true;
        };
        const auto found = std::find_if(curve->Points.begin(), curve->Points.end(), alone);
        ASSERT_NE(found, curve->Points.end()) << "no point of the curve stands alone";
        const ChartPoint& at = *found;
        const QPoint pixel = origin + QPoint(TruncateToInt<int>(std::round(at.X)), TruncateToInt<int>(std::round(at.Y)));
        EXPECT_TRUE(view->WordsAt(pixel.x(), pixel.y()).startsWith(QString::fromUtf8(c.Words)))
            << view->WordsAt(pixel.x(), pixel.y()).toStdString();
        QMouseEvent move(QEvent::MouseMove, QPointF(pixel), QPointF(view->mapToGlobal(pixel)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
        EXPECT_EQ(view->toolTip(), view->WordsAt(pixel.x(), pixel.y()));
    }
    EXPECT_TRUE(view->WordsAt(1, 1).isEmpty()) << "away from the curves";
}

TEST_F(GrowTest, TheChartViewCanBeHiddenFromTheViewMenu) {
    QAction* chart = form->MenuBar->ChartAction;
    EXPECT_TRUE(chart->isChecked());
    EXPECT_TRUE(form->ChartView->isVisible());
    chart->trigger();
    EXPECT_FALSE(form->ChartView->isVisible());
    chart->trigger();
    EXPECT_TRUE(form->ChartView->isVisible());
}

// --- The run window's diagrams ---------------------------------------------

class RunDiagramsTest : public GrowTest {
protected:
    void SetUp() override {
        GrowTest::SetUp();
        ASSERT_TRUE(form->LoadFiles({Example("loco_ep3000.chk"), Example("wagon_freight.chk")}));
        form->RunTrain();
        window = form->RunWindow();
        ASSERT_NE(window, nullptr);
        if (window->Running()) {
            QSignalSpy finished(window, &TRunWindow::RunFinished);
            ASSERT_TRUE(finished.wait(60000));
        }
        view = window->Chart;
    }
    const RunChartPanel& Panel(const RunCharts& charts, RunPanelKind kind) {
        return *std::find_if(charts.Panels.begin(), charts.Panels.end(),
                             [kind](const RunChartPanel& p) { return p.Kind == kind; });
    }
    // The pixel at a share of a panel's plot area across and half-way down.
    static QPoint Inside(const RunChartPanel& panel, double across) {
        return {panel.Left + panel.Layout.PlotLeft + TruncateToInt<int>(panel.Layout.PlotWidth * across),
                panel.Top + panel.Layout.PlotTop + panel.Layout.PlotHeight / 2};
    }
    TRunWindow* window = nullptr;
    TRunChartView* view = nullptr;
};

TEST_F(RunDiagramsTest, TheWheelZoomsTheSharedAxisAboutThePointerADragPansADoubleClickResets) {
    const RunCharts whole = view->Charts();
    const double end = whole.DistanceEndM;
    const QPoint at = Inside(Panel(whole, RunPanelKind::Gradient), 0.25);
    const double under = Panel(whole, RunPanelKind::Gradient).ValueAt(at.x(), at.y())->first;

    // Two notches forward through a real wheel event.
    QWheelEvent wheel(QPointF(at), QPointF(view->mapToGlobal(at)), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    const RunCharts zoomed = view->Charts();
    for (const RunChartPanel& panel : zoomed.Panels) {
        SCOPED_TRACE(static_cast<int>(panel.Kind));
        if (panel.ByTime()) {
            EXPECT_EQ(panel.XMin, 0.0) << "the time axis stays whole";
        } else {
            EXPECT_NEAR(panel.XMax - panel.XMin, end * TRunChartView::ZoomStep * TRunChartView::ZoomStep, 1e-6 * end);
            EXPECT_EQ(panel.XMin, Panel(zoomed, RunPanelKind::SpeedByDistance).XMin) << "one axis for all";
        }
    }
    EXPECT_NEAR(Panel(zoomed, RunPanelKind::Gradient).ValueAt(at.x(), at.y())->first, under, end / 500.0)
        << "the value under the pointer stays under it";

    // A drag of 100 px to the right shows earlier distances.
    const RunChartPanel& speed = Panel(zoomed, RunPanelKind::SpeedByDistance);
    const double from = speed.XMin;
    const double perPx = (speed.XMax - speed.XMin) / speed.Layout.PlotWidth;
    const QPoint start = Inside(speed, 0.5);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, start);
    QMouseEvent drag(QEvent::MouseMove, QPointF(start + QPoint(100, 0)), QPointF(view->mapToGlobal(start + QPoint(100, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &drag);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, start + QPoint(100, 0));
    EXPECT_NEAR(view->Span().DistanceFromM, std::max(0.0, from - 100 * perPx), 1e-6 * end);
    // Panned as far as the start, never before it.
    view->PanBy(start.x(), start.y(), 100000);
    EXPECT_EQ(Panel(view->Charts(), RunPanelKind::SpeedByDistance).XMin, 0.0);

    // Zoomed out beyond the whole, the axis is whole again; a double click resets too.
    EXPECT_TRUE(view->ZoomAt(at.x(), at.y(), -10));
    EXPECT_EQ(view->Span().DistanceToM, 0.0);
    EXPECT_TRUE(view->ZoomAt(at.x(), at.y(), 50));
    EXPECT_NEAR(Panel(view->Charts(), RunPanelKind::Gradient).XMax - Panel(view->Charts(), RunPanelKind::Gradient).XMin,
                end * TRunChartView::MinSpanShare, 1e-9 * end)
        << "no narrower than the least share";
    const QPoint inTime = Inside(Panel(view->Charts(), RunPanelKind::SpeedByTime), 0.5);
    EXPECT_TRUE(view->ZoomAt(inTime.x(), inTime.y(), 1));
    EXPECT_GT(view->Span().TimeToS, 0.0) << "the time axis zooms on its own";
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(view->Span().DistanceToM, 0.0);
    EXPECT_EQ(view->Span().TimeToS, 0.0);
    EXPECT_FALSE(view->ZoomAt(0, 0, 1)) << "outside the plot areas the wheel scrolls";
}

TEST_F(RunDiagramsTest, ALineFollowsThePointerAcrossEveryPanelOfItsAxisWithTheirValues) {
    const RunCharts charts = view->Charts();
    const QPoint at = Inside(Panel(charts, RunPanelKind::SpeedByDistance), 0.6);
    const std::vector<TRunChartView::Crosshair> lines = view->CrosshairAt(at.x(), at.y());
    ASSERT_EQ(lines.size(), 5u) << "speed, gradient, forces, controller, current";
    for (const TRunChartView::Crosshair& line : lines) {
        const RunChartPanel& panel = charts.Panels[line.Panel];
        SCOPED_TRACE(static_cast<int>(panel.Kind));
        EXPECT_FALSE(panel.ByTime());
        EXPECT_NEAR(line.X, at.x(), 1) << "under the pointer in every panel";
        EXPECT_FALSE(line.Value.isEmpty());
    }
    EXPECT_TRUE(lines[0].Value.endsWith(" km/h")) << lines[0].Value.toStdString();
    EXPECT_TRUE(lines[1].Value.endsWith(QStringLiteral(" \u2030"))) << lines[1].Value.toStdString();
    const QPoint inTime = Inside(Panel(charts, RunPanelKind::DistanceByTime), 0.5);
    EXPECT_EQ(view->CrosshairAt(inTime.x(), inTime.y()).size(), 2u) << "the time panels";
    EXPECT_TRUE(view->CrosshairAt(0, 0).empty());
    // The view draws it where the pointer is.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    const QImage drawn = view->grab().toImage();
    const RunChartPanel& gradient = Panel(charts, RunPanelKind::Gradient);
    EXPECT_EQ(QColor(drawn.pixel(at.x(), gradient.Top + gradient.Layout.PlotTop + 5)).rgb() & 0xffffff, 0x3c3c3cu);
}

TEST_F(RunDiagramsTest, EscAndCtrlWCloseTheRunWindow) {
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        SCOPED_TRACE(key.toString().toStdString());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keySequence(window, key);
        EXPECT_FALSE(window->isVisible());
    }
}

TEST(RunChartAxes, DistancesPastTenKilometresAreNumberedInKilometres) {
    struct Case {
        double EndM;
        const char* Unit;
        bool Kilometres;
    };
    for (const Case& c : {Case{9000.0, "m", false}, Case{10000.0, "m", false}, Case{10001.0, "km", true},
                          Case{3.0e6, "km", true}}) {
        SCOPED_TRACE(c.EndM);
        RunChartData data;
        data.EndM = c.EndM;
        const RunCharts charts = MakeRunCharts(data, 600, 200);
        EXPECT_EQ(charts.Kilometres, c.Kilometres);
        for (const RunChartPanel& panel : charts.Panels) {
            if (panel.Kind == RunPanelKind::DistanceByTime) {
                EXPECT_EQ(panel.Plan.Y.Unit, c.Unit);
            } else if (!panel.ByTime()) {
                EXPECT_EQ(panel.Plan.X.Unit, c.Unit);
                ASSERT_FALSE(panel.Plan.X.Ticks.empty());
                // The last number is the axis's end in its unit, or below it.
                const double last = std::stod(panel.Plan.X.Ticks.back().Text);
                EXPECT_LE(last * (c.Kilometres ? 1000.0 : 1.0), c.EndM);
                EXPECT_GT(last * (c.Kilometres ? 1000.0 : 1.0), c.EndM / 2);
            }
        }
    }
    // A span shows its part: the numbers of 1,000 to 1,010 km on a 3,000 km run.
    RunChartData data;
    data.EndM = 3.0e6;
    const RunCharts part = MakeRunCharts(data, 600, 200, RunChartSpan{1.0e6, 1.01e6, 0.0, 0.0});
    const RunChartPanel& speed = part.Panels.front();
    EXPECT_EQ(speed.XMin, 1.0e6);
    EXPECT_EQ(speed.XMax, 1.01e6);
    EXPECT_EQ(speed.Plan.X.Ticks.front().Text, "1000");
    EXPECT_EQ(speed.Plan.X.Ticks.back().Text, "1010");
}

}  // namespace

namespace {

// The controller panel counts the field-shunting steps on from the last
// main position, and marks along its top where a powered vehicle's wheels slip.
TEST(RunChartAxes, TheControllerPanelShowsFieldStepsAndWheelSlip) {
    std::vector<RunSample> rows(4);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].TimeS = static_cast<double>(i);
        rows[i].DistanceM = 100.0 * static_cast<double>(i);
        rows[i].MainPosition = 36;
    }
    rows[2].SecondaryPosition = 3;
    rows[3].SecondaryPosition = 4;
    rows[3].SlippingVehicles = 1;
    const Route route = DefaultRoute();
    RunChartData data;
    data.Samples = &rows;
    data.Way = &route;
    data.EndM = 400.0;
    const RunCharts charts = MakeRunCharts(data, 600, 200);
    bool found = false;
    for (const RunChartPanel& panel : charts.Panels) {
        if (panel.Kind != RunPanelKind::Controller) continue;
        found = true;
        EXPECT_DOUBLE_EQ(panel.YMax, 40.0);  // 36 main positions and 4 field-shunting steps
        const auto slip = std::find_if(panel.Plan.Curves.begin(), panel.Plan.Curves.end(),
                                       [](const ChartCurve& c) { return c.Class == "wheel-slip"; });
        ASSERT_NE(slip, panel.Plan.Curves.end());
        ASSERT_EQ(slip->Points.size(), 2u);  // from the row before to the one row whose wheels slip
        EXPECT_TRUE(slip->Points[0].Move);
        EXPECT_LT(slip->Points[0].X, slip->Points[1].X);
    }
    EXPECT_TRUE(found);
}

}  // namespace

namespace {

// Where the locomotives could not move the train on, the speed and the
// gradient panels have a line across them: at the front's place when the
// run ended so, and nowhere on a run that completed.
TEST(RunChartAxes, TheDiagramsMarkWhereTheTrainStalled) {
    const auto loco = run_support::LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    const auto wagon = run_support::LoadedFreightWagon(ROLVEGA_EXAMPLES);
    ASSERT_TRUE(loco && wagon);
    struct Case {
        const char* name;
        int wagons;
        const char* rows;
        bool stalls;
    };
    const Case cases[] = {
        {"20 loaded wagons stall up 25 per mille", 20, "0,0,80\n3000,25,80\n8000,0,80\n", true},
        {"10 loaded wagons cannot start on 40 per mille", 10, "0,40,80\n3000,0,80\n", true},
        {"2 loaded wagons climb", 2, "0,0,80\n1000,10,80\n1500,0,80\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const TMoverParameters*> records{loco.get()};
        for (int i = 0; i < c.wagons; ++i) records.push_back(wagon.get());
        Route route;
        std::string error;
        ASSERT_TRUE(ParseRoute(std::string("distance_m,gradient_permille,speed_limit_kmh\n") + c.rows, "r.csv", route, error));
        RunSettings settings;
        TrainRun run(AssembleTrain(records), route, settings);
        while (run.Advance(20000)) {
        }
        ASSERT_EQ(run.End() == RunEnd::Stalled || run.End() == RunEnd::CannotStart, c.stalls);
        const RunChartData data = RunChartDataOf(run);
        ASSERT_EQ(data.StalledAtM.has_value(), c.stalls);
        const RunCharts charts = MakeRunCharts(data, 600, 200);
        for (const RunChartPanel& panel : charts.Panels) {
            if (panel.Kind != RunPanelKind::SpeedByDistance && panel.Kind != RunPanelKind::Gradient) continue;
            const auto stall = std::find_if(panel.Plan.Curves.begin(), panel.Plan.Curves.end(),
                                            [](const ChartCurve& curve) { return curve.Class == "stall"; });
            if (!c.stalls) {
                EXPECT_EQ(stall, panel.Plan.Curves.end()) << "no line where nothing stalled";
                continue;
            }
            ASSERT_NE(stall, panel.Plan.Curves.end());
            ASSERT_EQ(stall->Points.size(), 2u);
            const double x = (*data.StalledAtM - panel.XMin) / (panel.XMax - panel.XMin) * panel.Plan.PlotWidth;
            EXPECT_NEAR(stall->Points[0].X, x, 1e-6);
            EXPECT_EQ(stall->Points[0].X, stall->Points[1].X) << "upright";
            EXPECT_EQ(stall->Points[1].Y - stall->Points[0].Y, panel.Plan.PlotHeight) << "across the panel";
            EXPECT_NEAR(*data.StalledAtM, run.Motion().DistanceM, 1e-9);
        }
    }
}

}  // namespace
