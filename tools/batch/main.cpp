// quorvex-batch: fitting and plotting from the command line.
#include <cstdio>
#include <new>

#include "tools/batch/cli/cli.h"
#include "tools/batch/input/report.h"

int main(int argc, char** argv) {
  // Each input is read under its own guard (its message names the file);
  // this one catches what is left, so that no run ends in an abort.
  try {
    return batch::batch_main(argc, argv,
                             batch::Streams{stdin, stdout, stderr, batch::locale_is_utf8()});
  } catch (const std::bad_alloc&) {
    std::fputs("quorvex-batch: not enough memory\n", stderr);
    return batch::kExitFileError;
  }
}
