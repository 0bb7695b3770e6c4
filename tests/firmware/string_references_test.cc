// Which string-index bytes a walk checks in each structure type, layout and version, held to the oracle in support/string_reference_oracle.h.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "firmware/structure_walk.h"
#include "support/string_reference_oracle.h"
#include "support/table_builder.h"

namespace zim {
namespace {

using test::SmbiosVersion;

// A structure of one type and length with two strings; an Enclosure may
// hold contained elements (n records of m bytes), which move its SKU Number.
struct Subject {
  std::uint8_t type;
  std::uint8_t length;
  std::uint8_t elements = 0;
  std::uint8_t element_length = 0;
};
constexpr std::uint16_t kHandle = 0x1234;
constexpr std::uint8_t kStrings = 2;
constexpr std::uint8_t kLongest = 0x30;  // holds every field of the standard's tables

// Every type 30h bytes long, and each type with fields also cut just before
// and just after each field's index byte, so that a field at the end of the
// formatted area and one beyond it are both tried. An Enclosure is tried
// with two elements of three bytes (its SKU Number at 1Bh) and with sixteen
// of sixteen (at 115h, beyond any structure).
std::vector<Subject> subjects() {
  std::vector<Subject> all;
  for (const int type : {0, 1, 2, 3, 4, 7, 17}) {
    std::set<std::uint8_t> lengths{kLongest};
    for (const test::StringField& field : test::dmtf_string_fields()) {
      if (field.type != type) continue;
      lengths.insert(field.offset);
      lengths.insert(static_cast<std::uint8_t>(field.offset + 1));
    }
    for (const std::uint8_t length : lengths) all.push_back({static_cast<std::uint8_t>(type), length});
  }
  for (const int length : {0x1B, 0x1C, int{kLongest}}) all.push_back({3, static_cast<std::uint8_t>(length), 2, 3});
  all.push_back({3, kLongest, 16, 16});
  // Types that are never looked into.
  for (const int type : {9, 13, 16, 19, 32, 127, 128, 66}) all.push_back({static_cast<std::uint8_t>(type), kLongest});
  return all;
}

// Each version that introduced a field, with the ones on either side; 3.0,
// where a comparison of minor versions alone would go wrong; 3.8, a late
// one; and 1.9, below every version (a walk may be given one, though the
// entry point's decoding refuses it).
std::vector<SmbiosVersion> versions() {
  std::set<SmbiosVersion> all{{1, 9}, {3, 0}, {3, 8}};
  for (const test::StringField& field : test::dmtf_string_fields()) {
    const SmbiosVersion v = field.introduced;
    all.insert(v);
    all.insert({v.major, static_cast<std::uint8_t>(v.minor + 1)});
    if (v.minor > 0) all.insert({v.major, static_cast<std::uint8_t>(v.minor - 1)});
  }
  return {all.begin(), all.end()};
}

using Edits = std::vector<std::pair<std::size_t, std::uint8_t>>;

// The structure's bytes with the edits made (SMBIOS offsets).
test::ByteVector structure(const Subject& subject, const Edits& edits) {
  test::TestStructure s = test::structure_of(subject.type, subject.length, kHandle).extra_text("one").extra_text("two");
  if (subject.elements != 0) s.byte(0x13, subject.elements).byte(0x14, subject.element_length);
  for (const auto& [offset, value] : edits) s.byte(offset, value);
  return test::structure_bytes(s);
}

// What the first step of a walk over the one structure yields: its error's
// text, or "structure".
std::string first_step(const test::ByteVector& bytes, SmbiosVersion version) {
  StructureWalk walk =
      start_walk(bytes, test::entry_point_info(version.major, version.minor, static_cast<std::uint32_t>(bytes.size())));
  const WalkStep step = next_structure(walk);
  if (step.kind == WalkStep::Kind::Error) return step.error.text();
  return step.kind == WalkStep::Kind::Structure ? "structure" : "end";
}

std::string oracle(const test::ByteVector& bytes, SmbiosVersion version) {
  const Bytes all{bytes};
  const std::uint8_t length = bytes[1];
  return test::expected_reference_error(bytes[0], kHandle, version, all.subspan(4, length - 4u), all.subspan(length))
      .value_or("structure");
}

std::string describe(const Subject& subject, SmbiosVersion version, const Edits& edits) {
  std::string text = "type " + std::to_string(subject.type) + " of length " + std::to_string(subject.length);
  if (subject.elements != 0) {
    text += " with " + std::to_string(subject.elements) + " elements of " + std::to_string(subject.element_length);
  }
  text += " in " + std::to_string(version.major) + "." + std::to_string(version.minor);
  for (const auto& [offset, value] : edits) {
    char edit[24];
    std::snprintf(edit, sizeof edit, ", %02zXh = %u", offset, unsigned{value});
    text += edit;
  }
  return text;
}

void expect_as_oracle(const Subject& subject, SmbiosVersion version, const Edits& edits) {
  const test::ByteVector bytes = structure(subject, edits);
  EXPECT_EQ(first_step(bytes, version), oracle(bytes, version)) << describe(subject, version, edits);
}

// Each byte of the formatted area in turn names the string after the last,
// and then the last: only the references fail, each with its own kind,
// handle and index, or an Enclosure's SKU Number beyond its area first.
TEST(StringReferences, EachByteNamingNoStringFailsExactlyWhereAReferenceLies) {
  for (const Subject& subject : subjects()) {
    for (const SmbiosVersion version : versions()) {
      expect_as_oracle(subject, version, {});
      for (std::size_t offset = 4; offset < subject.length; ++offset) {
        expect_as_oracle(subject, version, {{offset, kStrings + 1}});
        expect_as_oracle(subject, version, {{offset, kStrings}});
      }
    }
  }
}

// With two references naming no string, the one looked up first is
// reported, whichever index is the larger.
TEST(StringReferences, TheFirstFailingReferenceInLookupOrderIsReported) {
  for (const Subject& subject : subjects()) {
    for (const SmbiosVersion version : versions()) {
      const auto [sku_beyond, references] =
          test::expected_references(subject.type, version, Bytes{structure(subject, {})}.subspan(4, subject.length - 4u));
      for (std::size_t first = 0; first < references.size(); ++first) {
        for (std::size_t second = first + 1; second < references.size(); ++second) {
          for (const auto& [a, b] : {std::pair<std::uint8_t, std::uint8_t>{3, 4}, {200, 3}}) {
            expect_as_oracle(subject, version, {{references[first].offset, a}, {references[second].offset, b}});
          }
        }
      }
    }
  }
}

// The oracle itself, on the cases that its rules single out.
TEST(StringReferences, TheOracleOnTheCasesItsTablesAndRulesSingleOut) {
  const auto text = [](std::uint8_t type, SmbiosVersion version, const Edits& edits, std::uint8_t length = kLongest,
                       std::uint8_t n = 0, std::uint8_t m = 0) {
    return oracle(structure({type, length, n, m}, edits), version);
  };
  const auto bad = [](const char* kind, unsigned index) { return test::bad_index_text(kind, kHandle, index); };
  EXPECT_EQ(text(0, {2, 0}, {{0x08, 3}}), bad("Bios", 3));
  EXPECT_EQ(text(0, {2, 0}, {{0x06, 3}, {0x07, 3}}), "structure");  // the BIOS Starting Address Segment
  EXPECT_EQ(text(1, {2, 3}, {{0x19, 3}}), "structure");
  EXPECT_EQ(text(1, {2, 4}, {{0x19, 3}}), bad("System", 3));
  EXPECT_EQ(text(2, {3, 0}, {{0x07, 4}, {0x08, 3}}), bad("BaseBoard", 3));
  // In 8 bytes the string set starts where the Asset Tag would lie.
  EXPECT_EQ(text(2, {3, 0}, {}, 8), "structure");
  EXPECT_EQ(text(2, {3, 0}, {{0x08, 3}}, 9), bad("BaseBoard", 3));
  EXPECT_EQ(text(3, {2, 6}, {{0x07, 3}}, 0x15), bad("Enclosure", 3));
  EXPECT_EQ(text(3, {2, 7}, {{0x07, 3}}, 0x15), test::overrun_text(17, 1));
  EXPECT_EQ(text(3, {2, 7}, {{0x1B, 3}}, 0x1C, 2, 3), bad("Enclosure", 3));
  EXPECT_EQ(text(3, {3, 0}, {}, 0x1B, 2, 3), test::overrun_text(23, 1));
  EXPECT_EQ(text(3, {3, 4}, {}, kLongest, 16, 16), test::overrun_text(273, 1));
  EXPECT_EQ(text(4, {2, 2}, {{0x22, 3}}), "structure");
  EXPECT_EQ(text(4, {2, 3}, {{0x22, 3}}), bad("Processor", 3));
  EXPECT_EQ(text(7, {2, 0}, {{0x04, 3}}), "structure");
  EXPECT_EQ(text(7, {2, 1}, {{0x04, 3}}), bad("Cache", 3));
  EXPECT_EQ(text(17, {2, 1}, {{0x10, 3}}), "structure");
  EXPECT_EQ(text(17, {2, 2}, {{0x10, 3}}), bad("MemoryDevice", 3));
  EXPECT_EQ(text(17, {2, 3}, {{0x1A, 3}}), "structure");
  EXPECT_EQ(text(17, {2, 4}, {{0x1A, 3}}), bad("MemoryDevice", 3));
  EXPECT_EQ(text(17, {3, 2}, {{0x2B, 3}}), "structure");
  EXPECT_EQ(text(17, {3, 3}, {{0x2B, 3}}), bad("MemoryDevice", 3));
  EXPECT_EQ(text(17, {3, 3}, {{0x2B, 4}, {0x10, 3}}), bad("MemoryDevice", 3));
}

}  // namespace
}  // namespace zim
