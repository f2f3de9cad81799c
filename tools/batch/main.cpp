// quorvex-batch: fitting and plotting from the command line.
#include <cstdio>

#include "tools/batch/cli.h"
#include "tools/batch/report.h"

int main(int argc, char** argv) {
  return batch::batch_main(argc, argv,
                           batch::Streams{stdin, stdout, stderr, batch::locale_is_utf8()});
}
