// Process set-up before anything else: closed standard descriptors reopened on /dev/null, SIGPIPE ignored.
#pragma once

namespace zim {

void prepare_process();

}  // namespace zim
