// Create on a new record and on a record that already holds a loaded vehicle.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "mover/mover.h"

namespace {

// The six components all differ, so a swapped axis or a mix-up of the two vectors fails the checks
// in ExpectCreateDefaults. They are also exact in binary, which is why those checks can use
// EXPECT_EQ.
const Vector3 Here{12.0, -3.5, 0.25};
const Vector3 Aux{1.0, 2.0, 3.0};

// The arguments here and the expected values in ExpectCreateDefaults are a pair: the type name,
// name, cargo amount 5, cargo kind, cab side -1 and the default speed are all written out again
// there. Change one side and the other must follow. The default speed is negative so that the sign
// of Velocity and the absolute SpeedKmh are both exercised.
void CreateDefault(TMoverParameters& vehicle, double speedKmh = -36.0) {
    Create(vehicle, Here, Aux, speedKmh, "EU07", "lokomotywa", 5, "coal", -1);
}

// A power supply with every member non-zero.
PowerSourceParams FilledSupply(double base) {
    // The numeric offsets run from 1 to 9 and callers pass bases ten apart, so no number repeats
    // between supplies: base 10 gives 11 to 19, base 20 gives 21 to 29. A value copied from the
    // wrong member or the wrong supply therefore shows up. The kinds and CollectorsNo are the same
    // for every base.
    PowerSourceParams s;
    s.MaxVoltage = base + 1;
    s.MaxCurrent = base + 2;
    s.IntR = base + 3;
    s.SupplyKind = SourceCurrentCollector;
    s.PowerType = PowerElectric;
    s.TransducerInputV = base + 4;
    s.GeneratorEngine = EngineDieselEngine;
    s.Cap = base + 5;
    s.RS = SourceGenerator;
    s.CollectorsNo = 2;
    s.MinH = base + 6;
    s.MaxH = base + 7;
    s.CSW = base + 8;
    s.PowerTrans = PowerSteam;
    s.SteamPress = base + 9;
    return s;
}

// Compares member by member with non-fatal checks, so one run reports every difference. A member
// added to PowerSourceParams goes unchecked until it is added both here and in FilledSupply.
void ExpectSameSupply(const PowerSourceParams& a, const PowerSourceParams& b) {
    EXPECT_EQ(a.MaxVoltage, b.MaxVoltage);
    EXPECT_EQ(a.MaxCurrent, b.MaxCurrent);
    EXPECT_EQ(a.IntR, b.IntR);
    EXPECT_EQ(a.SupplyKind, b.SupplyKind);
    EXPECT_EQ(a.PowerType, b.PowerType);
    EXPECT_EQ(a.TransducerInputV, b.TransducerInputV);
    EXPECT_EQ(a.GeneratorEngine, b.GeneratorEngine);
    EXPECT_EQ(a.Cap, b.Cap);
    EXPECT_EQ(a.RS, b.RS);
    EXPECT_EQ(a.CollectorsNo, b.CollectorsNo);
    EXPECT_EQ(a.MinH, b.MinH);
    EXPECT_EQ(a.MaxH, b.MaxH);
    EXPECT_EQ(a.CSW, b.CSW);
    EXPECT_EQ(a.PowerTrans, b.PowerTrans);
    EXPECT_EQ(a.SteamPress, b.SteamPress);
}

// A record as a load and some running leave it: every member non-zero.
std::unique_ptr<TMoverParameters> LoadedVehicle(VehicleSlot* neighbour) {
    // The record lives on the heap and the caller owns it. The neighbour pointer is only stored in
    // the couplers, not owned, so the slot it points to should outlive the record.
    auto v = std::make_unique<TMoverParameters>();
    v->CharacteristicsPath = "/data/SM42.chk";
    v->CategoryCode = CategoryRoad;
    v->TypeName = "SM42";
    v->EngineType = EngineElectricSeriesMotor;
    // A different base for each of the six supplies keeps their numbers apart. Create resets part
    // of the last four and leaves the first two alone, and the tests check both halves.
    v->EngineSupply = FilledSupply(10);
    v->SystemSupply = FilledSupply(20);
    v->HeatingSupply = FilledSupply(30);
    v->AltHeatingSupply = FilledSupply(40);
    v->LightingSupply = FilledSupply(50);
    v->AltLightingSupply = FilledSupply(60);
    v->Vmax = 90;
    v->Mass = 72000;
    v->Power = 800;
    v->HeatingP = 30;
    v->LightP = 2;
    v->Dimensions = {3.1, 14.2, 4.3};
    v->Cx = 0.4;
    v->WheelDia = 1.1;
    // This width is what TrackData.Gauge must equal after Create. The number 1.435 does not occur
    // in the TrackData values set further down, so finding it in the gauge proves it came from
    // here.
    v->TrackWidth = 1.435;
    v->AIM = 2500;
    v->AxleLayout = "Bo'Bo'";
    v->PoweredAxles = 4;
    v->AxleCount = 4;
    v->BearingType = BearingRoll;
    v->Ad = 0.5;
    v->Bd = 0.6;
    v->NBpA = 4;
    v->SandCap = 500;
    v->BrakeSystem = BrakeSystemPneumatic;
    v->BrakeType = BrakeTypeKnorr;
    v->LocalBrake = LocalBrakeManual;
    // The table takes negative row numbers, so the loop runs between the named bounds instead of
    // from zero. Adding a fraction to a whole row number can never give 0 or -1, the values Create
    // writes: row -2 holds about -1.9, -1.8 and -1.7, row 0 holds 0.1, 0.2 and 0.3.
    for (int row = BrakeStepFirst; row <= BrakeStepLast; ++row) {
        v->BrakeStepTable[row] = {row + 0.1, row + 0.2, row + 0.3, BrakeSystemElectroPneumatic};
    }
    v->ASB = AsbAutomatic;
    v->MBF = 30;
    v->MaxBP = 3.8;
    v->CylinderForceFactor = 99;
    v->HiPP = 5;
    v->LoPP = 3.5;
    v->PipePressureSpan = 1.5;
    v->CylinderVolume = 0.02;
    v->Vv = 0.3;
    v->BCN = 8;
    v->BCR = 0.15;
    v->BCD = 0.2;
    v->BCM = 2;
    v->MinCP = 6.5;
    v->MaxCP = 8;
    v->CompressorSpeed = 0.02;
    // Entries are used from index 1, giving 10, 20, 30 and 40; the comparison after Create covers
    // the same four.
    for (int i = 1; i <= 4; ++i) v->BDelay[i] = 10.0 * i;
    v->BCPN = 6;
    v->MCPN = 43;
    v->SCPN = 6;
    v->Security = {AwareActive | AwareCabSignal, 60, 5, 10, 1, 3.5, 7, 8};
    // The codes start at row + 1 so that row 0 is non-zero too. That row matters because Create
    // leaves it alone: it holds 1, 1.5, 2, 1, 1 and must still do so afterwards.
    for (std::size_t row = 0; row < v->RList.size(); ++row) {
        const auto b = static_cast<std::uint8_t>(row + 1);
        v->RList[row] = {b, 1.5 + static_cast<double>(row), 2, b, 1};
    }
    v->RListLast = 43;
    for (std::size_t row = 0; row < v->MotorParamTable.size(); ++row) {
        v->MotorParamTable[row] = {1.0 + static_cast<double>(row), 200, 0.5, 300, 1};
    }
    v->TransDriving = 15;
    v->TransDriven = 79;
    // About 5.27. Create puts the ratio back to 1.0 but keeps the 15 and 79 it was worked out
    // from, so the three are checked in different places.
    v->TransmissionRatio = 79.0 / 15.0;
    v->Volt = 3000;
    v->WindingRes = 0.1;
    v->CircuitRes = 0.2;
    v->IminLo = 300;
    v->IminHi = 400;
    v->ImaxLo = 750;
    v->ImaxHi = 800;
    v->nmax = 40;
    v->IniCDelay = 1;
    v->SCDelay = 2;
    v->AutoRelay = AutoRelayOptional;
    v->CoupledCtrl = CoupledCtrlYes;
    v->DynamicBrakeType = DynamicBrakeReversal;
    v->RVent = RVentAutomatic;
    v->RVentnmax = 20;
    v->RVentCutOff = 0.3;
    v->Ftmax = 300000;
    v->MaxLoad = 60;
    v->LoadAccepted = "coal,sand";
    v->LoadQ = "tonns";
    v->OverLoadFactor = 1.2;
    v->LoadSpeed = 10;
    v->UnLoadSpeed = 20;
    v->Position = {100, 200, 300};
    v->AuxVector = {4, 5, 6};
    v->Name = "old";
    // Both couplers get the same neighbour and a set of link bits, so the reset has a real
    // connection to clear on each side. The values are positional and depend on the member order
    // of CouplerParams.
    for (CouplerParams& c : v->CouplerPair) {
        c = {5e6, 6e6, 0.7, 0.2, 2e6, 0.3, 3e6, CouplerAutomatic, 1 | LinkPassesCommands, neighbour, 1234, -0.05, true};
    }
    v->LinkIdleSteps = 17;
    v->ProtectionEvent = true;
    v->CueBits = CueHard | CueMainSwitchOff;
    // The two speeds agree, since 20 m/s times 3.6 is 72 km/h, and both differ from the -10 and 36
    // that CreateDefault must leave.
    v->Velocity = 20;
    v->SpeedKmh = 72;
    v->WheelRps = 5.5;
    v->PowerDrawn = 700;
    v->BrakingForce = 1000;
    v->ResistanceForce = 2000;
    v->DrivingForce = 3000;
    v->RetardingForce = 3000;
    v->NetForce = 100;
    v->ShoeForce = 50;
    v->WheelSlip = true;
    v->SandingOn = true;
    v->SandLeft = 321;
    v->CylinderPressure = 3.1;
    v->PipePressure = 4.9;
    v->AirStore = 0.7;
    v->ReservoirAir = 0.8;
    v->LocalBrakePressure = 1.1;
    v->BrakeCtrlSetting = 3;
    v->HandBrakeSetting = 7;
    v->EmergencyBrakeOn = true;
    v->DynamicBrakeOn = true;
    v->DamageBits = DamageMotor | DamageNoMainSwitch;
    v->PendingCommand = {"MainCtrl", 3, 4, {7, 8, 9}};
    v->TrackGeometry = {1, 2, 3, 4};
    // The track category differs both from the vehicle's own CategoryRoad and from the
    // CategoryTrain expected after Create, so keeping the old value or copying the vehicle's
    // earlier category would each be noticed.
    v->TrackData = {1.0, 0.3, CategoryShip, 1, 2, 3};
    v->MainSwitchOn = true;
    v->MainControllerPosition = 12;
    v->SecondaryControllerPosition = 2;
    v->DirectionLever = 1;
    v->CabSide = 1;
    v->SwitchingTimer = 9;
    v->LineVoltage = 3000;
    v->MotorRevs = 30;
    v->MotorCurrentNow = 500;
    v->TotalCurrent = 1000;
    v->MotorTorqueNow = 4000;
    v->AxleTorque = 5000;
    v->WheelForce = 6000;
    v->TractiveForce = 7000;
    v->IminSelected = 300;
    v->ImaxSelected = 750;
    v->MotorVoltage = 1500;
    v->MainPositionReached = 11;
    v->SecondaryPositionReached = 1;
    v->CurrentBlocked = true;
    v->MotorTimer = 8;
    v->AutoRelayOn = true;
    v->OverloadTripped = true;
    v->ResistorsActive = true;
    v->FanRevs = 12;
    v->DrivenForce = 13;
    v->DrivenTimer = 14;
    v->DrivenCount = 15;
    v->PhaseAngle = 2.5;
    v->CargoAmount = 40;
    v->CargoKind = "sand";
    v->CargoTransfer = 1;
    v->CargoTimer = 0.5;
    return v;
}

// The members Create assigns, with the values it gives them (the arguments
// of CreateDefault); shared by the new and the re-initialised record.
void ExpectCreateDefaults(const TMoverParameters& v) {
    // Many of these expected values are zero, which a new record may hold anyway. Running the same
    // checks on the record from LoadedVehicle is what shows that Create really writes them.
    // Members that Create keeps must stay out of this function, because their values differ
    // between the two records.
    EXPECT_EQ(v.CategoryCode, CategoryTrain);
    EXPECT_EQ(v.EngineType, EngineNone);
    // Starts at 1 because Create does not touch row 0; the callers check that row themselves.
    // SCOPED_TRACE adds the row number to any failure inside the loop.
    for (int row = 1; row <= RListLastRow; ++row) {
        SCOPED_TRACE("RList row " + std::to_string(row));
        const RListEntry& e = v.RList[static_cast<std::size_t>(row)];
        EXPECT_EQ(e.RelayCode, 0);
        EXPECT_EQ(e.Resistance, 0.0);
        EXPECT_EQ(e.Branches, 0);
        EXPECT_EQ(e.SeriesMotors, 0);
        EXPECT_EQ(e.AutoStep, 0);
    }
    EXPECT_EQ(v.WheelDia, 1.0);
    EXPECT_EQ(v.BCPN, 0);
    // Row -2 is the exception in the brake table, with -1 in its first two values. The rows from
    // -1 up are all zero, so they get a loop of their own.
    EXPECT_EQ(v.BrakeStepTable[-2].Value1, -1.0);
    EXPECT_EQ(v.BrakeStepTable[-2].Value2, -1.0);
    EXPECT_EQ(v.BrakeStepTable[-2].Value3, 0.0);
    for (int row = -1; row <= BrakeStepLast; ++row) {
        SCOPED_TRACE("brake row " + std::to_string(row));
        EXPECT_EQ(v.BrakeStepTable[row].Value1, 0.0);
        EXPECT_EQ(v.BrakeStepTable[row].Value2, 0.0);
        EXPECT_EQ(v.BrakeStepTable[row].Value3, 0.0);
    }
    EXPECT_EQ(v.TransmissionRatio, 1.0);
    EXPECT_EQ(v.NBpA, 0);
    EXPECT_EQ(v.DynamicBrakeType, DynamicBrakeNone);
    EXPECT_EQ(v.ASB, AsbNone);
    EXPECT_EQ(v.AutoRelay, AutoRelayNo);
    // An uncoupled side still has non-zero stiffness and limits: 1.0, 0.1 and 1000. The members
    // beta and Gap are left out because Create does not set them.
    for (const CouplerParams& c : v.CouplerPair) {
        EXPECT_EQ(c.CouplerKind, CouplerNone);
        EXPECT_EQ(c.kB, 1.0);
        EXPECT_EQ(c.kC, 1.0);
        EXPECT_EQ(c.DmaxB, 0.1);
        EXPECT_EQ(c.FmaxB, 1000.0);
        EXPECT_EQ(c.DmaxC, 0.1);
        EXPECT_EQ(c.FmaxC, 1000.0);
        EXPECT_EQ(c.LinkBits, 0);
        EXPECT_EQ(c.Neighbour, nullptr);
        EXPECT_EQ(c.LinkForce, 0.0);
        EXPECT_FALSE(c.Overstressed);
    }
    EXPECT_EQ(v.Power, 0.0);
    EXPECT_EQ(v.MaxLoad, 0);
    EXPECT_EQ(v.LoadAccepted, "");
    EXPECT_EQ(v.LoadSpeed, 0.0);
    EXPECT_EQ(v.UnLoadSpeed, 0.0);
    EXPECT_EQ(v.HeatingP, 0.0);
    EXPECT_EQ(v.LightP, 0.0);
    // EngineSupply and SystemSupply are not in the list since Create leaves them alone. For these
    // four it sets just the eight members checked here, and IntR becomes 0.001, not zero.
    for (const PowerSourceParams* s : {&v.HeatingSupply, &v.AltHeatingSupply, &v.LightingSupply, &v.AltLightingSupply}) {
        EXPECT_EQ(s->MaxVoltage, 0.0);
        EXPECT_EQ(s->MaxCurrent, 0.0);
        EXPECT_EQ(s->IntR, 0.001);
        EXPECT_EQ(s->SupplyKind, SourceNotDefined);
        EXPECT_EQ(s->PowerType, PowerNone);
        EXPECT_EQ(s->GeneratorEngine, EngineNone);
        EXPECT_EQ(s->CollectorsNo, 0);
        EXPECT_EQ(s->PowerTrans, PowerNone);
    }
    EXPECT_EQ(v.TypeName, "EU07");
    EXPECT_EQ(v.HiPP, 0.0);
    EXPECT_EQ(v.LoPP, 0.0);
    EXPECT_EQ(v.PipePressureSpan, 0.0);
    EXPECT_EQ(v.BCN, 0);
    EXPECT_EQ(v.BCR, 0.0);
    EXPECT_EQ(v.BCD, 0.0);
    // One of the few brake values whose default is not zero, so a blanket clearing of the record
    // would not meet these checks.
    EXPECT_EQ(v.BCM, 1.0);
    EXPECT_EQ(v.Vv, 0.0);
    EXPECT_EQ(v.CylinderVolume, 0.0);
    EXPECT_EQ(v.Position.X, Here.X);
    EXPECT_EQ(v.Position.Y, Here.Y);
    EXPECT_EQ(v.Position.Z, Here.Z);
    EXPECT_EQ(v.AuxVector.X, Aux.X);
    EXPECT_EQ(v.AuxVector.Y, Aux.Y);
    EXPECT_EQ(v.AuxVector.Z, Aux.Z);
    EXPECT_EQ(v.LinkIdleSteps, 0);
    EXPECT_EQ(v.BrakeCtrlSetting, 0);
    EXPECT_FALSE(v.EmergencyBrakeOn);
    EXPECT_EQ(v.MainControllerPosition, 0);
    EXPECT_EQ(v.SecondaryControllerPosition, 0);
    EXPECT_EQ(v.MainPositionReached, 0);
    EXPECT_EQ(v.SecondaryPositionReached, 0);
    EXPECT_FALSE(v.MainSwitchOn);
    EXPECT_EQ(v.DirectionLever, 0);
    // This is the last argument of CreateDefault, not a fixed default; the loaded record holds 1
    // before the call.
    EXPECT_EQ(v.CabSide, -1);
    EXPECT_FALSE(v.WheelSlip);
    EXPECT_FALSE(v.SandingOn);
    EXPECT_FALSE(v.OverloadTripped);
    EXPECT_FALSE(v.ResistorsActive);
    EXPECT_EQ(v.FanRevs, 0.0);
    EXPECT_EQ(v.MotorRevs, 0.0);
    EXPECT_EQ(v.TotalCurrent, 0.0);
    EXPECT_EQ(v.PowerDrawn, 0.0);
    EXPECT_EQ(v.CylinderPressure, 0.0);
    EXPECT_EQ(v.LocalBrakePressure, 0.0);
    EXPECT_FALSE(v.DynamicBrakeOn);
    EXPECT_EQ(v.BrakeSystem, BrakeSystemNone);
    EXPECT_EQ(v.BrakeType, BrakeTypeNone);
    EXPECT_EQ(v.TractiveForce, 0.0);
    EXPECT_EQ(v.ResistanceForce, 0.0);
    EXPECT_EQ(v.BrakingForce, 0.0);
    EXPECT_EQ(v.NetForce, 0.0);
    EXPECT_EQ(v.RetardingForce, 0.0);
    EXPECT_EQ(v.DrivingForce, 0.0);
    EXPECT_FALSE(v.ProtectionEvent);
    EXPECT_EQ(v.CueBits, 0);
    EXPECT_EQ(v.SpeedKmh, 36.0);
    // -36 km/h divided by 3.6 is -10 m/s. The division may round, so this check allows a few units
    // in the last place, while SpeedKmh is the plain absolute value and is compared exactly.
    EXPECT_DOUBLE_EQ(v.Velocity, -10.0);
    EXPECT_EQ(v.SwitchingTimer, 0.0);
    EXPECT_EQ(v.MotorTimer, 0.0);
    EXPECT_EQ(v.DrivenForce, 0.0);
    EXPECT_EQ(v.DrivenTimer, 0.0);
    EXPECT_EQ(v.DrivenCount, 0);
    EXPECT_EQ(v.PhaseAngle, 1.5);
    EXPECT_EQ(v.TrackGeometry.GeometryA, 0.0);
    EXPECT_EQ(v.TrackGeometry.GeometryLength, 100.0);
    EXPECT_EQ(v.TrackGeometry.GeometryRise, 0.0);
    EXPECT_EQ(v.TrackGeometry.GeometryD, 0.0);
    // Gauge is missing from the track checks because it follows TrackWidth, which Create keeps:
    // each test checks the gauge for its own record.
    EXPECT_EQ(v.TrackData.TrackCategory, CategoryTrain);
    EXPECT_EQ(v.TrackData.Friction, 0.15);
    EXPECT_EQ(v.TrackData.TrackCode1, 20);
    EXPECT_EQ(v.TrackData.TrackCode2, 0);
    EXPECT_EQ(v.TrackData.TrackExtra, 100.0);
    EXPECT_EQ(v.LineVoltage, 0.0);
    EXPECT_EQ(v.PendingCommand.CommandText, "");
    EXPECT_EQ(v.PendingCommand.Param1, 0.0);
    EXPECT_EQ(v.PendingCommand.Param2, 0.0);
    EXPECT_EQ(v.PendingCommand.Place.X, 0.0);
    EXPECT_EQ(v.PendingCommand.Place.Y, 0.0);
    EXPECT_EQ(v.PendingCommand.Place.Z, 0.0);
    // CabSignalTimer is the one Security member not checked here, because Create keeps its old
    // value.
    EXPECT_EQ(v.Security.AwareSystem, 0);
    EXPECT_EQ(v.Security.AwareDelay, -1.0);
    EXPECT_EQ(v.Security.SoundSignalDelay, -1.0);
    EXPECT_EQ(v.Security.EmergencyBrakeDelay, -1.0);
    EXPECT_EQ(v.Security.SecurityStatus, 0);
    EXPECT_EQ(v.Security.CabSignalValue1, -1);
    EXPECT_EQ(v.Security.CabSignalValue2, -1);
    EXPECT_EQ(v.CargoKind, "coal");
    EXPECT_EQ(v.CargoAmount, 5);
    EXPECT_EQ(v.CargoTransfer, 0);
    EXPECT_EQ(v.CargoTimer, 0.0);
    EXPECT_EQ(v.Name, "lokomotywa");
}

// make_unique value-initialises the record, so members that Create does not write can be expected
// to be zero. The gauge is zero as well, since it is taken from a TrackWidth that has not been set
// yet.
TEST(Create, NewRecordGetsTheDefaults) {
    auto v = std::make_unique<TMoverParameters>();
    CreateDefault(*v);
    ExpectCreateDefaults(*v);
    // Members Create leaves alone stay as a new record has them.
    EXPECT_EQ(v->TrackData.Gauge, 0.0);
    EXPECT_EQ(v->RList[0].Resistance, 0.0);
    EXPECT_EQ(v->CouplerPair[0].beta, 0.0);
    EXPECT_EQ(v->CouplerPair[1].Gap, 0.0);
    EXPECT_EQ(v->Security.CabSignalTimer, 0.0);
    // Zero here, against 0.001 in the four supplies that Create resets, shows that these two
    // supplies are not part of that reset.
    EXPECT_EQ(v->EngineSupply.IntR, 0.0);
    EXPECT_EQ(v->SystemSupply.IntR, 0.0);
    EXPECT_EQ(v->Mass, 0.0);
}

TEST(Create, SpeedGivesSignedVelocityAndAbsoluteKmh) {
    struct Case {
        double kmh;
        double velocity;
        double speedKmh;
    };
    // Velocity is the speed divided by 3.6 with its sign, so 72 gives 20. In the last case
    // negative zero compares equal to zero, so either sign of zero is accepted.
    const Case cases[] = {{-36.0, -10.0, 36.0}, {72.0, 20.0, 72.0}, {0.0, 0.0, 0.0}, {-0.0, 0.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kmh);
        // A new record for each case keeps one speed from hiding behind the result of the one
        // before.
        TMoverParameters v;
        CreateDefault(v, c.kmh);
        EXPECT_DOUBLE_EQ(v.Velocity, c.velocity);
        EXPECT_EQ(v.SpeedKmh, c.speedKmh);
    }
}

TEST(Create, ReinitialisedRecordResetsTheDefaultsAndKeepsTheRest) {
    // Declared before the vehicle so that it is destroyed after it; both couplers of the vehicle
    // point at this slot until Create clears them.
    VehicleSlot other = std::make_unique<TMoverParameters>();
    auto v = LoadedVehicle(&other);
    // The copy has to be taken before Create runs, because it is the reference for every kept
    // member below. Copying a coupler copies just the pointer to the neighbour.
    const TMoverParameters before = *v;
    CreateDefault(*v);
    ExpectCreateDefaults(*v);

    // Track data: the category is the train's again, the gauge the earlier track width.
    EXPECT_EQ(v->TrackData.Gauge, 1.435);

    // Members Create does not set keep the loaded vehicle's values.
    EXPECT_EQ(v->CharacteristicsPath, before.CharacteristicsPath);
    ExpectSameSupply(v->EngineSupply, before.EngineSupply);
    ExpectSameSupply(v->SystemSupply, before.SystemSupply);
    // The two arrays must list the supplies in the same order, as they are compared by index. The
    // seven members checked in the loop are the ones that ExpectCreateDefaults skips, so together
    // they cover all fifteen that FilledSupply sets.
    const PowerSourceParams* const reset[] = {&v->HeatingSupply, &v->AltHeatingSupply, &v->LightingSupply,
                                              &v->AltLightingSupply};
    const PowerSourceParams* const old[] = {&before.HeatingSupply, &before.AltHeatingSupply,
                                            &before.LightingSupply, &before.AltLightingSupply};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("supply " + std::to_string(i));
        EXPECT_EQ(reset[i]->TransducerInputV, old[i]->TransducerInputV);
        EXPECT_EQ(reset[i]->Cap, old[i]->Cap);
        EXPECT_EQ(reset[i]->RS, old[i]->RS);
        EXPECT_EQ(reset[i]->MinH, old[i]->MinH);
        EXPECT_EQ(reset[i]->MaxH, old[i]->MaxH);
        EXPECT_EQ(reset[i]->CSW, old[i]->CSW);
        EXPECT_EQ(reset[i]->SteamPress, old[i]->SteamPress);
    }
    EXPECT_EQ(v->Vmax, before.Vmax);
    EXPECT_EQ(v->Mass, before.Mass);
    EXPECT_EQ(v->Dimensions.Width, before.Dimensions.Width);
    EXPECT_EQ(v->Dimensions.Length, before.Dimensions.Length);
    EXPECT_EQ(v->Dimensions.Height, before.Dimensions.Height);
    EXPECT_EQ(v->Cx, before.Cx);
    EXPECT_EQ(v->TrackWidth, before.TrackWidth);
    EXPECT_EQ(v->AIM, before.AIM);
    EXPECT_EQ(v->AxleLayout, before.AxleLayout);
    EXPECT_EQ(v->PoweredAxles, before.PoweredAxles);
    EXPECT_EQ(v->AxleCount, before.AxleCount);
    EXPECT_EQ(v->BearingType, before.BearingType);
    EXPECT_EQ(v->Ad, before.Ad);
    EXPECT_EQ(v->Bd, before.Bd);
    EXPECT_EQ(v->SandCap, before.SandCap);
    EXPECT_EQ(v->LocalBrake, before.LocalBrake);
    // Create resets the three numbers of each brake row but not its brake system, so a row must
    // not be replaced as a whole.
    for (int row = BrakeStepFirst; row <= BrakeStepLast; ++row) {
        EXPECT_EQ(v->BrakeStepTable[row].RowBrakeSystem, before.BrakeStepTable[row].RowBrakeSystem);
    }
    EXPECT_EQ(v->MBF, before.MBF);
    EXPECT_EQ(v->MaxBP, before.MaxBP);
    EXPECT_EQ(v->CylinderForceFactor, before.CylinderForceFactor);
    EXPECT_EQ(v->MinCP, before.MinCP);
    EXPECT_EQ(v->MaxCP, before.MaxCP);
    EXPECT_EQ(v->CompressorSpeed, before.CompressorSpeed);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(v->BDelay[i], before.BDelay[i]);
    EXPECT_EQ(v->MCPN, before.MCPN);
    EXPECT_EQ(v->SCPN, before.SCPN);
    EXPECT_EQ(v->Security.CabSignalTimer, before.Security.CabSignalTimer);
    EXPECT_EQ(v->RList[0].RelayCode, before.RList[0].RelayCode);
    EXPECT_EQ(v->RList[0].Resistance, before.RList[0].Resistance);
    EXPECT_EQ(v->RList[0].Branches, before.RList[0].Branches);
    EXPECT_EQ(v->RList[0].SeriesMotors, before.RList[0].SeriesMotors);
    EXPECT_EQ(v->RList[0].AutoStep, before.RList[0].AutoStep);
    EXPECT_EQ(v->RListLast, before.RListLast);
    // The loaded rows differ in their first number, so a table that was shifted or filled from a
    // single row would fail as well.
    for (std::size_t row = 0; row < v->MotorParamTable.size(); ++row) {
        EXPECT_EQ(v->MotorParamTable[row].TorqueCoef, before.MotorParamTable[row].TorqueCoef);
        EXPECT_EQ(v->MotorParamTable[row].EmfSatCurrent, before.MotorParamTable[row].EmfSatCurrent);
    }
    EXPECT_EQ(v->TransDriving, before.TransDriving);
    EXPECT_EQ(v->TransDriven, before.TransDriven);
    EXPECT_EQ(v->Volt, before.Volt);
    EXPECT_EQ(v->WindingRes, before.WindingRes);
    EXPECT_EQ(v->CircuitRes, before.CircuitRes);
    EXPECT_EQ(v->IminLo, before.IminLo);
    EXPECT_EQ(v->IminHi, before.IminHi);
    EXPECT_EQ(v->ImaxLo, before.ImaxLo);
    EXPECT_EQ(v->ImaxHi, before.ImaxHi);
    EXPECT_EQ(v->nmax, before.nmax);
    EXPECT_EQ(v->IniCDelay, before.IniCDelay);
    EXPECT_EQ(v->SCDelay, before.SCDelay);
    EXPECT_EQ(v->CoupledCtrl, before.CoupledCtrl);
    EXPECT_EQ(v->RVent, before.RVent);
    EXPECT_EQ(v->RVentnmax, before.RVentnmax);
    EXPECT_EQ(v->RVentCutOff, before.RVentCutOff);
    EXPECT_EQ(v->Ftmax, before.Ftmax);
    EXPECT_EQ(v->LoadQ, before.LoadQ);
    EXPECT_EQ(v->OverLoadFactor, before.OverLoadFactor);
    // These two members are the counterpart of the coupler defaults: the other eleven values of
    // each coupler are reset, and these survive.
    for (std::size_t side = 0; side < 2; ++side) {
        EXPECT_EQ(v->CouplerPair[side].beta, before.CouplerPair[side].beta);
        EXPECT_EQ(v->CouplerPair[side].Gap, before.CouplerPair[side].Gap);
    }
    // From here on the kept members are running state from before the call, and they need not
    // match the values just reset. WheelRps stays 5.5 though Velocity is now -10, and
    // MotorCurrentNow stays 500 though TotalCurrent is 0.
    EXPECT_EQ(v->WheelRps, before.WheelRps);
    EXPECT_EQ(v->ShoeForce, before.ShoeForce);
    EXPECT_EQ(v->SandLeft, before.SandLeft);
    EXPECT_EQ(v->PipePressure, before.PipePressure);
    EXPECT_EQ(v->AirStore, before.AirStore);
    EXPECT_EQ(v->ReservoirAir, before.ReservoirAir);
    EXPECT_EQ(v->HandBrakeSetting, before.HandBrakeSetting);
    EXPECT_EQ(v->DamageBits, before.DamageBits);
    EXPECT_EQ(v->MotorCurrentNow, before.MotorCurrentNow);
    EXPECT_EQ(v->MotorTorqueNow, before.MotorTorqueNow);
    EXPECT_EQ(v->AxleTorque, before.AxleTorque);
    EXPECT_EQ(v->WheelForce, before.WheelForce);
    EXPECT_EQ(v->IminSelected, before.IminSelected);
    EXPECT_EQ(v->ImaxSelected, before.ImaxSelected);
    EXPECT_EQ(v->MotorVoltage, before.MotorVoltage);
    EXPECT_EQ(v->CurrentBlocked, before.CurrentBlocked);
    // The flag stays true even though the AutoRelay setting itself goes back to AutoRelayNo.
    EXPECT_EQ(v->AutoRelayOn, before.AutoRelayOn);
}

