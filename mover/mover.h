// Rolvega physics model: the vehicle record, its code tables and every
// operation of the model and of the characteristics-file reader.
//
// Plain data and free functions. Every operation takes the vehicle record
// first. Units are SI unless a member says otherwise: m, s, kg, N, N·m, V, A,
// ohm; SpeedKmh in km/h; Power in kW; wheel and motor speeds, nmax and
// RVentnmax in revolutions per second; MBF in kN. Forces are positive in the
// direction of positive Velocity; coupler 0 is the front, coupler 1 the rear.
#pragma once

#include <array>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------
// Small containers and conversions
// ---------------------------------------------------------------------------

/// A fixed array indexed from First to Last inclusive (the record's own
/// index ranges: brake-controller positions -2..10, brake delays 1..4).
template <typename T, int First, int Last>
struct IndexedArray {
    static_assert(First <= Last, "empty index range");
    static constexpr int FirstIndex = First;
    static constexpr int LastIndex = Last;
    std::array<T, static_cast<std::size_t>(Last - First + 1)> Items{};

    /// True when i lies inside First..Last.
    static constexpr bool Contains(int i) { return i >= First && i <= Last; }
    T& operator[](int i) {
        assert(Contains(i));
        return Items[static_cast<std::size_t>(i - First)];
    }
    const T& operator[](int i) const {
        assert(Contains(i));
        return Items[static_cast<std::size_t>(i - First)];
    }
};

/// The one conversion of a real to a whole number: truncates toward zero and
/// saturates at the range of Int; NaN gives 0. Never undefined behaviour.
template <typename Int>
constexpr Int TruncateToInt(double x) {
    static_assert(std::numeric_limits<Int>::is_integer, "integer target");
    if (x != x) return 0;  // NaN
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    // max()+1 is a power of two and exactly representable as a double.
    constexpr double hiExclusive = static_cast<double>(std::numeric_limits<Int>::max() / 2 + 1) * 2.0;
    if (x <= lo) return std::numeric_limits<Int>::min();
    if (x >= hiExclusive) return std::numeric_limits<Int>::max();
    return static_cast<Int>(x);
}

// ---------------------------------------------------------------------------
// Code tables
// ---------------------------------------------------------------------------

// CategoryCode
inline constexpr std::uint8_t CategoryTrain = 1;
inline constexpr std::uint8_t CategoryRoad = 2;
inline constexpr std::uint8_t CategoryUnimog = 3;
inline constexpr std::uint8_t CategoryShip = 4;
inline constexpr std::uint8_t CategoryAirplane = 8;

// EngineType, GeneratorEngine (engine kinds)
inline constexpr std::uint8_t EngineNone = 0;
inline constexpr std::uint8_t EngineDumb = 1;
inline constexpr std::uint8_t EngineWheelsDriven = 2;
inline constexpr std::uint8_t EngineElectricSeriesMotor = 3;
inline constexpr std::uint8_t EngineDieselEngine = 4;
inline constexpr std::uint8_t EngineSteamEngine = 5;

// SupplyKind, RS (power-source kinds)
inline constexpr std::uint8_t SourceNotDefined = 0;
inline constexpr std::uint8_t SourceInternal = 1;
inline constexpr std::uint8_t SourceTransducer = 2;
inline constexpr std::uint8_t SourceGenerator = 3;
inline constexpr std::uint8_t SourceAccu = 4;
inline constexpr std::uint8_t SourceCurrentCollector = 5;
inline constexpr std::uint8_t SourcePowerCable = 6;
inline constexpr std::uint8_t SourceHeater = 7;

// PowerType, PowerTrans (power kinds)
inline constexpr std::uint8_t PowerNone = 0;
inline constexpr std::uint8_t PowerBio = 1;
inline constexpr std::uint8_t PowerMech = 2;
inline constexpr std::uint8_t PowerElectric = 3;
inline constexpr std::uint8_t PowerSteam = 4;

// BrakeSystem, RowBrakeSystem
inline constexpr std::uint8_t BrakeSystemNone = 0;
inline constexpr std::uint8_t BrakeSystemPneumatic = 1;
inline constexpr std::uint8_t BrakeSystemElectroPneumatic = 2;

// BrakeType
inline constexpr std::uint8_t BrakeTypeNone = 0;
inline constexpr std::uint8_t BrakeTypeWeLu = 1;
inline constexpr std::uint8_t BrakeTypeKnorr = 2;
inline constexpr std::uint8_t BrakeTypeOerlikon = 3;

// LocalBrake
inline constexpr std::uint8_t LocalBrakeNone = 0;
inline constexpr std::uint8_t LocalBrakeManual = 1;
inline constexpr std::uint8_t LocalBrakePneumatic = 2;
inline constexpr std::uint8_t LocalBrakeHydraulic = 3;

