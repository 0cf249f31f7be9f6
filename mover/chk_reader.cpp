// The characteristics-file frame: opening, the line loop, comment lines,
// section markers in their processing order, the final acceptance test, and
// the two mandatory sections "Param." and "Dimensions:".
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "mover/chk_keywords.h"
#include "mover/chk_line.h"
#include "mover/chk_sections.h"
#include "mover/load_record.h"
#include "mover/mover.h"
#include "mover/text_file.h"

// Fills a TMoverParameters from one characteristics file, or from text in its place, and judges
// whether the result is acceptable. Each line without a slash is indexed by one reused ChkLine,
// and the markers it holds pick rows of Steps, whose functions set the vehicle's fields. Failures
// travel through shared state: LoadErrorCode ends the line loop, the section flags feed the final
// test, and a single record keeps the stop and the warnings. A new read resets that state, so
// reads must not overlap, and results must be taken before the next one.
std::int32_t LoadErrorCode = 0;
std::int32_t LinesRead = 0;

namespace {

constexpr std::uint8_t ParamSeen = 1;
constexpr std::uint8_t DimensionsSeen = 4;
constexpr char EndOfFileMark = TextFile::EndOfFileMark;

void ReadMotorParamTableStep(TMoverParameters& vehicle, ChkLine& line) { ReadMotorParamTableSection(vehicle, line); }

// Row order matters twice: row i is bit i of MarkersHeld, and the sections of one line are read
// from the top row down, whatever their order in the text. A nonzero third member marks a section
// the file must have.
constexpr SectionStep Steps[] = {
    {chk_marker::Param, ChkSection::Param, ParamSeen, ReadParamSection},
    {chk_marker::Load, ChkSection::Load, 0, ReadLoadSection},
    {chk_marker::Dimensions, ChkSection::Dimensions, DimensionsSeen, ReadDimensionsSection},
    {chk_marker::Wheels, ChkSection::Wheels, 0, ReadWheelsSection},
    {chk_marker::Brake, ChkSection::Brake, 0, ReadBrakeSection},
    {chk_marker::BuffCoupl, ChkSection::BuffCoupl, 0, ReadBuffCouplSection},
    {chk_marker::BuffCoupl1, ChkSection::BuffCoupl, 0, ReadBuffCouplSection},
    {chk_marker::BuffCoupl2, ChkSection::BuffCoupl2, 0, ReadBuffCoupl2Section},
    {chk_marker::Cntrl, ChkSection::Cntrl, 0, ReadCntrlSection},
    {chk_marker::Light, ChkSection::Light, 0, ReadLightSection},
    {chk_marker::Security, ChkSection::Security, 0, ReadSecuritySection},
    {chk_marker::Clima, ChkSection::Clima, 0, ReadClimaSection},
    {chk_marker::Power, ChkSection::Power, 0, ReadPowerSection},
    {chk_marker::Engine, ChkSection::Engine, 0, ReadEngineSection},
    {chk_marker::MotorParamTable, ChkSection::MotorParamTable, 0, ReadMotorParamTableStep},
    {chk_marker::Circuit, ChkSection::Circuit, 0, ReadCircuitSection},
    {chk_marker::RList, ChkSection::RList, 0, ReadRListSection},
};

// Every section has its steps, in the order of ChkSection, and a line's
// markers fit in the bits of ChkLine.
constexpr bool StepsFollowSections() {
    std::size_t section = 0;
    // Each row may repeat the section of the row before it or move on by one; a gap or a step back
    // between rows fails the build. The two BuffCoupl rows keep the count where it is, and
    // BuffCoupl2 raises it by one.
    for (std::size_t i = 0; i < std::size(Steps); ++i) {
        const auto index = static_cast<std::size_t>(Steps[i].Section);
        if (index == section + 1) ++section;
        if (index != section) return false;
    }
    return section + 1 == ChkSectionCount;
}
static_assert(StepsFollowSections());
static_assert(std::size(Steps) <= 32 && ChkSectionCount <= 32);

// Built from Steps so that both share their indexes. MarkerSet keeps only a span over the markers,
// so this array has to live as long as the set in SectionMarkers.
constexpr std::array<std::string_view, std::size(Steps)> StepMarkers = [] {
    std::array<std::string_view, std::size(Steps)> markers{};
    for (std::size_t i = 0; i < markers.size(); ++i) markers[i] = Steps[i].Marker;
    return markers;
}();

ReadRecord& MutableRecord() {
    // One object serves every read, so a reference from LastReadRecord shows the next read's
    // contents once that read starts.
    static ReadRecord record;
    return record;
}

}  // namespace

