/*
 * Translates between keywords and byte codes by scanning a table in order, so the first match
 * wins.
 */
#include "mover/chk_keywords.h"

std::optional<std::uint8_t> FindKeyword(const KeywordTable& table, std::string_view word) {
    for (const Keyword& keyword : table.Words) {
        if (keyword.Word == word) return keyword.Code;
    }
    // Kept apart from Otherwise so that ReadCntrlSection can leave ASB unchanged on an unknown
    // word.
    return std::nullopt;
}

std::uint8_t KeywordCode(const KeywordTable& table, std::string_view word) {
    return FindKeyword(table, word).value_or(table.Otherwise);
}

std::string_view KeywordWord(const KeywordTable& table, std::uint8_t code) {
    for (const Keyword& keyword : table.Words) {
        if (keyword.Code == code) return keyword.Word;
    }
    // Otherwise is not consulted, so a code no listed word carries gives an empty view.
    return std::string_view();
}

std::string KeywordList(const KeywordTable& table) {
    std::string list;
    for (const Keyword& keyword : table.Words) {
        if (!list.empty()) list += ", ";
        list += keyword.Word;
    }
    return list;
}
