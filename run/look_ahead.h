// What the driver looks ahead at along a route (look_ahead.cpp).
#pragma once

#include <cstddef>
#include <span>
#include <vector>
#include "run/route.h"

/// What the driver looks ahead at along a route, worked out once per route
/// (look_ahead.cpp) so that a step costs the same whatever the number of the
/// route's rows: the places where the limit falls, and the steepest gradient
/// over any run of stretches.
class RouteLookAhead {
public:
    RouteLookAhead() = default;
    explicit RouteLookAhead(const Route& route);
    /// Indices of the stretches whose limit is lower than the one before,
    /// with their start within fromM..toM (m), in rising order.
    std::span<const std::size_t> LimitDropsWithin(const Route& route, double fromM, double toM) const;
    /// The lowest gradient (‰; a descent is negative) of stretches first..last,
    /// both included; the first's own when last is before it.
    double SteepestOver(std::size_t first, std::size_t last) const { return gradients_.Lowest(first, last); }
    /// The lowest speed limit over rearM..frontM, km/h, as Route::LimitOver.
    double LimitOver(const Route& route, double rearM, double frontM) const;
    /// Height above the start at a distance, m, as Route::HeightAt, found
    /// from the heights of the stretches' starts instead of summed.
    double HeightAt(const Route& route, double distanceM) const;
    /// Whether it was made for a route (an empty one answers nothing).
    bool Made() const { return !limits_.Empty(); }

private:
    /// The lowest of any run of values: each block of Block values has its
    /// minimum, and a table of minima over 1, 2, 4, … blocks answers a run of
    /// whole blocks with two lookups; the ends are scanned, at most Block − 1
    /// values each.
    class RangeMin {
    public:
        RangeMin() = default;
        explicit RangeMin(std::vector<double> values);
        double Lowest(std::size_t first, std::size_t last) const;
        bool Empty() const { return values_.empty(); }

    private:
        static constexpr std::size_t Block = 64;
        std::vector<double> values_;
        std::vector<std::vector<double>> levels_;  ///< levels_[k][b]: the lowest of blocks b .. b + 2^k − 1
    };
    std::vector<std::size_t> drops_;
    std::vector<double> heights_;  ///< m, the height at each stretch's start
    RangeMin gradients_;
    RangeMin limits_;
};