TEST(Create, TrackCategoryIsTheTrainsWhateverTheEarlierCategory) {
    for (std::uint8_t category : {CategoryTrain, CategoryRoad, CategoryUnimog, CategoryShip, CategoryAirplane}) {
        // The cast makes the trace print a number, since a uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(static_cast<int>(category));
        TMoverParameters v;
        // Both the vehicle's and the track's category start with the same earlier value, so
        // neither can pass on anything but what Create assigns. For CategoryTrain the result
        // equals the start.
        v.CategoryCode = category;
        v.TrackData.TrackCategory = category;
        v.TrackWidth = 1.0;
        CreateDefault(v);
        EXPECT_EQ(v.CategoryCode, CategoryTrain);
        EXPECT_EQ(v.TrackData.TrackCategory, CategoryTrain);
        EXPECT_EQ(v.TrackData.Gauge, 1.0);
    }
}

// The arguments refer to members that the call overwrites. The three strings form a cycle:
// TypeName takes Name, Name takes CargoKind and CargoKind takes TypeName. No order of plain
// assignments gets that right, so Create must have its own copies before it writes the first
// member. The two vectors swap in the same way: without a copy, AuxVector.X would come out as 4
// instead of 1.
TEST(Create, ArgumentsTakenFromTheRecordItselfKeepTheirValues) {
    TMoverParameters v;
    v.Position = {1, 2, 3};
    v.AuxVector = {4, 5, 6};
    v.TypeName = "type";
    v.Name = "name";
    v.CargoKind = "sand";
    // Crossed over: each argument is a member that Create assigns elsewhere.
    Create(v, v.AuxVector, v.Position, 10.0, v.Name, v.CargoKind, 3, v.TypeName, 1);
    EXPECT_EQ(v.Position.X, 4.0);
    EXPECT_EQ(v.AuxVector.X, 1.0);
    EXPECT_EQ(v.TypeName, "name");
    EXPECT_EQ(v.Name, "sand");
    EXPECT_EQ(v.CargoKind, "type");
}

// The width is set between the calls, as a load would do. The first call sees no width, and the
// second must pick up 1.524 for the gauge while everything else comes out as after the first.
TEST(Create, CreatingTwiceGivesTheSameRecord) {
    auto v = std::make_unique<TMoverParameters>();
    CreateDefault(*v);
    v->TrackWidth = 1.524;
    CreateDefault(*v);
    ExpectCreateDefaults(*v);
    EXPECT_EQ(v->TrackData.Gauge, 1.524);
}

}  // namespace
