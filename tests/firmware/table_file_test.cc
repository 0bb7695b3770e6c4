#include "firmware/table_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "log/logger.h"
#include "support/stderr_capture.h"

namespace zim {
namespace {

class TableFileTest : public testing::Test {
 protected:
  void SetUp() override {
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
  test::StderrCapture capture;
  const auto read = read_table_file(path.c_str());
  ASSERT_TRUE(read.has_value()) << read.error().text;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read->bytes().data()), read->size()), content);
  EXPECT_EQ(capture.text(), "[DEBUG][zim_serial] Read 100000 bytes from " + path + "\n");
}

TEST_F(TableFileTest, ReadsFilesWhoseSizeIsUnknown) {
  // /proc files report size 0 but deliver bytes: the size is only a hint.
  setup_logging(false);
  const auto read = read_table_file("/proc/self/status");
  ASSERT_TRUE(read.has_value()) << read.error().text;
  EXPECT_GT(read->size(), 0u);
  const auto empty = read_table_file(write("empty", "").c_str());
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->size(), 0u);
}

TEST_F(TableFileTest, FailuresNameTheOperationAndPathWithTheCause) {
  setup_logging(true);
  test::StderrCapture capture;
  const std::string missing = dir_ + "/missing";
  const auto not_there = read_table_file(missing.c_str());
  ASSERT_FALSE(not_there.has_value());
  EXPECT_EQ(not_there.error().kind, ToolError::Kind::Io);
  EXPECT_EQ(not_there.error().text, "Can't open " + missing);
  EXPECT_EQ(not_there.error().cause, std::string(std::strerror(ENOENT)) + " (os error 2)");

  const auto directory = read_table_file(dir_.c_str());
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error().text, "Unable to read " + dir_);
  EXPECT_EQ(directory.error().cause, std::string(std::strerror(EISDIR)) + " (os error 21)");
  EXPECT_EQ(capture.text(), "") << "a failed read logs nothing";
}

}  // namespace
}  // namespace zim
