// Reads the expected answers of the Unicode tables (tests/data/unicode, made
// by tools/unicode/gen_tables.py from the character database).
#pragma once

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace kelp_test::unicode {

inline constexpr char32_t CODE_SPACE = 0x110000;

inline std::string data_path(const std::string& name) {
  return std::string(KELP_SOURCE_DIR) + "/tests/data/unicode/" + name;
}

// The non-comment lines of a data file, split at spaces.
inline std::vector<std::vector<std::string>> read_lines(const std::string& name) {
  std::ifstream in(data_path(name));
  std::vector<std::vector<std::string>> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string w; words >> w;) fields.push_back(w);
    out.push_back(fields);
  }
  return out;
}

inline char32_t hex(const std::string& s) { return static_cast<char32_t>(std::stoul(s, nullptr, 16)); }

// {name: membership of every code point} of a `name first last` file.
inline std::map<std::string, std::vector<bool>> read_ranges(const std::string& file) {
  std::map<std::string, std::vector<bool>> out;
  for (const auto& f : read_lines(file)) {
    auto& bits = out[f.at(0)];
    if (bits.empty()) bits.assign(CODE_SPACE, false);
    for (char32_t c = hex(f.at(1)); c <= hex(f.at(2)); ++c) bits[c] = true;
  }
  return out;
}

inline const std::map<std::string, std::vector<bool>>& properties() {
  static const auto p = read_ranges("properties.txt");
  return p;
}

inline const std::vector<bool>& printable() {
  static const auto p = read_ranges("printable.txt").at("printable");
  return p;
}

using Mapping = std::array<char32_t, 3>;
using CaseMap = std::unordered_map<char32_t, Mapping>;

// {"lower"|"upper"|"title": {code: full mapping}} of the code points that
// do not map to themselves.
inline const std::map<std::string, CaseMap>& case_mappings() {
  static const auto m = [] {
    std::map<std::string, CaseMap> out;
    for (const auto& f : read_lines("case_mappings.txt")) {
      CaseMap& table = out[f.at(0)];
      if (f.at(2) == "*") {
        Mapping r{0, 0, 0};
        for (std::size_t k = 3; k < f.size(); ++k) r[k - 3] = hex(f[k]);
        table[hex(f.at(1))] = r;
      } else {
        const char32_t first = hex(f.at(1)), last = hex(f.at(2)), to = hex(f.at(3));
        for (char32_t c = first; c <= last; ++c) table[c] = {to + (c - first), 0, 0};
      }
    }
    return out;
  }();
  return m;
}

// The expected mapping of c by one table (c itself when it has no entry).
inline Mapping expected_mapping(const std::string& table, char32_t c) {
  const CaseMap& m = case_mappings().at(table);
  auto it = m.find(c);
  return it == m.end() ? Mapping{c, 0, 0} : it->second;
}

inline std::string hex_of(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

}  // namespace kelp_test::unicode