// ASB
inline constexpr std::uint8_t AsbNone = 0;
inline constexpr std::uint8_t AsbManual = 1;
inline constexpr std::uint8_t AsbAutomatic = 2;

// AutoRelay
inline constexpr std::uint8_t AutoRelayNo = 0;
inline constexpr std::uint8_t AutoRelayYes = 1;
inline constexpr std::uint8_t AutoRelayOptional = 2;

// CoupledCtrl
inline constexpr std::uint8_t CoupledCtrlNo = 0;
inline constexpr std::uint8_t CoupledCtrlYes = 1;

// DynamicBrakeType
inline constexpr std::uint8_t DynamicBrakeNone = 0;
inline constexpr std::uint8_t DynamicBrakePassive = 1;
inline constexpr std::uint8_t DynamicBrakeSwitch = 2;
inline constexpr std::uint8_t DynamicBrakeReversal = 4;
inline constexpr std::uint8_t DynamicBrakeAutomatic = 8;

// RVent
inline constexpr std::uint8_t RVentNone = 0;
inline constexpr std::uint8_t RVentYes = 1;
inline constexpr std::uint8_t RVentAutomatic = 2;

// CouplerKind
inline constexpr std::uint8_t CouplerNone = 0;
inline constexpr std::uint8_t CouplerArticulated = 1;
inline constexpr std::uint8_t CouplerBare = 2;
inline constexpr std::uint8_t CouplerChain = 3;
inline constexpr std::uint8_t CouplerScrew = 4;
inline constexpr std::uint8_t CouplerAutomatic = 5;

// BearingType
inline constexpr std::uint8_t BearingPlain = 0;
inline constexpr std::uint8_t BearingRoll = 1;

// Bits of SecurityParams::AwareSystem
inline constexpr std::uint8_t AwareActive = 1;
inline constexpr std::uint8_t AwareCabSignal = 2;
// Bit of SecurityParams::SecurityStatus set by the "CabSignal" command
inline constexpr std::uint8_t SecurityCabSignalReceived = 4;

// Bits of DamageBits
inline constexpr std::uint8_t DamageRollingResistance = 4;  ///< raises the rolling resistance
inline constexpr std::uint8_t DamageMotor = 32;             ///< traction motors damaged
inline constexpr std::uint8_t DamageNoMainSwitch = 128;     ///< main switch may not close

// Bits of CueBits (cues for a presentation layer; set, never cleared)
inline constexpr std::uint8_t CueHard = 1;            ///< hard jerk, overload trip
inline constexpr std::uint8_t CueCouplerStretch = 2;  ///< coupler went from compression to tension
inline constexpr std::uint8_t CueBufferContact = 4;   ///< bodies closed onto the buffers
inline constexpr std::uint8_t CueMainSwitchOff = 16;  ///< main switch opened, overload trip

// Bit of CouplerParams::LinkBits that lets control commands pass
inline constexpr std::uint8_t LinkPassesCommands = 4;

// Outcome codes of ReadCharacteristics in LoadErrorCode (positive values are
// the position of a failed strict number conversion).
inline constexpr std::int32_t LoadStarted = 666;            ///< read started, file not yet open
inline constexpr std::int32_t LoadOk = 0;
inline constexpr std::int32_t LoadNoAxles = -1;             ///< no axle counted, or only "Param." seen
inline constexpr std::int32_t LoadMotorRowIndex = -2;       ///< motor-table row carries another index
inline constexpr std::int32_t LoadMotorTableNotSeries = -3; ///< motor table for a non-series-motor engine
inline constexpr std::int32_t LoadRListTooLarge = -4;       ///< "Size=" above 64, or only "Dimensions:" seen
inline constexpr std::int32_t LoadNoBrakeCylinders = -5;    ///< "MaxBP=" above 0 with "BCN=" below 1
inline constexpr std::int32_t LoadBadCategory = -7;         ///< unknown "Category="
inline constexpr std::int32_t LoadCannotOpen = -8;          ///< file cannot be opened
inline constexpr std::int32_t LoadTooManyPositions = -9;    ///< "MCPN=" above 64 or "SCPN=" above 8
inline constexpr std::int32_t LoadBadEngine = -13;          ///< engine kind the model cannot drive
inline constexpr std::int32_t LoadBadSupplyOrMass = -666;   ///< generator driven by wheels, or Mass not above 0

// Table sizes of the record.
inline constexpr int RListLastRow = 64;        ///< RList rows 0..64
inline constexpr int MotorParamLastRow = 8;    ///< MotorParamTable rows 0..8
inline constexpr int BrakeStepFirst = -2;      ///< BrakeStepTable rows -2..10
inline constexpr int BrakeStepLast = 10;

inline constexpr double Gravity = 9.81;  ///< m/s²
inline constexpr double Pi = 3.1415926535897932385;

