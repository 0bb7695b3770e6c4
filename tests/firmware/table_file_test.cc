/*
 * Checks read_table_file on a regular file, a FIFO, an empty file and two failures, comparing the
 * bytes or error it returns and, in all but the empty case, what it logs to stderr. Each test
 * works in a temporary directory made before it and removed after it. Verbosity is set before the
 * capture starts, and the captured text is compared whole, so one extra line fails the test.
 */
#include "firmware/table_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "log/logger.h"
#include "support/fifo_feeder.h"
#include "support/stream_capture.h"

namespace zim {
namespace {

class TableFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so the template has to be a writable array and not a
    // string literal.
    char dir[] = "/tmp/zim-table-file-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { (void)std::system(("rm -rf " + dir_).c_str()); }

  std::string write(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    return path;
  }

  std::string dir_;
};

TEST_F(TableFileTest, ReadsEveryByteAndLogsTheCount) {
  std::string content(100000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  const std::string path = write("DMI", content);
  setup_logging(true);
  test::StreamCapture capture{STDERR_FILENO};
  const auto read = read_table_file(path.c_str());
  ASSERT_TRUE(read.has_value()) << read.error().text;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read->bytes().data()), read->size()), content);
  EXPECT_EQ(capture.text(), "[DEBUG][zim_serial] Read 100000 bytes from " + path + "\n");
}

// A FIFO has no size to go by, and each read of it returns what the writer
// has put in so far: a short read is not the end, and the buffer has to grow
// past any first guess. sysfs, too, hands out a table 4096 bytes a read.
TEST_F(TableFileTest, ReadsAFifoFedInPiecesToItsEnd) {
  struct PieceCase {
    const char* name;
    std::size_t size;
    std::size_t piece;
  };
  const std::vector<PieceCase> cases{
      {"pages, as sysfs hands them out", 3 * 4096 + 100, 4096},
      {"one byte, then the rest", 2, 1},
      {"odd pieces", 20000, 1500},
      {"more than a pipe holds, at once", 300000, 0},
      {"nothing", 0, 0},
  };
  const std::string path = dir_ + "/fifo";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
  setup_logging(true);
  for (const auto& c : cases) {
    std::vector<std::uint8_t> content(c.size);
    // The i / 251 term keeps pages from looking alike: with i * 7 alone, bytes 0 and 4096 would
    // both be 0, but here byte 4096 is 16, so a repeated or swapped page shows.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    bool fed = false;
    // The writer needs its own thread: opening a FIFO blocks until the other end is opened too,
    // and 300000 bytes do not fit in the pipe unless someone is draining it.
    std::thread feeder([&] { fed = test::feed_fifo(path.c_str(), content, c.piece, 10000); });
    test::StreamCapture capture{STDERR_FILENO};
    const auto read = read_table_file(path.c_str());
    const std::string log = capture.text();
    // Joining makes fed safe to look at, and it has to come before the ASSERT below, whose early
    // return would destroy a running thread and terminate the program.
    feeder.join();
    EXPECT_TRUE(fed) << c.name << ": the reader did not take every piece";
    ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error().text;
    EXPECT_TRUE(std::ranges::equal(read->bytes(), content)) << c.name << ": " << read->size() << " bytes read";
    EXPECT_EQ(log, "[DEBUG][zim_serial] Read " + std::to_string(c.size) + " bytes from " + path + "\n") << c.name;
  }
}

TEST_F(TableFileTest, ReadsAnEmptyFile) {
  setup_logging(false);
  const auto empty = read_table_file(write("empty", "").c_str());
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->size(), 0u);
}

TEST_F(TableFileTest, FailuresNameTheOperationAndPathWithTheCause) {
  setup_logging(true);
  test::StreamCapture capture{STDERR_FILENO};
  const std::string missing = dir_ + "/missing";
  const auto not_there = read_table_file(missing.c_str());
  ASSERT_FALSE(not_there.has_value());
  EXPECT_EQ(not_there.error().kind, ToolError::Kind::Io);
  EXPECT_EQ(not_there.error().text, "Can't open " + missing);
  EXPECT_EQ(not_there.error().cause, std::string(std::strerror(ENOENT)) + " (os error 2)");

  // Linux lets a directory be opened for reading and fails only the read itself, with EISDIR, so
  // this reaches the second message and not "Can't open".
  const auto directory = read_table_file(dir_.c_str());
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error().text, "Unable to read " + dir_);
  EXPECT_EQ(directory.error().cause, std::string(std::strerror(EISDIR)) + " (os error 21)");
  EXPECT_EQ(capture.text(), "") << "a failed read logs nothing";
}

}  // namespace
}  // namespace zim
