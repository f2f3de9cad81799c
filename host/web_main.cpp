// quorvex-web's entry: the program on the browser host, in a worker of the
// page's. Its one argument is the page's folder (kept in the browser across
// reloads), which becomes drive C:, the only drive and the current one: every
// name the program is given lands in that folder.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/main_cycle.h"
#include "host/web/web_host.h"
#include "platform/dos_files.h"
#include "platform/host.h"
#include "platform/pc.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("quorvex-web: the page gives no folder\n", stderr);
    return 2;
  }
  setenv("QUORVEX_DRIVE_C", argv[1], 1);
  // The runtime starts with every permission masked (0777), which would
  // give new files none at all: the usual mask of a desktop instead.
  umask(022);
  const std::unique_ptr<Host> host = make_web_host();
  pc_reset();
  program_reset();
  dos_set_current_drive('C');
  pc_attach_host(host.get());
  const char* program_args[] = {"quorvex"};
  program_entry(1, program_args);
}
