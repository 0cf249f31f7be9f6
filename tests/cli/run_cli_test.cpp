// rolvega-cli run as a user runs it: the sample locomotive with wagons on the
// sample climb, its summary, CSV, JSON and chart; and bad input answered with
// a message and an exit status, never a hang.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>

#include <string>

#include "tests/window/process_run.h"

namespace {

// The name is appended with nothing between, so the folder macro has to be a string literal that
// ends in a slash.
QString Example(const char* name) { return QStringLiteral(ROLVEGA_EXAMPLES) + QString::fromUtf8(name); }

// Puts the locomotive first because order counts: a train with a wagon in front is refused for
// having no main controller. The wagon's path is repeated for each further vehicle, so
// LocoAndWagons(10) gives 11 paths and 11 vehicles.
QStringList LocoAndWagons(int wagons) {
    QStringList files{Example("loco_ep3000.chk")};
    for (int i = 0; i < wagons; ++i) files << Example("wagon_freight.chk");
    return files;
}

// Runs one train once and asks for the series, the chart and the summary together, then checks
// each output on its own. The 300 t in the first phrase are the 80 t locomotive and ten empty
// wagons of 22 t; the rating test below has the same wagon at 80 t with a 58 t load.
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
    // An exit code means nothing after a crash, so the test ends here instead of going on to look
    // for files that may not exist.
    ASSERT_FALSE(run.Crashed);
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    for (const char* phrase : {"Train: loco_ep3000 + 10 \u00d7 wagon_freight: 11 vehicles, 300 t",
                               "Reached 80.0 km/h: after", "Balance speed, 10 per mille climb:",
                               "Running time over the route (10000 m):", "Largest coupler tension:",
                               "Stopping distance with a full brake application from", "Energy drawn:"}) {
        // The phrases hold a multiplication sign outside ASCII, so they are decoded as UTF-8. Most
        // of them stop before the computed number, which lets the physics change a little without
        // breaking this test.
        EXPECT_TRUE(run.Out.contains(QString::fromUtf8(phrase))) << phrase << "\n" << run.Out.toStdString();
    }

    QFile series(csv);
    ASSERT_TRUE(series.open(QIODevice::ReadOnly));
    // Reading the header first moves the file on, so the count of line ends below covers data rows
    // only. The bound of 1000 is loose: at the default row every 0.1 s it stands for 100 s, and
    // the route takes more than 400 s.
    const QByteArray header = series.readLine();
    EXPECT_TRUE(header.startsWith("time_s,distance_m,speed_kmh,acceleration_ms2,main_position,"));
    // The coupler columns follow the length of the train. Eleven vehicles have ten couplers
    // between them, so number 10 is the last one and the columns for the whole train come straight
    // after it.
    EXPECT_TRUE(header.contains("coupler_10_force_n,coupler_10_gap_m,wheel_slip,slipping_vehicles,locked_vehicles,power_drawn_w"));
    EXPECT_GT(series.readAll().count('\n'), 1000);

