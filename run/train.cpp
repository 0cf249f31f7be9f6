// Train assembly: copies of the loaded records stood in a row on the track,
// facing the same way, coupled rear to front with the model's CoupleVehicles.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "run/train.h"
#include "run/time_step.h"

namespace {

// Coupled, and control commands pass (the relay of multiple-unit control).
constexpr std::uint8_t RunLinkBits = LinkPassesCommands;

}  // namespace

// Works in three passes: copy the records, stand them in line, then couple neighbours. The
// coupling comes last because a link holds the address of a slot in Vehicles, so the vector must
// have its final size before the first link is made. The pointers in records must not be null, as
// each is dereferenced. An empty span gives a train with no vehicles.
Train AssembleTrain(std::span<const TMoverParameters* const> records) {
    Train train;
    train.Vehicles.reserve(records.size());
    for (const TMoverParameters* record : records) {
        auto copy = std::make_unique<TMoverParameters>(*record);
        // The copy's links point at someone else's slots: drop them.
        for (CouplerParams& coupler : copy->CouplerPair) {
            coupler.Neighbour = nullptr;
            coupler.LinkBits = 0;
            coupler.LinkForce = 0.0;
            coupler.Gap = 0.0;
        }
        train.Vehicles.push_back(std::move(copy));
    }
    // Front of the first vehicle at 0 m; each next one's front buffer meets
    // the previous one's rear buffer: every gap starts at 0.
    double front = 0.0;
    // front is the track position of the current vehicle's front end, and Position is its centre.
    // With lengths 20 m and 10 m the centres land at -10 m and -25 m, and the train ends at -30 m.
    for (VehicleSlot& slot : train.Vehicles) {
        TMoverParameters& v = *slot;
        const double length = v.Dimensions.Length;
        v.Position = Vector3{front - length / 2.0, 0.0, 0.0};
        v.Velocity = 0.0;
        v.SpeedKmh = 0.0;
        front -= length;
    }
    // The driver sits in the front cab of the first vehicle, so commands
    // travel backwards along the train.
    if (!train.Vehicles.empty()) train.Vehicles.front()->CabSide = 1;
    // Written as i + 1 < size() because size() - 1 would wrap to a huge number for an empty train.
    // A single vehicle is coupled to nothing.
    for (std::size_t i = 0; i + 1 < train.Vehicles.size(); ++i) {
        CoupleVehicles(train.Vehicles[i], train.Vehicles[i + 1], RunLinkBits);
    }
    return train;
}

// Copies the records whole, then rebuilds the links in a second pass, once the new vector is full
// and its slot addresses are final. LinkBits, LinkForce and Gap keep their copied values, unlike
// in AssembleTrain, so the copy carries on from the couplers' present state.
Train CopyTrain(const Train& train) {
    Train copy;
    copy.Vehicles.reserve(train.Vehicles.size());
    for (const VehicleSlot& slot : train.Vehicles) {
        auto record = std::make_unique<TMoverParameters>(*slot);
        // The copied pointers still lead to slots of the source train. Left in place, the copy
        // would act on the original's vehicles, or dangle once that train is gone.
        for (CouplerParams& coupler : record->CouplerPair) coupler.Neighbour = nullptr;
        copy.Vehicles.push_back(std::move(record));
    }
    // Relink the pairs that are linked in the original, with their bits.
    for (std::size_t i = 0; i + 1 < train.Vehicles.size(); ++i) {
        const CouplerParams& rear = train.Vehicles[i]->CouplerPair[1];
        // Index 1 is the rear coupler and index 0 the front one. The rear link alone decides
        // whether the pair is joined; if it does not point at the next slot, both copied couplers
        // keep the null set above.
        if (rear.Neighbour != &train.Vehicles[i + 1]) continue;
        CouplerParams& copyRear = copy.Vehicles[i]->CouplerPair[1];
        CouplerParams& copyFront = copy.Vehicles[i + 1]->CouplerPair[0];
        copyRear.Neighbour = &copy.Vehicles[i + 1];
        copyFront.Neighbour = &copy.Vehicles[i];
    }
    return copy;
}

// Clears the link and its bits but leaves LinkForce and Gap as they were in v.
TMoverParameters LooseVehicleCopy(const TMoverParameters& v) {
    TMoverParameters copy = v;
    for (CouplerParams& coupler : copy.CouplerPair) {
        coupler.Neighbour = nullptr;
        coupler.LinkBits = 0;
    }
    return copy;
}

// Groups only neighbours of equal type, so the order of the train stays readable: a, b, b, a
// becomes "a + 2 × b + a".
std::string TrainName(const Train& train) {
    std::string name;
    const auto& v = train.Vehicles;
    for (std::size_t i = 0; i < v.size();) {
        std::size_t same = 1;
        while (i + same < v.size() && v[i + same]->TypeName == v[i]->TypeName) ++same;
        if (!name.empty()) name += " + ";
        if (same > 1) name += std::to_string(same) + " \u00d7 ";
        name += v[i]->TypeName;
        // The loop header has no step; this moves to the first vehicle of the next group. same is
        // at least 1, so the loop ends.
        i += same;
    }
    return name;
}

double TrainMass(const Train& train) {
    double mass = 0.0;
    for (const VehicleSlot& slot : train.Vehicles) mass += LadenMass(*slot);
    return mass;
}

// Adds the vehicles' own lengths, so coupler gaps that open or close during a run do not change
// the result.
double TrainLength(const Train& train) {
    double length = 0.0;
    for (const VehicleSlot& slot : train.Vehicles) length += slot->Dimensions.Length;
    return length;
}

namespace {

// "12.5", "-6000", "1e+09": a value as a reader of the file would write it.
std::string Value(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", x);
    return text;
}

// The first value of one vehicle a run cannot use, as "KEY=VALUE (where): why";
// empty when there is none. frontCoupled and rearCoupled tell which couplers
// meet a neighbour in the train.
std::string UnrunnableValue(const TMoverParameters& v, bool frontCoupled, bool rearCoupled) {
    struct Rule {
        bool bad;
        std::string what;
        const char* why;
    };
    // The mass rules test the laden mass, while their messages quote the record's Mass. A laden
    // mass of 0.5 kg passes the first rule and is caught by the second.
    const double mass = LadenMass(v);
    // The comparisons are written as !(x > 0) rather than x <= 0 so that NaN, for which any
    // comparison is false, counts as bad too. isfinite adds infinity where it is tested.
    std::vector<Rule> rules = {
        {!(mass > 0.0) || !std::isfinite(mass), "M=" + Value(v.Mass), "the mass must be above 0 kg"},
        {!(mass >= MinRunMassKg), "M=" + Value(v.Mass), "the mass must be at least 1 kg"},
        {!(v.WheelDia > 0.0) || !std::isfinite(v.WheelDia), "D=" + Value(v.WheelDia),
         "the wheel diameter must be above 0 m"},
        {!(v.Dimensions.Length > 0.0) || !std::isfinite(v.Dimensions.Length), "L=" + Value(v.Dimensions.Length),
         "the length must be above 0 m"},
        {!(v.Cx >= 0.0) || !std::isfinite(v.Cx), "Cx=" + Value(v.Cx),
         "the air-drag coefficient must not be negative (it would push the train)"},
        {!(v.Dimensions.Width >= 0.0) || !(v.Dimensions.Height >= 0.0),
         "W=" + Value(v.Dimensions.Width) + " H=" + Value(v.Dimensions.Height),
         "the width and height must not be negative (the air drag would push the train)"},
    };
    const char* const sides[] = {"front coupler (BuffCoupl1. or BuffCoupl.)", "rear coupler (BuffCoupl2. or BuffCoupl.)"};
    for (int side = 0; side < 2; ++side) {
        // A coupler at a free end of the train carries no spring force between vehicles, so its
        // values are not judged.
        if (!(side == 0 ? frontCoupled : rearCoupled)) continue;
        const CouplerParams& c = v.CouplerPair[static_cast<std::size_t>(side)];
        const std::string at = std::string(" of the ") + sides[side];
        // The record holds stiffness in N/m and the message quotes kN/m as the file does: 2000000
        // is shown as kC=2000. The force limits below are divided by 1000 for the same reason.
        rules.push_back({!(c.kC > 0.0) || !std::isfinite(c.kC), "kC=" + Value(c.kC / 1000.0) + at,
                         "the coupler stiffness must be above 0 kN/m"});
        rules.push_back({!(c.kB > 0.0) || !std::isfinite(c.kB), "kB=" + Value(c.kB / 1000.0) + at,
                         "the buffer stiffness must be above 0 kN/m"});
        rules.push_back({!(c.DmaxC > 0.0) || !std::isfinite(c.DmaxC), "DmaxC=" + Value(c.DmaxC) + at,
                         "the coupler's spring range must be above 0 m"});
        rules.push_back({!(c.DmaxB > 0.0) || !std::isfinite(c.DmaxB), "DmaxB=" + Value(c.DmaxB) + at,
                         "the buffers' spring range must be above 0 m"});
        // One isfinite on the sum covers both limits, since an infinite or NaN term makes the sum
        // non-finite.
        rules.push_back({!(c.FmaxC >= 0.0) || !(c.FmaxB >= 0.0) || !std::isfinite(c.FmaxC + c.FmaxB),
                         "FmaxC=" + Value(c.FmaxC / 1000.0) + " FmaxB=" + Value(c.FmaxB / 1000.0) + at,
                         "the force limits must not be negative"});
        rules.push_back({!(c.beta >= 0.0) || !std::isfinite(c.beta), "beta=" + Value(c.beta) + at,
                         "the damping must not be negative (it would feed the springs)"});
    }
    if (v.EngineType == EngineElectricSeriesMotor) {
        rules.push_back({!(v.CircuitRes >= 0.0), "CircuitRes=" + Value(v.CircuitRes),
                         "a resistance must not be negative"});
        rules.push_back({!(v.WindingRes >= 0.0), "WindingRes=" + Value(v.WindingRes),
                         "a resistance must not be negative"});
        // Both bounds are inclusive and the smaller one ends the loop, so a last row number beyond
        // the table's end does not lead to a read past it. The motor table below is walked the
        // same way.
        for (int k = 0; k <= v.RListLast && k <= RListLastRow; ++k) {
            const double r = v.RList[static_cast<std::size_t>(k)].Resistance;
            rules.push_back({!(r >= 0.0), "RList row " + std::to_string(k) + " resistance " + Value(r),
                             "a resistance must not be negative"});
        }
        for (int k = 0; k <= v.SCPN && k <= MotorParamLastRow; ++k) {
            const MotorParamRow& row = v.MotorParamTable[static_cast<std::size_t>(k)];
            const bool bad = !(row.TorqueCoef >= 0.0) || !(row.TorqueSatCurrent >= 0.0) || !(row.EmfCoef >= 0.0) ||
                             !(row.EmfSatCurrent >= 0.0);
            rules.push_back({bad,
                             "MotorParamTable row " + std::to_string(k) + " (" + Value(row.TorqueCoef) + " " +
                                 Value(row.TorqueSatCurrent) + " " + Value(row.EmfCoef) + " " +
                                 Value(row.EmfSatCurrent) + ")",
                             "the motor's coefficients and saturation currents must not be negative"});
        }
    } else if (v.EngineType == EngineDumb) {
        rules.push_back({!(v.Ftmax >= 0.0), "Ftmax=" + Value(v.Ftmax), "the tractive force must not be negative"});
        rules.push_back({!(v.Power >= 0.0), "PWR=" + Value(v.Power), "the power must not be negative"});
    }
    // The rules stand in the order they were added, so a fault of the vehicle itself is reported
    // before one of its couplers, and those before its engine's.
    for (const Rule& rule : rules) {
        if (rule.bad) return rule.what + ": " + rule.why + " for a run";
    }
    return std::string();
}

}  // namespace

// Reports the first problem found, going from the front vehicle back, and looks at the coupled
// pairs only after each vehicle has passed by itself.
std::string TrainRunProblem(const Train& train) {
    const std::size_t n = train.Vehicles.size();
    for (std::size_t i = 0; i < n; ++i) {
        const TMoverParameters& v = *train.Vehicles[i];
        // The first vehicle has no neighbour ahead and the last none behind. In a train of three,
        // the middle one has both couplers judged; a lone vehicle has neither.
        std::string problem = UnrunnableValue(v, i > 0, i + 1 < n);
        // The driving vehicle sets the train's top speed with the others.
        if (problem.empty() && i == 0 && (!(v.Vmax > 0.0) || !std::isfinite(v.Vmax))) {
            problem = "Vmax=" + Value(v.Vmax) + ": the driving vehicle's top speed must be above 0 km/h for a run";
        }
        if (problem.empty()) continue;
        // Falls back to the type name when the record has no file path.
        const std::string name = v.CharacteristicsPath.empty() ? v.TypeName : v.CharacteristicsPath;
        return name + " (vehicle " + std::to_string(i + 1) + "): " + problem;
    }
    // Springs too stiff for the shortest step a run takes: no step can follow them.
    const StepLimit limit = CouplerStepLimit(train);
    // By now the masses and the coupled springs have passed their own rules, so the limit rests on
    // usable values. A limit equal to MinTimeStep is still accepted.
    if (limit.LimitS < MinTimeStep) {
        char figures[160];
        std::snprintf(figures, sizeof figures, "need a time step of at most %.2g s, and a run takes at least %g s",
                      limit.LimitS, MinTimeStep);
        return PairName(train, limit.FrontVehicle) + " are too stiff for a run: their springs (kC, kB) and masses " +
               figures;
    }
    return std::string();
}
