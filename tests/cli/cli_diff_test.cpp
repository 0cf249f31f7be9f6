// rolvega-cli diff as a user runs it: one-key edits of the sample locomotive
// named with their old and new values, the curves an edit changes checked by
// hand against the model and against `curves` of both files, whole records
// checked against `dump` of both, and its exit status.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/window/process_run.h"

namespace {

QString Example(const char* name) { return QStringLiteral(ROLVEGA_EXAMPLES) + QString::fromUtf8(name); }

const QString Loco = Example("loco_ep3000.chk");

// The sample locomotive with one text replaced, which must occur in it
// exactly once, written under the sample's own file name into folder, so
// that only what the edit says differs.
QString EditedLoco(const QString& folder, const QString& from, const QString& to) {
    QString text = QString::fromUtf8(ReadAll(Loco));
    EXPECT_EQ(text.count(from), 1) << from.toStdString();
    text.replace(from, to);
    const QString file = folder + QStringLiteral("/loco_ep3000.chk");
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(text.toUtf8());
    return file;
}

QJsonObject ParseObject(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << ": " << json.toStdString();
    return document.object();
}

// A JSON value written on its own ("125", "\"Bo'Bo'\"") read back.
QJsonValue JsonValueOf(const QString& text) {
    return QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + "]").array().at(0);
}

QJsonObject DiffJson(const QString& oldFile, const QString& newFile, int exit) {
    const ProcessRun run =
        RunCli({QStringLiteral("diff"), QStringLiteral("--format"), QStringLiteral("json"), oldFile, newFile});
    EXPECT_EQ(run.Exit, exit);
    EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();
    EXPECT_EQ(run.OutLines().size(), 1) << run.Out.toStdString();
    return ParseObject(run.RawOut);
}

// The curves of a diff's JSON by name.
std::map<QString, QJsonObject> CurvesByName(const QJsonObject& diff) {
    std::map<QString, QJsonObject> curves;
    for (const QJsonValue& curve : diff[QStringLiteral("curves")].toArray()) {
        curves[curve[QStringLiteral("curve")].toString()] = curve.toObject();
    }
    return curves;
}

struct ExpectedMember {
    const char* name;
    const char* oldValue;  // as the dump writes it
    const char* newValue;
    const char* unit;
};

struct ExpectedCurve {
    const char* name;
    const char* status;
    int sign;  // of the largest change of a changed curve
};

struct Edit {
    const char* from;
    const char* to;
    std::vector<ExpectedMember> members;
    std::vector<ExpectedCurve> curves;  // every curve the diff names
    int sweepTo;                        // km/h, of the edited file's run (the sample's is 450)
};