    QFile summaryFile(json);
    ASSERT_TRUE(summaryFile.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonObject summary = QJsonDocument::fromJson(summaryFile.readAll(), &error).object();
    // A document that fails to parse yields an empty object, and every value read from it would be
    // a default. Stopping here reports the parse error itself instead of a row of misleading
    // mismatches.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(summary.value(QStringLiteral("end")).toString(), QStringLiteral("reached_distance"));
    EXPECT_EQ(summary.value(QStringLiteral("vehicles")).toInt(), 11);
    EXPECT_EQ(summary.value(QStringLiteral("balance")).toArray().size(), 2);
    EXPECT_GT(summary.value(QStringLiteral("route_time_s")).toDouble(), 400.0);

    // An image that is missing or cannot be decoded loads as a null image of width and height 0,
    // so the two size checks also prove that the PNG was written and is readable.
    const QImage chart(png);
    EXPECT_GT(chart.width(), 860);   // the plot areas are 860 px wide, the frame adds axes and titles
    EXPECT_GT(chart.height(), 600);  // two plot areas of 300 px
}

// The run's diagrams as a running-time report draws them: on one distance
// axis that ends at the route's end the speed with the limit, the braking
// curves and the stops, the gradient, the forces, the controller and the
// current; beside them speed and distance against time. The route by its
// name; the PDF with its title and creator.
TEST(RunCli, WritesTheRunsDiagramsAsSvgAndPdf) {
    QTemporaryDir dir;
    const QString route = dir.filePath(QStringLiteral("slow_bridge.csv"));
    {
        // The inner scope matters: QFile buffers what is written, and its destructor flushes and
        // closes the file before the program is started on it.
        QFile file(route);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The limit falls from 80 to 40 km/h at 1500 m and the gradient changes sign at 2000 m, so
        // the limit, the braking curves and the gradient all have something to show. The last row
        // puts the route's end at 3500 m, the number the axis checks below rely on.
        file.write("distance_m,gradient_permille,speed_limit_kmh\n0,0,80\n1500,5,40\n2000,-4,80\n3500,0,80\n");
    }
    for (const char* name : {"run.svg", "run.pdf"}) {
        SCOPED_TRACE(name);
        // The suffix of the chart's name is what selects the format; the rest of the command is
        // the same for both passes.
        const QString chart = dir.filePath(QString::fromLatin1(name));
        const ProcessRun run =
            RunCli(QStringList{QStringLiteral("run")} + LocoAndWagons(2) +
                   QStringList{QStringLiteral("--route"), route, QStringLiteral("--stop"), QStringLiteral("2800:20"),
                               QStringLiteral("-o"), dir.filePath(QStringLiteral("r.csv")), QStringLiteral("--chart"),
                               chart});
        EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
        const QByteArray bytes = ReadAll(chart);
        // The PDF pass checks its bytes here and leaves through the continue below, so everything
        // after this block deals with the SVG alone.
        if (std::string(name).ends_with("pdf")) {
            EXPECT_TRUE(bytes.startsWith("%PDF")) << bytes.left(20).toStdString();
            // The document's title and creator, as PDF text strings (UTF-16 with a byte-order mark).
            const auto pdfText = [](const char* key, const QString& text) {
                // The text to search for starts with the key and an opening parenthesis but has no
                // closing one, so it matches a prefix: a title that goes on after "Run of
                // loco_ep3000" passes too.
                QByteArray utf16 = QByteArray("/") + key + " (\xFE\xFF";
                // Each character becomes its high byte and then its low byte: "R" is U+0052 and
                // gives 00 52. The zero is added as a one-byte array because a C string would end
                // at it. The low byte comes from toLatin1, so this holds only for characters up to
                // U+00FF, and parentheses or backslashes would need escaping in a PDF string.
                for (const QChar c : text) utf16 += QByteArray(1, static_cast<char>(c.unicode() >> 8)) + c.toLatin1();
                return utf16;
            };
            EXPECT_TRUE(bytes.contains(pdfText("Creator", QStringLiteral("Rolvega")))) << "creator";
            EXPECT_TRUE(bytes.contains(pdfText("Title", QStringLiteral("Run of loco_ep3000")))) << "title";
            // On A4 by default; --page letter gives the wide diagrams a landscape letter page.
            EXPECT_TRUE(bytes.contains("/MediaBox [0 0 842.000000 595.000000]")) << "A4 landscape";
            const QString letter = dir.filePath(QStringLiteral("letter.pdf"));
            // Only the page size matters in this second run, so it covers 500 m without a route
            // and writes its rows to a file of its own.
            const ProcessRun onLetter =
                RunCli(QStringList{QStringLiteral("run")} + LocoAndWagons(2) +
                       QStringList{QStringLiteral("--distance"), QStringLiteral("500"), QStringLiteral("-o"),
                                   dir.filePath(QStringLiteral("r2.csv")), QStringLiteral("--chart"), letter,
                                   QStringLiteral("--page"), QStringLiteral("letter")});
            EXPECT_EQ(onLetter.Exit, 0) << onLetter.Err.toStdString();
            // PDF measures in points of 1/72 inch: a landscape letter page is 11 by 8.5 inches, so
            // 11 × 72 = 792 and 8.5 × 72 = 612.
            EXPECT_TRUE(ReadAll(letter).contains("/MediaBox [0 0 792.000000 612.000000]"));
            continue;
        }
        // One well-formed document with every panel, every id once.
        QXmlStreamReader xml(bytes);
        QStringList ids;
        QStringList classes;
        QStringList texts;
        QStringList xNumbers;
        QStringList yNumbers;
        int panels = -1;  // the document's own <svg>
        while (!xml.atEnd()) {
            // End tags, character data and comments are skipped, so each element is looked at
            // once, at its start tag, where its name and attributes can be read.
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (xml.name() == QLatin1String("svg")) ++panels;
            // The class attribute is kept as one string. A path with two classes would be listed
            // as both names together and would not satisfy the check for a single kind below.
            if (xml.name() == QLatin1String("path")) classes << xml.attributes().value(QLatin1String("class")).toString();
            if (xml.name() == QLatin1String("text")) {
                // The class has to be read before the text, since readElementText moves the reader
                // on to the end tag, where the attributes of the start tag are gone.
                const bool xNumber = xml.attributes().value(QLatin1String("class")) == QLatin1String("x-number");
                const bool yNumber = xml.attributes().value(QLatin1String("class")) == QLatin1String("y-number");
                // By default this raises a reader error when the element has child elements, so a
                // label split into parts would show up in the hasError check after the loop.
                const QString text = xml.readElementText();
                texts << text;
                if (xNumber) xNumbers << text;
                if (yNumber) yNumbers << text;
            }
            const QString id = xml.attributes().value(QLatin1String("id")).toString();
            if (!id.isEmpty()) {
                EXPECT_FALSE(ids.contains(id)) << id.toStdString();
                ids << id;
            }
        }
        // The loop also ends when the reader meets an error, because atEnd is true then as well.
        // Without this check a document cut off in the middle would only look like one with fewer
        // elements.
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        // The count starts at -1 and the outermost element brings it to 0, so 7 means eight svg
        // start tags in all.
        EXPECT_EQ(panels, 7);
        for (const char* kind : {"speed", "limit", "braking-curve", "stop", "gradient", "tractive-force",
                                 "braking-force", "controller", "motor-current", "distance"}) {
            EXPECT_TRUE(classes.contains(QString::fromLatin1(kind))) << kind;
        }
        EXPECT_TRUE(texts.contains(QStringLiteral("loco_ep3000 + 2 \u00d7 wagon_freight on slow_bridge.csv")))
            << texts.join(QLatin1Char('|')).toStdString();
        // The distance axis ends at the route's end, 3500 m: no number beyond it.
        EXPECT_TRUE(xNumbers.contains(QStringLiteral("3500")));
        // An axis rounded up to the next thousand would end at 4000, so the absence of that number
        // shows that the axis stops at the route's own end.
        EXPECT_FALSE(xNumbers.contains(QStringLiteral("4000")));
        // So does the distance against time, though the front stops a little past the end.
        EXPECT_TRUE(yNumbers.contains(QStringLiteral("3500"))) << yNumbers.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(yNumbers.contains(QStringLiteral("4000"))) << yNumbers.join(QLatin1Char('|')).toStdString();
    }
}

// Works on copies of the samples, because a program that did overwrite its input would otherwise
// spoil the files the other tests use. Each input in turn is named as the output; the run has to
// fail with 1 and leave the bytes as they were.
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
        // The file is opened again by its name. A handle kept from before would still show the old
        // contents if the program had replaced the file with a new one under the same name.
        QFile after(target);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), original);
    }
}

