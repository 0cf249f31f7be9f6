// The reference of the characteristics file in one table: for every section
// marker and key, the section that reads it, the record member it fills,
// the kind of value, its unit, its default and one line of meaning; the
// columns of the three tables that follow section lines; the outcome codes;
// and the unit of every member of the record. The words themselves come
// from chk_keywords.h, which the reader looks them up with. The editor's
// help, the manual page, `rolvega-cli keys` and the units of the record's
// dump all come from here; a test holds it against what the reader looks up.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mover/chk_keywords.h"
#include "mover/load_record.h"

/// How a key's value is read.
enum class ChkValueKind : std::uint8_t {
    StrictReal,   ///< a number; one that is malformed ends the read, its failing position as the code
    Real,         ///< a number; one that is malformed warns and reads as the digits before the fault
    StrictWhole,  ///< a whole number, strict as StrictReal
    Whole,        ///< a whole number, lenient as Real
    StrictByte,   ///< a whole number 0 to 255, strict; a larger one wraps and warns
    Byte,         ///< a whole number 0 to 255, lenient; a larger one wraps and warns
    Keyword,      ///< one of the words of its keyword table, exactly so written
    Words,        ///< keywords found anywhere in the value, each setting a flag
    Text,         ///< the text up to the next blank
};

/// The kind in words, as the reference writes it ("strict number").
std::string_view ChkValueKindName(ChkValueKind kind);

/// A section: its marker and what its line says.
struct ChkSectionInfo {
    std::string_view Marker;   ///< as the line holds it ("Param.")
    ChkSection Section;        ///< the record of the read's section (load_record.h)
    std::string_view Meaning;  ///< one line
    ChkTable Table;            ///< the table that follows its line, None for most
};

/// One key as a section reads it.
struct ChkKeyInfo {
    std::string_view Marker;  ///< the section reading it
    std::string Key;          ///< with its "=", and its block's prefix ("LMaxVoltage=")
    /// The record members it fills, as the dump names them, separated by ", "
    /// ("CouplerPair[0].kC, CouplerPair[1].kC"); empty for none.
    std::string Members;
    ChkValueKind Kind = ChkValueKind::Real;
    const KeywordTable* Words = nullptr;  ///< Keyword and Words: its words and their codes
    /// The value's unit as the file writes it; the record holds it in the
    /// member's unit (RecordUnit), which may differ (kN/m in the file, N/m held).
    std::string_view FileUnit;
    std::string_view Default;  ///< what the members hold when the key is absent
    std::string_view Meaning;  ///< one line
    std::string_view ReadWhen; ///< when the section reads it; empty: always
    /// Keys of the same line that make the section read this one ("CType=Screw"),
    /// as a file would write them; empty when it is always read.
    std::string_view Needs;
};

/// A column of a table that follows a section line.
struct ChkTableColumn {
    ChkTable Table;
    std::string_view Name;     ///< as the reference names it
    std::string_view Member;   ///< row member, as the dump names it ("RList[].Resistance"); empty for none
    ChkValueKind Kind;
    std::string_view Meaning;
};

/// An outcome code of a read (LoadErrorCode) and what it means.
struct ChkOutcomeInfo {
    std::int32_t Code;
    std::string_view Meaning;
};

/// The sections in the order the reader takes a line's markers.
std::span<const ChkSectionInfo> ChkSections();
/// Every key, grouped by section in that order, the block keys of "Light:",
/// "Clima:" and "Power:" once under each prefix.
const std::vector<ChkKeyInfo>& ChkKeys();
/// The columns of the three tables, in the order a row gives them.
std::span<const ChkTableColumn> ChkTableColumns();
/// The outcome codes: 666, 0, then the negative ones; the positive codes
/// are the failing position of a strict number (ChkStrictFailureMeaning).
std::span<const ChkOutcomeInfo> ChkOutcomes();
/// What a positive code means.
std::string_view ChkStrictFailureMeaning();

/// The section with that marker; null for none.
const ChkSectionInfo* FindChkSection(std::string_view marker);
/// The key (with its "=") as the section with that marker reads it; null for none.
const ChkKeyInfo* FindChkKey(std::string_view marker, std::string_view key);
/// The keys the section with that marker reads, in the table's order.
std::vector<const ChkKeyInfo*> ChkKeysOf(std::string_view marker);

/// The unit the record holds a member in, for a member named as the dump
/// names it ("Vmax", "EngineSupply.MaxVoltage", "RList[3].Resistance");
/// empty for a member without one (a count, a code, a ratio, text, or a
/// value whose unit the file format does not state).
std::string_view RecordUnit(std::string_view member);
/// The first member a key fills, its unit in the record (RecordUnit).
std::string_view RecordUnitOf(const ChkKeyInfo& key);
