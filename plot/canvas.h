// The drawing layer of the plot: exactly what the plot run needs from a
// canvas (size, pen colour and style, a filled rectangle, move-to and line-to
// with clipping), a recording canvas that keeps the primitives so that pixel
// rows and columns can be checked exactly, and one that draws nothing. The
// QPainter implementation for images and SVG files is chart/painter_canvas.h.
#pragma once

#include <cstdint>
#include <vector>

/// An opaque colour, 8 bits per channel.
struct Rgb {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb White{255, 255, 255};
inline constexpr Rgb Black{0, 0, 0};
inline constexpr Rgb Gray{128, 128, 128};
inline constexpr Rgb Red{255, 0, 0};
inline constexpr Rgb Blue{0, 0, 255};

enum class PenStyle { Solid, Dotted };

/// Clips the segment (x1, y1)-(x2, y2) to the rectangle [left, right] ×
/// [top, bottom] in place. False when nothing of it is inside. Works in
/// doubles, so any pair of int coordinates is safe.
bool ClipSegment(double& x1, double& y1, double& x2, double& y2, double left, double top, double right,
                 double bottom);

/// A drawing surface in pixels: (0, 0) is the top-left corner, y grows
/// downward. The pen is one pixel wide. Points outside the surface may be
/// given to every operation; what falls outside is clipped away.
class Canvas {
public:
    virtual ~Canvas() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetPenColor(Rgb colour) = 0;
    virtual void SetPenStyle(PenStyle style) = 0;
    /// Fills the rectangle between two opposite corners with the pen colour;
    /// the column and row of the larger corner are not filled.
    virtual void FillRect(int x1, int y1, int x2, int y2) = 0;
    /// Sets the current point.
    virtual void MoveTo(int x, int y) = 0;
    /// Draws from the current point to (x, y), which becomes the current point.
    virtual void LineTo(int x, int y) = 0;
    /// False for a canvas that draws nothing: a plot run on it needs no
    /// place on the plot for its points.
    virtual bool Draws() const { return true; }
};

/// One recorded drawing primitive.
struct CanvasOp {
    enum class Kind { Fill, Move, Line };
    Kind Op = Kind::Move;
    int X1 = 0;  ///< Fill: first corner; Line: start (the current point); Move: unused (0)
    int Y1 = 0;
    int X2 = 0;  ///< Fill: second corner; Line and Move: the target point
    int Y2 = 0;
    Rgb Colour;  ///< the pen colour in force
    PenStyle Style = PenStyle::Solid;
    friend bool operator==(const CanvasOp&, const CanvasOp&) = default;
};

/// Records every primitive with the pen in force. It can pass each call on
/// to another canvas, so a window can both draw and be observed.
class RecordingCanvas : public Canvas {
public:
    RecordingCanvas(int width, int height) : width_(width), height_(height) {}

    /// Passes every later call on to target as well (nullptr stops that);
    /// the size then is the target's.
    void ForwardTo(Canvas* target) { target_ = target; }
    const std::vector<CanvasOp>& Ops() const { return ops_; }
    void Clear() { ops_.clear(); }

    int Width() const override { return target_ ? target_->Width() : width_; }
    int Height() const override { return target_ ? target_->Height() : height_; }
    void SetPenColor(Rgb colour) override;
    void SetPenStyle(PenStyle style) override;
    void FillRect(int x1, int y1, int x2, int y2) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;

private:
    int width_;
    int height_;
    Canvas* target_ = nullptr;
    std::vector<CanvasOp> ops_;
    Rgb colour_ = Black;
    PenStyle style_ = PenStyle::Solid;
    int x_ = 0;
    int y_ = 0;
};

/// Draws nothing and keeps nothing: the plot run's computation alone. A
/// null canvas that places asks the plot run for a place of every point all
/// the same (Draws is true), so the run fails where the drawn picture's run
/// fails.
class NullCanvas : public Canvas {
public:
    enum class Points { Unplaced, Placed };
    NullCanvas(int width, int height, Points points = Points::Unplaced)
        : width_(width), height_(height), places_(points == Points::Placed) {}
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void SetPenColor(Rgb) override {}
    void SetPenStyle(PenStyle) override {}
    void FillRect(int, int, int, int) override {}
    void MoveTo(int, int) override {}
    void LineTo(int, int) override {}
    bool Draws() const override { return places_; }

private:
    int width_;
    int height_;
    bool places_;
};
