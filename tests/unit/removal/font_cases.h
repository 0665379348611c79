// Hand-made font files for the font name reader, and the names it must read
// from them: the unit test's table, and the font name fuzzer's seeds.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "removal/font.h"

namespace removal_test {

struct NameRecord {
  uint16_t platform, nameId;
  std::string text;
};

inline void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

inline void Put32(std::string& out, uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v);
}

// A font file: the offset table, `before` directory entries of other tables,
// the "name" entry and the naming table with its records and strings.
// numTables < 0 counts the entries actually written.
inline std::string FontBytes(const std::vector<NameRecord>& records, int before = 0,
                             int numTables = -1) {
  const uint32_t tableOffset = 12 + 16 * static_cast<uint32_t>(before + 1);
  std::string out;
  Put32(out, 0x00010000);
  Put16(out, numTables < 0 ? static_cast<uint32_t>(before + 1) : static_cast<uint32_t>(numTables));
  Put16(out, 0), Put16(out, 0), Put16(out, 0);
  for (int i = 0; i < before; ++i) {
    out += "cmap";
    Put32(out, 0), Put32(out, 0), Put32(out, 0);
  }
  out += "name";
  Put32(out, 0), Put32(out, tableOffset), Put32(out, 0);

  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(records.size()));
  Put16(out, 6 + 12 * static_cast<uint32_t>(records.size()));
  std::string strings;
  for (const NameRecord& r : records) {
    Put16(out, r.platform), Put16(out, 0), Put16(out, 0), Put16(out, r.nameId);
    Put16(out, static_cast<uint32_t>(r.text.size()));
    Put16(out, static_cast<uint32_t>(strings.size()));
    strings += r.text;
  }
  return out + strings;
}

inline const std::string kLongest(kFontNameLimit, 'L');
inline const std::string kTooLong(kFontNameLimit + 1, 'L');
constexpr size_t kCut = static_cast<size_t>(-1);

struct NameCase {
  const char* name;
  std::string bytes;
  size_t keep;  // bytes of the file kept; kCut keeps them all
  std::wstring expected;
};

// Offset of the naming table in FontBytes(records) with no other entries.
constexpr size_t kTable = 12 + 16;

inline std::vector<NameCase> NameCases() {
  const std::vector<NameRecord> twoFull = {{1, 4, "First"}, {3, 4, "W"}, {1, 4, "Second"}};
  return {
      {"MacFullNameAmongOthers",
       FontBytes({{1, 1, "Family"}, {3, 4, "Win"}, {1, 4, "Sample Sans"}, {1, 6, "PS"}}), kCut,
       L"Sample Sans"},
      {"NumTablesZero", FontBytes({{1, 4, "Sample"}}, 0, 0), kCut, L""},
      {"NameIsFortiethEntry", FontBytes({{1, 4, "Sample"}}, 39), kCut, L"Sample"},
      {"NameIsFortyFirstEntry", FontBytes({{1, 4, "Sample"}}, 40), kCut, L""},
      {"NumTablesBeyondFileEnd", FontBytes({{1, 4, "Sample"}}, 0, 3).substr(0, 12 + 16 - 1), kCut,
       L""},
      {"ShorterThanOffsetTable", FontBytes({{1, 4, "Sample"}}), 8, L""},
      {"TwoMatchingRecordsLastWins", FontBytes(twoFull), kCut, L"Second"},
      {"OnlyWindowsRecords", FontBytes({{3, 1, "Family"}, {3, 4, "Sample"}}), kCut, L""},
      {"NoRecords", FontBytes({}), kCut, L""},
      {"EmptyFullName", FontBytes({{1, 4, ""}}), kCut, L""},
      {"LongestNameThatFits", FontBytes({{1, 4, kLongest}}), kCut,
       std::wstring(kLongest.begin(), kLongest.end())},
      {"NameTooLongForSuffix", FontBytes({{1, 4, kTooLong}}), kCut, L""},
      {"NameFarTooLong", FontBytes({{1, 4, std::string(4000, 'L')}}), kCut, L""},
      {"LastRecordTooLongDropsEarlierName",
       FontBytes({{1, 4, "Sample"}, {1, 4, kTooLong}}), kCut, L""},
      {"CutInsideNamingHeader", FontBytes({{1, 4, "Sample"}}), kTable + 3, L""},
      {"CutInsideRecords", FontBytes(twoFull), kTable + 6 + 12 * 2 + 5, L""},
      // The first name was read whole; the file ends inside the second one.
      {"CutInsideLastNameBytes", FontBytes(twoFull), kTable + 6 + 12 * 3 + 5 + 1 + 2, L""},
      {"StringsBeyondFileEnd", FontBytes({{1, 4, "Sample"}}), kTable + 6 + 12, L""},
  };
}

}  // namespace removal_test
