#include "base/process_setup.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace zim {

void prepare_process() {
  // Descriptors 0, 1 and 2 in order: open() takes the lowest free number, so
  // each reopened descriptor lands on the one that was closed. Output to a
  // stream the caller closed is then discarded instead of failing, and no file
  // this process opens later can take a standard descriptor's place.
  // One poll that waits for nothing tells all three apart: a closed one
  // comes back POLLNVAL, where an fcntl each would take three calls.
  pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  while (::poll(standard, 3, 0) < 0 && errno == EINTR) {
  }
  for (int fd = 0; fd <= 2; ++fd) {
    if (standard[fd].revents & POLLNVAL) {
      const int opened = ::open("/dev/null", O_RDWR);
      if (opened >= 0 && opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
      }
    }
  }
  // A pipe whose reader has gone makes write() fail with EPIPE instead of
  // ending the process; the output rule then reports it with status 101.
  // sigaction itself, as signal() would call it with a mask and flags that
  // mean nothing for SIG_IGN.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace zim
