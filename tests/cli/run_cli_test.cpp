// rolvega-cli run as a user runs it: the sample locomotive with wagons on the
// sample climb, its summary, CSV, JSON and chart; and bad input answered with
// a message and an exit status, never a hang.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <string>

#include "tests/window/process_run.h"

namespace {

QString Example(const char* name) { return QStringLiteral(ROLVEGA_EXAMPLES) + QString::fromUtf8(name); }

QStringList LocoAndWagons(int wagons) {
    QStringList files{Example("loco_ep3000.chk")};
    for (int i = 0; i < wagons; ++i) files << Example("wagon_freight.chk");
    return files;
}

TEST(RunCli, RunsTheSampleTrainOnTheClimbAndWritesEveryOutput) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString csv = dir.filePath(QStringLiteral("run.csv"));
    const QString png = dir.filePath(QStringLiteral("run.png"));
    const QString json = dir.filePath(QStringLiteral("summary.json"));
    const ProcessRun run =
        RunCli(QStringList{QStringLiteral("run")} + LocoAndWagons(10) +
               QStringList{QStringLiteral("--route"), Example("route_climb.csv"), QStringLiteral("-o"), csv,
                           QStringLiteral("--chart"), png, QStringLiteral("--summary-json"), json});
    ASSERT_FALSE(run.Crashed);
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    for (const char* phrase : {"Train: loco_ep3000 + 10 \u00d7 wagon_freight: 11 vehicles, 300.0 t",
                               "Reached 80.0 km/h: after", "Balance speed, 10 per mille climb:",
                               "Running time over the route (10000 m):", "Largest coupler tension:",
                               "Stopping distance with a full brake application from", "Energy drawn:"}) {
        EXPECT_TRUE(run.Out.contains(QString::fromUtf8(phrase))) << phrase << "\n" << run.Out.toStdString();
    }

    QFile series(csv);
    ASSERT_TRUE(series.open(QIODevice::ReadOnly));
    const QByteArray header = series.readLine();
    EXPECT_TRUE(header.startsWith("time_s,distance_m,speed_kmh,acceleration_ms2,main_position,"));
    EXPECT_TRUE(header.contains("coupler_10_force_n,coupler_10_gap_m,wheel_slip"));
    EXPECT_GT(series.readAll().count('\n'), 1000);

    QFile summaryFile(json);
    ASSERT_TRUE(summaryFile.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonObject summary = QJsonDocument::fromJson(summaryFile.readAll(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(summary.value(QStringLiteral("end")).toString(), QStringLiteral("reached_distance"));
    EXPECT_EQ(summary.value(QStringLiteral("vehicles")).toInt(), 11);
    EXPECT_EQ(summary.value(QStringLiteral("balance")).toArray().size(), 2);
    EXPECT_GT(summary.value(QStringLiteral("route_time_s")).toDouble(), 400.0);

    const QImage chart(png);
    EXPECT_GT(chart.width(), 860);   // the plot areas are 860 px wide, the frame adds axes and titles
    EXPECT_GT(chart.height(), 600);  // two plot areas of 300 px
}

TEST(RunCli, WritesTheChartAsSvgAndPdf) {
    QTemporaryDir dir;
    for (const char* name : {"run.svg", "run.pdf"}) {
        SCOPED_TRACE(name);
        const QString chart = dir.filePath(QString::fromLatin1(name));
        const ProcessRun run =
            RunCli(QStringList{QStringLiteral("run")} + LocoAndWagons(2) +
                   QStringList{QStringLiteral("--time"), QStringLiteral("60"), QStringLiteral("-o"),
                               dir.filePath(QStringLiteral("r.csv")), QStringLiteral("--chart"), chart});
        EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
        QFile file(chart);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith(std::string(name).ends_with("pdf") ? "%PDF" : "<?xml")) << bytes.left(20).toStdString();
        if (std::string(name).ends_with("svg")) {
            // One well-formed document with both charts, every id once.
            QXmlStreamReader xml(bytes);
            QStringList ids;
            int charts = 0;
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement) continue;
                if (xml.name() == QLatin1String("svg")) ++charts;
                const QString id = xml.attributes().value(QLatin1String("id")).toString();
                if (!id.isEmpty()) {
                    EXPECT_FALSE(ids.contains(id)) << id.toStdString();
                    ids << id;
                }
            }
            EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
            EXPECT_EQ(charts, 3);  // the document and its two charts
        }
    }
}

TEST(RunCli, NeverWritesOverTheFilesItRan) {
    QTemporaryDir dir;
    const QString loco = dir.filePath(QStringLiteral("loco_ep3000.chk"));
    const QString route = dir.filePath(QStringLiteral("route.csv"));
    ASSERT_TRUE(QFile::copy(Example("loco_ep3000.chk"), loco));
    ASSERT_TRUE(QFile::copy(Example("route_climb.csv"), route));
    for (const QString& target : {loco, route}) {
        SCOPED_TRACE(target.toStdString());
        QFile before(target);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        const QByteArray original = before.readAll();
        before.close();
        const ProcessRun run = RunCli({QStringLiteral("run"), loco, QStringLiteral("--route"), route,
                                       QStringLiteral("--time"), QStringLiteral("10"), QStringLiteral("-o"), target});
        EXPECT_EQ(run.Exit, 1) << run.Err.toStdString();
        QFile after(target);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), original);
    }
}

