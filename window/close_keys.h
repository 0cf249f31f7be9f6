// Esc and Ctrl+W close a window of the program's own beside the main
// window (the Run window, the rating window), as closing it by its frame does.
#pragma once

#include <QAction>
#include <QKeySequence>
#include <QString>
#include <QWidget>

/// Adds the window's Close action, named objectName, with Esc and Ctrl+W.
inline QAction* AddCloseKeys(QWidget& window, const QString& objectName) {
    auto* close = new QAction(QObject::tr("Close"), &window);
    close->setObjectName(objectName);
    close->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    close->setShortcutContext(Qt::WindowShortcut);
    window.addAction(close);
    QObject::connect(close, &QAction::triggered, &window, &QWidget::close);
    return close;
}
