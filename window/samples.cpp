/*
 * Looks for the sample locomotive beside the installed program first and in the source tree
 * second, and returns the folder that holds it.
 */
#include "window/samples.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString SamplesFolder() {
    const QStringList candidates = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/rolvega/examples/"),
        QStringLiteral(ROLVEGA_SOURCE_EXAMPLES),
    };
    for (const QString& folder : candidates) {
        // Cleaning the path drops its closing slash, so one is put back.
        if (QFileInfo::exists(folder + QLatin1String(SampleLocomotive))) return QDir::cleanPath(folder) + '/';
    }
    return QStringLiteral(ROLVEGA_SOURCE_EXAMPLES);
}