TEST(CliDiff, OneKeyEditNamesItsMembersWithOldAndNewValue) {
    const Edit edits[] = {
        {"Vmax=125", "Vmax=140", {{"Vmax", "125", "140", "km/h"}}, {}, 504},
        {"M=80000", "M=88000", {{"Mass", "80000", "88000", "kg"}},
         {{"running resistance", "changed", +1}, {"adhesion limit", "changed", +1}}, 450},
        // More starting resistance: less current, less force.
        {"1\t8.3\t1\t4\t1", "1\t9.3\t1\t4\t1", {{"RList[3].Resistance", "8.3", "9.3", "ohm"}},
         {{"main position 3", "changed", -1}}, 450},
        // The torque TorqueCoef·I²/(I + TorqueSatCurrent) falls as the saturation current rises.
        {"4\t24\t1000\t150\t1000\t1", "4\t24\t1100\t150\t1000\t1",
         {{"MotorParamTable[4].TorqueSatCurrent", "1000", "1100", "A"}},
         {{"field-shunting step 4", "changed", -1}},
         450},
        // The reader copies the front coupler to the rear.
        {"kC=5000", "kC=5500",
         {{"CouplerPair[0].kC", "5e+06", "5500000", "N/m"}, {"CouplerPair[1].kC", "5e+06", "5500000", "N/m"}},
         {},
         450},
        // The load fills the sand box.
        {"SandCap=800", "SandCap=600", {{"SandCap", "800", "600", ""}, {"SandLeft", "800", "600", ""}}, {}, 450},
        {"Axle=Bo'Bo'", "Axle=Bo\"Bo\"", {{"AxleLayout", "\"Bo'Bo'\"", "\"Bo\\\"Bo\\\"\"", ""}}, {}, 450},
        // The field-shunting steps run at the top main position, now 35 with
        // its 0.12 ohm of starting resistance.
        {"MCPN=36", "MCPN=35", {{"MCPN", "36", "35", ""}},
         {{"main position 36", "removed", 0},
          {"field-shunting step 1", "changed", -1},
          {"field-shunting step 2", "changed", -1},
          {"field-shunting step 3", "changed", -1},
          {"field-shunting step 4", "changed", -1}},
         450},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(std::string(edit.from) + " -> " + edit.to);
        QTemporaryDir dir;
        const QString edited = EditedLoco(dir.path(), QString::fromUtf8(edit.from), QString::fromUtf8(edit.to));

        const ProcessRun text = RunCli({QStringLiteral("diff"), Loco, edited});
        EXPECT_EQ(text.Exit, 1);
        EXPECT_TRUE(text.Err.isEmpty()) << text.Err.toStdString();
        const QStringList lines = text.OutLines();
        ASSERT_FALSE(lines.isEmpty());
        const auto count = [](std::size_t n, const char* what) {
            return QStringLiteral("%1 %2%3").arg(n).arg(QString::fromUtf8(what)).arg(n == 1 ? "" : "s");
        };
        EXPECT_EQ(lines[0], QStringLiteral("%1 -> %2: %3 and %4 differ")
                                .arg(Loco, edited, count(edit.members.size(), "member"),
                                     count(edit.curves.size(), "curve")));
        for (const ExpectedMember& m : edit.members) {
            QString line =
                QStringLiteral("  %1: %2 -> %3")
                    .arg(QString::fromUtf8(m.name), QString::fromUtf8(m.oldValue), QString::fromUtf8(m.newValue));
            if (*m.unit) line += QLatin1Char(' ') + QString::fromUtf8(m.unit);
            EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << text.Out.toStdString();
        }
        for (const ExpectedCurve& c : edit.curves) {
            const QString start = QStringLiteral("  %1: ").arg(QString::fromUtf8(c.name));
            const auto named = [&](const QString& line) { return line.startsWith(start); };
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(), named), 1) << c.name << "\n" << text.Out.toStdString();
        }

        const QJsonObject json = DiffJson(Loco, edited, 1);
        EXPECT_TRUE(json[QStringLiteral("differs")].toBool());
        const QJsonArray members = json[QStringLiteral("members")].toArray();
        ASSERT_EQ(members.size(), static_cast<int>(edit.members.size()))
            << QJsonDocument(members).toJson().toStdString();
        for (std::size_t i = 0; i < edit.members.size(); ++i) {
            const QJsonObject member = members[static_cast<int>(i)].toObject();
            const ExpectedMember& m = edit.members[i];
            EXPECT_EQ(member[QStringLiteral("name")].toString(), QString::fromUtf8(m.name));
            EXPECT_EQ(member[QStringLiteral("old")], JsonValueOf(QString::fromUtf8(m.oldValue))) << m.name;
            EXPECT_EQ(member[QStringLiteral("new")], JsonValueOf(QString::fromUtf8(m.newValue))) << m.name;
            EXPECT_EQ(member[QStringLiteral("unit")].toString(), QString::fromUtf8(m.unit)) << m.name;
        }
        using Outcome = std::pair<QString, int>;  // status, sign of the largest change
        std::map<QString, Outcome> expectedCurves;
        for (const ExpectedCurve& c : edit.curves) {
            expectedCurves[QString::fromUtf8(c.name)] = {QString::fromUtf8(c.status), c.sign};
        }
        std::map<QString, Outcome> curves;
        for (const auto& [name, curve] : CurvesByName(json)) {
            const double change = curve[QStringLiteral("largest_change_n")].toDouble();
            curves[name] = {curve[QStringLiteral("status")].toString(), (change > 0) - (change < 0)};
        }
        EXPECT_EQ(curves, expectedCurves);
        EXPECT_EQ(json[QStringLiteral("sweep_to_kmh")][QStringLiteral("old")].toInt(), 450);
        EXPECT_EQ(json[QStringLiteral("sweep_to_kmh")][QStringLiteral("new")].toInt(), edit.sweepTo);
    }
}

