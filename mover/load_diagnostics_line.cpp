// The line where a read stopped, gone through as the reader goes through it:
// every section whose marker the line holds, in processing order, each value
// the reader converts and each table row it reads, noting every code the
// reader would record there, with the key, the value, the position or the
// row behind it.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "mover/chk_sections.h"
#include "mover/load_diagnostics.h"
#include "mover/load_diagnostics_line.h"
#include "mover/mover.h"
#include "mover/text_file.h"

namespace {

// Used by QuotedText, so it also sets the length of the values quoted in load_diagnostics.cpp.
// Keep it equal to the constant there, or quoted and unquoted values will be cut at different
// lengths.
constexpr std::size_t MaxShown = 40;

// A marker counts wherever it stands on the line, so one line can open several sections.
bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The wide parameter takes bytes, unsigned counts and 32-bit positions alike, and prints each as a
// number.
std::string Str(std::int64_t n) { return std::to_string(n); }

// The character at a 1-based position of a value, named for a message (a
// UTF-8 character whole, from its first byte on).
std::string CharacterAt(const std::string& value, std::int32_t position) {
    // The caller must have checked that the position lies within the value; NumberFailure does so
    // before it calls.
    const std::size_t at = static_cast<std::size_t>(position - 1);
    if (value[at] == '\t') return "a tab";
    std::size_t end = at + 1;
    // Two high bits set mark the first byte of a longer UTF-8 character; the bytes of the form
    // 10xxxxxx after it are taken along. For "é", stored as C3 A9, both bytes are quoted, since
    // half of it would be unreadable.
    if ((static_cast<unsigned char>(value[at]) & 0xC0u) == 0xC0u) {
        while (end < value.size() && (static_cast<unsigned char>(value[end]) & 0xC0u) == 0x80u) ++end;
    }
    return QuotedText(value.substr(at, end - at));
}

// When the first occurrence of key ends a longer key ("LoadSpeed=" inside
// "UnLoadSpeed="), says so: the reader takes the first occurrence.
std::string LongerKeyNote(const std::string& line, const std::string& key) {
    const std::size_t at = line.find(key);
    // At column 0 nothing stands before the key, and line[at - 1] would reach outside the text.
    if (at == std::string::npos || at == 0) return "";
    const char before = line[at - 1];
    const bool partOfWord = (before >= 'A' && before <= 'Z') || (before >= 'a' && before <= 'z') ||
                            (before >= '0' && before <= '9');
    if (!partOfWord) return "";
    std::size_t start = at;
    while (start > 0 && line[start - 1] != ' ' && line[start - 1] != '\t') --start;
    // For "UnLoadSpeed=5" and key "LoadSpeed=", at is 2 and start 0, so 2 + 10 - 0 = 12 characters
    // are quoted: "UnLoadSpeed=".
    return " (the first " + key + " on the line is the end of " + QuotedText(line.substr(start, at + key.size() - start)) +
           "; write the shorter key first)";
}

// Why a strict conversion of key's value failed at position.
std::string NumberFailure(const std::string& line, const std::string& key, bool whole, std::int32_t position,
                          const std::string& reason) {
    const std::string value = KeyValue(line, key);
    const std::string why = reason.empty() ? "" : " (" + reason + ")";
    // An absent key also yields an empty value, so this test must come first, or a missing key
    // would be reported as one without a value.
    if (!HasKey(line, key)) return "the mandatory key " + key + " is missing" + why;
    if (value.empty()) return "the mandatory key " + key + " has no value" + why + LongerKeyNote(line, key);
    std::string text = "the value " + QuotedText(value) + " of " + key + " is not " + (whole ? "a whole number" : "a number");
    // A position past the last character, such as 3 for the value "1e", means that the text
    // stopped too soon. The test also keeps the indexing in the other branch inside the value.
    if (position > static_cast<std::int32_t>(value.size())) {
        text += ": it ends too early (position " + Str(position) + ")";
    } else {
        text += ": " + CharacterAt(value, position) + " at position " + Str(position) + " does not fit";
        if (value[static_cast<std::size_t>(position - 1)] == '\t') text += " (only a blank ends a value)";
    }
    return text + LongerKeyNote(line, key);
}

std::string EngineWord(std::uint8_t type) {
    const std::string keyword = EngineKindKeyword(type);
    return keyword.empty() ? "none" : keyword;
}

// Goes through one line's sections in the reader's order, converting every
// value the reader converts and reading the tables as it does, and notes
// every code that would be recorded. Reads the state of earlier lines from
// the record and keeps what this line changes of it (brake-controller,
// main and secondary positions, automatic relay, engine kind).
class LineCheck {
public:
    // Copies the state that a line can change and keeps references to the line and the file, which
    // must outlive the check. The file must stand right behind the line, because the table rows
    // are read from there on.
    LineCheck(const TMoverParameters& before, const std::string& line, std::int32_t physical, TextFile& file)
        : line_(line),
          physical_(physical),
          file_(file),
          bcpn_(before.BCPN),
          scpn_(before.SCPN),
          autoRelay_(before.AutoRelay),
          engineType_(before.EngineType) {}

