/*
 * Works out how much of a label's text fits and paints that much. ShownText computes the result
 * from the current contents rectangle, font and wrap mode on each call, so painting and the
 * tooltip test follow the same rule without stored state. Text that fits is left to QLabel; only a
 * shortened text is drawn here.
 */
#include "window/elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

QString TElidedLabel::ShownText() const {
    const QString whole = text();
    QRect room = contentsRect();
    const int indent = std::max(0, this->indent());
    room.adjust(indent, 0, -indent, 0);
    const QFontMetrics metrics(font());
    // With no width or no text nothing is cut, so the label does not count as elided.
    if (room.width() <= 0 || whole.isEmpty()) return whole;
    if (!wordWrap()) {
        return metrics.horizontalAdvance(whole) <= room.width() ? whole
                                                               : metrics.elidedText(whole, Qt::ElideRight, room.width());
    }
    // Lines as the label wraps them, as many as its height holds.
    const int lines = std::max(1, room.height() / std::max(1, metrics.lineSpacing()));
    QTextLayout layout(whole, font());
    layout.beginLayout();
    QString shown;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(room.width());
        // Only the last line that fits is cut, and only if text remains after it: with room for
        // two lines and three needed, the second is elided from its start over all the remaining
        // text.
        if (i + 1 == lines && line.textStart() + line.textLength() < whole.size()) {
            shown += metrics.elidedText(whole.mid(line.textStart()), Qt::ElideRight, room.width());
        } else {
            shown += whole.mid(line.textStart(), line.textLength());
        }
    }
    layout.endLayout();
    return shown.size() >= whole.size() ? whole : shown;
}

void TElidedLabel::paintEvent(QPaintEvent* event) {
    const QString shown = ShownText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QFrame::paintEvent(event);  // the frame, then the text cut short
    QPainter painter(this);
    QRect room = contentsRect();
    const int indent = std::max(0, this->indent());
    room.adjust(indent, 0, -indent, 0);
    // ShownText joins its lines without breaks, so the wrap flag is needed to break them again
    // here.
    style()->drawItemText(&painter, room, static_cast<int>(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0), palette(),
                          isEnabled(), shown, foregroundRole());
}

bool TElidedLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (Elided()) {
            QToolTip::showText(help->globalPos(), text(), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QLabel::event(event);
}