// Each case pairs a command with its exit status and a piece of the message. Status 2 answers
// wrong arguments and plans that cannot be driven, 1 a route or vehicle file that cannot be used,
// including a train with no controller in front, and 3 a train that the locomotive cannot start.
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
        // Despite the variable's name this is a route: one stretch of 60 per mille from 0 m on.
        // Thirty empty wagons and the locomotive weigh 80 + 30 × 22 = 740 t, and 740 t × 9.81 ×
        // 0.060 is about 436 kN for the climb alone, well above the 309 kN the rating test gives
        // for the locomotive.
        file.write("distance_m,gradient_permille,speed_limit_kmh\n0,60,80\n");
    }
    const QString tooSoon = dir.filePath(QStringLiteral("too_soon.csv"));
    {
        QFile file(tooSoon);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Arriving at 3000 m after 60 s would take 50 m/s, or 180 km/h, where the limit is 80.
        // Even at a steady 80 km/h the distance takes 135 s, so no plan can meet the time. The
        // first and last rows leave both times blank but keep their commas.
        file.write("distance_m,gradient_permille,speed_limit_kmh,arrive_s,depart_s\n0,0,80,,\n3000,0,80,60,90\n6000,0,80,,\n");
    }
    struct Case {
        const char* name;
        QStringList arguments;  // after "run" and the files
        QStringList files;
        int exit;
        const char* phrase;  // in standard error
    };
    const QStringList train = LocoAndWagons(3);
    // The cases on a supplement's own value start from this, because another driving style would
    // be refused first with the message that only economical or linear driving meets a supplement.
    const QStringList economical{QStringLiteral("--driving"), QStringLiteral("economical")};
    // Added to every case but the one about the missing output, so that a complaint about -o
    // cannot take the place of the message under test.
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
        {"missing route", QStringList{"--route", dir.filePath("none.csv")} + output, train, 1, "none.csv: cannot open the route: No such file or directory"},
        {"vehicle that does not load", output, QStringList{Example("broken_vmax.chk")}, 1, "broken_vmax.chk:4:"},
        {"locomotive cannot start the train", QStringList{"--route", loadedWagons} + output, LocoAndWagons(30), 3,
         "cannot start at 0 m on the 60 \u2030 climb"},
        {"a driving style there is not", QStringList{"--driving", "lazy"} + output, train, 2,
         "--driving is careful, fastest, economical or linear, not 'lazy'"},
        {"a supplement that is no number", economical + QStringList{"--supplement", "five"} + output, train, 2,
         "--supplement needs P% (of the minimum running time)"},
        {"a supplement for the careful driver", QStringList{"--supplement", "7%"} + output, train, 2,
         "--supplement is met by --driving economical or linear"},
        {"a supplement over no section", economical + QStringList{"--supplement", "100:200:5%"} + output, train, 2,
         "covers no section"},
        {"a plan to a speed", economical + QStringList{"--until-speed", "50"} + output, train, 2,
         "a plan is driven over distances, not to a speed"},
        {"a plan too long to stretch to", economical + QStringList{"--supplement", "900%", "--distance", "2000"} + output,
         train, 2, "the economical driver finds no driving that runs the section from the start to the end at 2000 m"},
        {"a plan shorter than the minimum", economical + QStringList{"--route", tooSoon} + output, train, 2,
         "the section from the start to the stop at 3000 m 60.0 s, but the train needs at least"},
        {"a wagon in front", output, QStringList{Example("wagon_freight.chk"), Example("loco_ep3000.chk")}, 1,
         "no main controller"},
    };
    // The checks inside the loop are EXPECTs, so one wrong message does not hide the cases after
    // it; the trace adds the case's name to each failure.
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
        // The level first kilometre lets the train start, unlike the route that climbs from 0 m in
        // the test above. With 29 empty wagons it weighs 80 + 29 × 22 = 718 t, and the 50 per
        // mille climb asks for about 352 kN, more than the locomotive's 309 kN, so it stalls on
        // the way.
        file.write("distance_m,gradient_permille,speed_limit_kmh\n0,0,80\n1000,50,80\n4000,0,80\n");
    }
    const QString negative = dir.filePath(QStringLiteral("negative_kc.chk"));
    {
        QFile in(Example("wagon_freight.chk"));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray text = in.readAll();
        // Replacing text that is not there changes nothing and reports nothing. If the sample's
        // stiffness were edited, the case would run an ordinary wagon and fail for no visible
        // reason; this stops the test at the cause, and it covers the stiff copy below too, which
        // starts from the same file.
        ASSERT_TRUE(text.contains("kC=4500"));
        text.replace("kC=4500", "kC=-6000");
        QFile out(negative);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    const QString stiff = dir.filePath(QStringLiteral("stiff_kc.chk"));
    {
        QFile in(Example("wagon_freight.chk"));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(stiff);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // A thousand million times the sample's value, still a positive number. It is refused for
        // another reason than the negative one: the springs would need a step of 5e-06 s, a
        // twentieth of the shortest step a run takes.
        out.write(in.readAll().replace("kC=4500", "kC=4.5e12"));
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
        {"a wagon too stiff for the shortest step", QStringList{Example("loco_ep3000.chk"), stiff}, {}, 1, "",
         "vehicle 2 (stiff_kc) are too stiff for a run: their springs (kC, kB) and masses need a time step of at "
         "most 5e-06 s, and a run takes at least 0.0001 s"},
        {"a stop that is not a distance", LocoAndWagons(1), {"--stop", "here:30"}, 2, "", "--stop needs"},
        {"a time step below 0.1 ms", LocoAndWagons(1), {"--dt", "0.00005"}, 2, "", "too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString csv = dir.filePath(QStringLiteral("out.csv"));
        const QString json = dir.filePath(QStringLiteral("out.json"));
        // All cases write to the same two names. Files left by an earlier case would break the
        // check that nothing was written, and would hide a run that failed to write its own.
        QFile::remove(csv);
        QFile::remove(json);
        const ProcessRun run = RunCli(QStringList{QStringLiteral("run")} + c.files + c.arguments +
                                      QStringList{QStringLiteral("-o"), csv, QStringLiteral("--summary-json"), json});
        ASSERT_FALSE(run.Crashed);
        EXPECT_EQ(run.Exit, c.exit) << run.Err.toStdString();
        // The phrase may come in either stream, depending on how the run ended, so both are joined
        // before the search.
        EXPECT_TRUE((run.Out + run.Err).contains(QString::fromUtf8(c.phrase))) << run.Out.toStdString()
                                                                                << run.Err.toStdString();
        // An empty end marks the cases refused before the run, with status 1 or 2. They must leave
        // neither file, and there is no summary to read, so the loop goes on to the next case.
        if (*c.end == '\0') {
            EXPECT_FALSE(QFile::exists(csv));
            EXPECT_FALSE(QFile::exists(json));
            continue;
        }
        EXPECT_TRUE(QFile::exists(csv));
        QFile summaryFile(json);
        ASSERT_TRUE(summaryFile.open(QIODevice::ReadOnly));
        // The parse needs no check of its own: a broken document gives an empty object whose end
        // is an empty string, and the cases that get here expect a text that is not empty.
        const QJsonObject summary = QJsonDocument::fromJson(summaryFile.readAll()).object();
        EXPECT_EQ(summary.value(QStringLiteral("end")).toString(), QString::fromUtf8(c.end));
    }
}

}  // namespace

