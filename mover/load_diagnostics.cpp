// Plain-words explanations of a failed load, formatted from the stop the
// reader recorded: the code, and what the statement that recorded it knew.
#include "mover/load_diagnostics.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "mover/chk_keywords.h"
#include "mover/load_record.h"
#include "mover/mover.h"
#include "mover/text_file.h"
#include "text/utf8.h"

namespace {

// Turns the stop that the reader recorded into a LoadDiagnosis, a one-line message with file, line
// and column where known, and formats that as text. ExplainLoadFailure and ExplainInputError first
// check that the last read's record belongs to the vehicle's file, then hand it to ExplainStop,
// which picks a message builder by how the read ended. Without a matching record they fall back to
// the meaning of the code or the error's own text. The builders take the line by reference,
// because some messages point elsewhere than the recorded line. Values from the file pass through
// SanitizedText or QuotedText while a message is built, so FormatDiagnosis appends it unchanged.
constexpr std::size_t MaxShown = MaxShownCharacters;

std::string Str(std::int64_t n) { return std::to_string(n); }

// A word of the file format as a message writes it: a key, or a marker in
// double quotes.
std::string Key(std::string_view key) { return std::string(key); }
std::string Marker(std::string_view marker) { return "\"" + std::string(marker) + "\""; }
std::string Word(const KeywordTable& table, std::uint8_t code) { return std::string(KeywordWord(table, code)); }

// The engine kinds the model drives: "Dumb, WheelsDriven and ElectricSeriesMotor".
std::string DrivenEngines() {
    return Word(EngineKeywords, EngineDumb) + ", " + Word(EngineKeywords, EngineWheelsDriven) + " and " +
           Word(EngineKeywords, EngineElectricSeriesMotor);
}

// The range of a whole number ("-2147483648 and 2147483647") and of a real
// ("-1.7976931348623157e308 and 1.7976931348623157e308").
std::string WholeRange() {
    return Str(std::numeric_limits<std::int32_t>::min()) + " and " + Str(std::numeric_limits<std::int32_t>::max());
}
std::string RealRange() {
    // The shortest form of the largest double, 1.7976931348623157e+308, takes 23 characters, so 40
    // are enough. to_chars writes no terminating zero, which is why the string is built from the
    // two pointers.
    char text[40];
    const auto result = std::to_chars(text, text + sizeof text, std::numeric_limits<double>::max());
    std::string largest(text, result.ptr);
    const std::size_t plus = largest.find("e+");
    if (plus != std::string::npos) largest.erase(plus + 1, 1);  // written without the exponent's "+"
    return "-" + largest + " and " + largest;
}

// What a code means when no record of the read is at hand.
std::string MeaningOfCode(std::int32_t code) {
    // This is the fallback for a bare code. With no key or value to consult, it names both causes
    // where one code covers two, which LineMessage and EndTestMessage can tell apart from the
    // record.
    const std::string param = Marker(chk_marker::Param);
    const std::string dimensions = Marker(chk_marker::Dimensions);
    // A code above 0 is itself the position, counted from 1, at which a number failed to convert.
    // The named codes must therefore stay at or below 0, or their cases would never be reached.
    if (code > 0) return "a value is not a number (position " + Str(code) + " of the value)";
    switch (code) {
        case 0: return "the file has neither a " + param + " nor a " + dimensions + " line";
        case LoadNoAxles: return "an axle arrangement counts no axle, or the file has no " + dimensions + " line";
        case LoadMotorRowIndex: return "a traction-motor table row carries another index than its position";
        case LoadMotorTableNotSeries:
            return "a traction-motor table for an engine other than " + Word(EngineKeywords, EngineElectricSeriesMotor);
        case LoadRListTooLarge:
            return "the resistor list has more than " + Str(RListLastRow) + " steps, or the file has no " + param +
                   " line";
        case LoadNoBrakeCylinders:
            return Key(chk_key::MaxBP) + " is above 0 but " + Key(chk_key::BCN) + " gives fewer than 1 brake cylinder";
        case LoadBadCategory: return "unknown " + Key(chk_key::Category);
        case LoadCannotOpen: return "the file cannot be opened";
        case LoadTooManyPositions:
            return "more controller positions than the record holds (" + Key(chk_key::MCPN) + " above " +
                   Str(RListLastRow) + " or " + Key(chk_key::SCPN) + " above " + Str(MotorParamLastRow) + ")";
        case LoadBadEngine: return "an engine kind the model cannot drive";
        case LoadBadSupplyOrMass: return "a generator driven by the wheels, or a mass not above 0";
        default: return "the read failed with code " + Str(code);
    }
}

// A failing character named for a message.
std::string CharacterName(const std::string& character) {
    // A tab is named in words because quoting it would show only an escape.
    return character == "\t" ? "a tab" : QuotedText(character);
}

// When the first occurrence of the stop's key ends a longer key
// ("LoadSpeed=" inside "UnLoadSpeed="), says so: the reader takes the first
// occurrence.
std::string LongerKeyNote(const LoadStop& stop) {
    // KeyColumn counts from 1. At column 1 nothing stands before the key, and 0 means the column
    // is not known, so neither can yield a note.
    if (stop.KeyColumn <= 1) return "";
    const std::size_t at = static_cast<std::size_t>(stop.KeyColumn - 1);
    // Keeps the read of the character before the key inside the text; at equal to the size is
    // still fine, since at - 1 is then the last character.
    if (at > stop.LineText.size()) return "";
    if (!IsKeyCharacter(stop.LineText[at - 1])) return "";
    // Walks back to the blank or tab before the longer key. For a line starting with
    // "UnLoadSpeed=" and the key "LoadSpeed=", KeyColumn is 3 and at is 2; the "n" before it is a
    // key character, start goes to 0 and end is 2 + 10 = 12, so the whole longer key is quoted.
    std::size_t start = at;
    while (start > 0 && stop.LineText[start - 1] != ' ' && stop.LineText[start - 1] != '\t') --start;
    const std::size_t end = std::min(stop.LineText.size(), at + stop.Key.size());
    return " (the first " + stop.Key + " on the line is the end of " +
           QuotedText(std::string_view(stop.LineText).substr(start, end - start)) + "; write the shorter key first)";
}

// Why the stop's key was needed.
std::string NeedReason(const LoadStop& stop) {
    // The value is joined to NeedKey without a blank because the key text already ends in "=".
    const std::string value = SanitizedText(stop.NeedValue, MaxShown);
    switch (stop.Need) {
        case NeedKind::ForValue: return "needed for " + stop.NeedKey + value;
        case NeedKind::Given: return "needed because " + stop.NeedKey + " is given";
        case NeedKind::AboveZero: return "needed because " + stop.NeedKey + " is above 0";
        case NeedKind::UnknownSupply: return "needed for " + stop.NeedKey + value + ", which is no known supply kind";
        case NeedKind::Always: break;
    }
    // An unconditional key has no reason to give, and NumberFailure leaves out the brackets when
    // the reason is empty.
    return "";
}

// Why the strict conversion of the stop's key failed.
std::string NumberFailure(const LoadStop& stop, const std::string& reason) {
    // The tests run from the coarsest failure to the finest: key absent, value empty, then a value
    // that did not convert. Only the last has a position and a failing character to report.
    // LongerKeyNote is added wherever the key was found, since a wrong match can explain both an
    // empty and an odd value.
    const std::string why = reason.empty() ? "" : " (" + reason + ")";
    if (!stop.KeyPresent) return "the mandatory key " + stop.Key + " is missing" + why;
    if (stop.Value.empty()) return "the mandatory key " + stop.Key + " has no value" + why + LongerKeyNote(stop);
    std::string text = "the value " + QuotedText(stop.Value) + " of " + stop.Key + " is not " +
                       (stop.Whole ? "a whole number" : "a number");
    // Range comes before the position and replaces the text begun above, because no single
    // character is at fault: 3000000000 is made of digits throughout but exceeds 2147483647.
    if (stop.OutOfRange) {
        text = "the value " + QuotedText(stop.Value) + " of " + stop.Key + " is out of range: " +
               (stop.Whole ? "a whole number here lies between " + WholeRange()
                           : "a number here lies between " + RealRange());
    } else if (stop.FailText.empty()) {
        // An empty FailText means that no character stands at the failing position, so the value
        // stopped where more was expected.
        text += ": it ends too early (position " + Str(stop.Position) + ")";
    } else {
        // For the value 12x5 this names "x" at position 3.
        text += ": " + CharacterName(stop.FailText) + " at position " + Str(stop.Position) + " does not fit";
        if (stop.FailText == "\t") text += " (only a blank ends a value)";
    }
    return text + LongerKeyNote(stop);
}

std::string BrakeTableRow(std::int32_t row) {
    // Rows count from 1 while positions start at -1, hence the offset of 2: row 1 is for position
    // -1 and row 3 for position 1.
    return "brake-pressure table row " + Str(row) + " (for position " + Str(row - 2) + ")";
}

// The index word of a brake-pressure table row that is no whole number.
std::string IndexFailure(const TableRowNote& row) {
    // The word is converted again only to learn whether it was out of range, which is asked for
    // here and not taken from the note. The new value and position are dropped; the messages use
    // the recorded row.Position.
    std::int32_t value = 0;
    std::int32_t position = 0;
    bool outOfRange = false;
    (void)ParseWholeNumber(row.Word, value, position, &outOfRange);
    std::string text = "the index " + QuotedText(row.Word) + " of " + BrakeTableRow(row.Row) + " is not a whole number";
    if (outOfRange) return text + ": it is out of range";
    // Position counts from 1, so a position one past the last character means that the word ended
    // too soon. The test also keeps the substr below within the word.
    if (static_cast<std::size_t>(row.Position) > row.Word.size()) return text + ": it ends too early";
    const std::size_t at = static_cast<std::size_t>(row.Position - 1);
    return text + ": " + CharacterName(row.Word.substr(at, 1)) + " at position " + Str(row.Position) + " does not fit";
}

// A failed index of the brake-pressure table: the first failing row and,
// when a later one failed last, what became of the rows after the first.
std::string BrakeTableFailure(const LoadStop& stop, std::int32_t& line) {
    // FirstRow is the row where the trouble began and Row the one where the read finally failed.
    // The message and the line lead with the first, because the later failure may only follow from
    // it.
    const TableRowNote& first = stop.FirstRow;
    const std::int32_t bcpn = static_cast<std::int32_t>(stop.Number);
    std::string message;
    if (first.AtEnd) {
        // A row missing at the end of the file has no line of its own, so the message points at
        // the table's line instead.
        line = stop.TableLine;
        // With BCPN=5 the table needs 7 rows: positions -1 and 0, then 1 to 5.
        message = "the file ends before " + BrakeTableRow(first.Row) + ": " + Key(chk_key::BCPN) + Str(bcpn) + " needs " +
                  Str(bcpn + 2) + " rows, for the positions -1 to " + Str(bcpn);
    } else {
        line = first.Line;
        message = IndexFailure(first);
    }
    const TableRowNote& row = stop.Row;
    // Nothing is added when both notes are of the same row, or when the file had already ended at
    // the first one, as a second mention would only repeat the cause.
    if (row.Row == first.Row || (first.AtEnd && row.AtEnd)) return message;
    return message + "; from then on each row is read as a single word, and " +
           (row.Word.empty() ? "the file ends before " + BrakeTableRow(row.Row)
                             : "the word " + QuotedText(row.Word) + " taken as the index of " + BrakeTableRow(row.Row) +
                                   " fails at position " + Str(row.Position));
}

std::string EngineWord(std::int64_t type) {
    // EngineKindKeyword gives an empty string for no engine or an unknown code, which would leave
    // a gap in the sentence, so "none" stands in.
    const std::string keyword = EngineKindKeyword(static_cast<std::uint8_t>(type));
    return keyword.empty() ? "none" : keyword;
}

// Why a file cannot be opened, as the system told it.
std::string CannotOpen(const ReadRecord& record, const TMoverParameters& vehicle) {
    std::string message = "cannot open \"" + SanitizedText(record.File) + "\": " + SanitizedText(record.Stop.Reason);
    if (vehicle.TypeName.empty()) {
        message += " (the chosen name holds no \".chk\" in lower case, so the type name is empty)";
    }
    return message;
}

// The end test of the read: both mandatory sections, a mass above 0; an
// end-of-file mark that cut the file short is named.
std::string EndTestMessage(const LoadStop& stop, std::int32_t& line) {
    line = 0;
    if (stop.Code == LoadBadSupplyOrMass) {
        line = stop.Line;
        return "the mass " + Key(chk_key::M) + SanitizedText(stop.Value, MaxShown) +
               " is not above 0; a vehicle needs a positive mass in kg";
    }
    const bool mark = stop.EndMarkLine > 0;
    const std::string markNote =
        mark ? "; an end-of-file mark (character 26) on line " + Str(stop.EndMarkLine) + " ends the file there" +
                   (stop.UnreadBytes > 1 ? ", and the " + Str(stop.UnreadBytes - 1) + " bytes after it are never read"
                                         : std::string())
             : std::string();
    if (mark) line = stop.EndMarkLine;
    const std::string param = Marker(chk_marker::Param);
    const std::string dimensions = Marker(chk_marker::Dimensions);
    const std::string both = "; a " + param + " and a " + dimensions + " line are required";
    // The value 1 stands for the Param section alone and 4 for the Dimensions section alone. With
    // neither, control goes on to the messages below.
    switch (stop.SectionFlags) {
        case 1:
            return "the file has a " + param + " line but no " + dimensions + " line; both are required" + markNote;
        case 4:
            return "the file has a " + dimensions + " line but no " + param + " line; both are required" + markNote;
        default: break;
    }
    // Tested before the plain empty case: a file that begins with the mark also gives 0 lines
    // read, yet it may hold bytes that an editor shows, so calling it empty would mislead.
    if (stop.LinesRead == 0 && mark) {
        return "the file holds nothing before an end-of-file mark (character 26) on line " + Str(stop.EndMarkLine) +
               (stop.UnreadBytes > 1 ? ": the " + Str(stop.UnreadBytes - 1) + " bytes after it are never read"
                                     : std::string()) +
               both;
    }
    if (stop.LinesRead == 0) return "the file is empty" + both;
    return "the file has neither a " + param + " nor a " + dimensions + " line" + markNote +
           "; is it a characteristics file?";
}

// The message of a code recorded on a line, and the line it points at.
std::string LineMessage(const LoadStop& stop, std::int32_t& line) {
    // The stop's own line is the default. BrakeTableFailure and the motor row case overwrite it,
    // since they report the first failing row and not the place where the read ended.
    line = stop.Line;
    const std::string usable = "; the model drives " + DrivenEngines() + " engines";
    const std::string engineType = Key(chk_key::EngineType);
    if (stop.Code > 0) {
        // A failed table index also gives a code above 0, but it has no key, so it must be taken
        // out before NumberFailure words it as a missing or wrong key value.
        if (stop.Row.Row > 0 && stop.Table == ChkTable::BrakePressure) return BrakeTableFailure(stop, line);
        return NumberFailure(stop, NeedReason(stop));
    }
    switch (stop.Code) {
        case LoadBadCategory: {
            const std::string known = " (known categories: " + KeywordList(CategoryKeywords) + ", in lower case)";
            const std::string category = Key(chk_key::Category);
            if (!stop.KeyPresent) return "the " + Marker(chk_marker::Param) + " line has no " + category + known;
            if (stop.Value.empty()) return category + " has no value" + known;
            return "unknown category " + QuotedText(stop.Value) + " in " + category + known;
        }
        case LoadNoAxles:
            if (!stop.KeyPresent) {
                return "the " + Marker(chk_marker::Wheels) + " line has no " + Key(chk_key::Axle) +
                       ", so the vehicle has no axle";
            }
            if (stop.Value.empty()) return Key(chk_key::Axle) + " has no value, so the vehicle has no axle";
            // A count of 0 means that the arrangement names no axle at all. Any other count
            // arrives here because it turns into 0 when held in 8 bits, as 256 does, and the
            // message further down explains that.
            if (stop.Number == 0) {
                return "the axle arrangement " + QuotedText(stop.Value) +
                       " counts no axle (capital letters count powered axles, A = 1, B = 2, ...;"
                       " digits 1 to 9 count unpowered ones)";
            }
            return "the axle arrangement " + QuotedText(stop.Value) + " counts " + Str(stop.Number) +
                   " axles, which a vehicle record holds as 0 (at most " +
                   Str(std::numeric_limits<std::uint8_t>::max()) + ")";
        case LoadNoBrakeCylinders: {
            const std::string asks =
                Key(chk_key::MaxBP) + SanitizedText(stop.NeedValue, MaxShown) + " asks for brake cylinders";
            const std::string bcn = Key(chk_key::BCN);
            if (!stop.KeyPresent) {
                return asks + ", but the " + Marker(chk_marker::Brake) + " line has no " + bcn +
                       " (the number of cylinders)";
            }
            // A position above 0 marks a count that failed to convert, whose explanation is nested
            // in brackets. The reason passed is empty because the sentence already opens with the
            // MaxBP value that asks for cylinders. Without a position the count did convert and is
            // below 1.
            if (stop.Position > 0) {
                return asks + ", but " + bcn + " gives no number of cylinders (" + NumberFailure(stop, "") + ")";
            }
            return asks + ", but " + bcn + SanitizedText(stop.Value, MaxShown) + " is fewer than 1";
        }
        case LoadTooManyPositions:
            // One code serves both controllers, so the recorded key decides which table the
            // sentence names, while Limit carries the matching maximum.
            if (stop.Key == chk_key::MCPN) {
                return Key(chk_key::MCPN) + SanitizedText(stop.Value, MaxShown) +
                       " gives more main-controller positions than the " + Str(stop.Limit) + " the resistor list holds";
            }
            return Key(chk_key::SCPN) + SanitizedText(stop.Value, MaxShown) +
                   " gives more secondary-controller positions than the " + Str(stop.Limit) +
                   " the traction-motor table holds";
        case LoadBadEngine:
            // Known kinds that the model cannot drive are sorted out first, so that a correctly
            // spelled word is not reported as unknown.
            if (stop.Number == EngineDieselEngine || stop.Number == EngineSteamEngine) {
                return "the engine kind " + QuotedText(stop.Value) + " in " + engineType +
                       " is known, but the model cannot drive it" + usable;
            }
            if (!stop.KeyPresent) return "the " + Marker(chk_marker::Engine) + " line has no " + engineType + usable;
            if (stop.Value.empty()) return engineType + " has no value" + usable;
            return "unknown engine kind " + QuotedText(stop.Value) + " in " + engineType + usable + " (exact spelling)";
        case LoadMotorTableNotSeries:
            return "a traction-motor table (" + Marker(chk_marker::MotorParamTable) + ") needs " + engineType +
                   Word(EngineKeywords, EngineElectricSeriesMotor) +
                   (stop.Number == EngineNone
                        ? ", but no engine kind is set before it (put the " + Marker(chk_marker::Engine) + " line first)"
                        : ", but the engine is " + EngineWord(stop.Number));
        case LoadMotorRowIndex: {
            const TableRowNote& first = stop.FirstRow;
            // The line moves to the first misnumbered row. Rows count from 1 and indexes from 0,
            // so row 3 carrying the index 5 is reported as 5 instead of 2.
            line = first.Line;
            std::string message = "traction-motor table row " + Str(first.Row) + " carries the index " + Str(first.Index) +
                                  " instead of " + Str(first.Row - 1) + " (the rows are numbered 0 to " + Key(chk_key::SCPN) +
                                  Str(stop.Number) + " in order)";
            // FailedRows includes the row already named, so 3 failed rows give "2 later rows".
            if (stop.FailedRows > 1) message += "; " + Str(stop.FailedRows - 1) + " later rows are numbered wrongly too";
            return message;
        }
        case LoadRListTooLarge:
            return "the resistor list has " + Key(chk_key::Size) + SanitizedText(stop.Value, MaxShown) +
                   (stop.Value == Str(stop.Number) ? "" : " (read as " + Str(stop.Number) + ")") + ", more than the " +
                   Str(stop.Limit) + " steps the record holds";
        case LoadBadSupplyOrMass:
            // The code is shared with a mass not above 0. That one is found by the end test and
            // goes to EndTestMessage, so on this path only the generator is meant.
            return Key(chk_key::EnginePower) + Word(PowerSourceKeywords, SourceGenerator) + " with " +
                   Key(chk_key::GeneratorEngine) + Word(EngineKeywords, EngineWheelsDriven) +
                   ": a generator turned by the vehicle's own wheels cannot feed its engine";
        default: return MeaningOfCode(stop.Code);
    }
}

// An input error's text with the table it stands in named.
std::string InputErrorMessage(const LoadStop& stop) {
    std::string message = SanitizedText(stop.Reason);
    if (stop.Table == ChkTable::None) return message;
    const std::string table = std::string(TableName(stop.Table)) + " that follows line " + Str(stop.TableLine);
    const std::string generic = " in a table";
    // The general ending is replaced by the table's name and line only when it closes the message;
    // elsewhere the words may belong to other text, so the table is added in brackets instead.
    const std::size_t at = message.rfind(generic);
    if (at != std::string::npos && at + generic.size() == message.size()) return message.substr(0, at) + " in " + table;
    return message + " (in " + table + ")";
}

bool RecordIsOf(const ReadRecord& record, const TMoverParameters& vehicle) {
    // The path alone is not enough: a record of a read that never started could still match a
    // vehicle whose path is empty.
    return record.File == vehicle.CharacteristicsPath && record.Stop.End != ReadEnd::NotStarted;
}

}  // namespace

