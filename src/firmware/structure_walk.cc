#include "firmware/structure_walk.h"

#include <algorithm>
#include <cstring>

#include "firmware/structure_decode.h"
#include "log/logger.h"

namespace zim {
namespace {

constexpr std::size_t kHeaderSize = 4;
constexpr std::uint8_t kEndOfTable = 127;

struct StringSetEnd {
  std::size_t zero;      // the first of the two terminating zeros
  std::uint32_t pieces;  // the non-empty strings before it
};

// The first of two consecutive zero bytes at or after from, with the number
// of non-empty strings met on the way, or nullopt. Bounded by the end of the
// table bytes, not by the limit. Counting here, where every zero byte is met
// anyway, spares the decoder a second pass over the strings.
std::optional<StringSetEnd> find_string_set_end(Bytes table, std::size_t from) {
  const std::uint8_t* const data = table.data();
  const std::size_t size = table.size();
  std::size_t i = from;
  std::uint32_t pieces = 0;
  while (i + 1 < size) {
    const void* zero = std::memchr(data + i, 0, size - 1 - i);
    if (zero == nullptr) return std::nullopt;
    const auto at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data);
    if (at != i) ++pieces;
    if (data[at + 1] == 0) return StringSetEnd{at, pieces};
    i = at + 1;
  }
  return std::nullopt;
}

StructureError framing_error(StructureWalk& walk, StructureError error) {
  walk.finished = true;
  return error;
}

}  // namespace

std::string StructureError::text() const {
  std::string out;
  append_text(out, *this);
  return out;
}

void append_text(std::string& out, const StructureError& error) {
  switch (error.kind) {
    case StructureError::Kind::StructureOverrun:
      out += "Structure at offset ";
      append_text(out, error.offset);
      out += " with length ";
      append_text(out, static_cast<unsigned>(error.length));
      out += " extends beyond SMBIOS";
      return;
    case StructureError::Kind::StringSetUnterminated:
      out += "Structure at offset ";
      append_text(out, error.offset);
      out += " with unterminated strings";
      return;
    case StructureError::Kind::BadStringIndex:
      out += "Structure ";
      out += error.kind_text;
      out += " with handle ";
      append_text(out, static_cast<unsigned>(error.handle));
      out += " has invalid string index ";
      append_text(out, static_cast<unsigned>(error.index));
      return;
  }
}

StructureWalk start_walk(Bytes table, const EntryPointInfo& entry_point) {
  StructureWalk walk;
  walk.table = table;
  walk.table_limit = entry_point.table_limit();
  walk.major = entry_point.major_version();
  walk.minor = entry_point.minor_version();
  return walk;
}

std::optional<std::expected<SmbiosStructure, StructureError>> next_structure(StructureWalk& walk) {
  if (walk.finished) return std::nullopt;
  // Where the table bytes end before the limit, their end takes its place.
  const std::uint64_t stop = std::min<std::uint64_t>(walk.table_limit, walk.table.size());
  const std::uint64_t at = walk.position;
  if (at + kHeaderSize > stop) {
    walk.finished = true;
    return std::nullopt;
  }
  const std::uint8_t* const header = walk.table.data() + at;
  const std::uint8_t type = header[0];
  const std::uint8_t length = header[1];
  const auto handle = static_cast<std::uint16_t>(header[2] | header[3] << 8);
  // Offsets are below the 32-bit limit, so they fit the error's field.
  const auto offset = static_cast<std::uint32_t>(at);

  // The formatted area has to end before the limit, strictly.
  if (at + length >= stop) {
    return std::unexpected(framing_error(walk, StructureError::overrun(offset, length)));
  }
  // A length byte below 4 is shorter than the structure's own header, so
  // nothing tells where the structure ends (zero padding after End-of-Table
  // in a version-2 table reads this way). It is a framing error like an
  // overrun, with the same text: the walk ends instead of guessing the next
  // structure's place.
  if (length < kHeaderSize) {
    return std::unexpected(framing_error(walk, StructureError::overrun(offset, length)));
  }
  const std::size_t strings_start = static_cast<std::size_t>(at) + length;
  const auto strings_end = find_string_set_end(walk.table, strings_start);
  if (!strings_end) {
    return std::unexpected(framing_error(walk, StructureError::unterminated(offset)));
  }
  // Past this structure before decoding it, so that a decoding error leaves
  // the walk ready for the next structure.
  walk.position = strings_end->zero + 2;
  if (type == kEndOfTable && walk.major >= 3) walk.table_limit = walk.position;

  const StructureView view{
      .type = type,
      .handle = handle,
      .major = walk.major,
      .minor = walk.minor,
      .formatted = walk.table.subspan(static_cast<std::size_t>(at) + kHeaderSize, length - kHeaderSize),
      .strings = walk.table.subspan(strings_start, strings_end->zero + 2 - strings_start),
  };
  return decode_structure_item(view, strings_end->pieces);
}

}  // namespace zim
