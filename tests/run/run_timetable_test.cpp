// Driving to a timetable: every section within half a second of its plan,
// the economical driver drawing no more than the linear one and the linear
// one no more than the fastest, the same as the fastest without a
// supplement, coasting only ahead of the braking curves and within the
// limits, the balances closed, plans that cannot be met refused, and the
// coasting point of a closed-form case where the hand puts it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "run/run.h"
#include "run/timetable.h"
#include "run_test_support.h"

namespace {

using run_support::LoadExample;

struct Vehicles {
    std::unique_ptr<TMoverParameters> loco = LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    std::unique_ptr<TMoverParameters> empty = LoadExample(ROLVEGA_EXAMPLES, "wagon_freight");
    std::unique_ptr<TMoverParameters> loaded = run_support::LoadedFreightWagon(ROLVEGA_EXAMPLES);
    Train Of(int wagons, const TMoverParameters* wagon) const {
        std::vector<const TMoverParameters*> records{loco.get()};
        for (int i = 0; i < wagons; ++i) records.push_back(wagon);
        return AssembleTrain(records);
    }
};

const Vehicles& Sample() {
    static const Vehicles vehicles;
    return vehicles;
}

Route RouteOf(const std::string& header, const std::string& rows) {
    Route route;
    std::string error;
    EXPECT_TRUE(ParseRoute(header + "\n" + rows, "test.csv", route, error)) << error;
    return route;
}

Route RouteOf(const std::string& rows) { return RouteOf("distance_m,gradient_permille,speed_limit_kmh", rows); }

struct Outcome {
    TimetableDriving plan;
    RunSummary summary;
    std::vector<RunSample> rows;
    std::vector<BrakingCurve> curves;
};

// The plan driven by style, then the run with its drivings, every row kept.
Outcome DriveOf(const Train& train, const Route& route, RunSettings settings, DrivingStyle style,
                const std::vector<Supplement>& supplements) {
    settings.Dt = AutomaticTimeStep(train);
    settings.Driving.Style = style;
    EXPECT_EQ(CheckRunSettings(settings, train, route), "");
    EXPECT_EQ(CheckSupplements(supplements, settings, route), "");
    Outcome o;
    o.plan = DriveToPlan(train, route, settings, supplements);
    EXPECT_EQ(o.plan.FastestFailed, "");
    EXPECT_EQ(o.plan.Refusal, "");
    settings.Driving.Sections = o.plan.Driving;
    TrainRun run(CopyTrain(train), route, settings, [&o](const RunSample& row) { o.rows.push_back(row); });
    while (run.Advance(20000)) {
    }
    o.summary = run.Summarise();
    AddPlanToSummary(o.summary, o.plan);
    o.curves = PlannedBrakingCurves(run.RunDriver(), route, run.EndDistanceM(), 500.0);
    return o;
}

Supplement Percent(double value) {
    Supplement s;
    s.Value = value;
    return s;
}

struct Case {
    const char* name;
    int wagons;
    bool loaded;
    std::string route;
    std::vector<RouteStop> stops;
    double supplementPercent;
};

// Trains and routes: the sample climb with two stops, a lower limit before a
// stop, a descent between two stops, loaded wagons over a climb, a stop on
// the sample descent.
const Case Cases[] = {
    {"the sample climb, two stops, 7 %", 10, false, "0,0,80\n2000,10,80\n6000,0,80\n10000,0,80\n",
     {{3000.0, 45.0}, {7000.0, 30.0}}, 7.0},
    {"a lower limit before a stop, 5 %", 10, false, "0,0,100\n3000,0,50\n5000,0,100\n9000,0,100\n",
     {{7000.0, 30.0}}, 5.0},
    {"a descent between two stops, 10 %", 10, false, "0,0,60\n1500,-12,60\n5000,0,60\n8000,0,60\n",
     {{1000.0, 20.0}, {6500.0, 20.0}}, 10.0},
    {"20 loaded wagons over a climb, 4 %", 20, true, "0,0,70\n1000,6,70\n4000,0,70\n6000,0,70\n",
     {{5000.0, 30.0}}, 4.0},
    // The brakes hold the train on the descent after the stop: neither coasting nor a cap gives time away there.
    {"the sample descent, a stop on it, 8 %", 10, false, "0,0,60\n1000,-25,60\n7000,0,60\n8000,0,60\n",
     {{4000.0, 30.0}}, 8.0},
};

TEST(RunTimetable, EverySectionIsOnTimeAndEconomicalDrawsLeast) {
    const Vehicles& v = Sample();
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        const Train train = v.Of(c.wagons, c.loaded ? v.loaded.get() : v.empty.get());
        const Route route = RouteOf(c.route);
        RunSettings settings;
        settings.Driving.Stops = c.stops;
        const Outcome economical = DriveOf(train, route, settings, DrivingStyle::Economical, {Percent(c.supplementPercent)});
        const Outcome linear = DriveOf(train, route, settings, DrivingStyle::Linear, {Percent(c.supplementPercent)});
        for (const Outcome* o : {&economical, &linear}) {
            const RunSummary& s = o->summary;
            ASSERT_TRUE(RunCompleted(s.End)) << s.EndMessage;
            ASSERT_EQ(s.Sections.size(), c.stops.size() + 1);
            for (const TimetableSection& section : s.Sections) {
                ASSERT_TRUE(section.PlannedS);
                EXPECT_NEAR(*section.PlannedS, section.MinimumS * (1.0 + c.supplementPercent / 100.0), 1e-9);
                EXPECT_NEAR(section.RunningTimeS, *section.PlannedS, PlanToleranceS) << "from " << section.FromM;
            }
            EXPECT_TRUE(s.Overspeeds.empty());
            // The balances: the work of the tractive force against the energy it went into (within 1 % of
            // the energies moved: down a descent the brakes take far more than the motors give), and the energy drawn.
            const double parts = s.KineticEnergyKWh + s.PotentialEnergyKWh + s.ResistanceWorkKWh + s.BrakeWorkKWh;
            const double moved = std::fabs(s.KineticEnergyKWh) + std::fabs(s.PotentialEnergyKWh) + s.ResistanceWorkKWh +
                                 s.BrakeWorkKWh;
            EXPECT_NEAR(s.TractionWorkKWh, parts, 0.01 * moved);
            EXPECT_GE(s.Energy.DrawnKWh, s.TractionWorkKWh);
            const EnergyParts& e = s.Energy;
            EXPECT_NEAR(e.TractionKWh + e.ResistorsKWh + e.CopperKWh + e.RestKWh, e.DrawnKWh, 0.005 * e.DrawnKWh);
        }
        // The run made afterwards is the search's trials again, to the bit.
        ASSERT_TRUE(economical.plan.LinearEnergyKWh);
        EXPECT_NEAR(*economical.plan.LinearEnergyKWh, linear.summary.Energy.DrawnKWh, 1e-9);
        const double fastest = economical.plan.FastestEnergyKWh;
        EXPECT_LE(economical.summary.Energy.DrawnKWh, linear.summary.Energy.DrawnKWh);
        EXPECT_LE(linear.summary.Energy.DrawnKWh, fastest);
    }
}

