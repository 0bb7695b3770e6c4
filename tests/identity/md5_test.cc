/*
 * Checks Md5 against known digests, around the lengths where padding spills into another block,
 * and with a message handed over in two updates. The one-shot helper md5_hex gives the digest in
 * lowercase hex, and the split test uses it as the reference for the pieces.
 */
#include "identity/md5.h"

#include <gtest/gtest.h>
#include <string>

#include "identity/hex_text.h"

namespace zim {
namespace {

// The result only points into text, which must outlive its use.
Bytes bytes_of(std::string_view text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }

std::string md5_hex(const std::string& message) {
  Md5 md5;
  md5.update(bytes_of(message));
  return hex_text(md5.finish(), HexCase::Lower);
}

TEST(Md5, Rfc1321TestSuite) {
  // The last two messages take two blocks: 62 bytes leave no room for the padding, and 80 exceed
  // one block.
  const std::vector<std::pair<std::string, std::string>> suite{
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [message, digest] : suite) EXPECT_EQ(md5_hex(message), digest) << '"' << message << '"';
}

// Runs of "a" on either side of where the padding needs a second block
// (55 and 56 bytes) and of the block size; the digests are md5sum's.
TEST(Md5, PaddingBoundaries) {
  // Padding adds at least 9 bytes, a marker and an 8-byte length: 55 + 9 fills one block of 64, 56
  // + 9 needs a second, and 119 and 120 do the same one block later.
  const std::vector<std::pair<std::size_t, std::string>> suite{
      {55, "ef1772b6dff9a122358552954ad0df65"},  {56, "3b0c8ac703f828b04c6c197006d17218"},
      {63, "b06521f39153d618550606be297466d5"},  {64, "014842d480b571495a4a0363793f7367"},
      {65, "c743a45e0d2e6a95cb859adae0248435"},  {119, "8a7bd0732ed6a28ce75f6dabc90e1613"},
      {120, "5f61c0ccad4cac44c75ff505e1f1e537"}, {128, "e510683b3f5ffe4093d021808bc6ff70"},
  };
  for (const auto& [length, digest] : suite) EXPECT_EQ(md5_hex(std::string(length, 'a')), digest) << length;
}

TEST(Md5, PiecesGiveTheDigestOfTheirConcatenation) {
  // Around the 55/56/64-byte padding boundaries, split at every point.
  for (const std::size_t length : {55u, 56u, 63u, 64u, 65u, 127u, 1000u}) {
    std::string message(length, '\0');
    for (std::size_t i = 0; i < length; ++i) message[i] = static_cast<char>(i * 31 + 7);
    const std::string whole = md5_hex(message);
    // The step grows with the length: 55 bytes are cut at 0, 4, 8 and on to 52, 1000 bytes at
    // every 59th. Cut 0 makes the first piece empty.
    for (std::size_t cut = 0; cut <= length; cut += 1 + length / 17) {
      Md5 md5;
      // The substring is gone after this statement, so Md5 has to hold its own copy of an
      // unfinished block.
      md5.update(bytes_of(message.substr(0, cut)));
      md5.update(bytes_of(message.substr(cut)));
      EXPECT_EQ(hex_text(md5.finish(), HexCase::Lower), whole) << length << " cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace zim
