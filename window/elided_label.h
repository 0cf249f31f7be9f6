// A label that shows what does not fit its room cut short with "…" and its
// whole text in its tooltip: the status line with the words of a long train,
// the list of the train's type names. Its text stays whole (text()).
#pragma once

#include <QLabel>

class TElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    /// The text as the label shows it in its present size: the whole text
    /// when it fits, else the lines that fit, the last cut short with "…".
    QString ShownText() const;
    /// Whether the label cuts its text short.
    bool Elided() const { return ShownText() != text(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    /// A label without a tooltip of its own shows its whole text there when cut short.
    bool event(QEvent* event) override;
};