// Explains the record as given, without checking that it belongs to the vehicle, which is left to
// the callers. The order of the tests matters: an input error and a failed open come before any
// look at the code, and the end test comes before LineMessage because both can carry the same
// code.
LoadDiagnosis ExplainStop(const ReadRecord& record, const TMoverParameters& vehicle) {
    const LoadStop& stop = record.Stop;
    LoadDiagnosis diagnosis;
    diagnosis.File = record.File;
    diagnosis.Code = stop.Code;
    if (stop.End == ReadEnd::InputError) {
        diagnosis.Source = LoadDiagnosis::Kind::InputError;
        diagnosis.Code = 0;
        diagnosis.Line = stop.Line;
        diagnosis.Message = InputErrorMessage(stop);
    } else if (stop.End == ReadEnd::NotOpened) {
        diagnosis.Message = CannotOpen(record, vehicle);
    } else if (stop.EndTest) {
        diagnosis.Message = EndTestMessage(stop, diagnosis.Line);
    } else {
        diagnosis.Message = LineMessage(stop, diagnosis.Line);
        // The column is known where the message is about the stop's own key
        // on its own line: at the key, or at the character of its value
        // that failed to convert (the value starts right after the key's "=").
        if (diagnosis.Line == stop.Line && stop.Line > 0 && stop.Table == ChkTable::None && stop.KeyPresent &&
            stop.KeyColumn > 0) {
            // With "Param. Category=train M=80000 Vmax=12x5" the key starts at column 31, is 5
            // bytes long and fails at position 3, which gives 31 + 5 + 3 - 1 = 38, the "x". The
            // sum is made in 64 bits and capped, so a very long line cannot overflow the column.
            const std::int64_t column = stop.Position > 0 ? std::int64_t{stop.KeyColumn} +
                                                                static_cast<std::int64_t>(stop.Key.size()) +
                                                                stop.Position - 1
                                                          : stop.KeyColumn;
            diagnosis.Column = static_cast<std::int32_t>(std::min<std::int64_t>(column, std::numeric_limits<std::int32_t>::max()));
        }
        if (diagnosis.Line == stop.Line && diagnosis.Column > 0) {
            const std::size_t at = static_cast<std::size_t>(diagnosis.Column - 1);
            // Cuts a window of at most SourceBytes out of the line, with up to two thirds of it
            // before the column and the rest from the column on. A column near the start simply
            // begins the window at 0, which also avoids wrapping below zero.
            const std::size_t start = at > SourceBytes * 2 / 3 ? at - SourceBytes * 2 / 3 : 0;
            if (start < stop.LineText.size()) {
                diagnosis.SourceText = stop.LineText.substr(start, SourceBytes);
                // SourceLines needs this column to find the caret's byte inside the cut text.
                diagnosis.SourceStart = static_cast<std::int32_t>(start + 1);
            }
        }
    }
    return diagnosis;
}

