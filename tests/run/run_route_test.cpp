// Routes read from CSV: the stretches and their lookup, the height profile,
// and every malformed route refused with the file and line named.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "run/run.h"
#include "tests/chk_test_dir.h"

namespace {

// Hands route text to ParseRoute and paths to LoadRouteFile, then checks either the Route they
// fill or the message they leave in error. Accepted routes are compared number by number; refused
// ones run through tables of cases that match the start or a piece of the message. The tests share
// no state, and those that need files write them into a ChkTestDir of their own. WriteText opens
// in binary mode so that line ends reach the disk as given, and its temporary stream closes at the
// end of the statement, before a loader opens the file.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(RunRoute, ReadsStretchesWithAndWithoutTheVoltageColumn) {
    Route route;
    std::string error;
    // The rows mix the spellings a reader must take: CR LF after the first, blanks around the 10
    // of the second, a plus sign on the 80 of the third. The comment and the blank line give no
    // stretch, so three remain.
    ASSERT_TRUE(ParseRoute("distance_m,gradient_permille,speed_limit_kmh\n"
                           "# comments and blank lines are skipped\n"
                           "\n"
                           "0,0,80\r\n"
                           "2000, 10 ,60\n"
                           "8000,-5,+80\n",
                           "r.csv", route, error))
        << error;
    ASSERT_EQ(route.Stretches.size(), 3u);
    // The length is the distance of the last row, which still opens a stretch of its own.
    EXPECT_EQ(route.LengthM, 8000.0);
    EXPECT_EQ(route.Stretches[1].GradientPermille, 10.0);
    EXPECT_EQ(route.Stretches[1].SpeedLimitKmh, 60.0);
    EXPECT_EQ(route.Stretches[2].LineVoltageV, DefaultLineVoltageV);

    // The same route is filled again, so the earlier stretches have to go: were the new rows
    // appended, Stretches[1] would still be the row at 2000 m with the default voltage. A voltage
    // of 0 is a value in its own right and must not turn into the default.
    ASSERT_TRUE(ParseRoute("distance_m,gradient_permille,speed_limit_kmh,line_voltage_v\n0,0,120,3000\n500,0,120,0\n",
                           "v.csv", route, error))
        << error;
    EXPECT_EQ(route.Stretches[1].LineVoltageV, 0.0);

    // A row with a dwell is a stop at its distance; an empty dwell is none.
    ASSERT_TRUE(ParseRoute("distance_m,gradient_permille,speed_limit_kmh,line_voltage_v,stop_dwell_s\n"
                           "0,0,120,3000,\n2500,0,120,3000,45\n4000,5,80,3000,0\n6000,0,80,3000,\n",
                           "s.csv", route, error))
        << error;
    // Two stops from four rows: 45 s at 2500 m and 0 s at 4000 m. A dwell written as 0 is still a
    // stop; only the empty cells at 0 m and 6000 m make none.
    ASSERT_EQ(route.Stops.size(), 2u);
    EXPECT_EQ(route.Stops[0].PositionM, 2500.0);
    EXPECT_EQ(route.Stops[0].DwellS, 45.0);
    EXPECT_EQ(route.Stops[1].PositionM, 4000.0);
    EXPECT_EQ(route.Stops[1].DwellS, 0.0);
    EXPECT_EQ(route.Stretches[2].GradientPermille, 5.0);
}