    // One line may hold several markers, so these are separate tests and not a chain. Their order
    // decides the result: a later finding replaces an earlier one, and "Cntrl." and "Engine:" set
    // the positions, relay and engine kind that "MotorParamTable:" then uses.
    void Run() {
        if (Contains(line_, "Param.")) Param();
        if (Contains(line_, "Load:")) Load();
        if (Contains(line_, "Dimensions:")) Dimensions();
        if (Contains(line_, "Wheels:")) Wheels();
        if (Contains(line_, "Brake:")) Brake();
        // Both spellings of the first coupler lead to one pass. "BuffCoupl2." on the same line
        // makes a second pass over the same keys.
        if (Contains(line_, "BuffCoupl.") || Contains(line_, "BuffCoupl1.")) Coupler();
        if (Contains(line_, "BuffCoupl2.")) Coupler();
        if (Contains(line_, "Cntrl.")) Cntrl();
        if (Contains(line_, "Light:")) SupplyPair("Light=", "L", "AlterLight=", "AlterL");
        if (Contains(line_, "Clima:")) SupplyPair("Heating=", "H", "AlterHeating=", "AlterH");
        if (Contains(line_, "Power:")) Power();
        if (Contains(line_, "Engine:")) Engine();
        if (Contains(line_, "MotorParamTable:")) MotorTable();
        if (Contains(line_, "Circuit:")) Circuit();
        if (Contains(line_, "RList:")) ResistorList();
    }

    const LineFinding& Last() const { return last_; }

private:
    // Overwrites the earlier finding, so what remains after Run is the last code noted, not the
    // first.
    void Record(std::int32_t code, std::int32_t line, std::string message) {
        last_ = LineFinding{code, line, std::move(message)};
    }
    // For findings in the line itself; table rows stand on later lines and pass their own number.
    void Record(std::int32_t code, std::string message) { Record(code, physical_, std::move(message)); }

    double StrictReal(const std::string& key, const std::string& reason = "") {
        double value = 0.0;
        std::int32_t position = 0;
        if (ParseReal(KeyValue(line_, key), value, position)) return value;
        // The position becomes the code: if the parser reports 3, code 3 is noted and the message
        // names the third character. The check then goes on with the next key.
        Record(position, NumberFailure(line_, key, false, position, reason));
        return 0.0;
    }

    std::int32_t StrictWhole(const std::string& key, const std::string& reason = "") {
        std::int32_t value = 0;
        std::int32_t position = 0;
        if (ParseWholeNumber(KeyValue(line_, key), value, position)) return value;
        Record(position, NumberFailure(line_, key, true, position, reason));
        return 0;
    }

    // The key includes its "=", so "CType=" on a line with CType=Chain gives "needed for
    // CType=Chain".
    std::string Needed(const std::string& key) const { return "needed for " + key + SanitizedText(KeyValue(line_, key), MaxShown); }

