#include "support/string_reference_oracle.h"

#include <algorithm>

namespace zim::test {
namespace {

// Whether a table of `version` has the field looked up: the tool's rule. A
// field is looked up from the version that introduced it; the Cache and
// Memory Device fields only in tables newer than that version (a 2.0
// table's Cache and a 2.1 table's Memory Device structures are framed, not
// looked into, and a Memory Device field of 2.3 is looked up from 2.4 on),
// which is how the tool has always read them. The fields of 2.0, the first version, are
// looked up in a table of any version, below 2.0 too (which the entry
// point's decoding refuses, but a walk may be given).
bool looked_up(const StringField& field, SmbiosVersion version) {
  if (field.type == 7 || field.type == 17) return version > field.introduced;
  return field.introduced == SmbiosVersion{2, 0} || version >= field.introduced;
}

// The tool's lookup order: a type's fields in offset order, but for the
// Baseboard's Asset Tag and Location in Chassis and the Enclosure's SKU
// Number, which come first.
bool looked_up_first(const StringField& field) {
  return (field.type == 2 && (field.offset == 0x08 || field.offset == 0x0A)) ||
         (field.type == kEnclosureType && field.offset == kEnclosureSkuTabledAt);
}

}  // namespace

// The names the tool gives the types in its errors.
std::string_view structure_kind_text(std::uint8_t type) {
  switch (type) {
    case 0: return "Bios";
    case 1: return "System";
    case 2: return "BaseBoard";
    case 3: return "Enclosure";
    case 4: return "Processor";
    case 7: return "Cache";
    case 17: return "MemoryDevice";
    default: return "";
  }
}

ExpectedReferences expected_references(std::uint8_t type, SmbiosVersion version, Bytes formatted) {
  std::vector<StringField> fields;
  for (const StringField& field : dmtf_string_fields()) {
    if (field.type == type && looked_up(field, version)) fields.push_back(field);
  }
  // Offsets are unique within a type, so the order is total.
  std::sort(fields.begin(), fields.end(), [](const StringField& a, const StringField& b) {
    if (looked_up_first(a) != looked_up_first(b)) return looked_up_first(a);
    return a.offset < b.offset;
  });
  ExpectedReferences expected;
  const std::size_t end = 4 + formatted.size();  // the SMBIOS offset where the string set starts
  for (const StringField& field : fields) {
    std::size_t offset = field.offset;
    if (type == kEnclosureType && field.offset == kEnclosureSkuTabledAt) {
      offset = enclosure_sku_offset(formatted);
      if (offset >= end) {
        expected.sku_beyond = offset - 4;
        expected.references.clear();
        return expected;
      }
    }
    // A field beyond the formatted area is absent: it names nothing.
    if (offset < end) expected.references.push_back({field.name, offset});
  }
  return expected;
}

std::vector<Bytes> string_pieces(Bytes strings) {
  std::vector<Bytes> pieces;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= strings.size(); ++i) {
    if (i == strings.size() || strings[i] == 0) {
      if (i > begin) pieces.push_back(strings.subspan(begin, i - begin));
      begin = i + 1;
    }
  }
  return pieces;
}

std::optional<std::string> expected_reference_error(std::uint8_t type, std::uint16_t handle, SmbiosVersion version,
                                                    Bytes formatted, Bytes strings) {
  const ExpectedReferences expected = expected_references(type, version, formatted);
  if (expected.sku_beyond) return overrun_text(*expected.sku_beyond, 1);
  const std::size_t count = string_pieces(strings).size();
  for (const ReferenceAt& reference : expected.references) {
    const std::size_t index = byte_at(formatted, reference.offset);
    if (index > count) return bad_index_text(structure_kind_text(type), handle, static_cast<unsigned>(index));
  }
  return std::nullopt;
}

std::string overrun_text(std::uint64_t offset, unsigned length) {
  return "Structure at offset " + std::to_string(offset) + " with length " + std::to_string(length) +
         " extends beyond SMBIOS";
}

std::string unterminated_text(std::uint64_t offset) {
  return "Structure at offset " + std::to_string(offset) + " with unterminated strings";
}

std::string bad_index_text(std::string_view kind, unsigned handle, unsigned index) {
  return "Structure " + std::string(kind) + " with handle " + std::to_string(handle) + " has invalid string index " +
         std::to_string(index);
}

}  // namespace zim::test