// As a spreadsheet set to a language with decimal commas saves it: ";"
// between the fields and "," before the decimals (a point reads too).
TEST(RunRoute, ReadsSemicolonsAndDecimalCommasAsASpreadsheetSavesThem) {
    Route route;
    std::string error;
    // The text opens with a UTF-8 byte order mark, which must not become part of the first
    // column's name. The literal is split after it because a hex escape takes in every hex digit
    // that follows, and the d of distance_m is one.
    ASSERT_TRUE(ParseRoute("\xEF\xBB\xBF" "distance_m;gradient_permille;speed_limit_kmh;line_voltage_v;stop_dwell_s\r\n"
                           "0;0;80;3000;\r\n1000,5;-2,5;62,5;2900;30\r\n2000;1.5;80;3000;\r\n",
                           "sheet.csv", route, error))
        << error;
    ASSERT_EQ(route.Stretches.size(), 3u);
    // Exact comparison works here because 1000.5, -2.5 and 62.5 have exact binary forms.
    EXPECT_EQ(route.Stretches[1].StartM, 1000.5);
    EXPECT_EQ(route.Stretches[1].GradientPermille, -2.5);
    EXPECT_EQ(route.Stretches[1].SpeedLimitKmh, 62.5);
    EXPECT_EQ(route.Stretches[1].LineVoltageV, 2900.0);
    EXPECT_EQ(route.Stretches[2].GradientPermille, 1.5);
    ASSERT_EQ(route.Stops.size(), 1u);
    EXPECT_EQ(route.Stops[0].PositionM, 1000.5);
    EXPECT_EQ(route.Stops[0].DwellS, 30.0);
    EXPECT_EQ(route.LengthM, 2000.0);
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
    // Heights add up gradient times distance: flat to 1000 m, then 2000 m at 10 per mille up to 20
    // m, then 4 m down per kilometre, so 4000 m gives 16 and 9000 m gives 20 - 24 = -4. A distance
    // on a boundary belongs to the stretch that starts there (1000 m has limit 60). Before 0 the
    // first stretch holds with height 0, and past the last row the last stretch runs on.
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
        {"speed limit 0", header + "0,0,0\n", "route.csv:2: ", "at least 1 km/h, not 0 km/h"},
        {"negative speed limit", header + "0,0,-60\n", "route.csv:2: ", "at least 1 km/h"},
        {"speed limit of a thousandth", header + "0,0,80\n500,0,0.001\n", "route.csv:3: ",
         "the speed limit must be at least 1 km/h, not 0.001 km/h"},
        {"speed limit just below 1", header + "0,0,0.999\n", "route.csv:2: ", "at least 1 km/h"},
        {"CR-only line ends count lines", "distance_m,gradient_permille,speed_limit_kmh\r0,0,80\r\r500,0,8O\r",
         "route.csv:4: ", "\"8O\" is not a number"},
        {"CR LF is one line end", header + "0,0,80\r\n500,0,8O\r\n", "route.csv:3: ", "\"8O\""},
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
        // The separator is the header's; a row of the other one is named as such.
        {"a row of semicolons under commas", header + "0,0,80\n500;1,5;80\n", "route.csv:3: ",
         "separated by \";\", the header's by \",\""},
        {"a row of commas under semicolons", "distance_m;gradient_permille;speed_limit_kmh\n0;0;80\n500,1,80\n",
         "route.csv:3: ", "separated by \",\", the header's by \";\""},
        {"a value short of semicolons", "distance_m;gradient_permille;speed_limit_kmh\n0;0\n", "route.csv:2: ",
         "3 values separated by \";\""},
        {"a header of both", "distance_m;gradient_permille,speed_limit_kmh\n0;0;80\n", "route.csv:1: ", "header"},
        {"a decimal comma under commas", header + "0,1,5,80\n", "route.csv:2: ", "3 values separated by \",\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a filled route, since an empty one could not show whether a refused parse
        // had cleared it.
        Route route = DefaultRoute();
        std::string error;
        EXPECT_FALSE(ParseRoute(c.text, "route.csv", route, error));
        // rfind with position 0 can match only at the very start, so this checks a prefix: the
        // file and line must lead the message.
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
        EXPECT_NE(error.find(c.phrase), std::string::npos) << error;
        EXPECT_EQ(route.LengthM, DefaultRouteLengthM);  // the route given is left as it was
    }
}

