// The plot's canvas drawn with QPainter: on an image for the window and the
// PNG files, on an SVG generator for vector files.
#pragma once

#include <memory>

#include "plot/canvas.h"

class QImage;
class QPaintDevice;
class QPainter;

/// Draws with QPainter on any paint device of the given size (a QImage, or a
/// QSvgGenerator for vector output). Antialiasing is off, so lines fall on
/// whole pixels as on the screen.
class QPainterCanvas : public Canvas {
public:
    QPainterCanvas(QPaintDevice& device, int width, int height);
    ~QPainterCanvas() override;
    QPainterCanvas(const QPainterCanvas&) = delete;
    QPainterCanvas& operator=(const QPainterCanvas&) = delete;

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void SetPenColor(Rgb colour) override;
    void SetPenStyle(PenStyle style) override;
    void FillRect(int x1, int y1, int x2, int y2) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;

private:
    void ApplyPen();

    std::unique_ptr<QPainter> painter_;
    int width_;
    int height_;
    Rgb colour_ = Black;
    PenStyle style_ = PenStyle::Solid;
    int x_ = 0;
    int y_ = 0;
};

/// A QPainterCanvas over a whole image, in the image's logical pixels (its
/// device-independent size: an image of a high-DPI screen is drawn sharper,
/// with the same primitives).
class QImageCanvas : public QPainterCanvas {
public:
    explicit QImageCanvas(QImage& image);
};