LoadDiagnosis ExplainLoadFailure(const TMoverParameters& vehicle, std::int32_t code, std::int32_t linesRead) {
    const ReadRecord& record = LastReadRecord();
    // The same file may have been read more than once, so the code and the number of lines read
    // must agree as well. An input error is left out because it ends a read by an exception and
    // not by a returned code.
    if (RecordIsOf(record, vehicle) && record.Stop.Code == code && record.Stop.LinesRead == linesRead &&
        record.Stop.End != ReadEnd::InputError) {
        return ExplainStop(record, vehicle);
    }
    LoadDiagnosis diagnosis;
    diagnosis.File = vehicle.CharacteristicsPath;
    diagnosis.Code = code;
    // The line stays 0 here, since a bare code says nothing about the place.
    diagnosis.Message = "reading stopped: " + MeaningOfCode(code) + " (no record of this read is at hand)";
    diagnosis.FromRecord = false;
    return diagnosis;
}

LoadDiagnosis ExplainInputError(const TMoverParameters& vehicle, const InputError& error) {
    const ReadRecord& record = LastReadRecord();
    if (RecordIsOf(record, vehicle) && record.Stop.End == ReadEnd::InputError) return ExplainStop(record, vehicle);
    LoadDiagnosis diagnosis;
    diagnosis.Source = LoadDiagnosis::Kind::InputError;
    // Without a matching record, the file, line and text come from the exception itself, and no
    // table can be named.
    diagnosis.File = error.FileName();
    diagnosis.Line = error.Line();
    diagnosis.Message = SanitizedText(error.what());
    diagnosis.FromRecord = false;
    return diagnosis;
}

