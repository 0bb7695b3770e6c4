/*
 * Turns a StructureError into its message: the kind picks the sentence and so which of the error's
 * fields are read, and text() goes through append_text, so both give the same words.
 */
#include "firmware/structure_error.h"

#include "base/text.h"

namespace zim {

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
      // Widened because a std::uint8_t is a character type in practice; the length is meant as a
      // number.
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
      // A view the error does not own: its characters must still exist when the message is made.
      out += error.kind_text;
      out += " with handle ";
      append_text(out, static_cast<unsigned>(error.handle));
      out += " has invalid string index ";
      append_text(out, static_cast<unsigned>(error.index));
      return;
  }
}

}  // namespace zim
