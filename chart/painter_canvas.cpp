#include "chart/painter_canvas.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QRect>

#include <algorithm>

QPainterCanvas::QPainterCanvas(QPaintDevice& device, int width, int height)
    : painter_(std::make_unique<QPainter>(&device)), width_(width), height_(height) {
    painter_->setRenderHint(QPainter::Antialiasing, false);
    // No text is drawn, but an SVG file records the painter's font: a fixed
    // one keeps the file the same whatever application draws it (a windowed
    // one has a default font, a command-line one has none).
    painter_->setFont(QFont(QStringLiteral("sans-serif"), 9));
    ApplyPen();
}

QPainterCanvas::~QPainterCanvas() = default;

void QPainterCanvas::ApplyPen() {
    QPen pen(QColor(colour_.Red, colour_.Green, colour_.Blue));
    pen.setWidth(1);
    pen.setCapStyle(Qt::FlatCap);
    pen.setStyle(style_ == PenStyle::Dotted ? Qt::DotLine : Qt::SolidLine);
    painter_->setPen(pen);
}

void QPainterCanvas::SetPenColor(Rgb colour) {
    if (colour == colour_) return;  // the plot sets the colour once per point
    colour_ = colour;
    ApplyPen();
}

void QPainterCanvas::SetPenStyle(PenStyle style) {
    if (style == style_) return;
    style_ = style;
    ApplyPen();
}

void QPainterCanvas::FillRect(int x1, int y1, int x2, int y2) {
    const int left = std::clamp(std::min(x1, x2), 0, width_);
    const int right = std::clamp(std::max(x1, x2), 0, width_);
    const int top = std::clamp(std::min(y1, y2), 0, height_);
    const int bottom = std::clamp(std::max(y1, y2), 0, height_);
    if (left == right || top == bottom) return;
    painter_->fillRect(QRect(left, top, right - left, bottom - top), QColor(colour_.Red, colour_.Green, colour_.Blue));
}

void QPainterCanvas::MoveTo(int x, int y) {
    x_ = x;
    y_ = y;
}

void QPainterCanvas::LineTo(int x, int y) {
    double ax = x_;
    double ay = y_;
    double bx = x;
    double by = y;
    x_ = x;
    y_ = y;
    // One pixel of margin keeps lines that end on the border exactly as given.
    if (!ClipSegment(ax, ay, bx, by, -1.0, -1.0, width_, height_)) return;
    painter_->drawLine(QLineF(ax, ay, bx, by));
}

// An image made for a high-DPI screen holds devicePixelRatio² pixels per
// logical pixel; the plot is drawn in logical pixels all the same, so its
// primitives are those of a plain image of the logical size.
QImageCanvas::QImageCanvas(QImage& image)
    : QPainterCanvas(image, qRound(image.deviceIndependentSize().width()),
                     qRound(image.deviceIndependentSize().height())) {}
