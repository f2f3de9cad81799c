// Files opened on the browser's page as they go into the program's folder.
#include "host/web/web_files.h"

#include <gtest/gtest.h>

#include <string>

#include "core/data_file.h"
#include "tests/tools/batch_support.h"

namespace {

std::string pcx_header() {
  std::string header(128, '\0');
  header[0] = 10;  // manufacturer
  header[1] = 5;   // version
  header[2] = 1;   // run-length encoded
  header[3] = 1;   // bits a pixel
  return header;
}

TEST(WebFiles, DataFilesAndImagesGoInAsTheyAre) {
  DataFileRecord record;
  record.main_title = "kept";
  const std::string data_file = write_data_file(record);
  const WebImport vnt = import_file("Work.vnt", data_file);
  EXPECT_TRUE(vnt.accepted);
  EXPECT_EQ(vnt.name, "Work.vnt");
  EXPECT_EQ(vnt.bytes, data_file);

  const std::string image = pcx_header() + "\xC1\xFF";
  const WebImport pcx = import_file("PLOT.PCX", image);
  EXPECT_TRUE(pcx.accepted);
  EXPECT_EQ(pcx.bytes, image);
}

// A text of pairs becomes the data file that quorvex-batch convert writes
// for it: the points as typed into a fresh program.
TEST(WebFiles, PairsBecomeTheDataFileOfThosePoints) {
  // It starts with a line feed, the byte a PCX header starts with.
  const std::string text = "\nx,y\n0.1,2\n3;4.25e2\n\"5\" -6.000001\nnote\n";
  const WebImport imported = import_file("growth.csv", text);
  ASSERT_TRUE(imported.accepted);
  EXPECT_EQ(imported.name, "growth.VNT");
  EXPECT_EQ(imported.message, "2 lines that are not x-y pairs were left out");

  const TempDir dir;
  const std::string output = dir.path("converted.vnt");
  const BatchRun run = run_batch({"convert", dir.write("growth.csv", text), output});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(imported.bytes, read_file(output));
  EXPECT_EQ(read_data_file(imported.bytes, DataFileRecord{}).record.data.point_count, 3);
}

TEST(WebFiles, OtherFilesAndTooManyPairsAreRefused) {
  const WebImport text = import_file("notes.txt", "just some words\n");
  EXPECT_FALSE(text.accepted);
  EXPECT_EQ(text.message, "is neither a data file, a PCX image nor a text of x-y pairs");
  EXPECT_FALSE(import_file("empty.csv", "").accepted);

  std::string many;
  for (int i = 0; i < 1501; ++i) {
    many += std::to_string(i) + ",1\n";
  }
  const WebImport too_many = import_file("many.csv", many);
  EXPECT_FALSE(too_many.accepted);
  EXPECT_EQ(too_many.message, "holds more than 1500 x-y pairs; the program holds 1500 at most");
  many.resize(many.rfind("1500,"));
  EXPECT_TRUE(import_file("many.csv", many).accepted);
}

TEST(WebFiles, NamesBecomeNamesTheProgramCanOpen) {
  EXPECT_EQ(folder_file_name("plain.vnt"), "plain.vnt");
  EXPECT_EQ(folder_file_name("a:b\\c/d*e?f.vnt"), "a_b_c_d_e_f.vnt");
  EXPECT_EQ(folder_file_name(".hidden"), "_hidden");
  EXPECT_EQ(folder_file_name("tab\there"), "tab_here");
  EXPECT_EQ(folder_file_name(""), "_");
  // The program shows a name's bytes as code page 437: a character outside
  // ASCII would show as others.
  EXPECT_EQ(folder_file_name("Caf\xC3\xA9 \xE2\x82\xAC.vnt"), "Caf_ _.vnt");
  EXPECT_EQ(folder_file_name("bad\xFF.vnt"), "bad_.vnt");
  EXPECT_EQ(import_file(".points", "1 2\n").name, "_points.VNT");
  EXPECT_EQ(import_file("README", "1 2\n").name, "README.VNT");
  // A file without an extension gets the one its contents have, which
  // Retrieve and Retrieve-PCX add to a name typed without one.
  EXPECT_EQ(import_file("noext", write_data_file(DataFileRecord{})).name, "noext.VNT");
  EXPECT_EQ(import_file("shot.", pcx_header()).name, "shot.PCX");
  EXPECT_EQ(import_file("work.dat", write_data_file(DataFileRecord{})).name, "work.dat");
}

// Refused by the size alone, before a byte past the first is read: nothing
// the program writes or holds is that large.
TEST(WebFiles, FilesTooBigForTheProgramAreRefusedByTheirSize) {
  const std::string data_file = write_data_file(DataFileRecord{});
  const struct {
    const char* name;
    std::string head;
    std::uint64_t size;
    bool taken;
    const char* message;
  } cases[]{
      {"the largest data file", data_file, largest_data_file_bytes(), true, ""},
      {"a byte past it", data_file, largest_data_file_bytes() + 1, false,
       "is 45 KB, more than a data file of the program can be (45 KB)"},
      {"a 10 MB data file", data_file, 10ULL << 20, false,
       "is 10 MB, more than a data file of the program can be (45 KB)"},
      {"the largest image", pcx_header(), kLargestPcxBytes, true, ""},
      {"a 100 MB image", pcx_header(), 100ULL << 20, false,
       "is 100 MB, more than a PCX image of the program can be (676 KB)"},
      {"a text of 16 MB", "1,2\n", 16ULL << 20, true, ""},
      {"a text of 16 MB and a byte", "1,2\n", kLargestPairsTextBytes + 1, false,
       "is 16 MB; a text of x-y pairs is read up to 16 MB"},
  };
  for (const auto& c : cases) {
    WebImporter importer;
    EXPECT_EQ(importer.begin("file", c.head, c.size), c.taken) << c.name;
    if (!c.taken) {
      const WebImport refused = importer.finish();
      EXPECT_FALSE(refused.accepted) << c.name;
      EXPECT_EQ(refused.message, c.message) << c.name;
    }
  }
  // The largest is about what the program writes for 1500 points of long
  // numbers and full titles, with CR LF line ends: only the header's
  // numbers could be longer.
  DataFileRecord full;
  for (std::string* title : {&full.main_title, &full.subtitle, &full.x_axis_title,
                             &full.y_axis_title, &full.x_scale_title, &full.y_scale_title}) {
    *title = std::string(69, 'T');
  }
  full.data.point_count = 1500;
  full.data.x_values.assign(1500, -1.234567e-30F);
  full.data.y_values.assign(1500, -7.654321e+30F);
  const std::size_t written = write_data_file(full).size() + 23 + 1500;
  EXPECT_LE(written, largest_data_file_bytes());
  EXPECT_LT(largest_data_file_bytes() - written, 200U);
}

// A text read in parts of any size gives what it gives whole, and reading
// ends as soon as it holds more pairs than the program does.
TEST(WebFiles, ATextOfPairsIsReadInPartsOnlyAsFarAsItIsUseful) {
  const std::string text = "\xEF\xBB\xBFx;y\r\n1;2\r\n3;4\r\nnote\r\n5;6";
  const WebImport whole = import_file("parts.csv", text);
  ASSERT_TRUE(whole.accepted);
  for (const std::size_t part : {1U, 2U, 5U, 7U}) {
    WebImporter importer;
    ASSERT_TRUE(importer.begin("parts.csv", text.substr(0, 128), text.size()));
    for (std::size_t at = 0; at < text.size(); at += part) {
      EXPECT_TRUE(importer.add(text.substr(at, part)));
    }
    const WebImport read = importer.finish();
    EXPECT_EQ(read.bytes, whole.bytes) << "parts of " << part;
    EXPECT_EQ(read.message, whole.message) << "parts of " << part;
  }
  std::string many;
  for (int i = 0; i < 1600; ++i) {
    many += std::to_string(i) + " 1\n";
  }
  WebImporter importer;
  ASSERT_TRUE(importer.begin("many.txt", many.substr(0, 128), 1ULL << 20));
  const std::string first_part = many.substr(0, many.find("\n1500 ") + 1);
  EXPECT_TRUE(importer.add(first_part)) << "1500 pairs: more to come";
  EXPECT_FALSE(importer.add(many.substr(first_part.size(), 10))) << "past 1500: no more wanted";
  EXPECT_FALSE(importer.finish().accepted);
}

}  // namespace
