// The window that shows the program's own documents (the README, the
// reference of the characteristics file). They are built into the program,
// so Help works wherever it runs, without a network or an installed copy.
#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;

class THelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* parent);
    /// Shows the document of that resource under the title, raised; a
    /// document that cannot be read says so in its place.
    void ShowDocument(const QString& resource, const QString& title);
    /// The document's Markdown as shown: the pictures, which the window has
    /// not, left out with their descriptions kept as text. Empty when the
    /// resource cannot be read.
    static QString DocumentText(const QString& resource);

    QTextBrowser* Text = nullptr;
};