TEST(RunTimetable, CoastingNeverOverlapsABrakingCurveAndKeepsTheLimits) {
    const Vehicles& v = Sample();
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        const Train train = v.Of(c.wagons, c.loaded ? v.loaded.get() : v.empty.get());
        const Route route = RouteOf(c.route);
        RunSettings settings;
        settings.Driving.Stops = c.stops;
        const Outcome o = DriveOf(train, route, settings, DrivingStyle::Economical, {Percent(c.supplementPercent)});
        int coasting = 0;
        for (const RunSample& row : o.rows) {
            const double limit = route.LimitOver(row.DistanceM - o.summary.TrainLengthM, row.DistanceM);
            ASSERT_LE(row.SpeedKmh, limit + OverspeedToleranceKmh) << "at " << row.DistanceM << " m";
            if (row.Doing != Behaviour::Coast) continue;
            ++coasting;
            // Power off and no brakes.
            ASSERT_EQ(row.MainPosition, 0) << "at " << row.DistanceM << " m";
            ASSERT_EQ(row.BrakingForceN, 0.0) << "at " << row.DistanceM << " m";
            // Below every braking curve it lies on (the curves' points 2 km/h apart: within a km/h).
            for (const BrakingCurve& curve : o.curves) {
                const auto& p = curve.Points;
                for (std::size_t i = 0; i + 1 < p.size(); ++i) {
                    if (row.DistanceM < p[i].first || row.DistanceM > p[i + 1].first) continue;
                    const double share = (row.DistanceM - p[i].first) / (p[i + 1].first - p[i].first);
                    const double curveKmh = p[i].second + share * (p[i + 1].second - p[i].second);
                    ASSERT_LE(row.SpeedKmh, curveKmh + 1.0) << "at " << row.DistanceM << " m";
                }
            }
        }
        EXPECT_GT(coasting, 0) << "the economical driver never coasted";
    }
}

