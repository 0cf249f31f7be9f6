// The vertices of an SVG path's data as the charts write it ("M1 2L3 4 M…Z"),
// for tests that read a chart's curves back from its SVG.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct PathVertex {
    double X = 0.0;
    double Y = 0.0;
    bool Move = false;  ///< starts a polyline ("M")
};

inline std::vector<PathVertex> PathVertices(const std::string& d) {
    std::vector<PathVertex> vertices;
    for (std::size_t at = 0; at < d.size();) {
        const char op = d[at];
        if (op != 'M' && op != 'L') {  // blanks between polylines, "Z" closing an area
            ++at;
            continue;
        }
        std::size_t used = 0;
        const double x = std::stod(d.substr(at + 1), &used);
        at += 1 + used;
        const double y = std::stod(d.substr(at), &used);
        at += used;
        vertices.push_back({x, y, op == 'M'});
    }
    return vertices;
}
