// The time step a run takes keeps its couplers stable: pairs and chains of
// every kind stepped at the limit for a simulated minute keep the energy of
// their relative motion bounded, and a step 1.2 times the limit is not stable
// for all of them (the limit is close, not just safe). A run forced past the
// limit ends as numerically unstable, naming the pair, with its rows written;
// a vehicle whose tractive force does more work than it draws ends a run too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "run/run.h"
#include "run_test_support.h"

namespace {

using run_support::LoadExample;
using run_support::MakePlainVehicle;
using run_support::TrainOf;
using run_support::UniformRoute;

struct Chain {
    const char* name;
    std::vector<double> massesKg;
    double kC, kB;  // N/m, every coupler's springs
    double beta;    // every coupler's damping factor: c = (4·850 kN / 2)·β N·s/m
};

// Plain vehicles rolling at 20 m/s, the rear one 0.1 m/s slower, coupled as
// the chain says (no power, so nothing feeds or takes energy but the
// couplers and the resistance, which is proportional to the mass).
std::vector<std::unique_ptr<TMoverParameters>> ChainRecords(const Chain& c) {
    std::vector<std::unique_ptr<TMoverParameters>> records;
    for (std::size_t i = 0; i < c.massesKg.size(); ++i) {
        records.push_back(MakePlainVehicle(c.massesKg[i]));
        for (CouplerParams& coupler : records.back()->CouplerPair) {
            coupler.kC = c.kC;
            coupler.kB = c.kB;
            coupler.beta = c.beta;
        }
    }
    return records;
}

// The energy of the train's motion relative to its centre of mass, plus what
// its coupler springs hold, J:
//   E = Σ ½·mᵢ·vᵢ² − ½·M·v̄² + Σ ½·k·gₚ²   (k = kC in tension, kB in compression)
double RelativeEnergy(const Train& train, const MotionState& motion, const Chain& c) {
    double mass = 0.0;
    double momentum = 0.0;
    double energy = 0.0;
    for (std::size_t i = 0; i < train.Vehicles.size(); ++i) {
        const double m = LadenMass(*train.Vehicles[i]);
        mass += m;
        momentum += m * motion.Speed[i];
        energy += 0.5 * m * motion.Speed[i] * motion.Speed[i];
    }
    energy -= 0.5 * momentum * momentum / mass;
    for (std::size_t i = 0; i + 1 < train.Vehicles.size(); ++i) {
        const TMoverParameters& a = *train.Vehicles[i];
        const TMoverParameters& b = *train.Vehicles[i + 1];
        const double gap = CouplerGap(a.Position, b.Position, a.Dimensions, b.Dimensions);
        energy += 0.5 * (gap > 0.0 ? c.kC : c.kB) * gap * gap;
    }
    return energy;
}

struct Swing {
    double startJ = 0.0;
    double firstJ = 0.0;  // the largest in the first 10 s
    double lastJ = 0.0;   // the largest in the last 10 s; infinite once not finite
};

// Steps the chain for a simulated minute at dt through the run's own
// integration; with rotating masses off each vehicle translates with its
// laden mass alone, as it does while its wheels slip or are locked.
Swing MinuteAt(const Chain& c, double dt, bool rotatingMasses) {
    auto records = ChainRecords(c);
    for (std::size_t i = 0; i < records.size(); ++i) records[i]->Velocity = i == 0 ? 20.0 : 19.9;
    Train train = TrainOf(records);
    for (std::size_t i = 0; i < records.size(); ++i) train.Vehicles[i]->Velocity = records[i]->Velocity;
    MotionState motion = StartMotion(train);
    const Route route = UniformRoute(0.0);
    Swing swing;
    swing.startJ = RelativeEnergy(train, motion, c);
    const auto steps = TruncateToInt<std::int64_t>(std::ceil(60.0 / dt));
    for (std::int64_t n = 0; n < steps; ++n) {
        TrackSettings track;
        track.RotatingMasses = rotatingMasses;
        StepTrain(train, motion, route, track, dt);
        const double e = RelativeEnergy(train, motion, c);
        if (!std::isfinite(e)) {
            swing.lastJ = INFINITY;
            break;
        }
        if (motion.TimeS <= 10.0) swing.firstJ = std::max(swing.firstJ, e);
        if (motion.TimeS >= 50.0) swing.lastJ = std::max(swing.lastJ, e);
    }
    return swing;
}

TEST(RunStability, EveryPairAndChainStaysBoundedAtTheLimitAndNotAllAtOnePointTwoTimesIt) {
    // From 5 t to 120 t, soft to stiff springs, no damper to a strong one,
    // buffers stiffer than the coupler; and chains whose dampers are not in
    // proportion to their springs (mixed masses).
    const Chain chains[] = {
        {"5 t + 5 t, soft springs, no damper", {5000.0, 5000.0}, 1.0e6, 1.0e6, 0.0},
        {"5 t + 120 t, stiff springs, a light damper", {5000.0, 120000.0}, 5.0e7, 5.0e7, 0.05},
        {"22 t + 22 t, the sample wagon's couplers", {22000.0, 22000.0}, 4.5e6, 5.0e6, 0.3},
        {"120 t + 120 t, very stiff springs, a light damper", {120000.0, 120000.0}, 5.0e8, 5.0e8, 0.1},
        {"80 t + 10 t, a strong damper", {80000.0, 10000.0}, 5.0e6, 5.0e6, 2.0},
        {"60 t + 40 t, buffers ten times the coupler", {60000.0, 40000.0}, 2.0e6, 2.0e7, 0.2},
        {"5 t + 5 t, stiff springs, a strong damper", {5000.0, 5000.0}, 5.0e8, 5.0e8, 1.0},
        {"10.6 t wagons, the damper as strong as the spring", {10600.0, 10600.0}, 4.5e6, 5.0e6, 0.3},
        {"a chain of mixed masses", {80000.0, 10000.0, 120000.0, 5000.0, 22000.0, 60000.0}, 5.0e6, 6.0e6, 0.3},
        {"a chain of light wagons behind a locomotive", {80000.0, 10600.0, 10600.0, 10600.0, 10600.0}, 4.5e6, 5.0e6,
         0.4},
    };
    int unstableBeyond = 0;
    for (const Chain& c : chains) {
        SCOPED_TRACE(c.name);
        auto records = ChainRecords(c);
        const double limit = CouplerStepLimit(TrainOf(records)).LimitS;
        ASSERT_GT(limit, 0.0);
        ASSERT_LT(limit, MaxTimeStep);
        // The limit is for the laden masses, which the wheelsets' inertia
        // only makes heavier (and leaves while the wheels slip or lock).
        const Swing heavier = MinuteAt(c, limit, true);
        EXPECT_LE(heavier.lastJ, 1.01 * heavier.firstJ) << "limit " << limit << " s";
        const Swing at = MinuteAt(c, limit, false);
        ASSERT_GT(at.startJ, 0.0);
        // Bounded: the swings of the last 10 s are no larger than those of
        // the first, and within a few times the start's energy (the speeds a
        // step reports, half a step ahead of the kick's, swing wider than
        // the motion near the limit).
        EXPECT_LE(at.lastJ, 1.01 * at.firstJ) << "limit " << limit << " s";
        EXPECT_LT(at.firstJ, 50.0 * at.startJ) << "limit " << limit << " s";
        const Swing beyond = MinuteAt(c, 1.2 * limit, false);
        // Past the limit a spring that the damper does not hold swings up a
        // millionfold within seconds (until the vehicles' rule of never
        // running backwards cuts it).
        if (!(std::max(beyond.firstJ, beyond.lastJ) < 1.0e6 * beyond.startJ)) ++unstableBeyond;
    }
    EXPECT_GE(unstableBeyond, 1);
}

}  // namespace