    void Param() {
        const std::string category = KeyValue(line_, "Category=");
        // 0 stands for no known category. Absent, empty and unknown get separate texts under one
        // code, as each asks for another correction.
        if (CategoryFromText(category) == 0) {
            const std::string known = " (known categories: train, road, unimog, ship, airplane, in lower case)";
            if (!HasKey(line_, "Category=")) {
                Record(LoadBadCategory, "the \"Param.\" line has no Category=" + known);
            } else if (category.empty()) {
                Record(LoadBadCategory, "Category= has no value" + known);
            } else {
                Record(LoadBadCategory, "unknown category " + QuotedText(category) + " in Category=" + known);
            }
        }
        // Converted after the category, so a bad mass or speed replaces an unknown category as the
        // line's finding.
        StrictReal("M=");
        StrictReal("Vmax=");
    }

    void Load() {
        // Without accepted cargo the other keys are not converted, so their absence is no failure.
        // An empty LoadAccepted= counts as none.
        if (KeyValue(line_, "LoadAccepted=").empty()) return;
        const std::string reason = "needed because LoadAccepted= is given";
        StrictWhole("MaxLoad=", reason);
        StrictReal("LoadSpeed=", reason);
        StrictReal("UnLoadSpeed=", reason);
    }

    void Dimensions() {
        StrictReal("L=");
        StrictReal("H=");
        StrictReal("W=");
    }

    void Wheels() {
        StrictReal("D=");
        StrictReal("Tw=");
        const std::string layout = KeyValue(line_, "Axle=");
        unsigned total = 0;  // without the byte's wrap, for the message
        // Adds letters by their place in the alphabet and digits by their value, and skips the
        // rest: "Bo2" gives 2 + 0 + 2 = 4. '0' adds nothing.
        for (const char c : layout) {
            if (c >= 'A' && c <= 'Z') total += static_cast<unsigned>(c - 'A' + 1);
            if (c >= '1' && c <= '9') total += static_cast<unsigned>(c - '0');
        }
        // The mask mirrors a count held in one byte: 256 axles become 0 and are refused, although
        // the arrangement does name axles. The separate total tells that case from a layout that
        // counts none.
        if (((CountPoweredAxles(layout) + CountUnpoweredAxles(layout)) & 0xFFu) == 0) {
            if (!HasKey(line_, "Axle=")) {
                Record(LoadNoAxles, "the \"Wheels:\" line has no Axle=, so the vehicle has no axle");
            } else if (layout.empty()) {
                Record(LoadNoAxles, "Axle= has no value, so the vehicle has no axle");
            } else if (total == 0) {
                Record(LoadNoAxles, "the axle arrangement " + QuotedText(layout) +
                                        " counts no axle (capital letters count powered axles, A = 1, B = 2, ...;"
                                        " digits 1 to 9 count unpowered ones)");
            } else {
                Record(LoadNoAxles, "the axle arrangement " + QuotedText(layout) + " counts " + Str(total) +
                                        " axles, which a vehicle record holds as 0 (at most 255)");
            }
        }
        // Comes after the axle count, so a bad Ad= replaces a finding about the axles.
        StrictReal("Ad=");
    }

