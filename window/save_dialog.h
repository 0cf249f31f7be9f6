// The save dialogs of the main window and the run window: the folder they
// open in, the name they suggest, the suffix a name without one gets, and a
// save that failed asked for again where the user left it.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

/// What a save dialog saves.
enum class SaveKind {
    Plot,      ///< the plot image, PNG or SVG
    Curves,    ///< every point of the plot run, CSV
    Chart,     ///< the annotated chart, PNG, SVG or PDF
    Diagrams,  ///< the run's diagrams, PNG, SVG or PDF
    Series,    ///< the run's time series, CSV
    Summary,   ///< the run's summary, text or JSON
    RatingTable,  ///< a tonnage rating's table, CSV
    RatingChart,  ///< a tonnage rating's chart, PNG, SVG or PDF
};

/// One entry of a dialog's filter list.
struct SaveFilter {
    QString Label;   ///< "PNG image"
    QString Suffix;  ///< ".png"
    /// As the dialog lists it: "PNG image (*.png)".
    QString Text() const { return Label + QStringLiteral(" (*") + Suffix + QLatin1Char(')'); }
};

/// What a save dialog is opened with.
struct SaveRequest {
    SaveKind Kind = SaveKind::Chart;
    QString Title;
    std::vector<SaveFilter> Filters;  ///< the first is the default
    QString Start;                    ///< the dialog opens at this name: folder and suggested file name
    std::size_t Filter = 0;           ///< index of the filter selected when it opens
};

/// What the user chose in it.
struct SaveChoice {
    QString Name;            ///< as typed or picked, suffix or not
    std::size_t Filter = 0;  ///< index of the filter selected
};

/// Shows a save dialog; nothing when the user cancelled.
using SaveChooser = std::function<std::optional<SaveChoice>(const SaveRequest& request)>;

/// The folder the save dialogs open in, shared by the main window and its
/// run window: the folder last saved to while it can be written, else the
/// user's documents folder, else the home folder, else the temporary folder;
/// never one that cannot be written (such as an installed program's samples).
class SaveFolder {
public:
    QString Folder() const;
    /// A file was saved under name: its folder is where the next dialog opens.
    void Saved(const QString& name);

private:
    QString last_;  // absolute; empty before the first save
};

/// Whether path is a folder this process may create files in.
bool WritableFolder(const QString& path);

/// The request of a kind: title, filters, and the start at folder with a
/// name made from the train's type name ("loco_ep3000_chart.png").
SaveRequest MakeSaveRequest(SaveKind kind, const QString& folder, const QString& typeName);

/// The one rule for a name without a suffix: a name that ends in the suffix
/// of any filter of the request (in any case) is kept as it is; any other
/// gets the suffix of the filter chosen.
QString NameWithSuffix(const SaveRequest& request, const SaveChoice& choice);

/// The dialog of the toolkit for request.
std::optional<SaveChoice> AskInDialog(QWidget* parent, const SaveRequest& request);

/// Writes to name; false with the reason in error when it could not.
using SaveWriter = std::function<bool(const QString& name, std::string& error)>;
/// Tells the user why name was not saved.
using SaveFailure = std::function<void(const QString& name, const std::string& why)>;

/// Asks with chooser, gives the choice its suffix and writes it; a write
/// that fails is told through failed and the dialog opens again at that
/// choice (its folder, name and filter), until a write succeeds or the user
/// cancels. Returns the name written, or nothing; a save remembers its folder.
std::optional<QString> SaveThroughDialog(const SaveChooser& chooser, SaveFolder& folder, SaveKind kind,
                                         const QString& typeName, const SaveWriter& write, const SaveFailure& failed);
