// The characteristics-file frame: opening, the line loop, comment lines,
// section markers in their processing order, the final acceptance test, and
// the two mandatory sections "Param." and "Dimensions:".
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "mover/chk_keywords.h"
#include "mover/chk_line.h"
#include "mover/chk_sections.h"
#include "mover/load_record.h"
#include "mover/mover.h"
#include "mover/text_file.h"

// Loads one vehicle's characteristics from a text file and keeps a diagnosis of how the read
// ended. ReadCharacteristics resets the shared record and the two globals, then passes each line
// without a slash to ProcessCharacteristicsLine, whose section steps write straight into the
// vehicle. The loop goes on only while LoadErrorCode stays LoadOk; the end tests on sections and
// mass follow. Globals and record are shared by all reads, so reads must not overlap, and a new
// one discards the previous diagnosis.
std::int32_t LoadErrorCode = 0;
std::int32_t LinesRead = 0;

namespace {

// The two flags add up to 5 when both mandatory sections were seen, the only value the end test
// accepts.
constexpr std::uint8_t ParamSeen = 1;
constexpr std::uint8_t DimensionsSeen = 4;
constexpr char EndOfFileMark = 26;

// Published through SectionMarkers only; the dispatch below spells out its own literals, so a new
// section must be entered in both places and in the same order.
constexpr std::array<const char*, 17> Markers = {
    "Param.", "Load:",  "Dimensions:", "Wheels:", "Brake:",  "BuffCoupl.",      "BuffCoupl1.", "BuffCoupl2.", "Cntrl.",
    "Light:", "Security:", "Clima:",   "Power:",  "Engine:", "MotorParamTable:", "Circuit:",   "RList:"};

ReadRecord& MutableRecord() {
    static ReadRecord record;
    return record;
}

// Case-sensitive and matched at any position in the line. "MotorParamTable:" does not trigger
// "Param.", because a T and not a dot follows "Param".
bool Contains(std::string_view line, const char* marker) { return line.find(marker) != std::string_view::npos; }

// Notes that the line belongs to section (marked by marker) and hands it over.
template <typename Step>
void Section(TMoverParameters& vehicle, ChkLine& line, ChkSection section, const char* marker, Step step) {
    line.BeginSection(section, marker);
    step(vehicle, line);
}

}  // namespace

const ReadRecord& LastReadRecord() { return MutableRecord(); }

std::span<const char* const> SectionMarkers() { return Markers; }

void ProcessCharacteristicsLine(TMoverParameters& vehicle, ChkLine& line, std::uint8_t& sectionFlags) {
    const std::string_view text = line.Text();
    if (Contains(text, "Param.")) {
        // The flag is raised before the step runs, so a stop recorded after an exception still
        // shows that the section was reached.
        ChangeFlags(sectionFlags, ParamSeen);
        Section(vehicle, line, ChkSection::Param, "Param.", ReadParamSection);
    }
    if (Contains(text, "Load:")) Section(vehicle, line, ChkSection::Load, "Load:", ReadLoadSection);
    if (Contains(text, "Dimensions:")) {
        ChangeFlags(sectionFlags, DimensionsSeen);
        Section(vehicle, line, ChkSection::Dimensions, "Dimensions:", ReadDimensionsSection);
    }
    if (Contains(text, "Wheels:")) Section(vehicle, line, ChkSection::Wheels, "Wheels:", ReadWheelsSection);
    if (Contains(text, "Brake:")) Section(vehicle, line, ChkSection::Brake, "Brake:", ReadBrakeSection);
    // The dot keeps the two markers distinct. A line holding both runs the step once, as
    // "BuffCoupl.".
    if (Contains(text, "BuffCoupl.")) {
        Section(vehicle, line, ChkSection::BuffCoupl, "BuffCoupl.", ReadBuffCouplSection);
    } else if (Contains(text, "BuffCoupl1.")) {
        Section(vehicle, line, ChkSection::BuffCoupl, "BuffCoupl1.", ReadBuffCouplSection);
    }
    // Must stay after "BuffCoupl.", which also fills block 1: on a line with both markers, the
    // block 1 values given here come last.
    if (Contains(text, "BuffCoupl2.")) Section(vehicle, line, ChkSection::BuffCoupl2, "BuffCoupl2.", ReadBuffCoupl2Section);
    if (Contains(text, "Cntrl.")) Section(vehicle, line, ChkSection::Cntrl, "Cntrl.", ReadCntrlSection);
    if (Contains(text, "Light:")) Section(vehicle, line, ChkSection::Light, "Light:", ReadLightSection);
    if (Contains(text, "Security:")) Section(vehicle, line, ChkSection::Security, "Security:", ReadSecuritySection);
    if (Contains(text, "Clima:")) Section(vehicle, line, ChkSection::Clima, "Clima:", ReadClimaSection);
    if (Contains(text, "Power:")) Section(vehicle, line, ChkSection::Power, "Power:", ReadPowerSection);
    if (Contains(text, "Engine:")) Section(vehicle, line, ChkSection::Engine, "Engine:", ReadEngineSection);
    if (Contains(text, "MotorParamTable:")) {
        // The lambda picks the two-argument overload; the bare overloaded name would leave Step
        // undeducible.
        Section(vehicle, line, ChkSection::MotorParamTable, "MotorParamTable:",
                [](TMoverParameters& v, ChkLine& l) { ReadMotorParamTableSection(v, l); });
    }
    if (Contains(text, "Circuit:")) Section(vehicle, line, ChkSection::Circuit, "Circuit:", ReadCircuitSection);
    if (Contains(text, "RList:")) Section(vehicle, line, ChkSection::RList, "RList:", ReadRListSection);
}