// ---------------------------------------------------------------------------
// Sub-records
// ---------------------------------------------------------------------------

struct TMoverParameters;
/// A place that holds one vehicle record (or none). Coupler links point at
/// slots, so a link always reaches whatever record the slot holds.
using VehicleSlot = std::unique_ptr<TMoverParameters>;

struct Vector3 {
    double X = 0.0;  ///< m
    double Y = 0.0;  ///< m
    double Z = 0.0;  ///< m, no computation reads it
};

struct BodySize {
    double Width = 0.0;   ///< m
    double Length = 0.0;  ///< m
    double Height = 0.0;  ///< m
};

/// One power-supply description. The members after SupplyKind belong to
/// particular source kinds; each block uses only those of its own kind.
struct PowerSourceParams {
    double MaxVoltage = 0.0;  ///< V
    double MaxCurrent = 0.0;  ///< A
    double IntR = 0.0;        ///< ohm, internal resistance
    std::uint8_t SupplyKind = SourceNotDefined;
    // Internal
    std::uint8_t PowerType = PowerNone;
    // Transducer
    double TransducerInputV = 0.0;  ///< V, input voltage of the transducer
    // Generator
    std::uint8_t GeneratorEngine = EngineNone;
    // Accu
    double Cap = 0.0;                    ///< unit not stated, accumulator capacity
    std::uint8_t RS = SourceNotDefined;  ///< source that recharges the accumulator
    // CurrentCollector
    std::uint8_t CollectorsNo = 0;
    double MinH = 0.0;  ///< unit not stated, lowest collector height (not used)
    double MaxH = 0.0;  ///< unit not stated, highest collector height (not used)
    double CSW = 0.0;   ///< unit not stated, collector value CSW (not used)
    // PowerCable
    std::uint8_t PowerTrans = PowerNone;
    double SteamPress = 0.0;  ///< unit not stated, steam pressure of the cable (not used)
};

struct BrakePressureRow {
    double Value1 = 0.0;  ///< MPa, brake-cylinder pressure of this position (kept, not used)
    double Value2 = 0.0;  ///< MPa, brake-pipe pressure of this position (kept, not used)
    double Value3 = 0.0;  ///< unit not stated, flow rate (kept, not used)
    std::uint8_t RowBrakeSystem = BrakeSystemNone;
};

struct SecurityParams {
    std::uint8_t AwareSystem = 0;       ///< bits AwareActive, AwareCabSignal
    double AwareDelay = 0.0;            ///< s
    double SoundSignalDelay = 0.0;      ///< s
    double EmergencyBrakeDelay = 0.0;   ///< s
    std::uint8_t SecurityStatus = 0;    ///< 1 while the main switch is closed; bit 4 cab signal received
    double CabSignalTimer = 0.0;        ///< s
    std::int32_t CabSignalValue1 = 0;
    std::int32_t CabSignalValue2 = 0;
};

/// One step of the starting-resistor list.
struct RListEntry {
    std::uint8_t RelayCode = 0;     ///< kept, not used by the model
    double Resistance = 0.0;        ///< ohm; above 0.01 the starting resistors are in circuit
    std::uint8_t Branches = 0;      ///< parallel motor branches
    std::uint8_t SeriesMotors = 0;  ///< motors in series per branch
    std::uint8_t AutoStep = 0;      ///< kept, not used by the model
};

/// One traction-motor row, selected by the secondary (field-shunting) position.
struct MotorParamRow {
    double TorqueCoef = 0.0;        ///< N·m per A of one motor
    double TorqueSatCurrent = 0.0;  ///< A
    double EmfCoef = 0.0;           ///< V per rev/s of one motor
    double EmfSatCurrent = 0.0;     ///< A
    std::uint8_t AutoStep = 0;      ///< read only with automatic relaying
};

/// One coupler with its buffers.
struct CouplerParams {
    double kB = 0.0;      ///< buffer stiffness, N/m
    double kC = 0.0;      ///< coupler stiffness, N/m
    double beta = 0.0;    ///< damping factor, s/m
    double DmaxB = 0.0;   ///< buffer travel limit, m
    double FmaxB = 0.0;   ///< buffer force limit, N
    double DmaxC = 0.0;   ///< coupler travel limit, m
    double FmaxC = 0.0;   ///< coupler force limit, N
    std::uint8_t CouplerKind = CouplerNone;
    std::uint8_t LinkBits = 0;          ///< non-zero: coupled; bit LinkPassesCommands lets commands pass
    VehicleSlot* Neighbour = nullptr;   ///< slot of the linked vehicle, or none
    double LinkForce = 0.0;             ///< N
    double Gap = 0.0;                   ///< m, negative: buffers compressed
    bool Overstressed = false;
};

