// The sample vehicles shipped in examples/: each loads as the window loads it
// (Create with cab side 1, ReadCharacteristics, CheckAfterLoad with 1) with
// its documented outcome, and a handful of derived values come out right.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "mover/mover.h"

namespace {

// Holds the outcome of one load by value. LoadErrorCode and LinesRead are globals, so a test that
// loads again would otherwise lose the numbers of its earlier read.
struct Loaded {
    bool read = false;
    // False also when the read failed and the check was never run, so it tells something only
    // while read is true.
    bool checked = false;
    std::int32_t code = 0;
    std::int32_t lines = 0;
};

// Create has to come first: ReadCharacteristics is given only the folder, and finds the file
// through the type name that Create put in the vehicle. The folder macro is joined to names
// without a separator elsewhere in these tests, so it must end in one.
Loaded LoadSample(TMoverParameters& vehicle, const std::string& typeName, const std::string& name = "wagon") {
    Create(vehicle, Vector3{}, Vector3{}, 0.0, typeName, name, 0, "", 1);
    Loaded result;
    result.read = ReadCharacteristics(vehicle, ROLVEGA_EXAMPLES);
    // Both globals are copied before CheckAfterLoad runs, so the result describes the read alone,
    // whatever the check does.
    result.code = LoadErrorCode;
    result.lines = LinesRead;
    // The check is meant for a completely read vehicle, so a failed read skips it and leaves
    // checked at its default.
    if (result.read) result.checked = CheckAfterLoad(vehicle, 1);
    return result;
}

// Pi times 1000, the factor in the expected cylinder forces. For the electric locomotive: 0.1778 *
// 0.1778 * 1000 pi * 2.5 is about 248.29.
constexpr double kThousandPi = 3141.5926535897932386;

// Covers the broken sample as well, since its text is only looked at here and not loaded. A file
// that is absent or empty fails at the getline assertion, which ends the whole test, so the names
// after it are not tried.
TEST(Examples, EveryFileOpensWithACommentSayingWhatItIs) {
    for (const char* name : {"loco_ep3000", "shunter_dumb", "coach_passenger", "wagon_freight", "broken_vmax"}) {
        SCOPED_TRACE(name);
        std::ifstream file(std::string(ROLVEGA_EXAMPLES) + name + ".chk");
        std::string first;
        ASSERT_TRUE(std::getline(file, first));
        EXPECT_NE(first.find('/'), std::string::npos);
        EXPECT_NE(first.find("Rolvega sample vehicle"), std::string::npos);
    }
}

// Goes through the record section by section, with expected values worked out from the plain
// dimensions instead of copied from a run.
TEST(Examples, ElectricLocomotive) {
    TMoverParameters loco;
    // Passes its own vehicle name in place of the default "wagon"; the brake controller
    // expectation further down is about an occupied cab.
    const Loaded outcome = LoadSample(loco, "loco_ep3000", "lokomotywa");
    // An assertion, not an expectation: after a failed read the record is only partly filled, and
    // dozens of follow-on failures would hide the code and line printed here.
    ASSERT_TRUE(outcome.read) << "code " << outcome.code << " line " << outcome.lines;
    EXPECT_TRUE(outcome.checked);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.lines, 31);  // table rows are not counted

    EXPECT_EQ(loco.PoweredAxles, 4);
    EXPECT_EQ(loco.AxleCount, 4);
    EXPECT_DOUBLE_EQ(loco.Mass, 80000);
    EXPECT_DOUBLE_EQ(loco.CylinderForceFactor, 0.1778 * 0.1778 * kThousandPi * 2.5);
    EXPECT_DOUBLE_EQ(loco.CylinderVolume, 0.1778 * 0.1778 * Pi * 0.2);
    // Built on the volume checked just above: about 0.01986 * 0.5 * 10 gives 0.0993. If the volume
    // is wrong, look at that line first.
    EXPECT_DOUBLE_EQ(loco.AirStore, loco.CylinderVolume * 0.5 * 10);
    EXPECT_DOUBLE_EQ(loco.PipePressure, 0.5);
    EXPECT_EQ(loco.BrakeCtrlSetting, 0);  // an occupied cab keeps its brake controller
    EXPECT_DOUBLE_EQ(loco.BrakeStepTable[6].Value2, 0.0);
    // The table is indexed by brake position and these start at -1, so a change to its storage
    // must keep negative indices working.
    EXPECT_EQ(loco.BrakeStepTable[-1].RowBrakeSystem, BrakeSystemPneumatic);

    EXPECT_EQ(loco.EngineType, EngineElectricSeriesMotor);
    EXPECT_EQ(loco.TransDriving, 18);
    EXPECT_EQ(loco.TransDriven, 79);
    // The literals are doubles on purpose of the arithmetic: 79 / 18 in integers would be 4, not
    // about 4.389.
    EXPECT_DOUBLE_EQ(loco.TransmissionRatio, 79.0 / 18.0);
    EXPECT_DOUBLE_EQ(loco.nmax, 40.0);
    EXPECT_EQ(loco.IminSelected, 400);
    EXPECT_EQ(loco.ImaxSelected, 700);
    EXPECT_EQ(loco.ImaxHi, 850);