namespace {

// A file of the test's folder with the given bytes.
QString WriteFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile file(path);
    // A fatal assertion can only be used in a function that returns void, so a failure is recorded
    // here and the path is returned all the same. The file is flushed and closed when the function
    // returns, before a caller hands the path to the program.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) ADD_FAILURE() << "cannot write " << name;
    return path;
}

// Hidden and system entries are included so that a temporary file under a dotted name, or a
// dangling link, is noticed too. Sorting by name gives a fixed order, so the result can be
// compared with a plain list.
QStringList FolderEntries(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
}

// Absurd input is answered before the run: every case would run for a
// simulated week (minutes of work) if it were not, and the program gets
// 20 s. Nothing is left in the folder but what was there.
TEST(RunCli, AbsurdInputIsAnsweredAtOnceAndLeavesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString old = WriteFile(dir, "old.csv", "kept\n");
    const QString csv = dir.filePath(QStringLiteral("run.csv"));
    // 604800 s is 7 × 86400 and also the longest time the program accepts, so a case whose own
    // mistake went unnoticed would really start the long run.
    const QStringList week{QStringLiteral("--time"), QStringLiteral("604800")};
    struct Case {
        const char* name;
        QStringList arguments;  // after "run" and the locomotive
        int exit;
        const char* phrase;  // in standard error
    };
    // The week is added only to cases that name no end of their own. With --distance,
    // --until-speed or --time already there, a second end would bring the message about choosing
    // one of them instead of the expected one.
    const Case cases[] = {
        {"a negative distance", {"--distance", "-5", "-o", csv}, 2, "--distance needs a distance above 0 m, not '-5'"},
        {"a value with control bytes, shown escaped", {"--distance", "\x1b[2J5", "-o", csv}, 2, "not '\\x1B[2J5'"},
        {"a negative target", QStringList{"--target-speed", "-80", "-o", csv} + week, 2,
         "--target-speed needs a speed above 0 km/h, not '-80'"},
        {"an end speed above Vmax", {"--until-speed", "1e12", "-o", csv}, 2,
         "an end speed of 1e+12 km/h cannot be reached: the train's Vmax is 125 km/h"},
        {"an end speed above the target", {"--until-speed", "100", "--target-speed", "60", "-o", csv}, 2,
         "cannot be reached: the target speed is 60 km/h"},
        {"an end speed above the route's limits", {"--until-speed", "120", "--route", Example("route_climb.csv"), "-o", csv},
         2, "cannot be reached: the route allows at most"},
        {"a time longer than a week", {"--time", "1e9", "-o", csv}, 2, "at most 604800 s"},
        {"a distance beyond 10,000 km", {"--distance", "2e7", "-o", csv}, 2, "at most 1e+07 m"},
        {"a time step of a nanosecond", QStringList{"--dt", "1e-9", "-o", csv} + week, 2, "too short: at least 0.0001 s"},
        {"a sample interval of 0", QStringList{"--sample", "0", "-o", csv} + week, 2, "--sample needs an interval above 0 s"},
        {"CSV and summary into one file", QStringList{"-o", csv, "--summary-json", csv} + week, 2,
         "--output and --summary-json name the same file"},
        {"CSV and summary into one file through a path", QStringList{"-o", csv, "--summary-json", dir.path() + "/./run.csv"} + week, 2,
         "name the same file"},
        {"CSV and chart both on standard output", QStringList{"-o", "-", "--chart", "-"} + week, 2,
         "--output and --chart name the same file, '-'"},
        {"an existing file twice", QStringList{"-o", old, "--chart", old + ".png", "--summary-json", old} + week, 2,
         "--output and --summary-json name the same file"},
        {"an output in a missing folder", QStringList{"-o", dir.filePath("none/run.csv")} + week, 1,
         "none/run.csv\": No such file or directory"},
        {"a chart in a missing folder", QStringList{"-o", csv, "--chart", dir.filePath("none/run.png")} + week, 1,
         "No such file or directory"},
        {"an output that is a folder", QStringList{"-o", dir.path()} + week, 1, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls the general runner in order to set the limit of 20000 ms itself.
        const ProcessRun run = RunProgram(QStringLiteral(ROLVEGA_CLI),
                                          QStringList{QStringLiteral("run"), Example("loco_ep3000.chk")} + c.arguments,
                                          {}, {}, 20000);
        // A program that was still running at the limit has no exit status worth comparing, so the
        // remaining checks are not reached.
        ASSERT_TRUE(run.Finished);
        EXPECT_FALSE(run.Crashed);
        EXPECT_EQ(run.Exit, c.exit) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.phrase))) << run.Err.toStdString();
        // This is strictest for the chart in a missing folder: the CSV path in the same command is
        // good, yet no run.csv may be left behind when the chart cannot be written.
        EXPECT_EQ(FolderEntries(dir), QStringList{QStringLiteral("old.csv")});
        EXPECT_EQ(ReadAll(old), QByteArray("kept\n"));
    }
}