// The file's name and folder are not what its author edits: a copy elsewhere
// is the same vehicle. The load draws a random number (the reservoir's air)
// and the adhesion limit scatters; neither may show as a difference.
TEST(CliDiff, SameVehicleTwiceHasNoDifferences) {
    QTemporaryDir dir;
    const QString wagon = Example("wagon_freight.chk");
    const QString locoCopy = dir.filePath(QStringLiteral("loco_ep3000.chk"));
    const QString renamedCopy = dir.filePath(QStringLiteral("loco_before_edit.chk"));
    const QString wagonCopy = dir.filePath(QStringLiteral("wagon_freight.chk"));
    ASSERT_TRUE(QFile::copy(Loco, locoCopy));
    ASSERT_TRUE(QFile::copy(Loco, renamedCopy));
    ASSERT_TRUE(QFile::copy(wagon, wagonCopy));
    for (const auto& [a, b] : {std::pair{Loco, Loco}, std::pair{Loco, locoCopy}, std::pair{renamedCopy, Loco},
                               std::pair{wagon, wagonCopy}}) {
        SCOPED_TRACE((a + QStringLiteral(" ") + b).toStdString());
        const ProcessRun text = RunCli({QStringLiteral("diff"), a, b});
        EXPECT_EQ(text.Exit, 0);
        EXPECT_EQ(text.Out, QStringLiteral("%1 -> %2: no differences\n").arg(a, b));
        EXPECT_TRUE(text.Err.isEmpty()) << text.Err.toStdString();

        const QJsonObject json = DiffJson(a, b, 0);
        EXPECT_FALSE(json[QStringLiteral("differs")].toBool());
        EXPECT_TRUE(json[QStringLiteral("members")].toArray().isEmpty());
        EXPECT_TRUE(json[QStringLiteral("curves")].toArray().isEmpty());
    }
}

// Every point `curves` writes, by curve ("main 3", "resistance") and speed.
struct CsvPoint {
    double Force = 0.0;
    bool Tripped = false;
};
std::map<QString, std::map<int, CsvPoint>> CurvesCsv(const QString& file) {
    const ProcessRun run = RunCli({QStringLiteral("curves"), file, QStringLiteral("-o"), QStringLiteral("-")});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    std::map<QString, std::map<int, CsvPoint>> curves;
    QStringList lines = run.OutLines();
    if (!lines.isEmpty()) lines.removeFirst();  // the header
    for (const QString& line : lines) {
        const QStringList f = line.split(QLatin1Char(','));
        if (f.size() != 5) {
            ADD_FAILURE() << line.toStdString();
            continue;
        }
        const QString curve = f[1].isEmpty() ? f[0] : f[0] + QLatin1Char(' ') + f[1];
        curves[curve][f[2].toInt()] = {f[3].toDouble(), f[4] == QLatin1String("1")};
    }
    return curves;
}