    EXPECT_EQ(loco.MCPN, 36);
    EXPECT_EQ(loco.SCPN, 4);
    EXPECT_EQ(loco.RListLast, 36);
    // Branches times motors in series is the number of motors in use, and it has to agree with the
    // 4 powered axles; the post-load check refuses a vehicle where the two differ.
    EXPECT_EQ(loco.RList[1].Branches * loco.RList[1].SeriesMotors, 4);
    EXPECT_DOUBLE_EQ(loco.RList[22].Resistance, 0.0);  // last series step
    EXPECT_EQ(loco.RList[23].Branches, 2);             // first parallel step
    EXPECT_DOUBLE_EQ(loco.RList[36].Resistance, 0.0);
    EXPECT_DOUBLE_EQ(loco.MotorParamTable[4].EmfSatCurrent, 1000);
    EXPECT_EQ(loco.MotorParamTable[4].AutoStep, 1);
    EXPECT_EQ(loco.RVent, RVentAutomatic);
    EXPECT_DOUBLE_EQ(loco.RVentnmax, 30.0);
    EXPECT_FALSE(loco.AutoRelayOn);  // "Optional" relaying starts switched off

    EXPECT_EQ(loco.EngineSupply.SupplyKind, SourceCurrentCollector);
    EXPECT_EQ(loco.EngineSupply.CollectorsNo, 2);
    EXPECT_DOUBLE_EQ(loco.EngineSupply.MaxVoltage, 4000);
    EXPECT_EQ(loco.SystemSupply.SupplyKind, SourceInternal);
    EXPECT_EQ(loco.LightingSupply.SupplyKind, SourceTransducer);
    EXPECT_EQ(loco.AltLightingSupply.SupplyKind, SourceAccu);
    EXPECT_EQ(loco.HeatingSupply.SupplyKind, SourceTransducer);
    // Compares the whole set of flags, so an extra flag fails the test just as a lost one does.
    EXPECT_EQ(loco.Security.AwareSystem, AwareActive | AwareCabSignal);
    EXPECT_EQ(loco.CouplerPair[1].CouplerKind, CouplerScrew);
    EXPECT_DOUBLE_EQ(loco.CouplerPair[1].kC, 5000000);
}

// A two-axle vehicle with the simplest engine kind. The cylinder force here is 0.127 * 0.127 *
// 1000 pi * 2, about 101.34.
TEST(Examples, DumbShunter) {
    TMoverParameters shunter;
    const Loaded outcome = LoadSample(shunter, "shunter_dumb");
    ASSERT_TRUE(outcome.read) << "code " << outcome.code << " line " << outcome.lines;
    EXPECT_TRUE(outcome.checked);
    EXPECT_EQ(outcome.lines, 14);

    EXPECT_EQ(shunter.PoweredAxles, 2);
    EXPECT_EQ(shunter.AxleCount, 2);
    EXPECT_DOUBLE_EQ(shunter.CylinderForceFactor, 0.127 * 0.127 * kThousandPi * 2);
    EXPECT_EQ(shunter.EngineType, EngineDumb);
    EXPECT_DOUBLE_EQ(shunter.Ftmax, 70000);
    EXPECT_DOUBLE_EQ(shunter.TransmissionRatio, 1.0);  // a dumb engine reads no transmission
    EXPECT_EQ(shunter.MCPN, 5);
    EXPECT_TRUE(shunter.AutoRelayOn);
    EXPECT_DOUBLE_EQ(shunter.SandLeft, 200);
    EXPECT_EQ(shunter.EngineSupply.SupplyKind, SourceGenerator);
    EXPECT_EQ(shunter.EngineSupply.GeneratorEngine, EngineDieselEngine);
    EXPECT_EQ(shunter.LightingSupply.SupplyKind, SourceAccu);
    EXPECT_EQ(shunter.LightingSupply.RS, SourceGenerator);
    // Both ends must carry the same coupler data; the trace names the side that differs.
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE("coupler " + std::to_string(side));
        EXPECT_EQ(shunter.CouplerPair[side].CouplerKind, CouplerBare);
        EXPECT_DOUBLE_EQ(shunter.CouplerPair[side].kC, 5000000);
        EXPECT_DOUBLE_EQ(shunter.CouplerPair[side].FmaxB, 500000);
    }
}

