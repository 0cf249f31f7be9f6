// The time step of a run: the longest the couplers allow, and the one a run
// takes when none is given.
#include "run/time_step.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// The coupled pair behind vehicle i as the run's couplers see it.
struct PairCoupling {
    double Stiffness = 0.0;   // N/m, k: the stiffer of the coupler and buffer springs, each the mean of its two ends
    double Damping = 0.0;     // N·s/m, c = G·β: G half the sum of the four force limits, β the mean of the betas
    double InverseMass = 0.0; // 1/kg, s = 1/m₁ + 1/m₂
};

PairCoupling CouplingBehind(const Train& train, std::size_t i) {
    const TMoverParameters& a = *train.Vehicles[i];
    const TMoverParameters& b = *train.Vehicles[i + 1];
    const CouplerParams& rear = a.CouplerPair[1];
    const CouplerParams& front = b.CouplerPair[0];
    PairCoupling p;
    p.Stiffness = std::max(std::fabs(rear.kC + front.kC), std::fabs(rear.kB + front.kB)) / 2.0;
    p.Damping = std::fabs((rear.FmaxB + rear.FmaxC + front.FmaxB + front.FmaxC) / 2.0 * (rear.beta + front.beta) / 2.0);
    p.InverseMass = 1.0 / LadenMass(a) + 1.0 / LadenMass(b);
    return p;
}

// The weight w = h·c/2 + h²·k/4 of a pair's damper and spring in W (below).
double PairWeight(const PairCoupling& p, double h) { return h * p.Damping / 2.0 + h * h * p.Stiffness / 4.0; }

// λmax(W) < StepEnergyShare for the tridiagonal W of the chain at step h:
// the pivots of StepEnergyShare·I − W are all positive (Sylvester), each
//   d₁ = S − W₁₁,  dᵢ = S − Wᵢᵢ − W²ᵢ,ᵢ₋₁ / dᵢ₋₁,
// with Wᵢᵢ = (w_{i−1} + w_i)/mᵢ and W²ᵢ,ᵢ₋₁ = w²_{i−1}/(m_{i−1}·mᵢ).
bool ChainWithinShare(const Train& train, const std::vector<PairCoupling>& pairs, double h) {
    double pivot = 1.0;
    double previousWeight = 0.0;  // w of the pair in front of vehicle i
    double previousMass = 1.0;
    for (std::size_t i = 0; i < train.Vehicles.size(); ++i) {
        const double m = LadenMass(*train.Vehicles[i]);
        const double weight = i < pairs.size() ? PairWeight(pairs[i], h) : 0.0;
        const double coupling = i > 0 ? previousWeight * previousWeight / (previousMass * m) : 0.0;
        pivot = StepEnergyShare - (previousWeight + weight) / m - (i > 0 ? coupling / pivot : 0.0);
        if (!(pivot > 0.0)) return false;
        previousWeight = weight;
        previousMass = m;
    }
    return true;
}

// The longest step of a pair on its own: the root of (h²·k/4 + h·c/2)·s = S,
//   h = 2·S / (C/2 + √(C²/4 + K·S)),  K = k·s, C = c·s.
double LonePairStep(const PairCoupling& p) {
    const double rate = p.Damping * p.InverseMass;
    const double stiffness = p.Stiffness * p.InverseMass;
    const double denominator = rate / 2.0 + std::sqrt(rate * rate / 4.0 + stiffness * StepEnergyShare);
    return denominator > 0.0 ? 2.0 * StepEnergyShare / denominator : std::numeric_limits<double>::infinity();
}

}  // namespace

// The step the run's leapfrog (integration.h) keeps stable with the couplers'
// springs and dampers together.
//
// A pair. Vehicles of masses m₁, m₂ (s = 1/m₁ + 1/m₂) coupled by a spring k
// and a damper c (as ComputeCouplerForce takes them, see PairCoupling) move
// apart by the gap x: ẍ = −K·x − C·ẋ with K = k·s, C = c·s. The kick takes the
// damper from the speed half a step back (Velocity is u(n−½) when the model
// computes the forces), the drift from the new speed:
//   u(n+½) = u(n−½) − h·(K·x(n) + C·u(n−½)),   x(n+1) = x(n) + h·u(n+½).
// Without u: x(n+1) − (2 − h·C − h²·K)·x(n) + (1 − h·C)·x(n−1) = 0, whose
// roots lie inside the unit circle (Schur–Cohn: |a₀| < 1, 1 ± a₁ + a₀ > 0) iff
//   h·C < 2   and   h²·K/4 + h·C/2 < 1.                                  (1)
// The spring alone gives h·ω < 2 (ω² = K), the damper alone h·C < 2; each on
// its own is not enough, (1) asks for their sum.
//
// A train. In mass-weighted coordinates y = M^½·x the springs and dampers are
// the tridiagonal K = Σ k_p·b_p·b_pᵀ and C = Σ c_p·b_p·b_pᵀ (b_p holds 1/√mᵢ
// and −1/√mᵢ₊₁ at the vehicles of pair p). With ū the mean of u(n−½) and
// u(n+½), the scheme keeps
//   E(n+½) = ½·u(n+½)ᵀ·(I − W)·u(n+½) + ⅛·(y(n) + y(n+1))ᵀ·K·(y(n) + y(n+1)),
//   W = h·C/2 + h²·K/4,   E(n+½) − E(n−½) = −h·ūᵀ·C·ū ≤ 0,
// so the motion stays bounded while W < I. For a single pair W is the number
// (h·c/2 + h²·k/4)·s and this is (1) again: exact for a pair, and for any
// train whose dampers are in proportion to its springs (its modes are pairs'
// equations), and enough for every other.
//
// The limit asks λmax(W) ≤ StepEnergyShare: E then keeps at least
// 1 − StepEnergyShare of the kinetic term, so the motion's energy stays
// within 1 / (1 − StepEnergyShare) of what E holds. A spring alone then
// allows h·ω ≤ 2·√0.8 = 1.79, a damper alone h·C ≤ 1.6. W grows with h (K and
// C are positive semi-definite), so the limit is the largest h whose W passes
// the pivot test of ChainWithinShare, found by bisection. The pair named is
// the one whose own limit (LonePairStep) is the shortest.
StepLimit CouplerStepLimit(const Train& train) {
    StepLimit result;
    if (train.Vehicles.size() < 2) return result;
    std::vector<PairCoupling> pairs;
    double shortest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < train.Vehicles.size(); ++i) {
        pairs.push_back(CouplingBehind(train, i));
        const PairCoupling& p = pairs.back();
        if (!std::isfinite(p.Stiffness * p.InverseMass) || !std::isfinite(p.Damping * p.InverseMass)) {
            return StepLimit{std::numeric_limits<double>::quiet_NaN(), i};
        }
        const double own = LonePairStep(p);
        if (own < shortest) {
            shortest = own;
            result.FrontVehicle = i;
        }
    }
    if (ChainWithinShare(train, pairs, MaxTimeStep)) return result;
    // The chain's limit is at most the shortest pair's own: bisect below it.
    double low = 0.0;
    double high = std::min(shortest, MaxTimeStep);
    if (pairs.size() == 1) {
        result.LimitS = high;
        return result;
    }
    for (int i = 0; i < 200 && high - low > 1e-16 * high; ++i) {
        const double middle = low + (high - low) / 2.0;
        (ChainWithinShare(train, pairs, middle) ? low : high) = middle;
    }
    result.LimitS = low;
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