// The run ends where it was asked to, however long that is, and its numbers read as written.
TEST(RunCli, TheRunEndsWhereAskedAndTheSeriesReadsExactly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString csv = dir.filePath(QStringLiteral("run.csv"));
    const QString json = dir.filePath(QStringLiteral("run.json"));
    // Four hours alone on the default route: past its end, the last stretch holds.
    ProcessRun run = RunCli({QStringLiteral("run"), Example("loco_ep3000.chk"), QStringLiteral("--time"),
                             QStringLiteral("14400"), QStringLiteral("--sample"), QStringLiteral("60"),
                             QStringLiteral("-o"), csv, QStringLiteral("--summary-json"), json});
    ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
    // The last row ends in a line break; without trimming, the split would return one empty row
    // more and the count below would be off by one.
    const QList<QByteArray> rows = ReadAll(csv).trimmed().split('\n');
    // 14400 / 60 is 240 intervals, which makes 241 rows with the one at 0 s and 242 with the
    // header.
    ASSERT_EQ(rows.size(), 1 + 14400 / 60 + 1);  // the header, the start and a row a minute
    for (qsizetype i = 1; i < rows.size(); ++i) {
        // Row i belongs to (i - 1) × 60 s, so the last one, row 241, has to read 14400. The
        // comparison is of text: a time written as 60.0 would fail.
        EXPECT_EQ(rows[i].left(rows[i].indexOf(',')), QByteArray::number((i - 1) * 60)) << rows[i].toStdString();
    }
    QJsonObject summary = QJsonDocument::fromJson(ReadAll(json)).object();
    EXPECT_EQ(summary.value(QStringLiteral("end")).toString(), QStringLiteral("reached_time"));
    // Compared exactly on purpose. Four hours are 1.44 million steps of 0.01 s, and a rounding
    // error gathered over them would show here.
    EXPECT_EQ(summary.value(QStringLiteral("time_s")).toDouble(), 14400.0);
    // 400 km in four hours is an average of 100 km/h, which a locomotive with a Vmax of 125 km/h
    // passes only if it keeps running beyond the route's end.
    EXPECT_GT(summary.value(QStringLiteral("distance_m")).toDouble(), 400000.0);

    // Rows at every 0.1 s of 0.01 s steps: times as written, never 503.90000000000003.
    run = RunCli({QStringLiteral("run"), Example("loco_ep3000.chk"), QStringLiteral("--time"), QStringLiteral("600"),
                  QStringLiteral("-o"), csv});
    ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
    const QList<QByteArray> fine = ReadAll(csv).trimmed().split('\n');
    ASSERT_EQ(fine.size(), 1 + 6001);
    for (qsizetype i = 1; i < fine.size(); ++i) {
        const QByteArray time = fine[i].left(fine[i].indexOf(','));
        // The longest time as written is like 599.9, five characters; a value carrying binary
        // rounding would be far longer. The assertions are fatal because a mistake in the format
        // would otherwise be reported for thousands of rows.
        ASSERT_LE(time.size(), 5) << time.toStdString();
        // Exact equality is right here: dividing a whole number by 10.0 gives the double nearest
        // to the decimal, the same one that parsing its text gives.
        ASSERT_EQ(time.toDouble(), static_cast<double>(i - 1) / 10.0) << time.toStdString();
    }

    // An end speed not reached before the distance ends is a run not completed.
    run = RunCli({QStringLiteral("run"), Example("loco_ep3000.chk"), QStringLiteral("--until-speed"),
                  QStringLiteral("120"), QStringLiteral("--route"), WriteFile(dir, "short.csv",
                  "distance_m,gradient_permille,speed_limit_kmh\n0,0,125\n300,0,125\n"),
                  QStringLiteral("-o"), csv, QStringLiteral("--summary-json"), json});
    // Both the limit and the Vmax are 125 km/h, so 120 is not refused in advance with status 2.
    // Only the run can tell that 300 m are too short, and it still writes its summary.
    EXPECT_EQ(run.Exit, 3) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("ran 300 m without reaching 120 km/h"))) << run.Err.toStdString();
    summary = QJsonDocument::fromJson(ReadAll(json)).object();
    EXPECT_EQ(summary.value(QStringLiteral("end")).toString(), QStringLiteral("speed_not_reached"));
}