TEST(RunCli, BadInputGetsAMessageAndAnExitStatus) {
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("run.csv"));
    const QString badRoute = dir.filePath(QStringLiteral("bad_route.csv"));
    {
        QFile file(badRoute);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("distance_m,gradient_permille,speed_limit_kmh\n0,0,80\n2000,1000,80\n");
    }
    const QString loadedWagons = dir.filePath(QStringLiteral("steep.csv"));
    {
        QFile file(loadedWagons);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("distance_m,gradient_permille,speed_limit_kmh\n0,60,80\n");
    }
    struct Case {
        const char* name;
        QStringList arguments;  // after "run" and the files
        QStringList files;
        int exit;
        const char* phrase;  // in standard error
    };
    const QStringList train = LocoAndWagons(3);
    const QStringList output{QStringLiteral("-o"), csv};
    const Case cases[] = {
        {"dt 0", QStringList{"--dt", "0"} + output, train, 2, "--dt needs a time step above 0 s"},
        {"dt negative", QStringList{"--dt", "-0.01"} + output, train, 2, "--dt needs"},
        {"dt 10 s", QStringList{"--dt", "10"} + output, train, 2, "too long"},
        {"dt NaN", QStringList{"--dt", "nan"} + output, train, 2, "--dt needs"},
        {"two ends", QStringList{"--time", "10", "--distance", "100"} + output, train, 2, "one of"},
        {"no output", QStringList{}, train, 2, "-o"},
        {"chart suffix", QStringList{"--chart", "run.gif"} + output, train, 2, ".png, .svg or .pdf"},
        {"no file", output, QStringList{}, 2, "characteristics file"},
        {"route of 1000 per mille", QStringList{"--route", badRoute} + output, train, 1, "bad_route.csv:3: "},
        {"missing route", QStringList{"--route", dir.filePath("none.csv")} + output, train, 1, "no such file"},
        {"vehicle that does not load", output, QStringList{Example("broken_vmax.chk")}, 1, "broken_vmax.chk:4:"},
        {"locomotive cannot start the train", QStringList{"--route", loadedWagons} + output, LocoAndWagons(30), 3,
         "cannot start at 0 m on the 60 \u2030 climb"},
        {"a wagon in front", output, QStringList{Example("wagon_freight.chk"), Example("loco_ep3000.chk")}, 1,
         "no main controller"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessRun run = RunCli(QStringList{QStringLiteral("run")} + c.files + c.arguments);
        EXPECT_FALSE(run.Crashed);
        EXPECT_EQ(run.Exit, c.exit) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.phrase))) << run.Err.toStdString();
    }
}

}  // namespace

namespace {

// What the exit status says, with the outputs: 0 a run as asked, 1 a vehicle
// that cannot run (nothing written), 3 a train that did not complete the run
// (everything written, the summary's end saying the same).
TEST(RunCli, TheExitStatusSaysHowTheRunEnded) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString climb = dir.filePath(QStringLiteral("climb.csv"));
    {
        QFile file(climb);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("distance_m,gradient_permille,speed_limit_kmh\n0,0,80\n1000,30,80\n4000,0,80\n");
    }
    const QString negative = dir.filePath(QStringLiteral("negative_kc.chk"));
    {
        QFile in(Example("wagon_freight.chk"));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray text = in.readAll();
        ASSERT_TRUE(text.contains("kC=4500"));
        text.replace("kC=4500", "kC=-6000");
        QFile out(negative);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    struct Case {
        const char* name;
        QStringList files;
        QStringList arguments;
        int exit;
        const char* end;     // the summary JSON's end; empty: nothing written
        const char* phrase;  // in standard output or standard error
    };
    const Case cases[] = {
        {"stalled on the climb", LocoAndWagons(29), {"--route", climb}, 3, "stalled", "stalled at "},
        {"a stop by the brake point", LocoAndWagons(3), {"--brake-at", "500"}, 0, "stopped", "Run: "},
        {"two stops on the way", LocoAndWagons(3), {"--stop", "800:10", "--stop", "1600", "--distance", "2500"}, 0,
         "reached_distance", "Timetable:"},
        {"the sample coach at the default step", QStringList{Example("loco_ep3000.chk"), Example("coach_passenger.chk")},
         {"--distance", "500"}, 0, "reached_distance", "Time step: 0.01 s"},
        {"a wagon of negative coupler stiffness", QStringList{Example("loco_ep3000.chk"), negative}, {}, 1, "",
         "negative_kc.chk (vehicle 2): kC=-6000"},
        {"a stop that is not a distance", LocoAndWagons(1), {"--stop", "here:30"}, 2, "", "--stop needs"},
        {"a time step below 0.1 ms", LocoAndWagons(1), {"--dt", "0.00005"}, 2, "", "too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString csv = dir.filePath(QStringLiteral("out.csv"));
        const QString json = dir.filePath(QStringLiteral("out.json"));
        QFile::remove(csv);
        QFile::remove(json);
        const ProcessRun run = RunCli(QStringList{QStringLiteral("run")} + c.files + c.arguments +
                                      QStringList{QStringLiteral("-o"), csv, QStringLiteral("--summary-json"), json});
        ASSERT_FALSE(run.Crashed);
        EXPECT_EQ(run.Exit, c.exit) << run.Err.toStdString();
        EXPECT_TRUE((run.Out + run.Err).contains(QString::fromUtf8(c.phrase))) << run.Out.toStdString()
                                                                                << run.Err.toStdString();
        if (*c.end == '\0') {
            EXPECT_FALSE(QFile::exists(csv));
            EXPECT_FALSE(QFile::exists(json));
            continue;
        }
        EXPECT_TRUE(QFile::exists(csv));
        QFile summaryFile(json);
        ASSERT_TRUE(summaryFile.open(QIODevice::ReadOnly));
        const QJsonObject summary = QJsonDocument::fromJson(summaryFile.readAll()).object();
        EXPECT_EQ(summary.value(QStringLiteral("end")).toString(), QString::fromUtf8(c.end));
    }
}

}  // namespace
