// Explanations of failed loads: one fixture per outcome code, the failed
// rules of the post-load check, malformed table numbers, and the variants
// of the messages that matter to someone fixing a file.
#include "mover/load_diagnostics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mover/mover.h"
#include "mover/text_file.h"
#include "tests/chk_test_dir.h"

namespace {

// Loads directory + typeName + ".chk" as the window does and explains the
// failure; a load that succeeds is a test failure.
LoadDiagnosis LoadAndExplain(TMoverParameters& vehicle, const std::string& directory, const std::string& typeName) {
    // ReadCharacteristics takes no file name, so the type name it joins to the directory has to be
    // set by Create first. Callers may pass one vehicle to several loads, which is why Create runs
    // again on every call.
    Create(vehicle, Vector3{}, Vector3{}, 0.0, typeName, "lokomotywa", 0, "", 1);
    try {
        // A failed read leaves its outcome in the globals LoadErrorCode and LinesRead, so they are
        // handed on at once, before another load can overwrite them.
        if (!ReadCharacteristics(vehicle, directory)) return ExplainLoadFailure(vehicle, LoadErrorCode, LinesRead);
    } catch (const InputError& error) {
        // A malformed number in a table reaches here as an exception instead of a false result,
        // and its line comes from the exception, not from LinesRead.
        return ExplainInputError(vehicle, error);
    }
    // The post-load check runs only on a record that was read to the end; its failures carry no
    // code, so the tables below expect 0 for them.
    if (!CheckAfterLoad(vehicle, 1)) return ExplainCheckFailure(vehicle);
    // ADD_FAILURE is used because the fatal googletest macros need a function returning void. The
    // test goes on with an empty diagnosis.
    ADD_FAILURE() << typeName << " loaded";
    return {};
}

// Writes the text as vehicle.chk into a folder of its own and explains the failed load, so the
// text must be one that does not load. The folder and the vehicle are gone when the caller gets
// the diagnosis.
LoadDiagnosis ExplainText(const std::string& text) {
    ChkTestDir dir;
    dir.Write("vehicle", text);
    TMoverParameters vehicle;
    return LoadAndExplain(vehicle, dir.Directory(), "vehicle");
}

// Checks every part on its own and in no order, so a rewording fails only where it drops a listed
// fragment, and one run names all the missing ones.
void ExpectContainsAll(const std::string& message, const std::vector<std::string>& parts) {
    for (const std::string& part : parts) {
        EXPECT_NE(message.find(part), std::string::npos) << "missing \"" << part << "\" in: " << message;
    }
}

using Kind = LoadDiagnosis::Kind;

TEST(LoadDiagnostics, OneFixturePerOutcome) {
    struct Case {
        const char* file;  // in the fixtures folder, without ".chk"
        Kind kind;
        // For a value that is no number the code is the position of the first character that does
        // not fit: "12x5" gives 3. A missing mandatory key gives 1. Input errors, check failures
        // and a file with neither section expect 0.
        std::int32_t code;
        std::int32_t line;  // physical line the message points at; 0 for the whole file
        std::vector<std::string> parts;
    };
    // The expected lines and quoted values mirror the fixture files, so a fixture and its row must
    // change together. In diag_table_index the bad word "one" shifts the reading: the next word,
    // "0.2", is taken as the index of row 4 and fails at its second character, hence code 2.
    const Case cases[] = {
        {"diag_bad_number", Kind::ReadFailure, 3, 7, {"\"12x5\"", "Vmax=", "not a number", "\"x\" at position 3"}},
        {"diag_missing_key", Kind::ReadFailure, 1, 2, {"mandatory key M= is missing"}},
        {"diag_table_index", Kind::ReadFailure, 2, 8,
         {"index \"one\" of brake-pressure table row 3 (for position 1) is not a whole number",
          "each row is read as a single word", "\"0.2\" taken as the index of brake-pressure table row 4",
          "fails at position 2"}},
        {"diag_no_axles", Kind::ReadFailure, LoadNoAxles, 4, {"axle arrangement \"oo\" counts no axle"}},
        {"diag_only_param", Kind::ReadFailure, LoadNoAxles, 0, {"\"Param.\" line but no \"Dimensions:\" line"}},
        {"diag_motor_row_index", Kind::ReadFailure, LoadMotorRowIndex, 8,
         {"traction-motor table row 2 carries the index 2 instead of 1", "SCPN=2"}},
        {"diag_motor_table_dumb", Kind::ReadFailure, LoadMotorTableNotSeries, 5,
         {"EngineType=ElectricSeriesMotor", "the engine is Dumb"}},
        {"diag_rlist_too_large", Kind::ReadFailure, LoadRListTooLarge, 4, {"Size=65", "more than the 64 steps"}},
        {"diag_only_dimensions", Kind::ReadFailure, LoadRListTooLarge, 0,
         {"\"Dimensions:\" line but no \"Param.\" line"}},
        {"diag_no_cylinders", Kind::ReadFailure, LoadNoBrakeCylinders, 4, {"MaxBP=0.38", "BCN=0 is fewer than 1"}},
        {"diag_bad_category", Kind::ReadFailure, LoadBadCategory, 2, {"unknown category \"Train\"", "train, road"}},
        {"diag_too_many_positions", Kind::ReadFailure, LoadTooManyPositions, 4, {"MCPN=70", "64"}},
        {"diag_bad_engine", Kind::ReadFailure, LoadBadEngine, 4, {"\"DieselEngine\"", "cannot drive"}},
        {"diag_generator_wheels", Kind::ReadFailure, LoadBadSupplyOrMass, 4, {"GeneratorEngine=WheelsDriven"}},
        {"diag_zero_mass", Kind::ReadFailure, LoadBadSupplyOrMass, 2, {"mass M=0 is not above 0"}},
        {"diag_no_sections", Kind::ReadFailure, 0, 0, {"neither a \"Param.\" nor a \"Dimensions:\" line"}},
        {"diag_bad_table_number", Kind::InputError, 0, 7, {"\"2,5\"", "in the resistor list that follows line 4"}},
        {"diag_axle_rule", Kind::CheckFailure, 0, 4,
         {"\"Bo'Bo'\" has 4 powered axles", "Branches 1 x SeriesMotors 2 = 2 motors"}},
        {"diag_brake_rule", Kind::CheckFailure, 0, 5, {"BrakeType=Knorr", "no brake system"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A new vehicle for each fixture keeps the record of one failed read out of the next
        // explanation.
        TMoverParameters vehicle;
        const LoadDiagnosis d = LoadAndExplain(vehicle, ROLVEGA_FIXTURES, c.file);
        EXPECT_EQ(d.Source, c.kind);
        EXPECT_EQ(d.Code, c.code);
        EXPECT_EQ(d.Line, c.line);
        // The folder macro is joined to the name directly, so it must end with a separator.
        EXPECT_EQ(d.File, std::string(ROLVEGA_FIXTURES) + c.file + ".chk");
        ExpectContainsAll(d.Message, c.parts);
        // FormatDiagnosis puts the message into a single output line, which a newline inside it
        // would break.
        EXPECT_EQ(d.Message.find('\n'), std::string::npos);
    }
}

// A malformed table number is shown as every message shows text of the
// file: a NUL, a control or a byte that is no UTF-8 escaped, the quote closed.
TEST(LoadDiagnostics, AMalformedTableNumberIsShownEscapedWhateverItHolds) {
    struct Case {
        const char* Title;
        std::string Token;
        std::string Shown;
    };
    // The first token needs its explicit length, since a NUL would end a plain literal. The
    // literals are split before "5" because the digit would otherwise become part of the octal or
    // hexadecimal escape. The last token has 51 characters, of which 40 are shown before the dots.
    const Case cases[] = {
        {"a NUL", std::string("2\0" "5", 3), "\"2\\x005\""},
        {"a byte that is no UTF-8", "2\xFF" "5", "\"2\\xFF5\""},
        {"a C1 control", "2\xC2\x9B" "5", "\"2\\u009B5\""},
        {"UTF-8, kept", "2\xC3\xA9", "\"2\xC3\xA9\""},
        {"longer than a message shows", std::string(50, '9') + "x",
         "\"" + std::string(40, '9') + "...\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        const LoadDiagnosis d = ExplainText("Param. Category=train M=80000 Vmax=100\nDimensions: L=16 H=4.2 W=3\n"
                                            "RList: Size=1\n0 0 0 0 0\n1 " + c.Token + " 1 4 0\n");
        EXPECT_EQ(d.Source, Kind::InputError);
        EXPECT_EQ(d.Line, 5);
        ExpectContainsAll(d.Message, {"invalid number " + c.Shown + " in the resistor list that follows line 3"});
    }
}

TEST(LoadDiagnostics, MissingFileGivesTheSystemsReason) {
    TMoverParameters vehicle;
    // The code says only that the file could not be opened; the reason comes from the system and
    // has to show up in the message.
    const LoadDiagnosis d = LoadAndExplain(vehicle, ROLVEGA_FIXTURES, "diag_no_such_file");
    EXPECT_EQ(d.Code, LoadCannotOpen);
    EXPECT_EQ(d.Line, 0);
    ExpectContainsAll(d.Message, {"cannot open", "diag_no_such_file.chk", "No such file or directory"});

    // A folder named like a characteristics file is refused as the reader refuses it.
    ChkTestDir dir;
    // The path exists here, so this case needs a reason of its own instead of the one for a
    // missing file.
    std::filesystem::create_directory(dir.Directory() + "folder.chk");
    const LoadDiagnosis folder = LoadAndExplain(vehicle, dir.Directory(), "folder");
    EXPECT_EQ(folder.Code, LoadCannotOpen);
    ExpectContainsAll(folder.Message, {"it is a folder, not a file"});

    // A name without ".chk" leaves the type name empty: the reader opens ".chk".
    const LoadDiagnosis empty = LoadAndExplain(vehicle, dir.Directory(), "");
    // The closing quote belongs to the fragment: it proves that the path shown ends right after
    // ".chk", with nothing between separator and extension.
    ExpectContainsAll(empty.Message, {"/.chk\"", "type name is empty"});
}

TEST(LoadDiagnostics, TheExampleBrokenVehicleInOneLine) {
    TMoverParameters vehicle;
    const LoadDiagnosis d = LoadAndExplain(vehicle, ROLVEGA_EXAMPLES, "broken_vmax");
    // The whole line is compared, unlike the fragments elsewhere. After the file come line and
    // column, while "position 3" counts within the value: the letter O is the third character of
    // "12O", and the code is that same number.
    EXPECT_EQ(FormatDiagnosis(d), std::string(ROLVEGA_EXAMPLES) +
                                      "broken_vmax.chk:4:38: error: the value \"12O\" of Vmax= is not a number: \"O\" "
                                      "at position 3 does not fit [code 3]");
}

TEST(LoadDiagnostics, MessageVariants) {
    const std::string head = "Param. Category=train M=80000 Vmax=100\nDimensions: L=16 H=4.2 W=3\n";
    struct Case {
        const char* name;
        std::string text;
        std::int32_t code;
        std::int32_t line;
        std::vector<std::string> parts;
    };
    // Some numbers are chosen for their wrap in a byte: Size=321 becomes 321 - 256 = 65, just
    // above the limit of 64. Nine Z and a V count 9 x 26 + 22 = 256 axles, which is 0 modulo 256
    // and is reported as no axle. BCPN=1 needs three table rows because positions start at -1.
    // Where two faults meet, the code of the later one is expected: Category=Train followed by
    // Vmax=1x gives 2.
    const Case cases[] = {
        {"a tab belongs to the value", "Param. Category=train M=80\tVmax=100\nDimensions: L=1 H=1 W=1\n", 3, 1,
         {"value \"80\\x09Vmax=100\" of M=", "a tab at position 3", "only a blank ends a value"}},
        {"a later failure replaces the category code", "Param. Category=Train M=80000 Vmax=1x\n", 2, 1,
         {"\"1x\" of Vmax="}},
        {"a strict key after the axle code replaces it", head + "Wheels: D=1 Tw=1 Axle=oo Ad=x\n", 1, 3,
         {"\"x\" of Ad="}},
        {"a key found inside a longer key",
         head + "Light: Light=Transducer LTransducerInputV=1 AlterLMaxVoltage=x LMaxVoltage=24\n", 1, 3,
         {"of LMaxVoltage=", "end of \"AlterLMaxVoltage=\"", "shorter key first"}},
        {"a key with an empty value", "Param. Category=train M= Vmax=100\n", 1, 1, {"M= has no value"}},
        {"two sections on one line", "Param. Dimensions: Category=train M=8 Vmax=100 L=x H=4 W=3\n", 1, 1,
         {"\"x\" of L="}},
        {"CR LF line ends", "Param. Category=train M=8 Vmax=100\r\nDimensions: L=1 H=1 W=1\r\nWheels: D=1 Tw=1 Ad=1\r\n",
         LoadNoAxles, 3, {"no Axle="}},
        {"an arrangement of 256 axles", head + "Wheels: D=1 Tw=1 Axle=ZZZZZZZZZV Ad=1\n", LoadNoAxles, 3,
         {"counts 256 axles"}},
        {"cylinders without BCN=", head + "Brake: MaxBP=5\n", LoadNoBrakeCylinders, 3, {"MaxBP=5", "no BCN="}},
        {"a malformed BCN=", head + "Brake: MaxBP=5 BCN=x\n", LoadNoBrakeCylinders, 3,
         {"\"x\" of BCN= is not a whole number"}},
        {"BCR= needed for a brake pressure", head + "Brake: MaxBP=5 BCN=2\n", 1, 3,
         {"mandatory key BCR= is missing", "MaxBP= is above 0"}},
        {"coupler keys needed by the coupler kind", head + "BuffCoupl2. CType=Screw kC=1 DmaxC=1 FmaxC=1 kB=1 DmaxB=1\n",
         1, 3, {"FmaxB= is missing", "needed for CType=Screw"}},
        {"an unknown supply kind still needs a voltage", head + "Power: EnginePower=Battery\n", 1, 3,
         {"MaxVoltage= is missing", "needed for EnginePower=Battery, which is no known supply kind"}},
        {"a current collector needs its keys", head + "Power: EnginePower=CurrentCollector CollectorsNo=2 MinH=1 "
                                                      "MaxH=2 MaxVoltage=3000\n",
         1, 3, {"CSW= is missing", "EnginePower=CurrentCollector"}},
        {"a cargo list needs its rates", head + "Load: LoadAccepted=coal MaxLoad=10 LoadSpeed=1\n", 1, 3,
         {"UnLoadSpeed= is missing", "LoadAccepted= is given"}},
        {"no engine kind", head + "Engine: Ftmax=1\n", LoadBadEngine, 3, {"no EngineType="}},
        {"an unknown engine kind", head + "Engine: EngineType=Diesel\n", LoadBadEngine, 3,
         {"unknown engine kind \"Diesel\""}},
        {"a motor table before any engine", head + "MotorParamTable:\n0 1 2 3 4\n", LoadMotorTableNotSeries, 3,
         {"no engine kind is set"}},
        {"the ventilator speed", head + "RList: RVent=Yes Size=0\n0 0 0 0 0\n", 1, 3,
         {"RVentnmax= is missing", "needed for RVent=Yes"}},
        {"Size= read as a byte", head + "RList: Size=321\n", LoadRListTooLarge, 3, {"Size=321 (read as 65)"}},
        {"too many secondary positions", head + "Cntrl. SCPN=9\n", LoadTooManyPositions, 3, {"SCPN=9", "8"}},
        {"a brake table cut short by the end of the file",
         head + "Cntrl. BrakeSystem=Pneumatic BCPN=1\n-1 0 0.5 0.8 Pneumatic\n", 1, 3,
         {"the file ends before brake-pressure table row 2 (for position 0): BCPN=1 needs 3 rows"}},
        {"a failure after a resistor list", head + "RList: Size=1\n0 0 0 0 0\n1 1 1 4 0\nCircuit: IminLo=1 ImaxLo=q\n",
         1, 6, {"\"q\" of ImaxLo="}},
        {"the empty file", "", 0, 0, {"the file is empty"}},
        {"a control character in a value", "Param. Category=train M=8\x01 Vmax=100\n", 2, 1, {"\"8\\x01\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each text gets its own folder and vehicle, so the rows are independent and can be
        // reordered.
        const LoadDiagnosis d = ExplainText(c.text);
        EXPECT_EQ(d.Code, c.code);
        EXPECT_EQ(d.Line, c.line);
        ExpectContainsAll(d.Message, c.parts);
    }
}

TEST(LoadDiagnostics, LeavesTheReadOutcomeAsItWas) {
    ChkTestDir dir;
    dir.Write("vehicle", "Param. Category=train M=8 Vmax=1x\n");
    TMoverParameters vehicle;
    // The steps are spelled out instead of using LoadAndExplain, because the globals must be
    // copied between the read and the explanation.
    Create(vehicle, Vector3{}, Vector3{}, 0.0, "vehicle", "lokomotywa", 0, "", 1);
    ASSERT_FALSE(ReadCharacteristics(vehicle, dir.Directory()));
    const std::int32_t code = LoadErrorCode;
    const std::int32_t lines = LinesRead;
    ExplainLoadFailure(vehicle, code, lines);
    // Called although the read failed, only to show that this function leaves the globals alone
    // too; its result is not used.
    ExplainCheckFailure(vehicle);
    EXPECT_EQ(LoadErrorCode, code);
    EXPECT_EQ(LinesRead, lines);
}

// The explanation comes from what the read recorded: a file changed or
// removed after the read is not read again, and a code of another read gets
// only its meaning.
TEST(LoadDiagnostics, ExplainsTheReadNotTheFileAsItIsNow) {
    ChkTestDir dir;
    dir.Write("vehicle", "Param. Category=train M=8 Vmax=1x\n");
    TMoverParameters vehicle;
    Create(vehicle, Vector3{}, Vector3{}, 0.0, "vehicle", "lokomotywa", 0, "", 1);
    ASSERT_FALSE(ReadCharacteristics(vehicle, dir.Directory()));
    const std::int32_t code = LoadErrorCode;
    const std::int32_t lines = LinesRead;

    // The new text is free of the fault, so an explanation that opened the file again could not
    // find "1x".
    dir.Write("vehicle", "Param. Category=train M=8 Vmax=1\nDimensions: L=1 H=1 W=1\n");
    const LoadDiagnosis rewritten = ExplainLoadFailure(vehicle, code, lines);
    EXPECT_TRUE(rewritten.FromRecord);
    ExpectContainsAll(rewritten.Message, {"\"1x\" of Vmax=", "\"x\" at position 2"});

    std::filesystem::remove(dir.Directory() + "vehicle.chk");
    // With the file gone, an equal message can come only from what the vehicle and the arguments
    // hold.
    EXPECT_EQ(ExplainLoadFailure(vehicle, code, lines).Message, rewritten.Message);

    // The file has a single line, so a count of 3 does not match the recorded read. The answer
    // then falls back to the general meaning of the code and names no value.
    const LoadDiagnosis other = ExplainLoadFailure(vehicle, code, 3);
    EXPECT_FALSE(other.FromRecord);
    ExpectContainsAll(other.Message, {"not a number", "no record of this read"});
}

TEST(LoadDiagnostics, FormatsOneLineForEditors) {
    // No column is set, so none appears after the line number, unlike in the example above.
    LoadDiagnosis d;
    d.File = "a/b.chk";
    d.Line = 12;
    d.Code = -5;
    d.Message = "message";
    EXPECT_EQ(FormatDiagnosis(d), "a/b.chk:12: error: message [code -5]");
    d.Line = 0;
    d.Source = LoadDiagnosis::Kind::CheckFailure;
    EXPECT_EQ(FormatDiagnosis(d), "a/b.chk: error: message [code -5]");
    // An input error has no code, so the bracket names the kind, even though Code still holds -5
    // here.
    d.Source = LoadDiagnosis::Kind::InputError;
    // The newline in the path must come out escaped, or one diagnosis would spread over two lines.
    d.File = "a\nb.chk";
    EXPECT_EQ(FormatDiagnosis(d), "a\\x0Ab.chk: error: message [input error]");
}

// The source line under a message: the caret stands under the column's
// character whatever comes before it, as wide as the line shows it.
TEST(LoadDiagnostics, SourceLinesPutTheCaretUnderTheColumn) {
    struct Case {
        const char* Title;
        std::string Source;
        // Counted from 1 in bytes of the full source line, not in characters shown: in the UTF-8
        // row V is byte 6 but stands fifth on the screen.
        std::int32_t Column;
        // The column of the first byte in Source; above 1 when Source is only a part of the line.
        std::int32_t SourceStart;
        std::string Shown;  // the two lines
    };
    // The O of "12O" is byte 115: 7 for "Param. ", 100 letters, then the eighth byte of
    // "Vmax=12O". Cutting off 50 bytes makes column 51 the first one held. The expected window
    // shows 100 bytes from column 55, so 60 of them stand before the caret, plus three dots.
    const std::string longLine = "Param. " + std::string(100, 'a') + "Vmax=12O " + std::string(100, 'b');
    // The caret line repeats a tab as a tab, so both lines align at whatever tab width the
    // terminal uses. A control byte takes the four places of its escape: before V in that row
    // stand 2 + 4 + 2 = 8 places. One column past the end is still valid, since a value may be
    // missing there; without a column or source nothing is printed.
    const Case cases[] = {
        {"plain", "Param. Vmax=12O", 14, 1, "    4 | Param. Vmax=12O\n      |              ^\n"},
        {"the first column", "Brak: NBpA=2", 1, 1, "    4 | Brak: NBpA=2\n      | ^\n"},
        {"a tab stays a tab", "Param.\tVmax=1", 8, 1, "    4 | Param.\tVmax=1\n      |       \t^\n"},
        {"a control byte is four wide", "M=\x01x V=1", 6, 1, "    4 | M=\\x01x V=1\n      |         ^\n"},
        {"a UTF-8 character is one wide", "W=\xC3\xA9 V=1", 6, 1, "    4 | W=\xC3\xA9 V=1\n      |     ^\n"},
        {"past the end of the line", "M=", 3, 1, "    4 | M=\n      |   ^\n"},
        {"a window of a longer line", longLine.substr(50), 115, 51,
         "    4 | ..." + std::string(53, 'a') + "Vmax=12O " + std::string(38, 'b') + "...\n      |    " +
             std::string(60, ' ') + "^\n"},
        {"no column", "Param.", 0, 1, ""},
        {"no source", "", 3, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        EXPECT_EQ(SourceLines(4, c.Column, c.Source, c.SourceStart), c.Shown);
    }
    EXPECT_EQ(SourceLines(123456, 1, "x", 1), " 123456 | x\n        | ^\n") << "the gutter grows with the number";
}

}  // namespace
