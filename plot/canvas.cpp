/*
 * Cuts a line segment to a rectangle, and records drawing calls as a list that can be inspected
 * later. The recorder stores the pen with each fill, move and line, so a change of colour or style
 * adds no entry of its own. Where a target is set, each call is repeated on it.
 */
#include "plot/canvas.h"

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
        // With left = 0, a segment from x = -10 to 10 has p = -20 and q = -10, so t = 0.5: it
        // enters there, and x1 becomes -10 + 0.5 * 20 = 0.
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
    // An end that needs no cut keeps its exact coordinates.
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
    // The start is the target of the last move or line, (0, 0) before the first.
    ops_.push_back({CanvasOp::Kind::Line, x_, y_, x, y, colour_, style_});
    x_ = x;
    y_ = y;
    if (target_) target_->LineTo(x, y);
}
