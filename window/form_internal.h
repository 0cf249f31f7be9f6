// Helpers shared by the files that make up TForm1 (Unit1.cpp,
// window_session.cpp, plot_menu.cpp); not for other code.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>
#include <string>

#include "window/Unit1.h"

/// A name as the user typed or chose it, in the bytes the file system takes.
inline std::string LocalName(const QString& name) { return QFile::encodeName(name).toStdString(); }

/// A file-system name (or text holding one) as the window shows it.
inline QString ShownName(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

/// A message of the plot files as a sentence: "cannot write ..." becomes
/// "Cannot write ...".
inline QString Sentence(const std::string& message) {
    QString text = QString::fromStdString(message);
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}
