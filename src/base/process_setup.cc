#include "base/process_setup.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace zim {

void prepare_process() {
  // Descriptors 0, 1 and 2 in order: open() takes the lowest free number, so
  // each reopened descriptor lands on the one that was closed. Output to a
  // stream the caller closed is then discarded instead of failing, and no file
  // this process opens later can take a standard descriptor's place.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int opened = ::open("/dev/null", O_RDWR);
      if (opened >= 0 && opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
      }
    }
  }
  // A pipe whose reader has gone makes write() fail with EPIPE instead of
  // ending the process; the output rule then reports it with status 101.
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace zim