// Routes as users save them: a spreadsheet's byte-order mark and CRLF, or
// standard input; a header spoilt by invisible characters says which.
TEST(RunCli, RoutesAsUsersSaveThem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString csv = dir.filePath(QStringLiteral("run.csv"));
    const QByteArray rows = "0,0,80\r\n1000,5,80\r\n2000,0,80\r\n";
    // The literal is split after the byte-order mark because a hexadecimal escape takes in every
    // hex digit that follows, and the "d" of "distance" is one.
    const QString spreadsheet =
        WriteFile(dir, "sheet.csv", "\xEF\xBB\xBF" "distance_m,gradient_permille,speed_limit_kmh\r\n" + rows);
    ProcessRun run = RunCli({QStringLiteral("run"), Example("loco_ep3000.chk"), QStringLiteral("--route"), spreadsheet,
                             QStringLiteral("-o"), csv});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("Balance speed, 5 per mille climb:"))) << run.Out.toStdString();

    // Saved where decimals take a comma: ";" between the fields.
    const QString semicolons = WriteFile(dir, "semicolons.csv",
                                         "distance_m;gradient_permille;speed_limit_kmh\r\n0;0;80\r\n1000;5,0;80\r\n"
                                         "2000;0;80\r\n");
    run = RunCli({QStringLiteral("run"), Example("loco_ep3000.chk"), QStringLiteral("--route"), semicolons,
                  QStringLiteral("-o"), csv});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    // The gradient was written as 5,0 with a decimal comma. Reading it as 5 gives the same phrase
    // as the comma-separated route above.
    EXPECT_TRUE(run.Out.contains(QStringLiteral("Balance speed, 5 per mille climb:"))) << run.Out.toStdString();
    const QString mixed = WriteFile(dir, "mixed.csv", "distance_m,gradient_permille,speed_limit_kmh\n0,0,80\n1000;5,5;80\n");
    run = RunCli({QStringLiteral("run"), Example("loco_ep3000.chk"), QStringLiteral("--route"), mixed,
                  QStringLiteral("-o"), csv});
    // In a row such as 1000;5,5;80 the comma could be a separator or a decimal sign. The row is
    // refused with its line number, 3 with the header counted, instead of being read in one of the
    // two ways.
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(run.Err.contains(mixed + QStringLiteral(":3: the values of this row are separated by \";\", the "
                                                        "header's by \",\"")))
        << run.Err.toStdString();

    // The header holds a zero-width space (U+200B) before the second name and a no-break space
    // (U+00A0) at its end. Both are invisible on screen, so the message has to show them as
    // escapes for a user to find them.
    const QString spoilt =
        WriteFile(dir, "spoilt.csv", "distance_m,\xE2\x80\x8Bgradient_permille,speed_limit_kmh\xC2\xA0\n" + rows);
    run = RunCli({QStringLiteral("run"), Example("loco_ep3000.chk"), QStringLiteral("--route"), spoilt,
                  QStringLiteral("-o"), csv});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("not \"distance_m,\\u200Bgradient_permille,speed_limit_kmh\\u00A0\"")))
        << run.Err.toStdString();

    QProcess process;
    // The input file has to be set before the start. It is the spreadsheet route again, so the
    // byte-order mark and the CRLF line ends are tested on a stream as well.
    process.setStandardInputFile(spreadsheet);
    process.start(QStringLiteral(ROLVEGA_CLI), {QStringLiteral("run"), Example("loco_ep3000.chk"), QStringLiteral("--route"),
                                                QStringLiteral("-"), QStringLiteral("-o"), csv});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("Route: standard input"))) << out.toStdString();
    // The length comes from the last row, at 2000 m, which shows that the stream was read to its
    // end.
    EXPECT_TRUE(out.contains(QStringLiteral("Running time over the route (2000 m)"))) << out.toStdString();
}