// Unlike the shunter, this vehicle has a different coupler at each end, so a reader that copied
// one end over the other would fail here.
TEST(Examples, PassengerCoach) {
    TMoverParameters coach;
    const Loaded outcome = LoadSample(coach, "coach_passenger");
    ASSERT_TRUE(outcome.read) << "code " << outcome.code << " line " << outcome.lines;
    EXPECT_TRUE(outcome.checked);
    EXPECT_EQ(outcome.lines, 15);

    EXPECT_EQ(coach.PoweredAxles, 0);
    EXPECT_EQ(coach.AxleCount, 4);
    EXPECT_EQ(coach.LoadAccepted, "passengers");
    EXPECT_EQ(coach.MaxLoad, 80);
    EXPECT_DOUBLE_EQ(coach.UnLoadSpeed, 6);
    EXPECT_DOUBLE_EQ(coach.CylinderForceFactor, 0.1778 * 0.1778 * kThousandPi * 2);
    EXPECT_EQ(coach.CouplerPair[0].CouplerKind, CouplerScrew);
    EXPECT_EQ(coach.CouplerPair[1].CouplerKind, CouplerArticulated);
    EXPECT_DOUBLE_EQ(coach.CouplerPair[1].FmaxC, 2000000);
    EXPECT_EQ(coach.LightingSupply.GeneratorEngine, EngineWheelsDriven);
    EXPECT_EQ(coach.AltLightingSupply.SupplyKind, SourceAccu);
    EXPECT_EQ(coach.HeatingSupply.PowerTrans, PowerElectric);
    EXPECT_DOUBLE_EQ(coach.HeatingSupply.MaxVoltage, 3000);
    EXPECT_EQ(coach.AltHeatingSupply.PowerTrans, PowerSteam);
    EXPECT_DOUBLE_EQ(coach.AltHeatingSupply.SteamPress, 0.4);
    EXPECT_EQ(coach.EngineSupply.SupplyKind, SourceNotDefined);
    EXPECT_EQ(coach.SystemSupply.SupplyKind, SourceAccu);

    // The accepted list is kept in lower case, so the cargo kind must be too.
    TMoverParameters boarded;
    // Cargo is given to Create, before the file is read, so only the check after the read can
    // compare it with the accepted list. Here 50 passengers are within the limit of 80 and stay
    // aboard.
    Create(boarded, Vector3{}, Vector3{}, 0.0, "coach_passenger", "wagon", 50, "passengers", 1);
    ASSERT_TRUE(ReadCharacteristics(boarded, ROLVEGA_EXAMPLES));
    EXPECT_TRUE(CheckAfterLoad(boarded, 1));
    EXPECT_EQ(boarded.CargoAmount, 50);
    // The same object is set up afresh with only the capital letter changed. The read still
    // succeeds; it is the check that refuses the cargo and leaves the amount at 0.
    Create(boarded, Vector3{}, Vector3{}, 0.0, "coach_passenger", "wagon", 50, "Passengers", 1);
    ASSERT_TRUE(ReadCharacteristics(boarded, ROLVEGA_EXAMPLES));
    EXPECT_FALSE(CheckAfterLoad(boarded, 1));
    EXPECT_EQ(boarded.CargoAmount, 0);
}

// The cylinder force is 0.203 * 0.203 * 1000 pi * 4, about 517.85.
TEST(Examples, FreightWagon) {
    TMoverParameters wagon;
    const Loaded outcome = LoadSample(wagon, "wagon_freight");
    ASSERT_TRUE(outcome.read) << "code " << outcome.code << " line " << outcome.lines;
    EXPECT_TRUE(outcome.checked);
    EXPECT_EQ(outcome.lines, 9);

    EXPECT_EQ(wagon.PoweredAxles, 0);
    EXPECT_EQ(wagon.AxleCount, 4);
    EXPECT_EQ(wagon.BearingType, BearingPlain);
    // The unit is compared letter for letter with the text in the sample, so the two spellings can
    // only change together.
    EXPECT_EQ(wagon.LoadQ, "tonns");
    EXPECT_EQ(wagon.LoadAccepted, "coal,sand,gravel");
    EXPECT_EQ(wagon.MaxLoad, 58);
    EXPECT_DOUBLE_EQ(wagon.CylinderForceFactor, 0.203 * 0.203 * kThousandPi * 4);
    EXPECT_EQ(wagon.CouplerPair[0].CouplerKind, CouplerScrew);
    EXPECT_DOUBLE_EQ(wagon.CouplerPair[1].kB, 5000000);  // "BuffCoupl." serves both ends
    EXPECT_EQ(wagon.EngineType, EngineNone);
}

// The line count stays at the line that failed, 4, because reading stops there. The code 3 is the
// position of the first character of the value that does not fit a number.
TEST(Examples, BrokenFileStopsAtTheMalformedSpeed) {
    TMoverParameters broken;
    const Loaded outcome = LoadSample(broken, "broken_vmax");
    EXPECT_FALSE(outcome.read);
    EXPECT_EQ(outcome.code, 3);
    EXPECT_EQ(outcome.lines, 4);
}

}  // namespace
