// The format's reference as the key table writes it: docs/file-format.md is
// what `keys --format markdown` writes (so the window's Help shows the table),
// a section's reference holds its keys and no other section's, and the
// manual page is roff that names every key.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "cli/format_reference.h"
#include "mover/chk_key_table.h"

namespace {

std::string ReadWhole(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Reference, TheFileFormatDocumentIsWrittenFromTheTable) {
    // After a change of the table: rolvega-cli keys --format markdown > docs/file-format.md
    EXPECT_EQ(ReadWhole(ROLVEGA_DOCS "file-format.md"), FormatReference(ReferenceFormat::Markdown));
}

TEST(Reference, ASectionHoldsItsKeysAndNoOthers) {
    struct Case {
        const char* asked;
        const char* marker;
        const char* other;  // a key of another section only
    };
    const Case cases[] = {
        {"Param.", "Param.", "BCN="}, {"Param", "Param.", "BCN="}, {"BuffCoupl2", "BuffCoupl2.", "Vmax="},
        {"Light:", "Light:", "HMaxVoltage="}, {"RList", "RList:", "Vmax="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const std::string text = FormatSectionReference(ReferenceFormat::Text, c.asked);
        for (const ChkKeyInfo* key : ChkKeysOf(c.marker)) {
            EXPECT_NE(text.find("  " + key->Key + " "), std::string::npos) << key->Key;
        }
        EXPECT_EQ(text.find("  " + std::string(c.other) + " "), std::string::npos);
    }
    EXPECT_TRUE(FormatSectionReference(ReferenceFormat::Text, "Paramm").empty());
    EXPECT_TRUE(FormatSectionReference(ReferenceFormat::Text, "").empty());
}

TEST(Reference, TheManualPageNamesEveryKeyAndCode) {
    const std::string man = FormatReference(ReferenceFormat::Man, "1.2.3");
    EXPECT_EQ(man.rfind(".TH ROLVEGA\\-CHK 5 ", 0), 0u);
    EXPECT_NE(man.find("\"Rolvega 1.2.3\""), std::string::npos);
    for (const ChkKeyInfo& key : ChkKeys()) {
        EXPECT_NE(man.find("\\fB" + key.Key + "\\fR"), std::string::npos) << key.Key;
    }
    for (const ChkOutcomeInfo& outcome : ChkOutcomes()) {
        const std::string code = outcome.Code < 0 ? "\\-" + std::to_string(-outcome.Code) : std::to_string(outcome.Code);
        EXPECT_NE(man.find(".TP\n\\fB" + code + "\\fR\n"), std::string::npos) << outcome.Code;
    }
    // roff: no line begins with a control character that is text, and no
    // character outside ASCII is left unescaped.
    for (std::size_t at = 0; at < man.size(); at = man.find('\n', at) + 1) {
        const std::string line = man.substr(at, man.find('\n', at) - at);
        if (line.empty()) continue;
        EXPECT_NE(line[0], '\'') << line;
        if (line[0] == '.') {
            const std::string request = line.substr(1, line.find(' ') - 1);
            const std::set<std::string> requests = {"TH", "nh", "SH", "SS", "PP", "IP", "TP", "br", "BR", "IR"};
            EXPECT_TRUE(requests.count(request)) << line;
        }
        if (man.find('\n', at) == std::string::npos) break;
    }
    for (const char c : man) EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
}

}  // namespace
