// The driver's look-ahead: the limit drops of a route in a list, and the
// lowest gradient or limit over a run of stretches from block minima.
// Memory: the values and about log2(n / 64) · n / 64 more.
#include <algorithm>
#include <bit>
#include <cmath>

#include "run/look_ahead.h"

// Precomputes tables over a route's stretches so that questions about a span of metres need no
// walk along it. The constructor goes through the stretches once, collecting limit drops, heights
// at stretch starts, and gradients and limits, which become range-minimum tables. A query turns
// metres into stretch indices through the route, then reads the tables. These hold indices and
// values but not the route, so each query must be given the same, unchanged route.
RouteLookAhead::RangeMin::RangeMin(std::vector<double> values) : values_(std::move(values)) {
    const std::size_t blocks = (values_.size() + Block - 1) / Block;
    if (blocks == 0) return;
    std::vector<double> first(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        const auto begin = values_.begin() + static_cast<std::ptrdiff_t>(b * Block);
        const auto end = values_.begin() + static_cast<std::ptrdiff_t>(std::min(values_.size(), (b + 1) * Block));
        first[b] = *std::min_element(begin, end);
    }
    levels_.push_back(std::move(first));
    // Level k holds at b the minimum of the 2^k blocks from b on, taken from two halves one level
    // down; 5 blocks give levels of 5, 4 and 2 entries.
    for (std::size_t width = 2; width <= blocks; width *= 2) {
        const std::vector<double>& below = levels_.back();
        std::vector<double> level(blocks - width + 1);
        for (std::size_t b = 0; b < level.size(); ++b) level[b] = std::min(below[b], below[b + width / 2]);
        // Pushing can reallocate and leave below dangling, so it comes last.
        levels_.push_back(std::move(level));
    }
}

// Both ends are inclusive and clamped to the last value; a reversed range gives the value at
// first.
double RouteLookAhead::RangeMin::Lowest(std::size_t first, std::size_t last) const {
    if (values_.empty()) return 0.0;
    first = std::min(first, values_.size() - 1);
    last = std::min(last, values_.size() - 1);
    if (first >= last) return values_[first];
    const std::size_t firstBlock = first / Block;
    const std::size_t lastBlock = last / Block;
    const auto from = [this](std::size_t i) { return values_.begin() + static_cast<std::ptrdiff_t>(i); };
    // This also keeps count below at 1 or more, so k cannot wrap.
    if (lastBlock - firstBlock < 2) return *std::min_element(from(first), from(last) + 1);
    // Whole blocks between the two ends: two overlapping runs of 2^k blocks.
    const std::size_t count = lastBlock - firstBlock - 1;
    // For blocks 2 and 8, count is 5 and k is 2: the runs cover blocks 3–6 and 4–7, and a minimum
    // may count the overlap twice.
    const auto k = static_cast<std::size_t>(std::bit_width(count) - 1);
    const std::vector<double>& level = levels_[k];
    double lowest = std::min(level[firstBlock + 1], level[lastBlock - (std::size_t{1} << k)]);
    lowest = std::min(lowest, *std::min_element(from(first), from((firstBlock + 1) * Block)));
    return std::min(lowest, *std::min_element(from(lastBlock * Block), from(last) + 1));
}

RouteLookAhead::RouteLookAhead(const Route& route) {
    const std::vector<RouteStretch>& stretches = route.Stretches;
    std::vector<double> gradients;
    std::vector<double> limits;
    gradients.reserve(stretches.size());
    limits.reserve(stretches.size());
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        gradients.push_back(stretches[i].GradientPermille);
        limits.push_back(stretches[i].SpeedLimitKmh);
        if (i > 0 && stretches[i].SpeedLimitKmh < stretches[i - 1].SpeedLimitKmh) drops_.push_back(i);
        // Height above the first stretch's start: 500 m at 10 ‰ adds 5 m.
        heights_.push_back(i == 0 ? 0.0
                                  : heights_.back() + stretches[i - 1].GradientPermille / 1000.0 *
                                                          (stretches[i].StartM - stretches[i - 1].StartM));
    }
    gradients_ = RangeMin(std::move(gradients));
    limits_ = RangeMin(std::move(limits));
}

// Both ends count. The binary searches need ascending StartM, and the span points into drops_, so
// it must not outlive this object.
std::span<const std::size_t> RouteLookAhead::LimitDropsWithin(const Route& route, double fromM, double toM) const {
    const auto startOf = [&route](std::size_t i) { return route.Stretches[i].StartM; };
    const auto begin = std::lower_bound(drops_.begin(), drops_.end(), fromM,
                                        [&](std::size_t i, double m) { return startOf(i) < m; });
    const auto end = std::upper_bound(begin, drops_.end(), toM, [&](double m, std::size_t i) { return m < startOf(i); });
    return {drops_.data() + (begin - drops_.begin()), static_cast<std::size_t>(end - begin)};
}

double RouteLookAhead::HeightAt(const Route& route, double distanceM) const {
    if (heights_.empty() || route.Stretches.empty()) return route.HeightAt(distanceM);
    const RouteStretch& first = route.Stretches.front();
    // Before the start the first stretch's gradient continues backwards.
    if (distanceM <= 0.0) return first.GradientPermille / 1000.0 * distanceM;
    // At returns a reference into Stretches, so the pointer difference is the index.
    const auto i = static_cast<std::size_t>(&route.At(distanceM) - route.Stretches.data());
    const RouteStretch& s = route.Stretches[i];
    return heights_[i] + s.GradientPermille / 1000.0 * (distanceM - s.StartM);
}

// With the rear in stretch 3 and the front in 5, the lowest limit of 3 to 5 applies.
double RouteLookAhead::LimitOver(const Route& route, double rearM, double frontM) const {
    // The stretch under the rear up to the last one that starts at or before the front.
    const auto index = [&route](double m) { return static_cast<std::size_t>(&route.At(m) - route.Stretches.data()); };
    return limits_.Lowest(index(rearM), index(frontM));
}