namespace {

struct Outputs {
    RunSummary summary;
    std::string csv;
    std::size_t rows = 0;
    double lastRowTimeS = -1.0;
};

// Runs the train at dt as given (past the couplers' limit too: a run takes
// the settings it is handed) for at most limitS, writing every row as the
// CLI's series writer does. Without rotating masses, so every vehicle
// translates with the laden mass the limit is worked out for.
Outputs RunAt(Train train, double dt, double limitS) {
    RunSettings settings;
    settings.Dt = dt;
    settings.Track.RotatingMasses = false;
    settings.Limits.TimeS = limitS;
    Outputs out;
    const std::size_t couplers = train.Vehicles.size() - 1;
    out.csv = SeriesCsvHeader(couplers);
    TrainRun run(std::move(train), DefaultRoute(), settings, [&](const RunSample& row) {
        AppendSeriesCsvRow(out.csv, row, couplers);
        ++out.rows;
        out.lastRowTimeS = row.TimeS;
    });
    while (run.Advance(5000)) {
    }
    out.summary = run.Summarise();
    return out;
}

struct Fleet {
    std::unique_ptr<TMoverParameters> loco = LoadExample(ROLVEGA_EXAMPLES, "loco_ep3000");
    std::vector<std::unique_ptr<TMoverParameters>> wagons;
    explicit Fleet(int count) {
        for (int i = 0; i < count; ++i) wagons.push_back(LoadExample(ROLVEGA_EXAMPLES, "wagon_freight"));
    }
    Train Assemble() const {
        std::vector<const TMoverParameters*> records{loco.get()};
        for (const auto& w : wagons) records.push_back(w.get());
        return AssembleTrain(records);
    }
};

TEST(RunStability, ARunPastTheLimitEndsAsUnstableNamingThePairWithItsRowsWritten) {
    // The sample train; and four wagons of which the second and third are
    // coupled with springs of 1 GN/m, whose pair alone sets the limit.
    Fleet sample(10);
    Fleet stiff(4);
    stiff.wagons[1]->CouplerPair[1].kC = stiff.wagons[1]->CouplerPair[1].kB = 1.0e9;
    stiff.wagons[2]->CouplerPair[0].kC = stiff.wagons[2]->CouplerPair[0].kB = 1.0e9;
    struct Case {
        const char* name;
        const Fleet& fleet;
        double dt;            // s; 0: 1.3 times the limit
        const char* coupler;  // the pair named; empty: any
    };
    const Case cases[] = {
        {"the sample train at 0.02 s", sample, 0.02, ""},
        {"a stiff pair in the middle at 1.3 times the limit", stiff, 0.0, "(coupler 3, between vehicle 3 and vehicle 4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Train train = c.fleet.Assemble();
        const StepLimit limit = CouplerStepLimit(train);
        const double dt = c.dt > 0.0 ? c.dt : 1.3 * limit.LimitS;
        RunSettings asked;
        asked.Dt = dt;
        ASSERT_NE(CheckRunSettings(asked, train, DefaultRoute()).find("too long for the couplers"), std::string::npos);

        const Outputs past = RunAt(c.fleet.Assemble(), dt, 600.0);
        const RunSummary& s = past.summary;
        EXPECT_EQ(s.End, RunEnd::Unstable) << s.EndMessage;
        EXPECT_FALSE(RunCompleted(s.End));
        EXPECT_EQ(s.EndMessage.rfind("the run became numerically unstable at ", 0), 0u) << s.EndMessage;
        EXPECT_NE(s.EndMessage.find(std::string(c.coupler) + ": use a shorter --dt"), std::string::npos) << s.EndMessage;
        EXPECT_LT(s.TimeS, 600.0);
        // Every output is written up to the end: the rows to the last step, the summary and its JSON.
        EXPECT_EQ(past.lastRowTimeS, s.TimeS);
        EXPECT_EQ(std::count(past.csv.begin(), past.csv.end(), '\n'), static_cast<std::ptrdiff_t>(past.rows + 1));
        EXPECT_NE(SummaryText(s).find(s.EndMessage), std::string::npos);
        EXPECT_NE(SummaryJson(s).find("\"end\": \"numerically_unstable\""), std::string::npos) << SummaryJson(s);

        // At the step the train takes by itself the same run is not stopped.
        const Outputs within = RunAt(c.fleet.Assemble(), AutomaticTimeStep(train), 600.0);
        EXPECT_TRUE(RunCompleted(within.summary.End)) << within.summary.EndMessage;
    }
}

// A locomotive whose motors give four times the torque their current and
// back-EMF stand for (TorqueCoef against EmfCoef): its tractive force does
// more work than the energy it draws, which the model cannot support.
TEST(RunStability, AVehicleThatDoesMoreWorkThanItDrawsEndsTheRunNamingIt) {
    Fleet fleet(2);
    for (MotorParamRow& row : fleet.loco->MotorParamTable) row.TorqueCoef *= 4.0;
    const Train train = fleet.Assemble();
    ASSERT_EQ(TrainRunProblem(train), "");
    const Outputs out = RunAt(fleet.Assemble(), AutomaticTimeStep(train), 600.0);
    const RunSummary& s = out.summary;
    EXPECT_EQ(s.End, RunEnd::WorkAboveEnergy) << s.EndMessage;
    EXPECT_FALSE(RunCompleted(s.End));
    EXPECT_EQ(s.EndMessage.rfind("vehicle 1 (loco_ep3000) did ", 0), 0u) << s.EndMessage;
    EXPECT_EQ(out.lastRowTimeS, s.TimeS);
    EXPECT_NE(SummaryJson(s).find("\"end\": \"work_above_energy\""), std::string::npos);
    // The same train with the locomotive's own motors runs its 600 s.
    for (MotorParamRow& row : fleet.loco->MotorParamTable) row.TorqueCoef /= 4.0;
    EXPECT_TRUE(RunCompleted(RunAt(fleet.Assemble(), AutomaticTimeStep(train), 600.0).summary.End));
}

}  // namespace