// The process's own standard output by any of its names is a stream like
// "-": the rows go there in place (never replacing the file the shell
// redirected it to), and the summary goes to standard error.
TEST(RunCli, StandardOutputByAnyNameTakesTheRowsAndTheSummaryGoesToStandardError) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString redirected = dir.filePath(QStringLiteral("stdout.txt"));
    struct Case {
        const char* Output;
        bool ToFile;  // standard output appended to a file, else a pipe
    };
    const Case cases[] = {
        {"-", false},
        {"/dev/stdout", false},
        {"/proc/self/fd/1", false},
        {"/dev/fd/1", false},
        {"/dev/stdout", true},
        {"/proc/self/fd/1", true},
        {"stdout.txt", true},  // the very file standard output is, by device and inode
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Output) + (c.ToFile ? " into a file" : " into a pipe"));
        {
            // Every case starts from the same contents, since the ones before may have appended
            // rows. The pipe cases create the file too, so that the folder check at the end
            // expects the same list for all.
            QFile file(redirected);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("before\n");
        }
        // The program runs inside the test's folder, so the plain name stdout.txt in the last case
        // leads to the very file its standard output is appended to.
        const ProcessRun run = RunProgram(QStringLiteral(ROLVEGA_CLI),
                                          {QStringLiteral("run"), Example("loco_ep3000.chk"), QStringLiteral("--time"),
                                           QStringLiteral("20"), QStringLiteral("-o"), QString::fromUtf8(c.Output)},
                                          dir.path(), {}, 60000, c.ToFile ? redirected : QString());
        ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
        const QByteArray rows = c.ToFile ? ReadAll(redirected) : run.RawOut;
        // The line written beforehand has to be still there, in front of the rows. Truncating the
        // file or putting a new one in its place would lose it.
        const QByteArray expectedStart = c.ToFile ? "before\ntime_s,distance_m," : "time_s,distance_m,";
        EXPECT_TRUE(rows.startsWith(expectedStart)) << rows.left(80).toStdString();
        EXPECT_EQ(rows.count("time_s"), 1) << "one header, nothing else in the stream";
        EXPECT_FALSE(rows.contains("Train:")) << "the summary stays out of the rows";
        EXPECT_TRUE(rows.endsWith("\n"));
        EXPECT_TRUE(run.Err.contains(QStringLiteral("Train: loco_ep3000"))) << run.Err.toStdString();
        EXPECT_EQ(FolderEntries(dir), QStringList{QStringLiteral("stdout.txt")}) << "nothing made beside it";
    }

    // Two names of standard output are one output.
    const ProcessRun twice = RunCli({QStringLiteral("run"), Example("loco_ep3000.chk"), QStringLiteral("-o"),
                                     QStringLiteral("-"), QStringLiteral("--summary-json"), QStringLiteral("/dev/stdout")});
    EXPECT_EQ(twice.Exit, 2) << twice.Err.toStdString();
}

// A run stopped by a signal leaves the old output as it was and nothing beside it.
TEST(RunCli, ARunStoppedBySignalLeavesNothingBehind) {
    // SIGKILL cannot be caught, so no handler gets to remove anything. That pass succeeds only if
    // the unfinished output has no entry in the folder when the program dies.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(signal);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString old = WriteFile(dir, "run.csv", "kept\n");
        QProcess process;
        process.start(QStringLiteral(ROLVEGA_CLI), {QStringLiteral("run"), Example("loco_ep3000.chk"),
                                                    QStringLiteral("--time"), QStringLiteral("604800"),
                                                    QStringLiteral("-o"), old});
        ASSERT_TRUE(process.waitForStarted());
        QThread::msleep(1500);  // well into the run: rows have been written
        // If the program had already ended, the signal would test nothing. It would also do harm:
        // processId is 0 then, and kill with 0 signals the test's own process group.
        ASSERT_EQ(process.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(10000));
        // QProcess reports a death by signal as CrashExit. A program that caught the signal,
        // tidied up and then left through a normal exit would fail here; the signal itself has to
        // end it.
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(FolderEntries(dir), QStringList{QStringLiteral("run.csv")});
        EXPECT_EQ(ReadAll(old), QByteArray("kept\n"));
    }
}

}  // namespace