LoadDiagnosis ExplainCheckFailure(const TMoverParameters& vehicle) {
    LoadDiagnosis diagnosis;
    diagnosis.Source = LoadDiagnosis::Kind::CheckFailure;
    diagnosis.File = vehicle.CharacteristicsPath;

    // The lines of the sections whose keys the rules read.
    const ReadRecord& record = LastReadRecord();
    // The rules are evaluated on the vehicle itself, so the messages do not need the record. Only
    // the section lines do, and they are 0 when the last read was of another file.
    const bool recorded = RecordIsOf(record, vehicle);
    diagnosis.FromRecord = recorded;
    const auto lineOf = [&](ChkSection section) {
        return recorded ? record.SectionLines[static_cast<std::size_t>(section)] : 0;
    };

    std::vector<std::string> broken;
    std::int32_t line = 0;
    const auto add = [&](std::int32_t at, std::string message) {
        // The first failing rule sets the line, so the order of the checks below decides where the
        // diagnosis points. It is not replaced if that rule's section line is 0. The test must
        // come before the push, or the list would never be empty.
        if (broken.empty()) line = at;
        broken.push_back(std::move(message));
    };
    const PostLoadRules rules = EvaluatePostLoadRules(vehicle);
    if (!rules.AxlesMatchMotors) {
        // Entry 1 is the resistor-list step whose motor grouping the rule uses: 2 branches of 3
        // motors in series make 6, to be compared with the powered axles.
        const RListEntry& first = vehicle.RList[1];
        add(lineOf(ChkSection::Wheels),
            "the axle arrangement " + QuotedText(vehicle.AxleLayout) + " has " + Str(vehicle.PoweredAxles) +
                " powered axles, but resistor-list step 1 gives Branches " + Str(first.Branches) + " x SeriesMotors " +
                Str(first.SeriesMotors) + " = " + Str(rules.Motors) +
                " motors; with individually driven axles (\"o\") and series motors these must match");
    }
    if (!rules.CargoAccepted) {
        add(lineOf(ChkSection::Load), vehicle.LoadAccepted.empty()
                                          ? "the vehicle carries the cargo " + QuotedText(vehicle.CargoKind) +
                                                " but accepts none (no " + Key(chk_key::LoadAccepted) + ")"
                                          : "the cargo " + QuotedText(vehicle.CargoKind) +
                                                " is not one of the accepted kinds " + QuotedText(vehicle.LoadAccepted) +
                                                " (" + Key(chk_key::LoadAccepted) + " is kept in lower case)");
    }
    if (!rules.BrakeSystemGiven) {
        add(lineOf(ChkSection::Brake),
            Key(chk_key::BrakeType) + Word(BrakeTypeKeywords, vehicle.BrakeType) +
                " names a brake, but no brake system is given (" + Key(chk_key::BrakeSystem) + " on the " +
                Marker(chk_marker::Cntrl) + " line is missing or neither " +
                Word(BrakeSystemKeywords, BrakeSystemPneumatic) + " nor " +
                Word(BrakeSystemKeywords, BrakeSystemElectroPneumatic) + ")");
    }
    // The rules are evaluated afresh here, so they can all hold although the caller reports a
    // failed check. Returning now also keeps broken.front() from being called on an empty list.
    if (broken.empty()) {
        diagnosis.Message = "the post-load check failed, but none of its rules fails for this record";
        return diagnosis;
    }
    diagnosis.Line = line;
    diagnosis.Message = "the post-load check fails: " + broken.front();
    for (std::size_t i = 1; i < broken.size(); ++i) diagnosis.Message += "; and " + broken[i];
    return diagnosis;
}