TEST(RunRoute, LoadsOnlyRegularFilesAndSaysWhyInTheSystemsWords) {
    ChkTestDir dir;
    const std::string locked = dir.Directory() + "locked.csv";
    // Written before the mode is set to 0, which would keep an ordinary user from opening it for
    // writing.
    WriteText(locked, "distance_m,gradient_permille,speed_limit_kmh\n0,0,80\n");
    ::chmod(locked.c_str(), 0);
    const bool root = ::access(locked.c_str(), R_OK) == 0;  // root reads it all the same
    ::mkfifo((dir.Directory() + "pipe.csv").c_str(), 0600);
    struct Case {
        std::string File;
        const char* Words;
    };
    // Paths that differ from machine to machine are left out of the expected words, which is why
    // the check below searches for them anywhere in the message.
    std::vector<Case> cases = {
        {"/nonexistent/route.csv", "/nonexistent/route.csv: cannot open the route: No such file or directory"},
        {"/dev/null", "/dev/null: cannot open the route: it is a character device, not a file"},
        {ROLVEGA_FIXTURES, "cannot open the route: it is a folder, not a file"},
        // Never opened, so never waited on: nobody writes to this pipe.
        {dir.Directory() + "pipe.csv", "pipe.csv: cannot open the route: it is a named pipe, not a file"},
    };
    // Mode bits do not stop root from reading, so the load would succeed there and the case would
    // fail for no fault of the loader.
    if (!root) cases.push_back({locked, "locked.csv: cannot open the route: Permission denied"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        Route route;
        std::string error;
        EXPECT_FALSE(LoadRouteFile(c.File, route, error));
        EXPECT_NE(error.find(c.Words), std::string::npos) << error;
    }
    Route route;
    std::string error;
    // The counterpart to the refusals: an ordinary file does load. The name is joined on without a
    // separator, so the macro has to end in one.
    ASSERT_TRUE(LoadRouteFile(std::string(ROLVEGA_EXAMPLES) + "route_climb.csv", route, error)) << error;
    EXPECT_GT(route.LengthM, 0.0);
}

// Line ends as any editor saves them: LF, CR LF and the old CR alone read the same route.
TEST(RunRoute, ReadsEveryKindOfLineEnd) {
    // Six lines but three stretches. The empty line matters most for the CR ends, where it appears
    // as two CRs in a row that must not be taken as one end.
    const std::string rows[] = {"distance_m,gradient_permille,speed_limit_kmh", "# a comment", "0,0,80", "",
                                "1500,-4,60", "4000,2.5,100"};
    for (const char* end : {"\n", "\r\n", "\r"}) {
        // PrintToString writes the control characters as escapes, so a failure shows which line
        // end it was.
        SCOPED_TRACE(::testing::PrintToString(std::string(end)));
        std::string text;
        for (const std::string& row : rows) text += row + end;
        Route route;
        std::string error;
        ASSERT_TRUE(ParseRoute(text, "route.csv", route, error)) << error;
        ASSERT_EQ(route.Stretches.size(), 3u);
        EXPECT_EQ(route.Stretches[1].StartM, 1500.0);
        EXPECT_EQ(route.Stretches[1].GradientPermille, -4.0);
        EXPECT_EQ(route.Stretches[2].SpeedLimitKmh, 100.0);
        EXPECT_EQ(route.LengthM, 4000.0);
    }
}

// A route far beyond the old 1 MiB: 200,000 rows, read whole.
TEST(RunRoute, ReadsALongRouteFile) {
    ChkTestDir dir;
    std::string text = "distance_m,gradient_permille,speed_limit_kmh\n";
    // Distances rise by 5 m a row, as the parser demands, and gradients cycle from -3 to 3 so that
    // neighbouring rows differ.
    for (int i = 0; i < 200000; ++i) text += std::to_string(i * 5) + "," + std::to_string(i % 7 - 3) + ",80\n";
    // Keeps the text above 2 MiB (2 << 20 = 2,097,152 bytes), so shortening the rows cannot
    // quietly make this an ordinary file.
    ASSERT_GT(text.size(), std::size_t{2} << 20);
    WriteText(dir.Directory() + "long.csv", text);
    Route route;
    std::string error;
    ASSERT_TRUE(LoadRouteFile(dir.Directory() + "long.csv", route, error)) << error;
    EXPECT_EQ(route.Stretches.size(), 200000u);
    EXPECT_EQ(route.LengthM, 999995.0);
    // The last row proves that the end was read too: 199999 % 7 is 2, so the gradient is -1.
    EXPECT_EQ(route.Stretches[199999].GradientPermille, 199999 % 7 - 3);
}

}  // namespace