/// A command waiting to run on a vehicle.
struct TCommand {
    std::string CommandText;
    double Param1 = 0.0;  ///< by command: a setting, or the cargo units still asked for
    double Param2 = 0.0;  ///< by command: the sender's cab side (-1, 0, 1), or a cargo rate limit in units/s
    Vector3 Place;  ///< where a cargo command applies
};

struct TrackGeometryRecord {
    double GeometryA = 0.0;       ///< unit not stated, handed to ComputeResistance, not used
    double GeometryLength = 0.0;  ///< m
    double GeometryRise = 0.0;    ///< m over GeometryLength
    double GeometryD = 0.0;       ///< unit not stated, not used
};

struct TrackDataRecord {
    double Gauge = 0.0;     ///< m
    double Friction = 0.0;  ///< 1, rail friction coefficient
    std::uint8_t TrackCategory = 0;
    std::uint8_t TrackCode1 = 0;
    std::uint8_t TrackCode2 = 0;
    double TrackExtra = 0.0;  ///< unit not stated, not used
};

// ---------------------------------------------------------------------------
// The vehicle record
// ---------------------------------------------------------------------------

struct TMoverParameters {
    // Identity and power supplies
    std::string CharacteristicsPath;   ///< directory + TypeName + ".chk"
    std::uint8_t CategoryCode = 0;
    std::string TypeName;
    std::uint8_t EngineType = EngineNone;
    PowerSourceParams EngineSupply;
    PowerSourceParams SystemSupply;
    PowerSourceParams HeatingSupply;
    PowerSourceParams AltHeatingSupply;
    PowerSourceParams LightingSupply;
    PowerSourceParams AltLightingSupply;

    // Main parameters, body and wheels
    double Vmax = 0.0;        ///< km/h as the file gives it (the plot sweep runs to 3.6 × Vmax)
    double Mass = 0.0;        ///< empty mass, kg
    double Power = 0.0;       ///< kW
    double HeatingP = 0.0;    ///< kW, heating power demand (not used)
    double LightP = 0.0;      ///< kW, lighting power demand (not used)
    BodySize Dimensions;
    double Cx = 0.0;          ///< N·s²/m⁴, air drag is Cx × Width × Height × Velocity²
    double WheelDia = 0.0;    ///< m
    double TrackWidth = 0.0;  ///< m
    double AIM = 0.0;         ///< unit not stated, axle moment of inertia as the file gives it
    std::string AxleLayout;
    std::uint8_t PoweredAxles = 0;
    std::uint8_t AxleCount = 0;
    std::uint8_t BearingType = BearingPlain;
    double Ad = 0.0;          ///< unit not stated, wheel value Ad (kept, not used)
    double Bd = 0.0;          ///< unit not stated, wheel value Bd (kept, not used)

    // Brakes and sand
    std::uint8_t NBpA = 0;  ///< brake blocks per axle
    std::int32_t SandCap = 0;
    std::uint8_t BrakeSystem = BrakeSystemNone;
    std::uint8_t BrakeType = BrakeTypeNone;
    std::uint8_t LocalBrake = LocalBrakeNone;
    IndexedArray<BrakePressureRow, BrakeStepFirst, BrakeStepLast> BrakeStepTable;
    std::uint8_t ASB = AsbNone;
    double MBF = 0.0;                  ///< local brake force at full application, kN
    double MaxBP = 0.0;                ///< MPa, maximal brake-cylinder pressure
    double CylinderForceFactor = 0.0;  ///< kN per MPa, BCR² × 1000π × BCM
    double HiPP = 0.0;                 ///< MPa, high (charged) brake-pipe pressure
    double LoPP = 0.0;                 ///< MPa, low brake-pipe pressure
    double PipePressureSpan = 0.0;     ///< MPa, HiPP − LoPP
    double CylinderVolume = 0.0;       ///< m³, BCR² × π × BCD
    double Vv = 0.0;                   ///< unit not stated, volume factor of the air supply
    std::int32_t BCN = 0;
    double BCR = 0.0;                  ///< m, brake-cylinder radius
    double BCD = 0.0;                  ///< m, brake-cylinder stroke
    double BCM = 0.0;                  ///< 1, brake-cylinder force multiplier
    double MinCP = 0.0;                ///< MPa, compressor minimal pressure
    double MaxCP = 0.0;                ///< MPa, compressor maximal pressure (not used)
    double CompressorSpeed = 0.0;      ///< unit not stated, compressor speed (not used)
    IndexedArray<double, 1, 4> BDelay; ///< s, brake delays 1..4, whole seconds (kept, not used)

    // Controllers, security and circuit tables
    std::uint8_t BCPN = 0;  ///< brake-controller positions
    std::uint8_t MCPN = 0;  ///< main-controller positions
    std::uint8_t SCPN = 0;  ///< secondary (field-shunting) positions
    SecurityParams Security;
    std::array<RListEntry, RListLastRow + 1> RList{};
    std::int32_t RListLast = 0;
    std::array<MotorParamRow, MotorParamLastRow + 1> MotorParamTable{};