TEST(RunTimetable, WithoutASupplementEveryStyleIsTheFastestRun) {
    const Vehicles& v = Sample();
    const Case& c = Cases[1];
    const Train train = v.Of(c.wagons, v.empty.get());
    const Route route = RouteOf(c.route);
    RunSettings settings;
    settings.Driving.Stops = c.stops;
    settings.Dt = AutomaticTimeStep(train);
    settings.Driving.Style = DrivingStyle::Fastest;
    TrainRun fastest(CopyTrain(train), route, settings);
    while (fastest.Advance(20000)) {
    }
    const RunSummary f = fastest.Summarise();
    for (const DrivingStyle style : {DrivingStyle::Economical, DrivingStyle::Linear}) {
        SCOPED_TRACE(DrivingStyleWord(style));
        const Outcome o = DriveOf(train, route, settings, style, {Percent(0.0)});
        EXPECT_EQ(o.summary.TimeS, f.TimeS);
        EXPECT_EQ(o.summary.Energy.DrawnKWh, f.Energy.DrawnKWh);
        EXPECT_EQ(o.plan.FastestEnergyKWh, f.Energy.DrawnKWh);
        ASSERT_EQ(o.summary.Sections.size(), f.Sections.size());
        for (std::size_t k = 0; k < f.Sections.size(); ++k) {
            EXPECT_EQ(o.summary.Sections[k].RunningTimeS, f.Sections[k].RunningTimeS);
        }
    }
}

TEST(RunTimetable, TheRoutesTimesAreThePlanAndAShorterPlanIsRefused) {
    const Vehicles& v = Sample();
    const Train train = v.Of(10, v.empty.get());
    const std::string header = "distance_m,gradient_permille,speed_limit_kmh,arrive_s,depart_s";
    RunSettings settings;
    settings.Dt = AutomaticTimeStep(train);
    settings.Driving.Style = DrivingStyle::Economical;
    // The fastest driver needs 192.1 s to the stop at 3000 m on the level.
    struct Plan {
        const char* name;
        std::string rows;
        std::string refusal;  ///< a part of the message; empty: the plan is driven
    };
    const Plan plans[] = {
        {"on time with time to spare", "0,0,80,,\n3000,0,80,210,240\n6000,0,80,440,\n", ""},
        {"to the stop too soon", "0,0,80,,\n3000,0,80,180,210\n6000,0,80,440,\n",
         "the section from the start to the stop at 3000 m 180.0 s, but the train needs at least 192.1 s"},
        {"from the stop too soon", "0,0,80,,\n3000,0,80,200,230\n6000,0,80,400,\n",
         "the section from the stop at 3000 m to the stop at 6000 m 170.0 s, but the train needs at least"},
    };
    for (const Plan& p : plans) {
        SCOPED_TRACE(p.name);
        const Route route = RouteOf(header, p.rows);
        ASSERT_EQ(CheckRunSettings(settings, train, route), "");
        const TimetableDriving plan = DriveToPlan(train, route, settings, {});
        if (!p.refusal.empty()) {
            EXPECT_NE(plan.Refusal.find(p.refusal), std::string::npos) << plan.Refusal;
            continue;
        }
        ASSERT_EQ(plan.Refusal, "");
        ASSERT_EQ(plan.Plan.size(), 2u);
        EXPECT_TRUE(plan.Plan[0].FromRoute && plan.Plan[1].FromRoute);
        EXPECT_DOUBLE_EQ(plan.Plan[0].PlannedS, 210.0);
        EXPECT_DOUBLE_EQ(plan.Plan[1].PlannedS, 200.0);
        RunSettings driven = settings;
        driven.Driving.Sections = plan.Driving;
        TrainRun run(CopyTrain(train), route, driven);
        while (run.Advance(20000)) {
        }
        RunSummary s = run.Summarise();
        AddPlanToSummary(s, plan);
        ASSERT_EQ(s.Stops.size(), 2u);
        // The dwell between the route's times: arrival within half a second of 210 s, departure 30 s later.
        EXPECT_NEAR(s.Stops[0].ArrivalS, 210.0, PlanToleranceS);
        EXPECT_NEAR(*s.Stops[0].DepartureS - s.Stops[0].ArrivalS, 30.0, 0.02);
        EXPECT_NEAR(s.Stops[1].ArrivalS, 440.0, 2.0 * PlanToleranceS);
        EXPECT_DOUBLE_EQ(*s.Stops[1].PlannedArrivalS, 440.0);
    }
}

