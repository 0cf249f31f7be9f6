// Feeds arbitrary bytes to the one load path as a .chk file and, when the
// vehicle loads and passes the post-load check, runs the whole plot run on it
// as the window does (start scales, the test track), through a canvas that takes
// every coordinate. A point the plot cannot place must end the run with its
// message, never with a float-to-integer overflow (UBSan watches).
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_input.h"
#include "mover/mover.h"
#include "mover/vehicle_load.h"
#include "plot/canvas.h"
#include "plot/plot.h"

namespace {

// Draws nothing, but says it draws: the run computes every coordinate.
class CoordinateCanvas : public Canvas {
public:
    int Width() const override { return 945; }
    int Height() const override { return 521; }
    void SetPenColor(Rgb) override {}
    void SetPenStyle(PenStyle) override {}
    void FillRect(int, int, int, int) override {}
    void MoveTo(int x, int y) override { sum_ = sum_ + static_cast<unsigned>(x ^ y); }
    void LineTo(int x, int y) override { sum_ = sum_ + static_cast<unsigned>(x ^ y); }

private:
    volatile unsigned sum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz_input::WriteInput("plot.chk", data, size);
    if (path.empty()) return 0;
    auto vehicle = std::make_unique<TMoverParameters>();
    if (!LoadVehicleFile(*vehicle, path, "lokomotywa").Loaded()) return 0;
    CoordinateCanvas canvas;
    const PlotMapping mapping{945, 521, 300000.0, 125.0};
    try {
        ClearPlot(canvas);
        DrawTractionPlot(canvas, mapping, *vehicle, {}, MakePlotDefaults(), PlotRailFriction);
    } catch (const PlotArithmeticError&) {
        // a force with no place on the plot: reported to the user, not a fault
    }
    return 0;
}
