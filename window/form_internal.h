// Helpers shared by the files that make up TForm1 (Unit1.cpp,
// window_session.cpp, plot_menu.cpp); not for other code.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>
#include <string>

#include "window/Unit1.h"
#include "window/file_names.h"

/// A message of the plot files as a sentence: "cannot write ..." becomes
/// "Cannot write ...".
inline QString Sentence(const std::string& message) {
    QString text = QString::fromStdString(message);
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}
