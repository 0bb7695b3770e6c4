#include "firmware/entry_point.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <span>

#include "support/table_builder.h"

namespace zim {
namespace {

using test::ByteVector;
using Kind = EntryPointError::Kind;

ByteVector at_offset(std::size_t offset, const ByteVector& ep, std::size_t total = 0) {
  ByteVector out(offset, 0xAA);
  out.insert(out.end(), ep.begin(), ep.end());
  if (out.size() < total) out.resize(total, 0);
  return out;
}

// An entry point with one byte changed and the checksum made right again.
ByteVector with_byte(ByteVector ep, std::size_t offset, std::uint8_t value, bool fix = true) {
  ep[offset] = value;
  if (fix) test::fix_checksum(ep);
  return ep;
}

// Ways a sound entry point fails, as edits, each with what it reports alone;
// an entry point with two of them reports the one checked first.
struct EntryPointEdit {
  const char* name;
  std::size_t length_byte = 0;  // the length byte's new value, if not 0
  bool major_1 = false;
  bool checksum_off = false;
  bool cut_short = false;  // one byte less than the record
};

struct EntryPointFormatCase {
  const char* name;
  ByteVector sound;
  std::size_t checksum_at, length_at, major_at;
};

ByteVector edited(const EntryPointFormatCase& format, const EntryPointEdit& a, const EntryPointEdit& b) {
  ByteVector ep = format.sound;
  const std::size_t size = ep.size();
  for (const EntryPointEdit* edit : {&a, &b}) {
    if (edit->length_byte != 0) ep[format.length_at] = static_cast<std::uint8_t>(edit->length_byte);
    if (edit->major_1) ep[format.major_at] = 1;
  }
  // Right again over what the length byte spans, as far as the bytes go.
  ep[format.checksum_at] = 0;
  const std::size_t span = std::min<std::size_t>(ep[format.length_at], size);
  ep[format.checksum_at] = test::checksum_byte(std::span(ep).first(span));
  if (a.checksum_off || b.checksum_off) ++ep[format.checksum_at];
  if (a.cut_short || b.cut_short) ep.pop_back();
  return ep;
}

struct FailureCase {
  std::string name;
  ByteVector bytes;
  EntryPointError expected;
};

// Where no anchor is found, the search's failure; else the first of the
// anchor's checks that fails, in their order: the bytes present for its
// record, the length byte, the version, the length against the bytes, the
// checksum. Each edit of a sound entry point alone, every pair of them, and
// the cases that are no such edit.
TEST(DecodeEntryPoint, ReportsTheFirstCheckThatFails) {
  const ByteVector sm2 = test::smbios2_entry_point(2, 8, 0x100);
  const ByteVector sm3 = test::smbios3_entry_point(3, 4, 0x100);
  ByteVector sm3_anchor_broken = sm3;
  sm3_anchor_broken[4] = 'X';
  std::vector<FailureCase> cases{
      {"empty", {}, {Kind::NoEntryPoint, 0}},
      {"three bytes", {'_', 'S', 'M'}, {Kind::NoEntryPoint, 0}},
      {"_SM3 without its underscore", sm3_anchor_broken, {Kind::NoEntryPoint, 0}},
      {"anchor off the 16-byte grid", at_offset(8, sm2), {Kind::NoEntryPoint, 0}},
      {"_SM3_ in 20 bytes", ByteVector(sm3.begin(), sm3.begin() + 20), {Kind::InvalidSize, 20}},
      {"length byte 1Eh and a bad checksum", with_byte(sm2, 0x05, 0x1E, false), {Kind::InvalidSize, 30}},
      {"64-bit major 0", with_byte(sm3, 0x07, 0), {Kind::VersionTooLow, 0}},
      {"32-bit length one past the bytes", with_byte(sm2, 0x05, 32), {Kind::InvalidSize, 31}},
      {"64-bit length one past the bytes", with_byte(sm3, 0x06, 32), {Kind::InvalidSize, 24}},
      {"first anchor decides", [&] {
         ByteVector bytes = with_byte(sm2, 0x06, 1);
         bytes.resize(32, 0);
         bytes.insert(bytes.end(), sm3.begin(), sm3.end());
         return bytes;
       }(), {Kind::VersionTooLow, 1}},
  };
  for (const EntryPointFormatCase& format :
       {EntryPointFormatCase{"32-bit", sm2, 0x04, 0x05, 0x06}, EntryPointFormatCase{"64-bit", sm3, 0x05, 0x06, 0x07}}) {
    const auto size = static_cast<std::uint8_t>(format.sound.size());
    // In the order the checks run.
    const std::vector<std::pair<EntryPointEdit, EntryPointError>> edits{
        {{.name = "cut one byte short", .cut_short = true}, {Kind::InvalidSize, static_cast<std::uint8_t>(size - 1)}},
        {{.name = "length byte 16", .length_byte = 16}, {Kind::InvalidSize, 16}},
        {{.name = "major version 1", .major_1 = true}, {Kind::VersionTooLow, 1}},
        {{.name = "length byte past the bytes", .length_byte = size + 9u}, {Kind::InvalidSize, size}},
        {{.name = "checksum off by one", .checksum_off = true}, {Kind::InvalidChecksum, 1}},
    };
    for (std::size_t first = 0; first < edits.size(); ++first) {
      const auto& [edit, expected] = edits[first];
      const std::string name = std::string(format.name) + ", " + edit.name;
      cases.push_back({name, edited(format, edit, {}), expected});
      for (std::size_t second = first + 1; second < edits.size(); ++second) {
        const EntryPointEdit& later = edits[second].first;
        if (edit.length_byte != 0 && later.length_byte != 0) continue;  // one byte
        cases.push_back({name + " and " + later.name, edited(format, edit, later), expected});
      }
    }
  }
  for (const auto& c : cases) {
    const auto decoded = decode_entry_point(c.bytes);
    ASSERT_FALSE(decoded.has_value()) << c.name;
    EXPECT_EQ(decoded.error(), c.expected) << c.name << ": " << decoded.error().text();
  }
}

TEST(DecodeEntryPoint, ErrorTexts) {
  EXPECT_EQ((EntryPointError{Kind::NoEntryPoint, 0}.text()), "Input did not contain a valid SMBIOS entry point");
  EXPECT_EQ((EntryPointError{Kind::VersionTooLow, 1}.text()), "Input version number was below 2.0: 1");
  EXPECT_EQ((EntryPointError{Kind::InvalidSize, 30}.text()), "Input contained an invalid-sized SMBIOS entry: 30");
  EXPECT_EQ((EntryPointError{Kind::InvalidChecksum, 255}.text()), "SMBIOS entry point has an invalid checksum: 255");
}

TEST(DecodeEntryPoint, AcceptsBothFormatsWithTheirFields) {
  const auto sm2 = decode_entry_point(at_offset(16, test::smbios2_entry_point(2, 7, 0x0ABC), 260));
  ASSERT_TRUE(sm2.has_value()) << sm2.error().text();
  EXPECT_EQ(sm2->format, EntryPointFormat::Smbios2);
  EXPECT_EQ(sm2->version, (SmbiosVersion{2, 7}));
  EXPECT_EQ(sm2->table_limit, 0x0ABCu);

  const auto sm3 = decode_entry_point(at_offset(0, test::smbios3_entry_point(3, 5, 0x00012345), 256));
  ASSERT_TRUE(sm3.has_value()) << sm3.error().text();
  EXPECT_EQ(sm3->format, EntryPointFormat::Smbios3);
  EXPECT_EQ(sm3->version, (SmbiosVersion{3, 5}));
  EXPECT_EQ(sm3->table_limit, 0x00012345u);
}

TEST(DecodeEntryPoint, WhatTheSearchAndChecksumDoNotTest) {
  // A 64-bit point first wins over a 32-bit one later.
  ByteVector both = test::smbios3_entry_point(3, 0, 64);
  both.resize(32, 0);
  const ByteVector sm2 = test::smbios2_entry_point(2, 4, 99);
  both.insert(both.end(), sm2.begin(), sm2.end());
  const auto first = decode_entry_point(both);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->format, EntryPointFormat::Smbios3);

  // The intermediate anchor and checksum are not tested; the whole sum is.
  ByteVector intermediate = test::smbios2_entry_point(2, 4, 99);
  intermediate[0x10] = 'X';
  intermediate[0x15] = static_cast<std::uint8_t>(intermediate[0x15] + '_' - 'X');
  EXPECT_TRUE(decode_entry_point(intermediate).has_value());

  // A length of 32 with 32 bytes present: the checksum spans all 32 bytes.
  ByteVector longer = test::smbios2_entry_point(2, 4, 99);
  longer.push_back(0x11);
  longer = with_byte(longer, 0x05, 32);
  EXPECT_TRUE(decode_entry_point(longer).has_value());
  longer[31] = 0x12;
  EXPECT_EQ(decode_entry_point(longer).error(), (EntryPointError{Kind::InvalidChecksum, 1}));
}

}  // namespace
}  // namespace zim
