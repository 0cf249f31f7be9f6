// A file's name between the window's text and the file system's bytes, the
// one way every window converts it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

/// A name as the user typed or chose it, in the bytes the file system takes.
inline std::string LocalName(const QString& name) { return QFile::encodeName(name).toStdString(); }

/// A file-system name (or text holding one) as the window shows it.
inline QString ShownName(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }
