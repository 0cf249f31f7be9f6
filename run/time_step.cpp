// The time step of a run: the longest the couplers allow, pair by pair, and
// the one a run takes when none is given.
#include "run/time_step.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

StepLimit CouplerStepLimit(const Train& train) {
    // A chain of masses on springs: each pair p of vehicles i, i+1 has the
    // rate k_p·(1/m_i + 1/m_{i+1}), and since every vehicle meets at most two
    // pairs the highest mode of the chain has at most
    //   ω² ≤ 2·max_p k_p·(1/m_i + 1/m_{i+1})
    // (k_p the stiffer of the coupler and buffer springs, each the mean of its
    // two ends). ω·dt ≤ 1 keeps twice the margin of the leapfrog's limit of 2.
    // The damping c_p = G·β of the pair (G half the sum of the four force
    // limits, β the mean of the two betas) is taken explicitly, stable while
    // 2·c_p·(1/m_i + 1/m_{i+1})·dt ≤ 2.
    StepLimit result;
    for (std::size_t i = 0; i + 1 < train.Vehicles.size(); ++i) {
        const TMoverParameters& a = *train.Vehicles[i];
        const TMoverParameters& b = *train.Vehicles[i + 1];
        const CouplerParams& rear = a.CouplerPair[1];
        const CouplerParams& front = b.CouplerPair[0];
        const double inverseMass = 1.0 / LadenMass(a) + 1.0 / LadenMass(b);
        const double k = std::max(std::fabs(rear.kC + front.kC), std::fabs(rear.kB + front.kB)) / 2.0;
        const double c = std::fabs((rear.FmaxB + rear.FmaxC + front.FmaxB + front.FmaxC) / 2.0 *
                                   (rear.beta + front.beta) / 2.0);
        const double omega = std::sqrt(2.0 * k * inverseMass);
        const double rate = 2.0 * c * inverseMass;
        if (!std::isfinite(omega) || !std::isfinite(rate)) {
            return StepLimit{std::numeric_limits<double>::quiet_NaN(), i};
        }
        const double limit = std::min(omega > 0.0 ? 1.0 / omega : MaxTimeStep, rate > 0.0 ? 2.0 / rate : MaxTimeStep);
        if (limit < result.LimitS) result = StepLimit{limit, i};
    }
    return result;
}

double AutomaticTimeStep(const Train& train) {
    // 0.1 s / n: the rows of the time series fall on whole steps.
    const double limit = CouplerStepLimit(train).LimitS;
    if (limit >= DefaultTimeStep) return DefaultTimeStep;
    if (!(limit > 0.0)) return limit;
    const double n = std::ceil(0.1 / limit * (1.0 - 1e-12));
    return 0.1 / n;
}

std::string PairName(const Train& train, std::size_t frontVehicle) {
    if (frontVehicle + 1 >= train.Vehicles.size()) return "the train";
    return "the couplers between vehicle " + std::to_string(frontVehicle + 1) + " (" +
           train.Vehicles[frontVehicle]->TypeName + ") and vehicle " + std::to_string(frontVehicle + 2) + " (" +
           train.Vehicles[frontVehicle + 1]->TypeName + ")";
}

