// Files of 2 GB that hold almost nothing (sparse, or a short work followed
// by NUL bytes, as a file can look after a crash): each reader of the
// program reads what its format needs and leaves the rest unread, in a
// child whose address space is limited as `ulimit -v` limits it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "app/start_file.h"
#include "core/data_file.h"
#include "files/data_file.h"
#include "files/pcx.h"
#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "state/state.h"
#include "tests/files/file_helpers.h"
#include "tests/files/pcx_support.h"
#include "tests/support/bounded_run.h"
#include "tests/support/fixture.h"

namespace {

constexpr std::int64_t kFileBytes = std::int64_t{2} << 30;
// What the child may grow by: far less than the file.
constexpr std::int64_t kRoomBytes = std::int64_t{256} << 20;
// What a reader may read of the file: its first blocks.
constexpr std::int64_t kMostRead = std::int64_t{1} << 20;

class HostileFilesTest : public ProgramTest {
 protected:
  files_test::ScratchDirectory scratch;
};

std::string three_point_work() {
  DataFileRecord record;
  record.data = {3, {1.0F, 2.0F, 3.0F}, {2.0F, 4.0F, 8.0F}};
  return write_data_file(record);
}

std::string pcx_header_of_a_full_screen() {
  pcx_test::HandMadeHeader header;
  header.xmax = 639;
  header.ymax = 479;
  header.bytes_per_line = 80;
  header.palette = {0, 0, 0, 0xFF, 0xFF, 0xFF};
  const std::vector<std::uint8_t> bytes = pcx_test::hand_made_pcx(header, {});
  return {bytes.begin(), bytes.end()};
}

TEST_F(HostileFilesTest, EachReaderReadsWhatItsFormatNeedsAndNoMore) {
  // Each case's work says "" when the reader did what it should.
  const auto points_read = [](std::uint16_t count) {
    return app_state.data.point_count == count
               ? std::string()
               : "got " + std::to_string(app_state.data.point_count) + " points";
  };
  const auto retrieve = [&](const char* name, const char* keys) {
    host.type(keys);
    host.run([name] { retrieve_data_file(name); });
  };
  struct Case {
    const char* what;
    const char* name;
    std::string head;  // then NUL bytes up to 2 GB
    std::function<std::string()> work;
  };
  const Case cases[] = {
      {"Retrieve of a sparse data file", "SPARSE.VNT", "",
       [&] {
         retrieve("SPARSE.VNT", "x");
         return points_read(0);
       }},
      {"Retrieve of a 3-point work followed by NUL bytes", "SP3.VNT", three_point_work(),
       [&] {
         retrieve("SP3.VNT", "");
         return points_read(3);
       }},
      {"quorvex SP3.VNT", "SP3.VNT", three_point_work(),
       [&] {
         const std::string said = open_start_file("SP3.VNT");
         host.run([] { take_start_file(); });
         return said.empty() ? points_read(3) : said;
       }},
      {"quorvex SPARSE.CSV", "SPARSE.CSV", "1 2\n2 4\n",
       [] {
         const std::string said = open_start_file("SPARSE.CSV");
         return said.find("line 3 is longer than 65536 bytes") != std::string::npos ? "" : said;
       }},
      {"Retrieve-PCX of a sparse image with a good header", "SPARSE.PCX",
       pcx_header_of_a_full_screen(),
       [] {
         gfx_set_video_mode(GFX_VGA_HIRES2);
         const std::int16_t status = pcx_load("SPARSE.PCX", 0, 0, GFX_GPSET, nullptr, 0);
         return status == PCX_OK ? "" : "status " + std::to_string(status);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bounded_run::make_sparse_file(c.name, c.head, kFileBytes);
    const bounded_run::Outcome outcome = bounded_run::run(c.work, kRoomBytes);
    ASSERT_TRUE(outcome.finished) << "the child died or ran out of room";
    EXPECT_EQ(outcome.said, "");
    EXPECT_LT(outcome.read_bytes, kMostRead);
    std::filesystem::remove(c.name);
  }
}

}  // namespace