std::string FormatDiagnosis(const LoadDiagnosis& diagnosis) {
    std::string text = SanitizedText(diagnosis.File);
    if (diagnosis.Line > 0) text += ":" + Str(diagnosis.Line);
    // The column is written only after a line, as a lone number behind the file name would be read
    // as the line.
    if (diagnosis.Line > 0 && diagnosis.Column > 0) text += ":" + Str(diagnosis.Column);
    text += ": error: " + diagnosis.Message;
    switch (diagnosis.Source) {
        // Only an input error lacks a code. A failed check still prints one, the 0 left by the
        // successful read.
        case LoadDiagnosis::Kind::ReadFailure:
        case LoadDiagnosis::Kind::CheckFailure:
            text += " [code " + Str(diagnosis.Code) + "]";
            break;
        case LoadDiagnosis::Kind::InputError:
            text += " [input error]";
            break;
    }
    return text;
}

std::string FormatWarning(const std::string& file, const LoadWarning& warning) {
    // The line and column are written even when they are 0, unlike in FormatDiagnosis, which
    // leaves them out.
    return SanitizedText(file) + ":" + Str(warning.Line) + ":" + Str(warning.Column) + ": warning: " + warning.Message;
}

std::string SourceLines(std::int32_t line, std::int32_t column, std::string_view source, std::int32_t sourceStart) {
    // A column before the first byte of the cut text is refused as well, because the subtraction
    // below would go negative and turn into a huge index.
    if (source.empty() || column <= 0 || sourceStart <= 0 || column < sourceStart) return "";
    // Shown from at most ShownBefore bytes before the column to ShownAfter after it.
    constexpr std::size_t ShownBefore = 60;
    constexpr std::size_t ShownAfter = 40;
    const std::size_t at = static_cast<std::size_t>(column - sourceStart);  // the caret's byte in source
    // With the caret at byte 99 the text starts at byte 39. The loop below then steps back over
    // UTF-8 continuation bytes, so that the first piece is a whole character and not a stray tail
    // shown as escapes.
    std::size_t from = at > ShownBefore ? at - ShownBefore : 0;
    while (from > 0 && from < source.size() && (static_cast<unsigned char>(source[from]) & 0xC0) == 0x80) --from;
    const std::size_t to = std::min(source.size(), at + ShownAfter);
    std::string text = sourceStart > 1 || from > 0 ? "..." : "";
    // The caret line starts with as many blanks as the leading dots take, and both strings then
    // grow piece by piece to stay aligned.
    std::string caret(text.size(), ' ');
    std::size_t i = from;
    bool placed = false;
    while (i < to) {
        // A length of at least 1 keeps the loop moving when Utf8Length gives 0, and such a byte is
        // then shown on its own.
        const std::size_t length = std::max<std::size_t>(1, Utf8Length(source, i));
        const std::string_view piece = source.substr(i, length);
        const std::string shown = piece == "\t" ? std::string("\t") : ShownText(piece);
        // The caret goes under the piece that contains the byte, so a column inside a multi-byte
        // character marks that whole character. Before that, a character shown unchanged takes one
        // blank however many bytes it has.
        if (!placed && i + length > at) {
            caret += '^';
            placed = true;
        } else if (!placed) {
            // As wide as what the line shows: a tab stays a tab, an escape its four characters.
            caret += piece == "\t" ? std::string("\t") : std::string(shown == piece ? 1 : shown.size(), ' ');
        }
        text += shown;
        i += length;
    }
    if (to < source.size()) text += "...";
    if (!placed) caret += '^';  // past the end of the line: the caret stands after it
    const std::string number = Str(line);
    const std::string gutter = std::string(std::max<std::size_t>(5, number.size() + 1), ' ');
    return gutter.substr(number.size()) + number + " | " + text + "\n" + gutter + " | " + caret + "\n";
}

std::vector<LoadWarning> ShownWarnings(const std::vector<LoadWarning>& warnings, const LoadDiagnosis* failure) {
    // After a failed post-load check the reader had read the whole file.
    if (!failure || failure->Line <= 0 || failure->Source == LoadDiagnosis::Kind::CheckFailure) return warnings;
    std::vector<LoadWarning> shown;
    for (const LoadWarning& warning : warnings) {
        // When the failure's column is not known, every warning on its line is dropped, since none
        // can be shown to lie before the stop. With a known column, those before it stay.
        const bool past = warning.Line > failure->Line ||
                          (warning.Line == failure->Line && (failure->Column == 0 || warning.Column > failure->Column));
        if (!past) shown.push_back(warning);
    }
    return shown;
}

std::string EngineKindKeyword(std::uint8_t engineType) { return std::string(KeywordWord(EngineKeywords, engineType)); }