TEST(RunTimetable, SupplementsAreReadInTheirThreeFormsAndForAStretch) {
    struct Text {
        const char* text;
        bool valid;
        Supplement::Unit unit;
        double value;
        bool ranged;
    };
    const Text texts[] = {
        {"7%", true, Supplement::Unit::Percent, 7.0, false},
        {"30", true, Supplement::Unit::Seconds, 30.0, false},
        {"12.5s", true, Supplement::Unit::Seconds, 12.5, false},
        {"3/100km", true, Supplement::Unit::MinutesPer100Km, 3.0, false},
        {"3000:7000:20", true, Supplement::Unit::Seconds, 20.0, true},
        {"0:3000:5%", true, Supplement::Unit::Percent, 5.0, true},
        {"-5%", false, Supplement::Unit::Percent, 0.0, false},
        {"%", false, Supplement::Unit::Percent, 0.0, false},
        {"7000:3000:5%", false, Supplement::Unit::Percent, 0.0, false},
        {"3000:5%", false, Supplement::Unit::Percent, 0.0, false},
        {"five", false, Supplement::Unit::Percent, 0.0, false},
        {"nan", false, Supplement::Unit::Percent, 0.0, false},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.text);
        const std::optional<Supplement> s = ParseSupplement(t.text);
        ASSERT_EQ(s.has_value(), t.valid);
        if (!s) continue;
        EXPECT_EQ(s->Of, t.unit);
        EXPECT_EQ(s->Value, t.value);
        EXPECT_EQ(s->Ranged, t.ranged);
    }
    // Seconds shared in proportion to the minimum, minutes per 100 km by length, a stretch replacing the whole run's.
    const Vehicles& v = Sample();
    const Train train = v.Of(10, v.empty.get());
    const Route route = RouteOf("0,0,80\n3000,0,80\n6000,0,80\n");
    RunSettings settings;
    settings.Dt = AutomaticTimeStep(train);
    settings.Driving.Style = DrivingStyle::Linear;
    settings.Driving.Stops = {{3000.0, 30.0}};
    const std::optional<Supplement> seconds = ParseSupplement("40");
    const std::optional<Supplement> perKm = ParseSupplement("3/100km");
    const std::optional<Supplement> stretch = ParseSupplement("3000:6000:10%");
    const std::optional<Supplement> nowhere = ParseSupplement("100:2000:10%");
    ASSERT_TRUE(seconds && perKm && stretch && nowhere);
    EXPECT_NE(CheckSupplements({*nowhere}, settings, route).find("covers no section"), std::string::npos);
    EXPECT_NE(CheckSupplements({*seconds, *perKm}, settings, route), "");
    const TimetableDriving a = DriveToPlan(train, route, settings, {*seconds, *stretch});
    ASSERT_EQ(a.Plan.size(), 2u);
    const double m0 = a.Plan[0].MinimumS;
    const double m1 = a.Plan[1].MinimumS;
    EXPECT_NEAR(a.Plan[0].PlannedS, m0 + 40.0 * m0 / (m0 + m1), 1e-9);
    EXPECT_NEAR(a.Plan[1].PlannedS, m1 * 1.1, 1e-9);
    const TimetableDriving b = DriveToPlan(train, route, settings, {*perKm});
    // 3 min per 100 km over 3 km: 5.4 s.
    EXPECT_NEAR(b.Plan[0].PlannedS - b.Plan[0].MinimumS, 3.0 * 60.0 * (b.Plan[0].ToM - b.Plan[0].FromM) / 100000.0, 1e-9);
    EXPECT_NEAR(b.Plan[0].PlannedS - b.Plan[0].MinimumS, 5.4, 0.01);
}