namespace {

// The tonnage rating on the command line: the table of the sample
// locomotive with loaded wagons on a steep climb, checked by hand, its CSV
// and JSON, and wrong command lines.
TEST(RatingCli, RatesTheSampleLocomotiveAndTellsWhatLimitsIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString csv = dir.filePath(QStringLiteral("rating.csv"));
    // A range from 40 to 40 gives a table of a single gradient, so the result can be worked out by
    // hand. A load of 58 t brings each wagon to 80 t.
    const QStringList base{QStringLiteral("rating"), Example("loco_ep3000.chk"), QStringLiteral("--wagon"),
                           Example("wagon_freight.chk"), QStringLiteral("--wagon-load"), QStringLiteral("58"),
                           QStringLiteral("--gradients"), QStringLiteral("40:40:1"), QStringLiteral("--length"),
                           QStringLiteral("50")};
    // By hand: eight wagons of 80 t and the 80 t locomotive need
    // 720 t · 9.81 · (40 + 2.5) ‰ = 300 kN to start, nine 334 kN; the
    // locomotive gives 309 kN within its relay's margin.
    const ProcessRun text = RunCli(base + QStringList{QStringLiteral("-o"), csv});
    ASSERT_FALSE(text.Crashed);
    EXPECT_EQ(text.Exit, 0) << text.Err.toStdString();
    EXPECT_TRUE(text.Out.contains(QStringLiteral("40 per mille:   8 wagons,     640 t trailing, limited by relay current")))
        << text.Out.toStdString();
    EXPECT_TRUE(text.Out.contains(QStringLiteral("one more: 9 wagons: cannot start"))) << text.Out.toStdString();
    EXPECT_TRUE(text.Out.contains(QStringLiteral("the train needs 334 kN"))) << text.Out.toStdString();
    const QByteArray table = ReadAll(csv);
    // Eight wagons of 80 t make the 640 t in the third column; the locomotive's own 80 t are not
    // part of the trailing load.
    EXPECT_TRUE(table.startsWith("gradient_permille,wagons,trailing_t,limit,rated_run,one_more_run\n40,8,640,relay current,"))
        << table.toStdString();
    const ProcessRun json = RunCli(base + QStringList{QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(json.Exit, 0);
    EXPECT_TRUE(json.Out.contains(QStringLiteral("\"wagons\": 8,"))) << json.Out.toStdString();
    // The chart, and the table kept apart from a file on standard output.
    const QString chart = dir.filePath(QStringLiteral("rating.svg"));
    // With the CSV on standard output, the readable table has to move to standard error, as the
    // summary of a run does, or the two would mix in one stream.
    const ProcessRun charted = RunCli(base + QStringList{QStringLiteral("--chart"), chart, QStringLiteral("-o"),
                                                         QStringLiteral("-")});
    EXPECT_EQ(charted.Exit, 0) << charted.Err.toStdString();
    EXPECT_TRUE(charted.Out.startsWith(QStringLiteral("gradient_permille,"))) << charted.Out.toStdString();
    EXPECT_TRUE(charted.Err.contains(QStringLiteral("limited by relay current"))) << charted.Err.toStdString();
    EXPECT_TRUE(ReadAll(chart).contains("<title>limited by relay current</title>"));
    // There is no field for an exit status: each of these cases is a wrong command line and has to
    // end with 2.
    struct Case {
        const char* name;
        QStringList arguments;
        const char* phrase;
    };
    const Case cases[] = {
        {"no wagon", {QStringLiteral("--gradients"), QStringLiteral("0:10:5")}, "--wagon"},
        {"two numbers for the gradients",
         {QStringLiteral("--wagon"), Example("wagon_freight.chk"), QStringLiteral("--gradients"), QStringLiteral("0:10")},
         "FROM:TO:STEP"},
        {"a load the wagon does not take",
         {QStringLiteral("--wagon"), Example("wagon_freight.chk"), QStringLiteral("--wagon-load"), QStringLiteral("100"),
          QStringLiteral("--gradients"), QStringLiteral("0:10:5")},
         "the wagon takes at most 63 (tonns)"},
        {"a chart in no known format",
         {QStringLiteral("--wagon"), Example("wagon_freight.chk"), QStringLiteral("--gradients"), QStringLiteral("0:10:5"),
          QStringLiteral("--chart"), QStringLiteral("rating.gif")},
         ".png, .svg or .pdf"},
        {"a page for a chart that is no PDF",
         {QStringLiteral("--wagon"), Example("wagon_freight.chk"), QStringLiteral("--gradients"), QStringLiteral("0:10:5"),
          QStringLiteral("--chart"), QStringLiteral("t.png"), QStringLiteral("--page"), QStringLiteral("letter")},
         "--page applies to a PDF chart"},
        {"the chart over the table",
         {QStringLiteral("--wagon"), Example("wagon_freight.chk"), QStringLiteral("--gradients"), QStringLiteral("0:10:5"),
          QStringLiteral("--chart"), QStringLiteral("t.png"), QStringLiteral("-o"), QStringLiteral("./t.png")},
         "name the same file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shared options from above are left out here, so each case brings its own wagon and
        // gradients, and the first can leave the wagon out. In the last case t.png and ./t.png are
        // spelt differently but name one file.
        const ProcessRun run = RunCli(QStringList{QStringLiteral("rating"), Example("loco_ep3000.chk")} + c.arguments);
        EXPECT_EQ(run.Exit, 2);
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.phrase))) << run.Err.toStdString();
    }
}

}  // namespace
