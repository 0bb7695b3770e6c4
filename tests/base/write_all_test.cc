#include "base/write_all.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zim {
namespace {

// A writer blocked on a full pipe whose reader is slow, and interrupted by a
// timer signal every 200 microseconds without SA_RESTART: writev then
// returns after part of the pieces, or fails with EINTR, again and again,
// and write_all has to take every piece up where the last call stopped.
TEST(WriteAll, PiecesInterruptedMidwayArriveWholeAndInOrder) {
  std::vector<std::string> texts;
  std::string expected;
  for (std::size_t i = 0; i < 40; ++i) {
    // Pieces of every size up to 12 KiB, empty ones among them, whose bytes
    // follow their place, so that bytes written twice or skipped show.
    std::string text((i * 2654435761u) % 12289 * (i % 5 != 3), ' ');
    for (std::size_t j = 0; j < text.size(); ++j) text[j] = static_cast<char>('!' + (expected.size() + j) % 89);
    expected += text;
    texts.push_back(std::move(text));
  }
  const std::vector<std::string_view> pieces(texts.begin(), texts.end());

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0) << std::strerror(errno);
  ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
  // A handler that does nothing, left in place afterwards: a signal still
  // pending when the timer stops must not end the process.
  struct sigaction interrupt {};
  interrupt.sa_handler = [](int) {};
  ASSERT_EQ(::sigaction(SIGALRM, &interrupt, nullptr), 0);

  // The reader takes no signal, so that every one interrupts the writer.
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  ::pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
  std::string got;
  std::thread reader([&] {
    char buffer[1000];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
      got.append(buffer, static_cast<std::size_t>(n));
      ::usleep(20);
    }
  });
  ::pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);

  const itimerval every{{0, 200}, {0, 200}};
  ::setitimer(ITIMER_REAL, &every, nullptr);
  const auto written = write_all(ends[1], pieces);
  const itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);

  ASSERT_TRUE(written) << std::strerror(written.error());
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "the bytes arrived out of order, twice or not at all";
}

}  // namespace
}  // namespace zim
