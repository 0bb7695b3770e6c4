// The built executable is self-contained: no program interpreter, no shared libraries.
#include <elf.h>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Reads the ELF header, then the program header table it points to, and looks for the two segment
// types that dynamic linking needs.
TEST(Executable, IsStaticallyLinked) {
#ifdef ZIM_SERIAL_DYNAMIC_BUILD
  GTEST_SKIP() << "sanitizer and memcheck builds link the tool dynamically";
#endif
  std::ifstream file(ZIM_SERIAL_BINARY, std::ios::binary);
  ASSERT_TRUE(file) << ZIM_SERIAL_BINARY;
  // Zeroed, so that an empty file fails the class check. The class comes first because the Elf64
  // layouts fit no other.
  Elf64_Ehdr header{};
  file.read(reinterpret_cast<char*>(&header), sizeof header);
  ASSERT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
  std::vector<Elf64_Phdr> segments(header.e_phnum);
  file.seekg(static_cast<std::streamoff>(header.e_phoff));
  file.read(reinterpret_cast<char*>(segments.data()), static_cast<std::streamsize>(segments.size() * sizeof(Elf64_Phdr)));
  // One check covers both reads and the seek, as a failed stream stays failed.
  ASSERT_TRUE(file);
  for (const auto& segment : segments) {
    EXPECT_NE(segment.p_type, static_cast<Elf64_Word>(PT_INTERP)) << "needs a program interpreter";
    EXPECT_NE(segment.p_type, static_cast<Elf64_Word>(PT_DYNAMIC)) << "needs shared libraries";
  }
}

}  // namespace