    // Transmission, engine and circuit
    std::uint8_t TransDriving = 0;
    std::uint8_t TransDriven = 0;
    double TransmissionRatio = 0.0;  ///< 1, TransDriven / TransDriving
    double Volt = 0.0;               ///< nominal voltage, V
    double WindingRes = 0.0;         ///< ohm, one motor
    double CircuitRes = 0.0;         ///< ohm, rest of the motor circuit
    std::int32_t IminLo = 0;
    std::int32_t IminHi = 0;
    std::int32_t ImaxLo = 0;
    std::int32_t ImaxHi = 0;
    double nmax = 0.0;        ///< rev/s, maximal motor revolutions (the file gives rev/min)
    double IniCDelay = 0.0;   ///< s, initial controller delay (kept, not used)
    double SCDelay = 0.0;     ///< s, main-switch switching delay
    std::uint8_t AutoRelay = AutoRelayNo;
    std::uint8_t CoupledCtrl = CoupledCtrlNo;
    std::uint8_t DynamicBrakeType = DynamicBrakeNone;
    std::uint8_t RVent = RVentNone;
    double RVentnmax = 0.0;   ///< rev/s, maximal ventilator revolutions (the file gives rev/min)
    double RVentCutOff = 0.0; ///< ohm
    double Ftmax = 0.0;       ///< N

    // Cargo parameters
    std::int32_t MaxLoad = 0;
    std::string LoadAccepted;  ///< accepted cargo kinds, lower case
    std::string LoadQ;         ///< cargo unit word; "tonns": one unit is a tonne
    double OverLoadFactor = 0.0;  ///< 1, allowed overload as a fraction of MaxLoad
    double LoadSpeed = 0.0;       ///< cargo units/s, loading rate
    double UnLoadSpeed = 0.0;     ///< cargo units/s, unloading rate

    // Placement and couplers
    Vector3 Position;
    Vector3 AuxVector;
    std::string Name;
    std::array<CouplerParams, 2> CouplerPair{};

    // Running state
    std::int32_t LinkIdleSteps = 0;
    bool ProtectionEvent = false;
    std::uint8_t CueBits = 0;
    double Velocity = 0.0;        ///< m/s, signed
    double SpeedKmh = 0.0;        ///< km/h, absolute
    double WheelRps = 0.0;        ///< rev/s
    double PowerDrawn = 0.0;      ///< W, power taken by the engine in the latest step
    double BrakingForce = 0.0;    ///< N, limited to the adhesion force while slipping
    double ResistanceForce = 0.0; ///< N, rolling and air resistance, not signed
    double DrivingForce = 0.0;    ///< N: tractive force (limited to the adhesion force while slipping), couplers, gradient
    double RetardingForce = 0.0;  ///< N, ResistanceForce + BrakingForce, not signed
    double NetForce = 0.0;        ///< N, DrivingForce − sign(Velocity) × RetardingForce
    double ShoeForce = 0.0;       ///< N, friction force of one brake block
    bool WheelSlip = false;
    bool SandingOn = false;
    double SandLeft = 0.0;        ///< unit not stated (that of SandCap), sand remaining
    double CylinderPressure = 0.0;  ///< MPa, brake-cylinder pressure
    double PipePressure = 0.0;    ///< MPa, brake-pipe pressure
    double AirStore = 0.0;        ///< m³·bar, air in the brake cylinders (CylinderVolume × HiPP × 10)
    double ReservoirAir = 0.0;    ///< unit not stated, main-reservoir air (about 10 × Vv × MinCP)
    double LocalBrakePressure = 0.0;  ///< MPa, pressure of the pneumatic local brake
    std::int32_t BrakeCtrlSetting = 0;
    std::uint8_t HandBrakeSetting = 0;
    bool EmergencyBrakeOn = false;
    bool DynamicBrakeOn = false;
    std::uint8_t DamageBits = 0;
    TCommand PendingCommand;
    TrackGeometryRecord TrackGeometry;
    TrackDataRecord TrackData;
    bool MainSwitchOn = false;
    std::uint8_t MainControllerPosition = 0;
    std::uint8_t SecondaryControllerPosition = 0;
    std::int32_t DirectionLever = 0;
    std::int32_t CabSide = 0;
    double SwitchingTimer = 0.0;  ///< s since the main switch last changed
    double LineVoltage = 0.0;     ///< V
    double MotorRevs = 0.0;       ///< rev/s
    double MotorCurrentNow = 0.0; ///< A
    double TotalCurrent = 0.0;    ///< A
    double MotorTorqueNow = 0.0;  ///< N·m
    double AxleTorque = 0.0;      ///< N·m
    double WheelForce = 0.0;      ///< N
    double TractiveForce = 0.0;   ///< N
    std::int32_t IminSelected = 0;
    std::int32_t ImaxSelected = 0;
    double MotorVoltage = 0.0;    ///< V
    std::uint8_t MainPositionReached = 0;
    std::uint8_t SecondaryPositionReached = 0;
    bool CurrentBlocked = false;
    double MotorTimer = 0.0;      ///< s, run time of a series-motor engine (not read)
    bool AutoRelayOn = false;
    bool OverloadTripped = false;
    bool ResistorsActive = false;
    double FanRevs = 0.0;         ///< rev/s, resistor-ventilator revolutions
    double DrivenForce = 0.0;     ///< N, force source of the WheelsDriven engine
    double DrivenTimer = 0.0;     ///< s, accumulated by the WheelsDriven engine
    std::int32_t DrivenCount = 0;
    double PhaseAngle = 0.0;      ///< rad
    std::int32_t CargoAmount = 0;
    std::string CargoKind;
    std::int32_t CargoTransfer = 0;  ///< -1 unloading, 0 idle, 1 loading
    double CargoTimer = 0.0;         ///< s since the last cargo batch
};