void ReadParamSection(TMoverParameters& vehicle, ChkLine& line) {
    // An unknown category leaves the field unchanged.
    const std::uint8_t category = line.KeywordQuiet("Category=", CategoryKeywords);
    if (category != 0) {
        vehicle.CategoryCode = category;
    } else {
        line.Record(LoadBadCategory, "Category=");
    }
    // Kept as a copy because the mass test quotes it after this line is gone.
    line.Record().MassText = std::string(line.Value("M=").substr(0, 256));
    vehicle.Mass = line.StrictReal("M=");
    vehicle.Vmax = line.StrictReal("Vmax=");
    vehicle.Power = line.Real("PWR=");
    vehicle.HeatingP = line.Real("HeatingP=");
    vehicle.LightP = line.Real("LightP=");
    vehicle.SandCap = line.Whole("SandCap=");
}

void ReadDimensionsSection(TMoverParameters& vehicle, ChkLine& line) {
    vehicle.Dimensions.Length = line.StrictReal("L=");
    vehicle.Dimensions.Height = line.StrictReal("H=");
    vehicle.Dimensions.Width = line.StrictReal("W=");
    vehicle.Cx = line.Real("Cx=");
    // Only an exact zero takes the default 0.3; a negative value is kept.
    if (vehicle.Cx == 0.0) vehicle.Cx = 0.3;
}

