// The words of Rust that are keywords, edition 2021, in one table: the
// identifier layer (is_keyword, ident.h), the expression reader's classes of
// words (expressions.cpp) and the expansion tool's printer all read it.
//
//   Strict    a keyword everywhere: never an identifier unless raw (`r#type`).
//   Reserved  kept for the future; no identifier either (`box`, `try`).
//   Weak      a keyword in one place only (`union U {`, `macro_rules! m`,
//             `&raw const x`, `safe fn` in an extern block) and an identifier
//             everywhere else: `a.union(b)`, `let raw = 1;`. No layer treats
//             these as keywords; the code that reads each place tests its word.
//
// Words of other editions are not here: `gen` is reserved from 2024 on, and in
// 2015 `async`, `await`, `dyn` and `try` were identifiers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace lv::syntax {

enum class KeywordClass : uint8_t { Strict, Reserved, Weak };

struct KeywordEntry {
  std::string_view text;
  KeywordClass cls;
};

// Sorted by text (byte order), so by first character too.
inline constexpr KeywordEntry kRustKeywords[] = {
    {"Self", KeywordClass::Strict},      {"abstract", KeywordClass::Reserved}, {"as", KeywordClass::Strict},
    {"async", KeywordClass::Strict},     {"await", KeywordClass::Strict},      {"become", KeywordClass::Reserved},
    {"box", KeywordClass::Reserved},     {"break", KeywordClass::Strict},      {"const", KeywordClass::Strict},
    {"continue", KeywordClass::Strict},  {"crate", KeywordClass::Strict},      {"do", KeywordClass::Reserved},
    {"dyn", KeywordClass::Strict},       {"else", KeywordClass::Strict},       {"enum", KeywordClass::Strict},
    {"extern", KeywordClass::Strict},    {"false", KeywordClass::Strict},      {"final", KeywordClass::Reserved},
    {"fn", KeywordClass::Strict},        {"for", KeywordClass::Strict},        {"if", KeywordClass::Strict},
    {"impl", KeywordClass::Strict},      {"in", KeywordClass::Strict},         {"let", KeywordClass::Strict},
    {"loop", KeywordClass::Strict},      {"macro", KeywordClass::Reserved},    {"macro_rules", KeywordClass::Weak},
    {"match", KeywordClass::Strict},     {"mod", KeywordClass::Strict},        {"move", KeywordClass::Strict},
    {"mut", KeywordClass::Strict},       {"override", KeywordClass::Reserved}, {"priv", KeywordClass::Reserved},
    {"pub", KeywordClass::Strict},       {"raw", KeywordClass::Weak},          {"ref", KeywordClass::Strict},
    {"return", KeywordClass::Strict},    {"safe", KeywordClass::Weak},         {"self", KeywordClass::Strict},
    {"static", KeywordClass::Strict},    {"struct", KeywordClass::Strict},     {"super", KeywordClass::Strict},
    {"trait", KeywordClass::Strict},     {"true", KeywordClass::Strict},       {"try", KeywordClass::Reserved},
    {"type", KeywordClass::Strict},      {"typeof", KeywordClass::Reserved},   {"union", KeywordClass::Weak},
    {"unsafe", KeywordClass::Strict},    {"unsized", KeywordClass::Reserved},  {"use", KeywordClass::Strict},
    {"virtual", KeywordClass::Reserved}, {"where", KeywordClass::Strict},      {"while", KeywordClass::Strict},
    {"yield", KeywordClass::Reserved},
};

static_assert(std::is_sorted(std::begin(kRustKeywords), std::end(kRustKeywords),
                             [](const KeywordEntry& a, const KeywordEntry& b) { return a.text < b.text; }),
              "kRustKeywords is sorted by text");

// A word that is never an identifier unless raw: a strict or reserved keyword.
constexpr bool never_an_identifier(const KeywordEntry& k) { return k.cls != KeywordClass::Weak; }

// How many words are never identifiers: the 51 of edition 2021.
inline constexpr size_t kNonIdentifierCount =
    static_cast<size_t>(std::count_if(std::begin(kRustKeywords), std::end(kRustKeywords), never_an_identifier));
static_assert(kNonIdentifierCount == 51, "edition 2021 has 51 strict and reserved keywords");

}  // namespace lv::syntax