// At a given current the series motor's torque is TorqueCoef·I²/(I +
// TorqueSatCurrent), and the current (from the line voltage, the resistances
// and the back-EMF of EmfCoef) does not depend on TorqueCoef. Row 0 (full
// field) drives every main position, so 24 -> 26 N·m/A makes every force of
// every main curve 26/24 of what it was: each curve's largest change is +1/12
// of its largest force, where that force is, and nothing else changes.
TEST(CliDiff, BiggerTorqueCoefficientRaisesEachMainCurveByItsShare) {
    QTemporaryDir dir;
    const QString edited = EditedLoco(dir.path(), QStringLiteral("0\t24\t420\t150\t420\t1"),
                                      QStringLiteral("0\t26\t420\t150\t420\t1"));
    const QJsonObject json = DiffJson(Loco, edited, 1);
    const std::map<QString, QJsonObject> curves = CurvesByName(json);
    ASSERT_EQ(curves.size(), 36u);

    const auto oldPoints = CurvesCsv(Loco);
    const auto newPoints = CurvesCsv(edited);
    QString topLine;  // of main position 36
    for (int p = 1; p <= 36; ++p) {
        SCOPED_TRACE(p);
        const auto found = curves.find(QStringLiteral("main position %1").arg(p));
        ASSERT_NE(found, curves.end());
        const QJsonObject& c = found->second;
        EXPECT_EQ(c[QStringLiteral("status")].toString(), QStringLiteral("changed"));
        EXPECT_EQ(c[QStringLiteral("kind")].toString(), QStringLiteral("main"));
        EXPECT_EQ(c[QStringLiteral("position")].toInt(), p);
        const double change = c[QStringLiteral("largest_change_n")].toDouble();
        const double oldForce = c[QStringLiteral("old_n")].toDouble();
        const double newForce = c[QStringLiteral("new_n")].toDouble();
        EXPECT_GT(change, 0.0);
        EXPECT_NEAR(newForce / oldForce, 26.0 / 24.0, 1e-12);
        EXPECT_NEAR(change, oldForce / 12.0, 1e-9 * oldForce);
        EXPECT_EQ(c[QStringLiteral("trips_added")].toInt(), 0);
        EXPECT_EQ(c[QStringLiteral("trips_removed")].toInt(), 0);

        // Where `curves` of the sample has this curve's largest force (the
        // first such speed), with the forces both files' `curves` give there.
        const std::map<int, CsvPoint>& points = oldPoints.at(QStringLiteral("main %1").arg(p));
        int top = 0;
        for (const auto& [speed, point] : points) {
            if (!point.Tripped && (top == 0 || point.Force > points.at(top).Force)) top = speed;
        }
        EXPECT_EQ(c[QStringLiteral("at_kmh")].toInt(), top);
        EXPECT_EQ(oldForce, points.at(top).Force);
        EXPECT_EQ(newForce, newPoints.at(QStringLiteral("main %1").arg(p)).at(top).Force);
        topLine = QStringLiteral("  main position %1: up to +%2 kN at %3 km/h (")
                      .arg(p)
                      .arg(points.at(top).Force / 12000.0, 0, 'f', 1)
                      .arg(top);
    }

    const ProcessRun text = RunCli({QStringLiteral("diff"), Loco, edited});
    EXPECT_TRUE(text.Out.contains(topLine)) << topLine.toStdString() << "\n" << text.Out.toStdString();
}