    void Brake() {
        const double maxBP = TextToReal(KeyValue(line_, "MaxBP="));
        // Written as a negation so that a value that is not a number leaves here too. Without
        // brake pressure neither BCN= nor BCR= is needed.
        if (!(maxBP > 0.0)) return;
        const std::string asks = "MaxBP=" + SanitizedText(KeyValue(line_, "MaxBP="), MaxShown) + " asks for brake cylinders";
        std::int32_t bcn = 0;
        std::int32_t position = 0;
        const std::string text = KeyValue(line_, "BCN=");
        if (!ParseWholeNumber(text, bcn, position)) {
            bcn = 0;
            // Noted for the failed conversion, then replaced at once by the cylinder code below,
            // which is what remains. The position is kept in the message text.
            Record(position, NumberFailure(line_, "BCN=", true, position, ""));
            if (!HasKey(line_, "BCN=")) {
                Record(LoadNoBrakeCylinders, asks + ", but the \"Brake:\" line has no BCN= (the number of cylinders)");
            } else {
                Record(LoadNoBrakeCylinders, asks + ", but BCN= gives no number of cylinders (" +
                                                 NumberFailure(line_, "BCN=", true, position, "") + ")");
            }
            return;
        }
        if (bcn < 1) {
            Record(LoadNoBrakeCylinders, asks + ", but BCN=" + SanitizedText(text, MaxShown) + " is fewer than 1");
            return;
        }
        // Reached only with at least one cylinder; with fewer, the cylinder count is the finding
        // and BCR= is not looked at.
        StrictReal("BCR=", "needed because MaxBP= is above 0");
    }

    void Coupler() {
        const std::string kind = KeyValue(line_, "CType=");
        // Only these exact spellings need spring data; other kinds, or none, ask for no further
        // key.
        if (kind != "Chain" && kind != "Screw" && kind != "Automatic") return;
        const std::string reason = Needed("CType=");
        // All six are converted even after a failure. If several are bad, the last one in this
        // order is the finding that remains.
        for (const char* key : {"kC=", "DmaxC=", "FmaxC=", "kB=", "DmaxB=", "FmaxB="}) StrictReal(key, reason);
    }

    // ReadWord, noting the physical line the word stands on.
    std::string ReadWordAt(std::int32_t& line) {
        std::string word;
        line = file_.CurrentLine();
        while (!file_.AtEnd()) {
            // Follows the file only until the word begins, so the line is that of its first
            // character even after skipped empty lines.
            if (word.empty()) line = file_.CurrentLine();
            const char c = file_.ReadChar();
            if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
                if (!word.empty()) break;
                continue;
            }
            word += c;
        }
        return word;
    }

    void Cntrl() {
        const std::string system = KeyValue(line_, "BrakeSystem=");
        // Without a recognised brake system the count of earlier lines stays in force, and the
        // table is read with that.
        if (BrakeSystemFromText(system) != BrakeSystemNone) bcpn_ = TextToByte(KeyValue(line_, "BCPN="));
        const std::uint8_t mcpn = TextToByte(KeyValue(line_, "MCPN="));
        scpn_ = TextToByte(KeyValue(line_, "SCPN="));
        autoRelay_ = AutoRelayFromText(KeyValue(line_, "AutoRelay="));

        // After the first row whose index fails, every later row is read as
        // one word; a later failure is explained through the first one.
        const int rows = bcpn_ > 0 ? bcpn_ + 2 : 0;
        std::optional<LineFinding> first;
        bool firstAtEnd = false;
        for (int row = 0; row < rows; ++row) {
            std::int32_t at = 0;
            const std::string word = ReadWordAt(at);
            const std::string which = "brake-pressure table row " + Str(row + 1) + " (for position " + Str(row - 1) + ")";
            std::int32_t index = 0;
            std::int32_t position = 0;
            if (!ParseWholeNumber(word, index, position)) {
                // Once the file has ended, each later row fails in the same way. The code moves on
                // with the new position, but the first message already says it all.
                if (first && firstAtEnd && word.empty()) {
                    Record(position, first->Line, first->Message);
                } else if (first) {
                    // Keeps the line and text of the first failure, where the mistake is, and
                    // appends the word that produced the code now noted.
                    Record(position, first->Line,
                           first->Message + "; from then on each row is read as a single word, and " +
                               (word.empty() ? "the file ends before " + which
                                             : "the word " + QuotedText(word) + " taken as the index of " + which +
                                                   " fails at position " + Str(position)));
                } else if (word.empty()) {
                    // No row line exists at the end of the file, so this is noted on the line that
                    // announced the table.
                    Record(position, "the file ends before " + which + ": BCPN=" + Str(bcpn_) + " needs " + Str(rows) +
                                         " rows, for the positions -1 to " + Str(bcpn_));
                } else {
                    Record(position, at,
                           "the index " + QuotedText(word) + " of " + which + " is not a whole number: " +
                               CharacterAt(word, position) + " at position " + Str(position) + " does not fit");
                }
                // A copy, because later calls of Record overwrite last_ while the first failure is
                // still needed to explain them.
                if (!first) {
                    first = last_;
                    firstAtEnd = word.empty();
                }
            }
            // last_ covers the whole line, so a code noted by an earlier section has the same
            // effect as a failed index: the numbers of the row are not read, and the next row
            // takes the next word as its index.
            if (last_.Code != LoadOk) continue;  // the rest of the table is one word a row
            // A full row is the index, three numbers and one more word. Their values are dropped;
            // reading them brings the file to the next index.
            file_.ReadRealToken();
            file_.ReadRealToken();
            file_.ReadRealToken();
            ReadWordAt(at);
        }

        // Tested after the table, so too many positions replace a failed row index. At most one of
        // the two limits is reported, the main controller first.
        if (mcpn > RListLastRow) {
            Record(LoadTooManyPositions, "MCPN=" + SanitizedText(KeyValue(line_, "MCPN="), MaxShown) +
                                             " gives more main-controller positions than the " + Str(RListLastRow) +
                                             " the resistor list holds");
        } else if (scpn_ > MotorParamLastRow) {
            Record(LoadTooManyPositions, "SCPN=" + SanitizedText(KeyValue(line_, "SCPN="), MaxShown) +
                                             " gives more secondary-controller positions than the " +
                                             Str(MotorParamLastRow) + " the traction-motor table holds");
        }
    }

