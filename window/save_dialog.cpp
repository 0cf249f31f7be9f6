/*
 * Turns a save kind into a dialog request, completes the name the user gives, and repeats the
 * question until a write succeeds or the user cancels. SaveThroughDialog drives it: it takes a
 * start folder from SaveFolder, builds the request, calls the chooser, then hands the completed
 * name to the writer. Only a successful write reaches SaveFolder::Saved, which in turn decides
 * where the next request starts.
 */
#include "window/save_dialog.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QObject>
#include <QStandardPaths>
#include <QStringList>

namespace {

const SaveFilter Png{QStringLiteral("PNG image"), QStringLiteral(".png")};
const SaveFilter Svg{QStringLiteral("SVG image"), QStringLiteral(".svg")};
const SaveFilter Pdf{QStringLiteral("PDF document"), QStringLiteral(".pdf")};
const SaveFilter Csv{QStringLiteral("CSV file"), QStringLiteral(".csv")};
const SaveFilter Text{QStringLiteral("Text"), QStringLiteral(".txt")};
const SaveFilter Json{QStringLiteral("JSON"), QStringLiteral(".json")};

// What each kind saves: its dialog's title, its filters, and the word its
// suggested name ends in.
struct KindEntry {
    // Still untranslated: QT_TR_NOOP only marks the literal, and MakeSaveRequest translates it
    // when the dialog is built.
    const char* Title;
    std::vector<SaveFilter> Filters;
    const char* Word;
};

// Chart leaves the switch and shares the last return with any value outside the enumeration, so
// the filter list is never empty.
KindEntry EntryOf(SaveKind kind) {
    switch (kind) {
        case SaveKind::Plot: return {QT_TR_NOOP("Save plot image as"), {Png, Svg}, "plot"};
        case SaveKind::Curves: return {QT_TR_NOOP("Export curves as CSV"), {Csv}, "curves"};
        case SaveKind::Chart: break;
        case SaveKind::Diagrams: return {QT_TR_NOOP("Save diagrams"), {Png, Svg, Pdf}, "run"};
        case SaveKind::Series: return {QT_TR_NOOP("Save the time series"), {Csv}, "run"};
        case SaveKind::Summary: return {QT_TR_NOOP("Save the summary"), {Text, Json}, "summary"};
        case SaveKind::RatingTable: return {QT_TR_NOOP("Save the rating's table"), {Csv}, "rating"};
        case SaveKind::RatingChart: return {QT_TR_NOOP("Save the rating's chart"), {Png, Svg, Pdf}, "rating"};
    }
    return {QT_TR_NOOP("Save chart as"), {Png, Svg, Pdf}, "chart"};
}

}  // namespace

bool WritableFolder(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isDir()) return false;
    // The system's own test: it knows the user, the groups, a read-only mount.
    return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

QString SaveFolder::Folder() const {
    // Before the first save last_ is empty and fails the test, so the search moves on. The test
    // runs on every call, so a remembered folder that has since gone or become read-only is passed
    // over.
    const QStringList candidates = {last_, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                    QDir::homePath()};
    for (const QString& folder : candidates) {
        if (WritableFolder(folder)) return folder;
    }
    return QDir::tempPath();
}

// Call it after the write, since isFile() is false for a name that doesn't exist yet.
void SaveFolder::Saved(const QString& name) {
    const QFileInfo file(name);
    // A device or a pipe written in place says nothing of where files go.
    if (file.isFile()) last_ = file.absolutePath();
}

SaveRequest MakeSaveRequest(SaveKind kind, const QString& folder, const QString& typeName) {
    KindEntry entry = EntryOf(kind);
    SaveRequest request;
    request.Kind = kind;
    request.Title = QObject::tr(entry.Title);
    request.Filters = std::move(entry.Filters);
    const QString word = QString::fromLatin1(entry.Word);
    // Reads the suffix from request, as entry.Filters has been moved from by now. For Series,
    // "loco_ep3000" gives "loco_ep3000_run.csv" and an empty type name gives "run.csv".
    const QString name = (typeName.isEmpty() ? word : typeName + QLatin1Char('_') + word) + request.Filters.front().Suffix;
    request.Start = QDir(folder).filePath(name);
    return request;
}

QString NameWithSuffix(const SaveRequest& request, const SaveChoice& choice) {
    for (const SaveFilter& filter : request.Filters) {
        // Any listed suffix beats the chosen filter: "a.SVG" stays as it is with PNG selected,
        // while "run.v2" with PDF selected becomes "run.v2.pdf".
        if (choice.Name.endsWith(filter.Suffix, Qt::CaseInsensitive)) return choice.Name;
    }
    const std::size_t chosen = choice.Filter < request.Filters.size() ? choice.Filter : 0;
    return choice.Name + request.Filters[chosen].Suffix;
}

std::optional<SaveChoice> AskInDialog(QWidget* parent, const SaveRequest& request) {
    QStringList filters;
    for (const SaveFilter& filter : request.Filters) filters.push_back(filter.Text());
    // front() is evaluated even when the index is valid, so the request must have at least one
    // filter. The dialog preselects this text and writes the user's choice back into it.
    QString selected = filters.value(static_cast<qsizetype>(request.Filter), filters.front());
    const QString name = QFileDialog::getSaveFileName(parent, request.Title, request.Start,
                                                      filters.join(QStringLiteral(";;")), &selected);
    if (name.isEmpty()) return std::nullopt;
    const qsizetype index = filters.indexOf(selected);
    return SaveChoice{name, index < 0 ? std::size_t{0} : static_cast<std::size_t>(index)};
}

std::optional<QString> SaveThroughDialog(const SaveChooser& chooser, SaveFolder& folder, SaveKind kind,
                                         const QString& typeName, const SaveWriter& write, const SaveFailure& failed) {
    SaveRequest request = MakeSaveRequest(kind, folder.Folder(), typeName);
    for (;;) {
        const std::optional<SaveChoice> choice = chooser(request);
        if (!choice) return std::nullopt;
        const QString name = NameWithSuffix(request, *choice);
        // Declared inside the loop so that one attempt's reason can't be reported for the next.
        std::string error;
        if (write(name, error)) {
            folder.Saved(name);
            return name;
        }
        failed(name, error.empty() ? std::string("the file could not be written") : error);
        // Again where the user left it, so another folder or name is one step away.
        request.Start = name;
        request.Filter = choice->Filter < request.Filters.size() ? choice->Filter : 0;
    }
}