// ---------------------------------------------------------------------------
// Process-wide state
// ---------------------------------------------------------------------------

/// Outcome of the last characteristics-file read (codes above).
extern std::int32_t LoadErrorCode;
/// Lines the last read's line loop has read.
extern std::int32_t LinesRead;
/// While true, RandomFailure never fires. Set by every Load of the window;
/// atomic, as runs in several threads read it while another thread loads.
extern std::atomic<bool> RandomEventsDisabled;

// ---------------------------------------------------------------------------
// Numeric and flag helpers
// ---------------------------------------------------------------------------

double MaxOf(double a, double b);          ///< a when a > b, else b
double MinOf(double a, double b);          ///< a when a < b, else b
std::int32_t SignOf(double x);             ///< +1, -1 or 0
bool HasFlags(std::int32_t flags, std::int32_t mask);  ///< every bit of mask set
/// mask > 0 sets its bits when all were clear; mask < 0 clears -mask's bits
/// when all were set. Returns whether the byte changed.
bool ChangeFlags(std::uint8_t& flags, std::int32_t mask);
/// Fires with chance probability·threshold/value when value > threshold and
/// random events are enabled; draws a number only then.
bool RandomFailure(double value, double threshold, double probability);

/// The seed of the shared generator at every program start.
inline constexpr std::uint64_t ProgramStartSeed = 20240917u;
/// One uniform draw in [0, 1): from the calling thread's source when it has
/// one (SetRandomDraw), else from the shared random source.
double RandomUniform();
/// Restarts the shared generator from a seed (tests only).
void ReseedRandom(std::uint64_t seed);
/// Installs a source of draws for the whole process (tests only); an empty
/// function restores the generator. A thread's own source goes before it.
void SetRandomSource(std::function<double()> source);
/// A source of draws as a plain function of its context: draw(context) is
/// one uniform real in [0, 1). Installed without a std::function, so a run
/// that draws every step pays a plain call per draw.
using RandomDraw = double (*)(void* context);
/// A thread's source: its draw and the draw's context; no draw: none.
struct RandomDrawSource {
    RandomDraw Draw = nullptr;
    void* Context = nullptr;
};
/// Installs draw(context) as the calling thread's source of RandomUniform,
/// which no other thread sees; a null draw leaves the thread without one.
/// Returns the source it replaces.
RandomDrawSource SetRandomDraw(RandomDraw draw, void* context);
/// A generator of the shared generator's kind as the calling thread's
/// source while this lives; the thread's source before it comes back after.
/// Each run in its own thread draws from its own generator so.
class ScopedRandomGenerator {
public:
    explicit ScopedRandomGenerator(std::mt19937_64& generator);
    ~ScopedRandomGenerator();
    ScopedRandomGenerator(const ScopedRandomGenerator&) = delete;
    ScopedRandomGenerator& operator=(const ScopedRandomGenerator&) = delete;

private:
    static double Draw(void* generator);
    RandomDrawSource previous_;
};
/// The shared generator's kind of draw from a 64-bit Mersenne twister's next
/// output x: the top 53 bits scaled by 2^-53, x / 2^11 · 2^-53, in [0, 1).
double UniformFromBits(std::uint64_t x);

// ---------------------------------------------------------------------------
// Text helpers
// ---------------------------------------------------------------------------

class TextFile;

/// "key" + value up to the next blank, from the first occurrence of key in
/// line; empty when the key does not occur.
std::string ExtractKeyValue(const std::string& line, const std::string& key);
/// The part of text after its first "="; the whole text when there is none.
std::string ValueAfterEquals(const std::string& text);