    // One power-source block of the given kind; returns its generator engine.
    std::uint8_t PowerSource(const std::string& prefix, std::uint8_t kind, const std::string& reason) {
        std::uint8_t generatorEngine = EngineNone;
        std::uint8_t powerTrans = PowerNone;
        switch (kind) {
            case SourceTransducer:
                StrictReal(prefix + "TransducerInputV=", reason);
                break;
            case SourceGenerator:
                generatorEngine = EngineTypeFromText(KeyValue(line_, prefix + "GeneratorEngine="));
                break;
            case SourceCurrentCollector:
                // The collector keys carry no prefix, unlike the others, so two collector blocks
                // on a line share them.
                StrictWhole("CollectorsNo=", reason);
                StrictReal("MinH=", reason);
                StrictReal("MaxH=", reason);
                StrictReal("CSW=", reason);
                break;
            case SourcePowerCable:
                powerTrans = PowerTypeFromText(KeyValue(line_, prefix + "PowerTrans="));
                break;
            default:
                break;
        }
        // Heaters, internal supply and a steam cable have no voltage. An unknown kind is not
        // exempt, so it also demands MaxVoltage=; SupplyReason then explains why.
        const bool noElectricValues = kind == SourceHeater || kind == SourceInternal ||
                                      (kind == SourcePowerCable && powerTrans == PowerSteam);
        if (!noElectricValues) StrictReal(prefix + "MaxVoltage=", reason);
        return generatorEngine;
    }

    std::string SupplyReason(const std::string& key) const {
        const std::string value = KeyValue(line_, key);
        std::string reason = Needed(key);
        // Added because the key that is reported missing is often not the mistake: an unknown kind
        // still demands a voltage, and the misspelt kind should be visible.
        if (PowerSourceFromText(value) == SourceNotDefined) reason += ", which is no known supply kind";
        return reason;
    }

    void SupplyPair(const char* mainKey, const char* mainPrefix, const char* altKey, const char* altPrefix) {
        const std::string kind = KeyValue(line_, mainKey);
        if (kind.empty()) return;
        PowerSource(mainPrefix, PowerSourceFromText(kind), SupplyReason(mainKey));
        const std::string altKind = KeyValue(line_, altKey);
        // The alternative source is looked at only when the main one is given; the return above
        // covers a line with the alternative alone.
        if (altKind.empty()) return;
        PowerSource(altPrefix, PowerSourceFromText(altKind), SupplyReason(altKey));
    }

