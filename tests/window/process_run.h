// Running the programs of the build (rolvega, rolvega-cli) from a test, and
// reading the files they wrote.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ProcessRun {
    int Exit = -1;          ///< exit code; -1 when the program did not end normally
    bool Crashed = false;   ///< it crashed or was killed
    bool Finished = false;  ///< it ended within the time allowed
    QString Out;
    QByteArray RawOut;  ///< standard output as it came, for binary output
    QString Err;
    QStringList OutLines() const { return Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

/// Runs program on the offscreen platform (environment adds to or, with an
/// empty value, removes from that) in workingDirectory (the test's own when
/// empty) and waits for it to end: at most timeoutMilliseconds, longer than
/// any answer takes, after which it is killed. standardOutputFile, when
/// given, takes the standard output (appended to) instead of RawOut.
inline ProcessRun RunProgram(const QString& program, const QStringList& arguments, const QString& workingDirectory = {},
                             const QList<QPair<QString, QString>>& environment = {}, int timeoutMilliseconds = 120000,
                             const QString& standardOutputFile = {}) {
    QProcess process;
    if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const auto& [name, value] : environment) {
        if (value.isEmpty()) {
            variables.remove(name);
        } else {
            variables.insert(name, value);
        }
    }
    process.setProcessEnvironment(variables);
    if (!standardOutputFile.isEmpty()) {
        process.setStandardOutputFile(standardOutputFile, QIODevice::Append);
    }
    process.start(program, arguments);
    ProcessRun run;
    run.Finished = process.waitForFinished(timeoutMilliseconds);
    if (!run.Finished) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish: " << arguments.join(QLatin1Char(' ')).toStdString();
    }
    run.Crashed = process.exitStatus() != QProcess::NormalExit;
    // The exit code means nothing after a crash; -1 keeps it from passing as a status.
    run.Exit = run.Crashed ? -1 : process.exitCode();
    run.RawOut = process.readAllStandardOutput();
    run.Out = QString::fromUtf8(run.RawOut);
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

/// The whole file; empty when it cannot be read.
inline QByteArray ReadAll(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return {};
    return in.readAll();
}

#ifdef ROLVEGA_CLI
/// Runs rolvega-cli of this build as a user runs it.
inline ProcessRun RunCli(const QStringList& arguments, const QString& workingDirectory = {}) {
    return RunProgram(QStringLiteral(ROLVEGA_CLI), arguments, workingDirectory);
}
#endif