/// Whole-number syntax: blanks, then "$"/"x"/"X"/"0x"/"0X" hex digits, or an
/// optional sign and decimal digits, nothing after. On success value is the
/// number; on failure failPosition is the 1-based position of the offending
/// character and value the lenient failure value (digits read, no sign).
/// outOfRange, when given, tells whether a failing text is a number that
/// only lies outside -2147483648..2147483647 (or 32 bits for hexadecimal).
bool ParseWholeNumber(std::string_view text, std::int32_t& value, std::int32_t& failPosition,
                      bool* outOfRange = nullptr);
/// Real syntax: blanks, sign, digits with one optional ".", optional exponent.
/// On failure failPosition as above and value the mantissa digits read before
/// the failure taken as one whole number.
/// outOfRange, when given, tells whether a failing text is a number beyond
/// the range of a double.
bool ParseReal(std::string_view text, double& value, std::int32_t& failPosition, bool* outOfRange = nullptr);

std::uint8_t TextToByte(const std::string& text);     ///< lenient
std::int32_t TextToInt(const std::string& text);      ///< lenient
double TextToReal(const std::string& text);           ///< lenient
std::uint8_t StrictTextToByte(const std::string& text);  ///< failure: LoadErrorCode := position, 0
std::int32_t StrictTextToInt(const std::string& text);   ///< failure: LoadErrorCode := position, 0
double StrictTextToReal(const std::string& text);        ///< failure: LoadErrorCode := position, 0

/// Removes blanks: mode -1 leading, 1 trailing, 0 both; other modes change nothing.
std::string TrimBlanks(const std::string& text, std::int32_t mode);
/// Reads one word from the file: separators are tab, LF, CR and blank; one
/// separator after the word is consumed. Empty at the end of the file.
/// wordLine, when given, receives the line of the word's first character.
std::string ReadWord(TextFile& file, std::int32_t* wordLine = nullptr);
/// Decimal text at least two characters wide (a blank in front below 10).
std::string ByteToText(std::uint8_t n);

// ---------------------------------------------------------------------------
// Vehicle record
// ---------------------------------------------------------------------------

/// Gives the record its defaults (new or re-initialised in place); members
/// that Create does not set keep their values.
void Create(TMoverParameters& vehicle, const Vector3& position, const Vector3& aux, double speedKmh,
            const std::string& typeName, const std::string& name, std::int32_t cargoAmount,
            const std::string& cargoKind, std::int32_t cabSide);

// ---------------------------------------------------------------------------
// Controls and command relay
// ---------------------------------------------------------------------------

/// Passes a command through the coupler on the side of cabSide's sign.
bool RelayToNeighbour(TMoverParameters& vehicle, const std::string& name, double value1, double cabSide);
bool DirectionUp(TMoverParameters& vehicle);
bool SetMainSwitch(TMoverParameters& vehicle, bool on);
bool ToggleSanding(TMoverParameters& vehicle);
bool SetEmergencyBrake(TMoverParameters& vehicle, bool on);
bool SelectMaxCurrent(TMoverParameters& vehicle, bool high);
bool SelectMinCurrent(TMoverParameters& vehicle, bool high);
bool SetPendingCommand(TMoverParameters& vehicle, const std::string& name, double value1, double value2);
bool RunPendingCommand(TMoverParameters& vehicle);

// ---------------------------------------------------------------------------
// Command interpreter and cargo
// ---------------------------------------------------------------------------

bool ExecuteCommand(TMoverParameters& vehicle, const std::string& name, double value1, double value2);
/// Moves one batch of cargo; rate > 0 loads, < 0 unloads. True when complete.
bool TransferCargo(TMoverParameters& vehicle, const std::string& kind, double rate);

// ---------------------------------------------------------------------------
// Train assembly and cargo driving
// ---------------------------------------------------------------------------

/// Links coupler 1 of front's vehicle and coupler 0 of rear's both ways with linkBits (bit 4 passes commands), replacing earlier links; nothing if a slot is empty.
void CoupleVehicles(VehicleSlot& front, VehicleSlot& rear, std::uint8_t linkBits);
/// Undoes CoupleVehicles: clears both links (and their LinkBits) where they point at each other.
void UncoupleVehicles(VehicleSlot& front, VehicleSlot& rear);
/// Advances CargoTimer by dt (s) and runs the pending command again; true when it completed.
bool AdvanceCargo(TMoverParameters& vehicle, double dt);
/// Gives the pending command its Place; set it before a cargo command first runs, as one far from its place completes at once.
void SetCommandPlace(TMoverParameters& vehicle, const Vector3& place);

// ---------------------------------------------------------------------------
// Traction motor and circuit
// ---------------------------------------------------------------------------