    void Power() {
        const std::string engine = KeyValue(line_, "EnginePower=");
        std::uint8_t kind = SourceNotDefined;
        if (!engine.empty()) {
            kind = PowerSourceFromText(engine);
            const std::uint8_t generatorEngine = PowerSource("", kind, SupplyReason("EnginePower="));
            // Noted after PowerSource, so this combination replaces a missing or malformed voltage
            // as the finding.
            if (kind == SourceGenerator && generatorEngine == EngineWheelsDriven) {
                Record(LoadBadSupplyOrMass,
                       "EnginePower=Generator with GeneratorEngine=WheelsDriven: a generator turned by the vehicle's"
                       " own wheels cannot feed its engine");
            }
        }
        // A known engine supply settles the matter and SystemPower= is not read. An absent or
        // unknown EnginePower= leaves the kind undefined and goes on to it.
        if (kind != SourceNotDefined) return;  // the systems are fed internally
        const std::string system = KeyValue(line_, "SystemPower=");
        if (!system.empty()) PowerSource("", PowerSourceFromText(system), SupplyReason("SystemPower="));
    }

    void Engine() {
        const std::string text = KeyValue(line_, "EngineType=");
        // Set even when the kind is unknown or undrivable, because a motor table later on the same
        // line is judged by it.
        engineType_ = EngineTypeFromText(text);
        const std::string reason = Needed("EngineType=");
        const std::string usable = "; the model drives Dumb, WheelsDriven and ElectricSeriesMotor engines";
        switch (engineType_) {
            case EngineDumb:
            case EngineWheelsDriven:
                StrictReal("Ftmax=", reason);
                break;
            case EngineElectricSeriesMotor:
                StrictReal("nmax=", reason);
                break;
            case EngineDieselEngine:
            case EngineSteamEngine:
                Record(LoadBadEngine, "the engine kind " + QuotedText(text) + " in EngineType= is known, but the model"
                                                                         " cannot drive it" + usable);
                break;
            default:
                // An absent key and an empty value both arrive here as no engine kind; HasKey is
                // what separates them.
                if (!HasKey(line_, "EngineType=")) {
                    Record(LoadBadEngine, "the \"Engine:\" line has no EngineType=" + usable);
                } else if (text.empty()) {
                    Record(LoadBadEngine, "EngineType= has no value" + usable);
                } else {
                    Record(LoadBadEngine, "unknown engine kind " + QuotedText(text) + " in EngineType=" + usable +
                                              " (exact spelling)");
                }
                break;
        }
    }

    void MotorTable() {
        if (engineType_ != EngineElectricSeriesMotor) {
            std::string message = "a traction-motor table (\"MotorParamTable:\") needs EngineType=ElectricSeriesMotor";
            // The usual cause is the order of the lines, so the message advises on that when no
            // engine kind has been set yet.
            if (engineType_ == EngineNone) {
                message += ", but no engine kind is set before it (put the \"Engine:\" line first)";
            } else {
                message += ", but the engine is " + EngineWord(engineType_);
            }
            Record(LoadMotorTableNotSeries, message);
            return;
        }
        int wrongRows = 0;
        LineFinding first;
        // Reads one row more than SCPN=, for the indexes 0 to SCPN: 2 gives three rows. The int
        // counter can pass 255, which a byte could not.
        for (int k = 0; k <= scpn_; ++k) {
            const std::int32_t index = file_.ReadWholeToken();
            const std::int32_t at = file_.CurrentLine();
            for (int i = 0; i < 4; ++i) file_.ReadRealToken();
            // Rows have one more whole number only with an automatic relay, so the setting from
            // "Cntrl." must be known by now, or the next index would be read from the wrong place.
            if (autoRelay_ != AutoRelayNo) {
                file_.ReadWholeToken();
                file_.SkipLine();
            }
            // The increment runs for each wrong row, but only the first builds the finding; an
            // index that is off by one therefore does not flood the message.
            if (index != k && wrongRows++ == 0) {
                first = LineFinding{LoadMotorRowIndex, at,
                                "traction-motor table row " + Str(k + 1) + " carries the index " + Str(index) +
                                    " instead of " + Str(k) + " (the rows are numbered 0 to SCPN=" + Str(scpn_) +
                                    " in order)"};
            }
        }
        if (wrongRows > 1) first.Message += "; " + Str(wrongRows - 1) + " later rows are numbered wrongly too";
        // Stored after the loop, when the number of later wrong rows is known and part of the
        // text.
        if (wrongRows > 0) last_ = first;
    }

