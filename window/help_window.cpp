#include "window/help_window.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>

// The documents live in the window library's resources; a static library's
// resources are registered on first use (outside any namespace, as Qt's
// registration function is global).
static void RegisterDocuments() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(documents);
        return true;
    }();
    (void)registered;
}

THelpWindow::THelpWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("HelpWindow"));
    setModal(false);
    Text = new QTextBrowser(this);
    Text->setObjectName(QStringLiteral("HelpText"));
    Text->setOpenExternalLinks(false);  // nothing is fetched: links within the document only
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text);
    resize(820, 720);
}

QString THelpWindow::DocumentText(const QString& resource) {
    RegisterDocuments();
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    QString text = QString::fromUtf8(file.readAll());
    // "![words](docs/x.png)" becomes "*Picture: words*".
    static const QRegularExpression picture(QStringLiteral("!\\[([^\\]]*)\\]\\([^)]*\\)"));
    return text.replace(picture, QStringLiteral("*Picture: \\1*"));
}

void THelpWindow::ShowDocument(const QString& resource, const QString& title) {
    const QString text = DocumentText(resource);
    setWindowTitle(title);
    if (text.isEmpty()) {
        Text->setPlainText(tr("The document %1 is not built into this program.").arg(resource));
    } else {
        Text->setMarkdown(text);
    }
    show();
    raise();
    activateWindow();
}