// The adhesion limit is the adhesion coefficient times the mass times g, with
// a scatter of ±10 % drawn at every point; drawn alike in both runs, a 10 %
// heavier locomotive has exactly 1.1 times the limit at every speed. The
// running resistance grows by (2 + 0.0225·v²/10) per mille of the added
// weight (roller bearings, powered axles, v in m/s), most at the top of the
// speeds compared: by default the sample's Vmax, 125 km/h; with --up-to 200,
// 200 km/h; with --whole-sweep the top of the sweep, 450 km/h = 125 m/s:
// (2 + 0.0225·125²/10) / 1000 · 8000 kg · 9.81 m/s² = 2916.02 N.
TEST(CliDiff, HeavierLocomotiveRaisesAdhesionAndResistanceByHandInTheRangeCompared) {
    QTemporaryDir dir;
    const QString edited = EditedLoco(dir.path(), QStringLiteral("M=80000"), QStringLiteral("M=88000"));
    struct Case {
        QStringList Options;
        int TopKmh;             // where the resistance changes most
        const char* Range;      // compared_kmh.range
        const char* Words;      // how the text names the range
    };
    const Case cases[] = {
        {{}, 125, "vmax", "curves (largest change of force, new - old) from 0 to 125 km/h, the driving vehicle's Vmax:"},
        {{"--up-to", "200"}, 200, "up-to", "curves (largest change of force, new - old) from 0 to 200 km/h (--up-to):"},
        {{"--whole-sweep"}, 450, "whole-sweep", "curves (largest change of force, new - old) over the whole sweep:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Range);
        const ProcessRun json = RunCli(QStringList{"diff", "--format", "json", Loco, edited} + c.Options);
        ASSERT_EQ(json.Exit, 1) << json.Err.toStdString();
        const QJsonObject report = QJsonDocument::fromJson(json.Out.toUtf8()).object();
        const QJsonObject compared = report[QStringLiteral("compared_kmh")].toObject();
        EXPECT_EQ(compared[QStringLiteral("from")].toInt(), 0);
        EXPECT_EQ(compared[QStringLiteral("range")].toString(), QString::fromUtf8(c.Range));
        if (c.TopKmh == 450) {
            EXPECT_TRUE(compared[QStringLiteral("to")].isNull());
        } else {
            EXPECT_EQ(compared[QStringLiteral("to")].toInt(), c.TopKmh);
        }
        const std::map<QString, QJsonObject> curves = CurvesByName(report);

        const QJsonObject adhesion = curves.at(QStringLiteral("adhesion limit"));
        const double oldLimit = adhesion[QStringLiteral("old_n")].toDouble();
        EXPECT_NEAR(adhesion[QStringLiteral("new_n")].toDouble() / oldLimit, 1.1, 1e-12);
        EXPECT_NEAR(adhesion[QStringLiteral("largest_change_n")].toDouble(), oldLimit / 10.0, 1e-9 * oldLimit);
        // (100 + v)/(50 + v) · 0.25 falls from 0.5 with the speed; with the
        // scatter the highest limit lies below 29 km/h, about 400 kN.
        EXPECT_LT(adhesion[QStringLiteral("at_kmh")].toInt(), 29);
        EXPECT_NEAR(oldLimit, 0.5 * 80000 * 9.81, 0.1 * 0.5 * 80000 * 9.81);

        const QJsonObject resistance = curves.at(QStringLiteral("running resistance"));
        const double v = c.TopKmh / 3.6;  // m/s
        EXPECT_EQ(resistance[QStringLiteral("at_kmh")].toInt(), c.TopKmh);
        EXPECT_NEAR(resistance[QStringLiteral("largest_change_n")].toDouble(),
                    (2.0 + 0.0225 * v * v / 10.0) / 1000.0 * 8000.0 * 9.81, 1e-6);

        const ProcessRun text = RunCli(QStringList{"diff", Loco, edited} + c.Options);
        EXPECT_TRUE(text.OutLines().contains(QString::fromUtf8(c.Words))) << text.Out.toStdString();
        EXPECT_TRUE(text.Out.contains(QStringLiteral("  running resistance: up to +%1 N at %2 km/h")
                                          .arg((2.0 + 0.0225 * v * v / 10.0) / 1000.0 * 8000.0 * 9.81, 0, 'f', 0)
                                          .arg(c.TopKmh)) ||
                    text.Out.contains(QStringLiteral("  running resistance: up to +%1 kN at %2 km/h")
                                          .arg((2.0 + 0.0225 * v * v / 10.0) / 1000.0 * 8.0 * 9.81, 0, 'f', 1)
                                          .arg(c.TopKmh)))
            << text.Out.toStdString();
    }
}

// Vmax only sets where the plot sweeps to and the range compared: the
// higher of the two files' is compared, and the report says that no curve
// differs there, after the member that does.
TEST(CliDiff, AnEditOfVmaxComparesUpToTheHigherOfTheTwo) {
    QTemporaryDir dir;
    const QString edited = EditedLoco(dir.path(), QStringLiteral("Vmax=125"), QStringLiteral("Vmax=140"));
    const ProcessRun text = RunCli({QStringLiteral("diff"), Loco, edited});
    EXPECT_EQ(text.Exit, 1);
    const QStringList lines = text.OutLines();
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "curves (largest change of force, new - old) from 0 to 140 km/h, the higher Vmax of the two files:")))
        << text.Out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("  none differs"))) << text.Out.toStdString();
}

// Every value of a dump by its path, named as diff names members.
void Flatten(const QJsonValue& value, const QString& path, std::map<QString, QJsonValue>& out) {
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            bool index = false;
            it.key().toInt(&index);
            const QString child = index            ? path + QStringLiteral("[%1]").arg(it.key())
                                  : path.isEmpty() ? it.key()
                                                   : path + QLatin1Char('.') + it.key();
            Flatten(it.value(), child, out);
        }
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i) Flatten(array[i], path + QStringLiteral("[%1]").arg(i), out);
    } else {
        out[path] = value;
    }
}

