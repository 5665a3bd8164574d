#pragma once
// A data series of a graph: its points and the ranges of its axes.
#include <vector>

struct GTDataPoint {
    double x = 0;
    double y = 0;
};

class GTSeries {
public:
    virtual ~GTSeries() = default;

    std::vector<GTDataPoint> myDataPoints;

    void AddDataValue(double x, double y) { myDataPoints.push_back({x, y}); }

    // Recomputes the smallest and largest X and Y over the points (when there are
    // any) and sets the axis ranges from the stored values.
    void fixRanges() {
        if (!myDataPoints.empty()) {
            minX = maxX = myDataPoints.front().x;
            minY = maxY = myDataPoints.front().y;
            for (const auto& p : myDataPoints) {
                if (p.x < minX) minX = p.x;
                if (p.x > maxX) maxX = p.x;
                if (p.y < minY) minY = p.y;
                if (p.y > maxY) maxY = p.y;
            }
        }
        xAxisMin = minX; xAxisMax = maxX;
        yAxisMin = minY; yAxisMax = maxY;
    }

    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    double xAxisMin = 0, xAxisMax = 0, yAxisMin = 0, yAxisMax = 0;
};

class GTGraph {
public:
    virtual ~GTGraph() = default;
};