const ReadRecord& LastReadRecord() { return MutableRecord(); }

std::span<const SectionStep> SectionSteps() { return Steps; }

const MarkerSet& SectionMarkers() {
    static const MarkerSet markers{StepMarkers};
    return markers;
}

void ProcessCharacteristicsLine(TMoverParameters& vehicle, ChkLine& line, std::uint8_t& sectionFlags) {
    std::uint32_t sectionsRead = 0;  // a section of two markers is read once, under the first
    // Clearing the lowest set bit each round visits the rows in ascending order: held 1001 in
    // binary reads Steps[0], becomes 1000, reads Steps[3] and ends at 0. A failure in one section
    // does not keep the later ones on the line from being read.
    for (std::uint32_t held = line.MarkersHeld(); held != 0; held &= held - 1) {
        const SectionStep& step = Steps[std::countr_zero(held)];
        const std::uint32_t section = std::uint32_t{1} << static_cast<unsigned>(step.Section);
        if ((sectionsRead & section) != 0) continue;
        sectionsRead |= section;
        // Set before the section is read, so a mandatory section counts as seen even when its
        // values fail.
        if (step.Flag != 0) ChangeFlags(sectionFlags, step.Flag);
        line.BeginSection(step.Section, step.Marker);
        step.Read(vehicle, line);
    }
}

void ReadParamSection(TMoverParameters& vehicle, ChkLine& line) {
    // An unknown category leaves the field unchanged.
    const std::uint8_t category = line.KeywordQuiet(chk_key::Category, CategoryKeywords);
    if (category != 0) {
        vehicle.CategoryCode = category;
    } else {
        // Recording does not leave the function: the fields below are still read, and a strict
        // failure among them replaces this code.
        line.Record(LoadBadCategory, chk_key::Category);
    }
    // Kept as written, up to MaxKeptBytes, because the final mass test runs when this line is gone
    // and quotes the text in its stop.
    line.Record().MassText = std::string(line.Value(chk_key::M).substr(0, MaxKeptBytes));
    vehicle.Mass = line.StrictReal(chk_key::M);
    vehicle.Vmax = line.StrictReal(chk_key::Vmax);
    vehicle.Power = line.Real(chk_key::PWR);
    vehicle.HeatingP = line.Real(chk_key::HeatingP);
    vehicle.LightP = line.Real(chk_key::LightP);
    vehicle.SandCap = line.Whole(chk_key::SandCap);
}

void ReadDimensionsSection(TMoverParameters& vehicle, ChkLine& line) {
    vehicle.Dimensions.Length = line.StrictReal(chk_key::L);
    vehicle.Dimensions.Height = line.StrictReal(chk_key::H);
    vehicle.Dimensions.Width = line.StrictReal(chk_key::W);
    vehicle.Cx = line.Real(chk_key::Cx);
    // A 0 written in the file is replaced as well, so a vehicle cannot be given a Cx of 0.
    if (vehicle.Cx == 0.0) vehicle.Cx = 0.3;
}