std::map<QString, QJsonValue> DumpValues(const QString& file) {
    const ProcessRun run = RunCli({QStringLiteral("dump"), file});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    std::map<QString, QJsonValue> values;
    Flatten(ParseObject(run.RawOut), QString(), values);
    return values;
}

// Whole records apart: diff names exactly the members whose values differ
// between `dump` of the two files (the load's random reservoir air included,
// each as its own program gives it), with dump's values, and its text lists
// the same members as its JSON.
TEST(CliDiff, MembersAreThoseDumpsDifferIn) {
    for (const char* other : {"wagon_freight.chk", "coach_passenger.chk", "shunter_dumb.chk"}) {
        SCOPED_TRACE(other);
        const QString file = Example(other);
        const std::map<QString, QJsonValue> oldValues = DumpValues(Loco);
        const std::map<QString, QJsonValue> newValues = DumpValues(file);
        ASSERT_EQ(oldValues.size(), newValues.size());
        QStringList expected;
        for (const auto& [name, value] : oldValues) {
            if (name == QLatin1String("CharacteristicsPath") || name == QLatin1String("TypeName")) continue;
            if (newValues.at(name) != value) expected << name;
        }
        ASSERT_FALSE(expected.isEmpty());

        const QJsonObject json = DiffJson(Loco, file, 1);
        QStringList named;
        for (const QJsonValue& v : json[QStringLiteral("members")].toArray()) {
            const QJsonObject member = v.toObject();
            const QString name = member[QStringLiteral("name")].toString();
            named << name;
            ASSERT_TRUE(oldValues.contains(name)) << name.toStdString();
            EXPECT_EQ(member[QStringLiteral("old")], oldValues.at(name)) << name.toStdString();
            EXPECT_EQ(member[QStringLiteral("new")], newValues.at(name)) << name.toStdString();
        }
        QStringList sorted = named;
        sorted.sort();
        expected.sort();
        EXPECT_EQ(sorted, expected);

        // The text's member lines, "  NAME: OLD -> NEW[ UNIT]", in the JSON's order.
        const ProcessRun text = RunCli({QStringLiteral("diff"), Loco, file});
        EXPECT_EQ(text.Exit, 1);
        const QStringList lines = text.OutLines();
        const int first = static_cast<int>(lines.indexOf(QStringLiteral("members (old -> new):"))) + 1;
        ASSERT_GT(first, 0) << text.Out.toStdString();
        const QJsonArray members = json[QStringLiteral("members")].toArray();
        ASSERT_GE(lines.size(), first + members.size());
        for (int i = 0; i < members.size(); ++i) {
            const QJsonObject member = members[i].toObject();
            const QString line = lines[first + i];
            const QString unit = member[QStringLiteral("unit")].toString();
            const QString start =
                QStringLiteral("  ") + member[QStringLiteral("name")].toString() + QStringLiteral(": ");
            ASSERT_TRUE(line.startsWith(start)) << line.toStdString();
            QString values = line.mid(start.size());
            if (!unit.isEmpty()) {
                ASSERT_TRUE(values.endsWith(QLatin1Char(' ') + unit)) << line.toStdString();
                values.chop(unit.size() + 1);
            }
            const QStringList both = values.split(QStringLiteral(" -> "));
            ASSERT_EQ(both.size(), 2) << line.toStdString();
            // A keyword in words as the file has it ("Screw (4)"), every other value as JSON.
            const auto shown = [](const QString& text, const QJsonValue& json) {
                static const QRegularExpression keyword(QStringLiteral("^[A-Za-z]+ \\([0-9]+\\)$"));
                return json.isString() && keyword.match(json.toString()).hasMatch() ? QJsonValue(text)
                                                                                    : JsonValueOf(text);
            };
            EXPECT_EQ(shown(both[0], member[QStringLiteral("old")]), member[QStringLiteral("old")]) << line.toStdString();
            EXPECT_EQ(shown(both[1], member[QStringLiteral("new")]), member[QStringLiteral("new")]) << line.toStdString();
        }
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral(": %1 members and %2 curves differ")
                                          .arg(members.size())
                                          .arg(json[QStringLiteral("curves")].toArray().size())))
            << lines[0].toStdString();
    }
}