TEST(RunTimetable, TheCoastingPointOfAClosedFormCaseIsWhereTheHandPutsIt) {
    // One vehicle of 50 t pulled with a constant 5 kN on the level, no running
    // resistance, no rotating masses: a = 0.1 m/s². The fastest driver to the
    // end at 8,000 m under 50 km/h shuts off 0.22 km/h short of it (he looks
    // 2 s ahead, 0.72 km/h at 0.1 m/s², and allows 0.5 km/h above): at
    // 49.78 km/h = 13.828 m/s, after 138.3 s in 956.1 m, then 7043.9 m /
    // 13.828 m/s = 509.4 s more: 647.7 s from the first motion. Driven in T,
    // power goes off at speed v and the vehicle
    // coasts without losing speed, so
    //   T = v/a + (L − v²/(2a))/v = v/(2a) + L/v,   v = a·T − √(a²·T² − 2·a·L),
    // and it coasts from x = v²/(2a). For T = 850 s: v = 85 − √(7225 − 1600)
    // = 85 − 75 = 10 m/s, x = 100/0.2 = 500 m.
    std::vector<std::unique_ptr<TMoverParameters>> records;
    records.push_back(run_support::MakePlainVehicle(50000.0, 5000.0 * 1.01));
    const Train train = run_support::TrainOf(records);
    const Route route = RouteOf("0,0,50\n8000,0,50\n");
    RunSettings settings;
    settings.Track.RunningResistance = false;
    settings.Track.RotatingMasses = false;
    settings.Dt = AutomaticTimeStep(train);
    settings.SampleIntervalS = settings.Dt;
    settings.Driving.Style = DrivingStyle::Economical;
    // The plan: 850 s of motion after the departure the fastest run takes.
    TrainRun fastest(CopyTrain(train), route, [&] {
        RunSettings s = settings;
        s.Driving.Style = DrivingStyle::Fastest;
        return s;
    }());
    while (fastest.Advance(20000)) {
    }
    const RunSummary f = fastest.Summarise();
    ASSERT_TRUE(f.DepartureS);
    const double a = 5000.0 / 50000.0;
    const double minimum = f.Sections.front().RunningTimeS - *f.DepartureS;
    EXPECT_NEAR(minimum, 138.3 + 509.4, 0.1);
    Supplement s;
    s.Of = Supplement::Unit::Seconds;
    s.Value = 850.0 - minimum;
    const Outcome o = DriveOf(train, route, settings, DrivingStyle::Economical, {s});
    ASSERT_TRUE(RunCompleted(o.summary.End)) << o.summary.EndMessage;
    const double ran = o.summary.Sections.front().RunningTimeS - *o.summary.DepartureS;
    EXPECT_NEAR(ran, 850.0, PlanToleranceS);
    double offAt = -1.0;
    for (const RunSample& row : o.rows) {
        if (row.DistanceM > 1.0 && row.MainPosition == 0) {
            offAt = row.DistanceM;
            break;
        }
    }
    const double v = a * 850.0 - std::sqrt(a * a * 850.0 * 850.0 - 2.0 * a * 8000.0);
    EXPECT_NEAR(v, 10.0, 1e-9);
    EXPECT_NEAR(offAt, v * v / (2.0 * a), 1.0);
    // It coasts from there to the end at the speed it had: power never comes back.
    for (const RunSample& row : o.rows) {
        if (row.DistanceM > offAt) {
            ASSERT_EQ(row.MainPosition, 0) << "at " << row.DistanceM << " m";
        }
    }
}

}  // namespace