bool ReadCharacteristics(TMoverParameters& vehicle, const std::string& directory) {
    ReadRecord& record = MutableRecord();
    record = ReadRecord{};
    LoadStop& stop = record.Stop;
    std::uint8_t sectionFlags = 0;
    LinesRead = 0;
    LoadErrorCode = LoadStarted;
    // Clears any mass left from an earlier load, which could otherwise pass the end test.
    vehicle.Mass = 0.0;
    // Joined as it stands, so directory must bring its own trailing separator: "data/" and "x"
    // give "data/x.chk".
    vehicle.CharacteristicsPath = directory + vehicle.TypeName + ".chk";
    record.File = vehicle.CharacteristicsPath;

    TextFile file;
    if (!file.Open(vehicle.CharacteristicsPath)) {
        LoadErrorCode = LoadCannotOpen;
        stop.Code = LoadCannotOpen;
        stop.End = ReadEnd::NotOpened;
        stop.Reason = file.OpenFailure().empty() ? "it cannot be read" : file.OpenFailure();
        return false;
    }
    LoadErrorCode = LoadOk;

    // An InputError from a table leaves through here, recorded; the file
    // closes with the TextFile object.
    std::int32_t lastLine = 0;
    std::size_t lastLength = 0;
    const auto finishStop = [&](ReadEnd end) {
        stop.End = end;
        stop.SectionFlags = sectionFlags;
        stop.LinesRead = LinesRead;
    };
    while (!file.AtEnd() && LoadErrorCode == LoadOk) {
        // Taken before the read, so it names the line about to be read.
        lastLine = file.CurrentLine();
        const std::string text = file.ReadLine();
        lastLength = text.size();
        if (LinesRead < std::numeric_limits<std::int32_t>::max()) ++LinesRead;  // saturates, never overflows
        // A slash anywhere drops the whole line, including any section before it; the line has
        // already been counted.
        if (text.find('/') != std::string::npos) continue;                      // comment line
        ChkLine line(text, lastLine, file, record);
        try {
            ProcessCharacteristicsLine(vehicle, line, sectionFlags);
        } catch (const InputError& error) {
            line.RecordInputError(error);
            // Needed here because the rethrow skips the closing call at the end of the function.
            finishStop(ReadEnd::InputError);
            throw;
        }
        line.Finish();
    }

    // How the loop ended; a character 26 before the physical end is named.
    const std::string_view unread = file.Unread();
    const bool endMark = !unread.empty() && unread.front() == EndOfFileMark;
    if (endMark) {
        stop.EndMarkLine = file.CurrentLine();
        // Counts the mark itself: a mark with 10 bytes behind it gives 11 here and 10 in the
        // warning.
        stop.UnreadBytes = static_cast<std::int64_t>(unread.size());
    }
    // Settled before the end tests change LoadErrorCode, so a failed end test still reports how
    // reading ended. An error code outranks a mark.
    const ReadEnd end = LoadErrorCode != LoadOk ? ReadEnd::Code : endMark ? ReadEnd::EndMark : ReadEnd::PhysicalEnd;
    // Text after the mark is worth a warning when no message names the mark.
    const bool warnMark = endMark && LoadErrorCode == LoadOk && sectionFlags == (ParamSeen | DimensionsSeen) &&
                          unread.find_first_not_of(" \t\r\n\x1a") != std::string_view::npos;
    if (warnMark) {
        const bool midLine = lastLine == file.CurrentLine() && LinesRead > 0;
        // After a last line of 12 bytes the mark is in column 13; a mark that opens a line is in
        // column 1. The cap keeps the later cast in range.
        const std::size_t column = midLine ? std::min<std::size_t>(lastLength + 1, std::numeric_limits<std::int32_t>::max()) : 1;
        AddWarning(record, file.CurrentLine(), static_cast<std::int32_t>(column),
                   "an end-of-file mark (character 26) ends the file here: the " + std::to_string(unread.size() - 1) +
                       " bytes after it are never read");
    }

    bool ok = LoadErrorCode == LoadOk;
    const auto endTest = [&](std::int32_t code) {
        LoadErrorCode = code;
        const std::int32_t markLine = stop.EndMarkLine;
        const std::int64_t unreadBytes = stop.UnreadBytes;
        // Wipes the whole stop except the mark's details, so callers fill in further fields only
        // afterwards.
        stop = LoadStop{};
        stop.Code = code;
        stop.EndTest = true;
        stop.EndMarkLine = markLine;
        stop.UnreadBytes = unreadBytes;
        ok = false;
    };
    // "Param." alone gives -1 and "Dimensions:" alone -4. With neither the code is 0, so the false
    // result carries the failure.
    if (ok && sectionFlags != (ParamSeen | DimensionsSeen)) endTest(-static_cast<std::int32_t>(sectionFlags));
    // Written as a negation so that a NaN mass fails too.
    if (ok && !(vehicle.Mass > 0.0)) {
        endTest(LoadBadSupplyOrMass);
        stop.Line = record.SectionLines[static_cast<std::size_t>(ChkSection::Param)];
        stop.Key = "M=";
        stop.KeyPresent = true;
        stop.Value = record.MassText.substr(0, 256);
    }
    // Has to follow the end tests, since endTest would erase the fields set here.
    finishStop(end);
    file.Close();
    return ok;
}
