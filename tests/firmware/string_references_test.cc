// Which string-index bytes a walk checks in each structure type and version, from a list written here after the DMTF SMBIOS standard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "firmware/structure_walk.h"
#include "support/table_builder.h"

namespace zim {
namespace {

struct Version {
  std::uint8_t major, minor;
  bool operator<(const Version& other) const {
    return major != other.major ? major < other.major : minor < other.minor;
  }
};

// One string-index byte that a structure must resolve: the structure's type
// and name in the error, the field's offset, and the version from which the
// byte is looked up.
struct Reference {
  std::uint8_t type;
  const char* kind;
  std::uint8_t offset;
  Version since;
  // The Enclosure's SKU Number follows its contained elements (n records of
  // m bytes, n and m at 13h and 14h): it lies at 15h + n * m.
  bool after_elements = false;
};

// Every reference, in the order the walk looks them up: within a type, the
// first one that names no string is the one reported. Memory Device fields
// are looked up from the version after the one that defined them.
const std::vector<Reference> kReferences{
    // BIOS Information: Vendor, BIOS Version, BIOS Release Date.
    {0, "Bios", 0x04, {2, 0}},
    {0, "Bios", 0x05, {2, 0}},
    {0, "Bios", 0x08, {2, 0}},
    // System Information: Manufacturer, Product Name, Version, Serial Number;
    // SKU Number and Family came with 2.4.
    {1, "System", 0x04, {2, 0}},
    {1, "System", 0x05, {2, 0}},
    {1, "System", 0x06, {2, 0}},
    {1, "System", 0x07, {2, 0}},
    {1, "System", 0x19, {2, 4}},
    {1, "System", 0x1A, {2, 4}},
    // Baseboard Information: Asset Tag and Location in Chassis first, then
    // Manufacturer, Product, Version, Serial Number.
    {2, "BaseBoard", 0x08, {2, 0}},
    {2, "BaseBoard", 0x0A, {2, 0}},
    {2, "BaseBoard", 0x04, {2, 0}},
    {2, "BaseBoard", 0x05, {2, 0}},
    {2, "BaseBoard", 0x06, {2, 0}},
    {2, "BaseBoard", 0x07, {2, 0}},
    // System Enclosure or Chassis: the SKU Number (2.7) first, then
    // Manufacturer, Version, Serial Number, Asset Tag Number.
    {3, "Enclosure", 0x15, {2, 7}, true},
    {3, "Enclosure", 0x04, {2, 0}},
    {3, "Enclosure", 0x06, {2, 0}},
    {3, "Enclosure", 0x07, {2, 0}},
    {3, "Enclosure", 0x08, {2, 0}},
    // Processor Information: Socket Designation, Processor Manufacturer,
    // Processor Version; Serial Number, Asset Tag, Part Number from 2.3.
    {4, "Processor", 0x04, {2, 0}},
    {4, "Processor", 0x07, {2, 0}},
    {4, "Processor", 0x10, {2, 0}},
    {4, "Processor", 0x20, {2, 3}},
    {4, "Processor", 0x21, {2, 3}},
    {4, "Processor", 0x22, {2, 3}},
    // Cache Information: Socket Designation, looked up from 2.1 on (the
    // tool's choice: a 2.0 table's Cache structure is framed, not looked into).
    {7, "Cache", 0x04, {2, 1}},
    // Memory Device: Device Locator, Bank Locator (2.1); Manufacturer, Serial
    // Number, Asset Tag, Part Number (2.3); Firmware Version (3.2).
    {17, "MemoryDevice", 0x10, {2, 2}},
    {17, "MemoryDevice", 0x11, {2, 2}},
    {17, "MemoryDevice", 0x17, {2, 4}},
    {17, "MemoryDevice", 0x18, {2, 4}},
    {17, "MemoryDevice", 0x19, {2, 4}},
    {17, "MemoryDevice", 0x1A, {2, 4}},
    {17, "MemoryDevice", 0x2B, {3, 3}},
};

// The versions on either side of every boundary in the list, and 3.0, where
// a comparison of minor versions alone would go wrong.
const std::vector<Version> kVersions{{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 6}, {2, 7},
                                     {3, 0}, {3, 2}, {3, 3}, {3, 8}};

// A structure of one type, 30h bytes long so that every field above lies
// inside it, with two strings. An Enclosure is tried both without contained
// elements and with two of three bytes, which move its SKU Number to 1Bh.
struct Subject {
  std::uint8_t type;
  std::uint8_t elements = 0;
  std::uint8_t element_length = 0;
};
const std::vector<Subject> kSubjects{{0}, {1}, {2}, {3}, {3, 2, 3}, {4}, {7}, {17},
                                     // Types that are never looked into.
                                     {9}, {13}, {16}, {19}, {32}, {127}, {128}, {66}};
constexpr std::uint8_t kLength = 0x30;
constexpr std::uint16_t kHandle = 0x1234;
constexpr std::uint8_t kStrings = 2;

// The references a structure of the subject's layout has in a table of this
// version, in lookup order, each with the offset of its index byte.
std::vector<std::pair<Reference, std::uint8_t>> references_of(const Subject& subject, Version version) {
  std::vector<std::pair<Reference, std::uint8_t>> found;
  for (const Reference& reference : kReferences) {
    if (reference.type != subject.type || version < reference.since) continue;
    const int shift = reference.after_elements ? subject.elements * subject.element_length : 0;
    found.emplace_back(reference, static_cast<std::uint8_t>(reference.offset + shift));
  }
  return found;
}

// What the first step of a walk over the one structure yields: its error's
// text, or "structure".
std::string first_step(const Subject& subject, Version version,
                       std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> set) {
  test::TestStructure structure = test::structure_of(subject.type, kLength, kHandle).extra_text("one").extra_text("two");
  if (subject.elements != 0) structure.byte(0x13, subject.elements).byte(0x14, subject.element_length);
  for (const auto& [offset, value] : set) structure.byte(offset, value);
  const test::ByteVector table = test::structure_bytes(structure);
  StructureWalk walk =
      start_walk(table, test::entry_point_info(version.major, version.minor, static_cast<std::uint32_t>(table.size())));
  const WalkStep step = next_structure(walk);
  if (step.kind == WalkStep::Kind::Error) return step.error.text();
  return step.kind == WalkStep::Kind::Structure ? "structure" : "end";
}

std::string bad_index(const Reference& reference, unsigned index) {
  return std::string("Structure ") + reference.kind + " with handle 4660 has invalid string index " +
         std::to_string(index);
}

std::string describe(const Subject& subject, Version version, unsigned offset) {
  char place[8];
  std::snprintf(place, sizeof place, "%02Xh", offset);
  return "type " + std::to_string(subject.type) + (subject.elements != 0 ? " with contained elements" : "") + " in " +
         std::to_string(version.major) + "." + std::to_string(version.minor) + ", offset " + place;
}

// Each byte of the structure in turn names the string after the last: only
// the references fail, each with its own kind, handle and index, and the
// index of the last string does not.
TEST(StringReferences, EachReferenceFailsAloneAndNoOtherByteDoes) {
  for (const Subject& subject : kSubjects) {
    for (const Version version : kVersions) {
      const auto references = references_of(subject, version);
      for (unsigned offset = 4; offset < kLength; ++offset) {
        // The element count and record length move the SKU Number.
        if (subject.elements != 0 && (offset == 0x13 || offset == 0x14)) continue;
        const auto place = static_cast<std::uint8_t>(offset);
        const auto reference = std::find_if(references.begin(), references.end(),
                                            [&](const auto& found) { return found.second == place; });
        constexpr std::uint8_t kMissing = kStrings + 1;
        const std::string expected = reference == references.end() ? "structure" : bad_index(reference->first, kMissing);
        EXPECT_EQ(first_step(subject, version, {{place, kMissing}}), expected) << describe(subject, version, offset);
        EXPECT_EQ(first_step(subject, version, {{place, kStrings}}), "structure") << describe(subject, version, offset);
      }
    }
  }
}

// With two references naming no string, the one looked up first is
// reported, whichever index is the larger.
TEST(StringReferences, TheFirstFailingReferenceInLookupOrderIsReported) {
  for (const Subject& subject : kSubjects) {
    for (const Version version : kVersions) {
      const auto references = references_of(subject, version);
      for (std::size_t first = 0; first < references.size(); ++first) {
        for (std::size_t second = first + 1; second < references.size(); ++second) {
          const std::uint8_t a = references[first].second;
          const std::uint8_t b = references[second].second;
          for (const auto& [index_a, index_b] : {std::pair<std::uint8_t, std::uint8_t>{3, 4}, {200, 3}}) {
            EXPECT_EQ(first_step(subject, version, {{a, index_a}, {b, index_b}}), bad_index(references[first].first, index_a))
                << describe(subject, version, a) << " before " << describe(subject, version, b);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace zim