// A file that does not load stops the comparison, with the message every
// command gives for it (here taken from dump), for each such file.
TEST(CliDiff, FileThatDoesNotLoadIsExit2WithItsMessage) {
    QTemporaryDir dir;
    const QString broken = Example("broken_vmax.chk");
    const QString missing = dir.filePath(QStringLiteral("missing.chk"));
    const auto loadMessage = [](const QString& file) {
        const ProcessRun dump = RunCli({QStringLiteral("dump"), file});
        EXPECT_EQ(dump.Exit, 1);
        EXPECT_FALSE(dump.Err.isEmpty());
        return dump.Err;
    };
    const struct {
        QString oldFile;
        QString newFile;
        QString err;
    } cases[] = {
        {Loco, broken, loadMessage(broken)},
        {missing, Loco, loadMessage(missing)},
        {broken, missing, loadMessage(broken) + loadMessage(missing)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.oldFile + QStringLiteral(" ") + c.newFile).toStdString());
        const QStringList json{QStringLiteral("--format"), QStringLiteral("json")};
        for (const QStringList& format : {QStringList{}, json}) {
            const ProcessRun run = RunCli(QStringList{QStringLiteral("diff"), c.oldFile, c.newFile} + format);
            EXPECT_EQ(run.Exit, 2);
            EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
            EXPECT_EQ(run.Err, c.err);
        }
    }
    EXPECT_TRUE(loadMessage(broken).contains(QStringLiteral("Vmax=")));
}

TEST(CliDiff, WrongCommandLineIsExit2) {
    const struct {
        QStringList arguments;
        const char* words;
    } cases[] = {
        {{"diff"}, "diff takes two files, the old and the new, not 0"},
        {{"diff", Loco}, "diff takes two files, the old and the new, not 1"},
        {{"diff", Loco, Loco, Loco}, "not 3"},
        {{"diff", Loco, Loco, "--format", "xml"}, "--format is text or json"},
        {{"diff", Loco, Loco, "--werror"}, "only check takes --werror"},
        {{"diff", Loco, Loco, "-o", "x.csv"}, "takes no -o"},
        {{"diff", Loco, Loco, "--speed-scale", "200"}, "only plot takes"},
        {{"diff", Loco, Loco, "--up-to", "0"}, "--up-to needs a whole number of km/h above 0, not '0'"},
        {{"diff", Loco, Loco, "--up-to", "-5"}, "not '-5'"},
        {{"diff", Loco, Loco, "--up-to", "fast"}, "not 'fast'"},
        {{"diff", Loco, Loco, "--up-to"}, "--up-to"},
        {{"diff", Loco, Loco, "--up-to", "200", "--whole-sweep"}, "two ranges: give one"},
        {{"check", Loco, "--whole-sweep"}, "only diff takes --up-to and --whole-sweep"},
        {{"curves", Loco, "-o", "c.csv", "--up-to", "100"}, "only diff takes"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const ProcessRun run = RunCli(c.arguments, dir.path());
        EXPECT_EQ(run.Exit, 2);
        EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.words))) << run.Err.toStdString();
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// Members read from keywords of the file are named by their keyword and code.
TEST(CliDiff, KeywordsAreShownAsWordsWithTheirCodes) {
    QTemporaryDir dir;
    const QString edited = EditedLoco(dir.path(), QStringLiteral("AutoRelay=Optional"), QStringLiteral("AutoRelay=Yes"));
    const ProcessRun text = RunCli({QStringLiteral("diff"), Loco, edited});
    EXPECT_EQ(text.Exit, 1);
    EXPECT_TRUE(text.OutLines().contains(QStringLiteral("  AutoRelay: Optional (2) -> Yes (1)"))) << text.Out.toStdString();
    const QJsonArray members = DiffJson(Loco, edited, 1)[QStringLiteral("members")].toArray();
    ASSERT_FALSE(members.isEmpty());
    EXPECT_EQ(members[0].toObject()[QStringLiteral("old")].toString(), QStringLiteral("Optional (2)"));
    EXPECT_EQ(members[0].toObject()[QStringLiteral("new")].toString(), QStringLiteral("Yes (1)"));
}

}  // namespace