    void Circuit() {
        StrictWhole("IminLo=");
        StrictWhole("ImaxLo=");
    }

    void ResistorList() {
        const std::string vent = KeyValue(line_, "RVent=");
        // The fan speed is needed only for these two settings, and a failure here is replaced if
        // the size below is too large.
        if (vent == "Automatic" || vent == "Yes") StrictReal("RVentnmax=", Needed("RVent="));
        const std::uint8_t size = TextToByte(KeyValue(line_, "Size="));
        if (size > RListLastRow) {
            const std::string text = KeyValue(line_, "Size=");
            Record(LoadRListTooLarge, "the resistor list has Size=" + SanitizedText(text, MaxShown) +
                                          (text == Str(size) ? "" : " (read as " + Str(size) + ")") +
                                          ", more than the " + Str(RListLastRow) + " steps the record holds");
            // A list that does not fit is refused as a whole, so none of its rows are read and the
            // file stays behind the line.
            return;
        }
        // Size= counts the steps after row 0, so Size=3 reads four rows. The values are dropped;
        // just the place in the file moves on.
        for (int k = 0; k <= size; ++k) {
            file_.ReadWholeToken();
            file_.ReadRealToken();
            file_.ReadWholeToken();
            file_.ReadWholeToken();
            file_.ReadWholeToken();
            file_.SkipLine();
        }
    }

    const std::string& line_;
    std::int32_t physical_;
    TextFile& file_;
    std::uint8_t bcpn_;
    std::uint8_t scpn_;
    std::uint8_t autoRelay_;
    std::uint8_t engineType_;
    // Its code stays LoadOk until a failure is noted, which is how Cntrl knows whether it may read
    // full rows.
    LineFinding last_;
};

}  // namespace

// Control characters as \xNN, so that a message stays on one line and
// shows what the file holds.
std::string SanitizedText(const std::string& text, std::size_t limit) {
    // Counts the bytes taken from the text, not the characters written: a control character counts
    // once although it becomes four characters.
    std::string out;
    std::size_t count = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool continuation = (byte & 0xC0u) == 0x80u;  // never cut a UTF-8 character in two
        // At the limit, bytes that continue a UTF-8 character still pass, so the output may exceed
        // the limit by a few bytes. "..." is added only if another character follows.
        if (count >= limit && !continuation) {
            out += "...";
            break;
        }
        // The unsigned byte matters: as a signed char, UTF-8 bytes would be negative and be taken
        // for control characters. The buffer of 8 holds the four characters, such as \x1B, and the
        // closing zero.
        if (byte < 32 || byte == 127) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(byte));
            out += code;
        } else {
            out += c;
        }
        ++count;
    }
    return out;
}

std::string QuotedText(const std::string& text) { return "\"" + SanitizedText(text, MaxShown) + "\""; }

// Moves the file forward over the table rows that it reads. The result is a copy, as the checker
// ends with this call; a line without a failure returns the finding in its initial state.
LineFinding CheckStoppingLine(const TMoverParameters& before, const std::string& line, std::int32_t physical,
                              TextFile& file) {
    LineCheck check(before, line, physical, file);
    check.Run();
    return check.Last();
}