namespace {

// The read of directory + TypeName + ".chk": from the file of that name, or
// from text standing in for its contents (an editor's unsaved text).
bool ReadFrom(TMoverParameters& vehicle, const std::string& directory, const std::string* text) {
    ReadRecord& record = MutableRecord();
    // Assigned in place, so the warnings and stop of the last read vanish while references to the
    // record stay valid.
    record = ReadRecord{};
    LoadStop& stop = record.Stop;
    std::uint8_t sectionFlags = 0;
    LinesRead = 0;
    LoadErrorCode = LoadStarted;
    // A read that fails before reaching "Param." thus leaves a mass of 0, not one from an earlier
    // read.
    vehicle.Mass = 0.0;
    // The parts are joined as they are, so directory needs its trailing separator: "cars/" and
    // "abc" give "cars/abc.chk", but "cars" gives "carsabc.chk".
    vehicle.CharacteristicsPath = directory + vehicle.TypeName + ".chk";
    record.File = vehicle.CharacteristicsPath;

    TextFile file;
    if (text != nullptr) {
        file.OpenText(*text, vehicle.CharacteristicsPath);
    } else if (!file.Open(vehicle.CharacteristicsPath)) {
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
    ChkLine line(file, record);
    // The code is tested between lines only, so the line that fails is still read to its end and
    // gets its Finish.
    while (!file.AtEnd() && LoadErrorCode == LoadOk) {
        // Taken before the line is read, and compared after the loop with the current line to tell
        // whether an end mark stands on the same line.
        lastLine = file.CurrentLine();
        const std::string_view text = file.ReadLineView();
        lastLength = text.size();
        if (LinesRead < std::numeric_limits<std::int32_t>::max()) ++LinesRead;  // saturates, never overflows
        // A slash anywhere drops the whole line, sections included, though it is already counted
        // in LinesRead.
        if (text.find('/') != std::string_view::npos) continue;                 // comment line
        line.Start(text, lastLine, SectionMarkers());
        try {
            ProcessCharacteristicsLine(vehicle, line, sectionFlags);
        } catch (const InputError& error) {
            line.RecordInputError(error);
            finishStop(ReadEnd::InputError);
            // The caller receives the InputError itself; the line's Finish and the final tests are
            // skipped, so the stop has to be complete before this.
            throw;
        }
        line.Finish();
    }

    // How the loop ended; a character 26 before the physical end is named.
    const std::string_view unread = file.Unread();
    const bool endMark = !unread.empty() && unread.front() == EndOfFileMark;
    if (endMark) {
        stop.EndMarkLine = file.CurrentLine();
        stop.UnreadBytes = static_cast<std::int64_t>(unread.size());
    }
    // A recorded code outranks the mark, yet EndMarkLine and UnreadBytes are kept in the stop
    // either way.
    const ReadEnd end = LoadErrorCode != LoadOk ? ReadEnd::Code : endMark ? ReadEnd::EndMark : ReadEnd::PhysicalEnd;
    // Text after the mark is worth a warning when no message names the mark.
    const bool warnMark = endMark && LoadErrorCode == LoadOk && sectionFlags == (ParamSeen | DimensionsSeen) &&
                          unread.find_first_not_of(" \t\r\n\x1a") != std::string_view::npos;
    if (warnMark) {
        const bool midLine = lastLine == file.CurrentLine() && LinesRead > 0;
        // After 12 bytes of text on the mark's own line the column is 13; a mark that starts a
        // line gets column 1. The cap keeps the cast to 32 bits in range.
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
        // Clears whatever the stop held, so the mark's two values are carried over by hand, and
        // finishStop must run after this to fill in the end, flags and line count.
        stop = LoadStop{};
        stop.Code = code;
        stop.EndTest = true;
        stop.EndMarkLine = markLine;
        stop.UnreadBytes = unreadBytes;
        ok = false;
    };
    // The negated flags tell which section was found: only "Param." gives -1, only "Dimensions:"
    // gives -4, neither gives 0. The result is false in all three cases because ok is cleared
    // separately.
    if (ok && sectionFlags != (ParamSeen | DimensionsSeen)) endTest(-static_cast<std::int32_t>(sectionFlags));
    // Written as a negation so that a NaN fails along with zero and negative masses. It runs only
    // when both mandatory sections were seen, so a missing section is reported first.
    if (ok && !(vehicle.Mass > 0.0)) {
        endTest(LoadBadSupplyOrMass);
        stop.Line = record.SectionLines[static_cast<std::size_t>(ChkSection::Param)];
        stop.Key = std::string(chk_key::M);
        stop.KeyPresent = true;
        stop.Value = record.MassText.substr(0, MaxKeptBytes);
    }
    finishStop(end);
    file.Close();
    return ok;
}

}  // namespace

bool ReadCharacteristics(TMoverParameters& vehicle, const std::string& directory) {
    return ReadFrom(vehicle, directory, nullptr);
}

bool ReadCharacteristicsText(TMoverParameters& vehicle, const std::string& directory, const std::string& text) {
    return ReadFrom(vehicle, directory, &text);
}