/// Tractive force of one time step dt (s), N; also left in TractiveForce.
double ComputeTractiveForce(TMoverParameters& vehicle, double dt);
/// Current of one motor branch at n rev/s and motor voltage u, A.
double ComputeMotorCurrent(TMoverParameters& vehicle, double n, double u);
/// Torque of one motor carrying current i, N·m.
double ComputeMotorTorque(TMoverParameters& vehicle, double i);
void TripOverloadRelay(TMoverParameters& vehicle);

// ---------------------------------------------------------------------------
// Movement step and force models
// ---------------------------------------------------------------------------

/// Force balance of one time step dt (s); computes forces only.
void AdvanceStep(TMoverParameters& vehicle, double dt);
/// Wheel revolutions per second; may clear WheelSlip.
double WheelRevolutions(TMoverParameters& vehicle);
/// Adhesion coefficient for rail friction f, scattered by ±10 %:
/// ScatteredAdhesion(AdhesionBase(...), r) for a fresh uniform draw r.
double AdhesionCoefficient(TMoverParameters& vehicle, double friction);
/// Adhesion coefficient before its scatter (no unit): (100 + v) · f / (50 + v)
/// at speedKmh (km/h), × 1.1 and at least 0.48 while sanding; while the
/// wheels slip 0.48 sanding and 0.2 · f otherwise.
double AdhesionBase(double speedKmh, double friction, bool wheelSlip, bool sanding);
/// The coefficient base scattered for a draw r in [0, 1): (11 − 2r) · base / 10,
/// from 1.1 × base (r = 0) down towards 0.9 × base.
double ScatteredAdhesion(double base, double draw);
/// Wheel revolutions after force (N) acts for dt (s) on wheels turning at revs.
double SlipRevolutions(TMoverParameters& vehicle, double force, double dt, double revs);
/// Braking force, N; sets ShoeForce, may set WheelSlip.
double ComputeBrakeForce(TMoverParameters& vehicle, const TrackDataRecord& track);
double LocalBrakeRatio(const TMoverParameters& vehicle);  ///< HandBrakeSetting / 10
/// Running resistance, N; also left in ResistanceForce. The two trailing values are not used.
double ComputeResistance(TMoverParameters& vehicle, std::uint8_t trackCode, double geometryA);
double LadenMass(const TMoverParameters& vehicle);  ///< Mass plus cargo, kg

// ---------------------------------------------------------------------------
// Couplers
// ---------------------------------------------------------------------------

/// Force on the vehicle from its coupler on side (0 front, 1 rear), N.
/// The coupler must have a Neighbour. dt is accepted and not used.
double ComputeCouplerForce(TMoverParameters& vehicle, std::int32_t side, double dt);
/// Horizontal distance of a and b less half of each body length, m.
double CouplerGap(const Vector3& a, const Vector3& b, const BodySize& c, const BodySize& d);
std::int32_t OppositeSide(std::int32_t side);
double SideSign(std::int32_t side);

// ---------------------------------------------------------------------------
// Characteristics file
// ---------------------------------------------------------------------------

/// Reads directory + TypeName + ".chk" into the record. False with the reason
/// in LoadErrorCode; throws InputError for a malformed number inside a table.
bool ReadCharacteristics(TMoverParameters& vehicle, const std::string& directory);
/// The same read of text as the contents of that file, which is not opened
/// (an editor's text before it is saved).
bool ReadCharacteristicsText(TMoverParameters& vehicle, const std::string& directory, const std::string& text);
std::uint8_t CountPoweredAxles(const std::string& layout);
std::uint8_t CountUnpoweredAxles(const std::string& layout);
std::uint8_t PowerSourceFromText(const std::string& text);
std::uint8_t PowerTypeFromText(const std::string& text);
std::uint8_t EngineTypeFromText(const std::string& text);
/// Reads one power-source block from line, keys prefixed with prefix; the
/// caller has set the block's SupplyKind.
void ReadPowerSource(const std::string& line, const std::string& prefix, PowerSourceParams& block);
/// Consistency rules and initial brake state after a successful read.
bool CheckAfterLoad(TMoverParameters& vehicle, std::uint8_t flag);

/// The three consistency rules of CheckAfterLoad, as it tests them.
struct PostLoadRules {
    bool AxleRuleApplies = false;  ///< "o" in the arrangement and an electric series motor
    bool AxlesMatchMotors = true;  ///< Branches × SeriesMotors of RList row 1 = PoweredAxles (or not applied)
    bool CargoAccepted = true;     ///< no CargoKind, or one that LoadAccepted holds
    bool BrakeSystemGiven = true;  ///< a BrakeType only with a BrakeSystem
    int Motors = 0;                ///< Branches × SeriesMotors of RList row 1
};
PostLoadRules EvaluatePostLoadRules(const TMoverParameters& vehicle);
