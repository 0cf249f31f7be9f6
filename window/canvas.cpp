#include "window/canvas.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QRect>

#include <algorithm>

// Liang–Barsky: the segment is P(t) = P1 + t·(P2 − P1), 0 ≤ t ≤ 1; each edge
// cuts off the t on its outer side, and what is left of [0, 1] is inside.
bool ClipSegment(double& x1, double& y1, double& x2, double& y2, double left, double top, double right,
                 double bottom) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    double t0 = 0.0;
    double t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - left, right - x1, y1 - top, bottom - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;  // parallel to this edge and outside it
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) return false;
    }
    const double sx = x1;
    const double sy = y1;
    if (t1 < 1.0) {
        x2 = sx + t1 * dx;
        y2 = sy + t1 * dy;
    }
    if (t0 > 0.0) {
        x1 = sx + t0 * dx;
        y1 = sy + t0 * dy;
    }
    return true;
}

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

void RecordingCanvas::SetPenColor(Rgb colour) {
    colour_ = colour;
    if (target_) target_->SetPenColor(colour);
}

void RecordingCanvas::SetPenStyle(PenStyle style) {
    style_ = style;
    if (target_) target_->SetPenStyle(style);
}

void RecordingCanvas::FillRect(int x1, int y1, int x2, int y2) {
    ops_.push_back({CanvasOp::Kind::Fill, x1, y1, x2, y2, colour_, style_});
    if (target_) target_->FillRect(x1, y1, x2, y2);
}

void RecordingCanvas::MoveTo(int x, int y) {
    ops_.push_back({CanvasOp::Kind::Move, 0, 0, x, y, colour_, style_});
    x_ = x;
    y_ = y;
    if (target_) target_->MoveTo(x, y);
}

void RecordingCanvas::LineTo(int x, int y) {
    ops_.push_back({CanvasOp::Kind::Line, x_, y_, x, y, colour_, style_});
    x_ = x;
    y_ = y;
    if (target_) target_->LineTo(x, y);
}
