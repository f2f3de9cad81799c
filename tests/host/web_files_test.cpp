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
  EXPECT_EQ(too_many.message, "holds 1501 x-y pairs; the program holds 1500 at most");
  many.resize(many.rfind("1500,"));
  EXPECT_TRUE(import_file("many.csv", many).accepted);
}

TEST(WebFiles, NamesBecomeNamesTheProgramCanOpen) {
  EXPECT_EQ(folder_file_name("plain.vnt"), "plain.vnt");
  EXPECT_EQ(folder_file_name("a:b\\c/d*e?f.vnt"), "a_b_c_d_e_f.vnt");
  EXPECT_EQ(folder_file_name(".hidden"), "_hidden");
  EXPECT_EQ(folder_file_name("tab\there"), "tab_here");
  EXPECT_EQ(folder_file_name(""), "_");
  EXPECT_EQ(import_file(".points", "1 2\n").name, "_points.VNT");
  EXPECT_EQ(import_file("README", "1 2\n").name, "README.VNT");
}

}  // namespace
