// Routes read from CSV: the stretches and their lookup, the height profile,
// and every malformed route refused with the file and line named.
#include <gtest/gtest.h>

#include <string>

#include "run/run.h"

namespace {

TEST(RunRoute, ReadsStretchesWithAndWithoutTheVoltageColumn) {
    Route route;
    std::string error;
    ASSERT_TRUE(ParseRoute("distance_m,gradient_permille,speed_limit_kmh\n"
                           "# comments and blank lines are skipped\n"
                           "\n"
                           "0,0,80\r\n"
                           "2000, 10 ,60\n"
                           "8000,-5,+80\n",
                           "r.csv", route, error))
        << error;
    ASSERT_EQ(route.Stretches.size(), 3u);
    EXPECT_EQ(route.LengthM, 8000.0);
    EXPECT_EQ(route.Stretches[1].GradientPermille, 10.0);
    EXPECT_EQ(route.Stretches[1].SpeedLimitKmh, 60.0);
    EXPECT_EQ(route.Stretches[2].LineVoltageV, DefaultLineVoltageV);

    ASSERT_TRUE(ParseRoute("distance_m,gradient_permille,speed_limit_kmh,line_voltage_v\n0,0,120,3000\n500,0,120,0\n",
                           "v.csv", route, error))
        << error;
    EXPECT_EQ(route.Stretches[1].LineVoltageV, 0.0);

    // A row with a dwell is a stop at its distance; an empty dwell is none.
    ASSERT_TRUE(ParseRoute("distance_m,gradient_permille,speed_limit_kmh,line_voltage_v,stop_dwell_s\n"
                           "0,0,120,3000,\n2500,0,120,3000,45\n4000,5,80,3000,0\n6000,0,80,3000,\n",
                           "s.csv", route, error))
        << error;
    ASSERT_EQ(route.Stops.size(), 2u);
    EXPECT_EQ(route.Stops[0].PositionM, 2500.0);
    EXPECT_EQ(route.Stops[0].DwellS, 45.0);
    EXPECT_EQ(route.Stops[1].PositionM, 4000.0);
    EXPECT_EQ(route.Stops[1].DwellS, 0.0);
    EXPECT_EQ(route.Stretches[2].GradientPermille, 5.0);
}

TEST(RunRoute, LooksUpTheStretchUnderADistanceAndIntegratesTheHeight) {
    Route route;
    std::string error;
    ASSERT_TRUE(ParseRoute("distance_m,gradient_permille,speed_limit_kmh\n0,0,80\n1000,10,60\n3000,-4,80\n", "r.csv",
                           route, error));
    struct Case {
        double distance;  // m
        double limit;     // km/h of the stretch there
        double height;    // m
    };
    const Case cases[] = {
        {-50.0, 80.0, 0.0}, {0.0, 80.0, 0.0},   {999.0, 80.0, 0.0},     {1000.0, 60.0, 0.0},
        {2000.0, 60.0, 10.0}, {3000.0, 80.0, 20.0}, {4000.0, 80.0, 16.0}, {9000.0, 80.0, -4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_EQ(route.At(c.distance).SpeedLimitKmh, c.limit);
        EXPECT_NEAR(route.HeightAt(c.distance), c.height, 1e-9);
    }
}

TEST(RunRoute, RefusesMalformedRoutesNamingTheFileAndLine) {
    const std::string header = "distance_m,gradient_permille,speed_limit_kmh\n";
    struct Case {
        const char* name;
        std::string text;
        const char* expected;  // start of the message
        const char* phrase;    // a piece of it
    };
    const Case cases[] = {
        {"empty file", "", "route.csv:1: ", "empty"},
        {"header only", header, "route.csv:1: ", "no rows"},
        {"wrong header", "km,permille,limit\n0,0,80\n", "route.csv:1: ", "header"},
        {"unsorted distances", header + "0,0,80\n500,0,80\n400,0,80\n", "route.csv:4: ", "rise"},
        {"repeated distance", header + "0,0,80\n500,0,80\n500,1,80\n", "route.csv:4: ", "rise"},
        {"not starting at 0", header + "100,0,80\n", "route.csv:2: ", "distance 0"},
        {"gradient of 1000 per mille", header + "0,1000,80\n", "route.csv:2: ", "steeper"},
        {"speed limit 0", header + "0,0,0\n", "route.csv:2: ", "above 0"},
        {"negative speed limit", header + "0,0,-60\n", "route.csv:2: ", "above 0"},
        {"letter in a number", header + "0,0,8O\n", "route.csv:2: ", "\"8O\" is not a number"},
        {"NaN", header + "0,nan,80\n", "route.csv:2: ", "not a number"},
        {"infinity", header + "0,0,inf\n", "route.csv:2: ", "not a number"},
        {"missing value", header + "0,0\n", "route.csv:2: ", "3 values"},
        {"extra value", header + "0,0,80,3000\n", "route.csv:2: ", "3 values"},
        {"negative voltage",
         "distance_m,gradient_permille,speed_limit_kmh,line_voltage_v\n0,0,80,-1\n", "route.csv:2: ", "voltage"},
        {"negative dwell", "distance_m,gradient_permille,speed_limit_kmh,stop_dwell_s\n0,0,80,\n900,0,80,-5\n",
         "route.csv:3: ", "stop_dwell_s \"-5\""},
        {"dwell not a number", "distance_m,gradient_permille,speed_limit_kmh,stop_dwell_s\n0,0,80,x\n",
         "route.csv:2: ", "stop_dwell_s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Route route = DefaultRoute();
        std::string error;
        EXPECT_FALSE(ParseRoute(c.text, "route.csv", route, error));
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
        EXPECT_NE(error.find(c.phrase), std::string::npos) << error;
        EXPECT_EQ(route.LengthM, DefaultRouteLengthM);  // the route given is left as it was
    }
}

TEST(RunRoute, LoadsOnlyRegularFiles) {
    Route route;
    std::string error;
    EXPECT_FALSE(LoadRouteFile("/nonexistent/route.csv", route, error));
    EXPECT_NE(error.find("no such file"), std::string::npos) << error;
    EXPECT_FALSE(LoadRouteFile("/dev/null", route, error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_FALSE(LoadRouteFile(ROLVEGA_FIXTURES, route, error));
    ASSERT_TRUE(LoadRouteFile(std::string(ROLVEGA_EXAMPLES) + "route_climb.csv", route, error)) << error;
    EXPECT_GT(route.LengthM, 0.0);
}

}  // namespace
