// The main window's menu bar: File, View, Train and Help. It offers every
// action of the window (the plot's menu, the keys, the buttons) in one place
// with its key shown beside it; the actions stay those of the window, so a
// menu item, its key and its entry in the plot's menu do one thing, enabled
// or disabled together. Help shows the program's own documents and its
// version.
#pragma once

#include <QMenuBar>
#include <QString>

class QAction;
class QMenu;
class TForm1;
class THelpWindow;

class TMenuBar : public QMenuBar {
    Q_OBJECT
public:
    explicit TMenuBar(TForm1& form);

    QMenu* FileMenu = nullptr;
    QMenu* ViewMenu = nullptr;
    QMenu* TrainMenu = nullptr;
    QMenu* HelpMenu = nullptr;
    // The actions the menus add to the window's own.
    QAction* PlotAction = nullptr;    ///< "Plot with the scales": StartPlot
    QAction* ChartAction = nullptr;   ///< checkable, on at start: the chart view beside the plot
    QAction* GuideAction = nullptr;   ///< F1: the README
    QAction* FormatAction = nullptr;  ///< the reference of the characteristics file
    QAction* AboutAction = nullptr;   ///< the program's name and version

    /// The window showing the documents, once one has been asked for.
    THelpWindow* HelpWindow() const { return help_; }

    /// "Rolvega 0.1.0 ...": what About says.
    static QString AboutText();

private:
    void ShowDocument(const QString& resource, const QString& title);

    TForm1& form_;
    THelpWindow* help_ = nullptr;
};
