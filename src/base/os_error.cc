#include "base/os_error.h"

#include <cstring>

#include "base/text.h"

namespace zim {

std::string os_error_text(int os_error) {
  std::string text = std::strerror(os_error);
  text += " (os error ";
  // errno values are positive.
  append_text(text, static_cast<unsigned>(os_error));
  text += ')';
  return text;
}

}  // namespace zim
