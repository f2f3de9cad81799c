// Retrieve holds to the results that the program's earlier reader (stdio's
// fscanf over the file, as the data file's line table reads it) gave for
// every input of read_cases.h: the whole state after the retrieve, byte for
// byte, is recorded in tests/data/files/recorded_reads.txt as a digest per
// input, beside a digest of the input. The one intended difference: a point
// count that the earlier reader wrapped into 0..1500 (4294967299 read as 3)
// is now refused. Inputs that have changed since (a corpus file edited) are
// left out: the earlier reader cannot record them again.
//
// QUORVEX_RECORD_READS=FILE writes the results of the reader under test to
// FILE instead of comparing them.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/data_file.h"
#include "files/data_file.h"
#include "platform/chart/chart.h"
#include "state/state.h"
#include "tests/files/file_helpers.h"
#include "tests/files/read_cases.h"
#include "tests/support/fixture.h"

namespace {

const std::string kRecorded = std::string(QUORVEX_TEST_DATA) + "/files/recorded_reads.txt";

void set_title(ChartTitle& title, const std::string& text) {
  title.text.fill('#');
  std::memcpy(title.text.data(), text.data(), text.size());
  title.text[text.size()] = '\0';
}

// A work that differs from every default, so that whatever a file leaves
// unread shows; the titles' buffers hold bytes beyond their ends too.
void set_previous_work() {
  reset_program_state();
  chart_default(&chart_environment, CHART_SCATTER, CHART_POINTS_ONLY);
  ChartEnvironment& env = chart_environment;
  set_title(env.main_title, "previous main title");
  set_title(env.subtitle, "previous subtitle, longer than some of the titles in the files");
  set_title(env.x_axis.axis_title, "x");
  set_title(env.y_axis.axis_title, "");
  set_title(env.x_axis.scale_title, "previous x scale title");
  set_title(env.y_axis.scale_title, "previous y scale title");
  app_state.fit_type = FIT_POWER;
  app_state.poly_degree = 7;
  app_state.plot_settings = {77, 1, 0, 1, 0};
  env.x_axis.scale_min = 1.25F;
  env.x_axis.scale_max = 2.5F;
  env.y_axis.scale_min = -3.75F;
  env.y_axis.scale_max = 4.5F;
  env.x_axis.scale_factor = 5.5F;
  env.y_axis.scale_factor = 6.25F;
  env.x_axis.tick_interval = 7.75F;
  env.y_axis.tick_interval = 8.5F;
  app_state.data = {3, {1.0F, 3.0F, 5.0F}, {2.0F, 4.0F, 6.0F}};
  app_state.scratch_text.fill('Q');
  app_state.scratch_text.back() = '\0';
}

void append_bytes(std::string& out, const char* bytes, std::size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    out += kHex[byte >> 4U];
    out += kHex[byte & 15U];
  }
  out += ' ';
}

void append_float(std::string& out, float value) {
  out += std::to_string(std::bit_cast<std::uint32_t>(value)) + ' ';
}

// Everything of the state that a retrieve may change, in full.
std::string state_text() {
  const ChartEnvironment& env = chart_environment;
  std::string out;
  append_bytes(out, app_state.scratch_text.data(), app_state.scratch_text.size());
  for (const ChartTitle* title :
       {&env.main_title, &env.subtitle, &env.x_axis.axis_title, &env.y_axis.axis_title,
        &env.x_axis.scale_title, &env.y_axis.scale_title}) {
    append_bytes(out, title->text.data(), title->text.size());
  }
  const PlotSettings& plot = app_state.plot_settings;
  for (const int value :
       {static_cast<int>(app_state.fit_type), static_cast<int>(app_state.poly_degree),
        static_cast<int>(plot.steps), static_cast<int>(plot.grid), static_cast<int>(plot.autoscale),
        static_cast<int>(plot.log_x), static_cast<int>(plot.log_y)}) {
    out += std::to_string(value) + ' ';
  }
  for (const ChartAxis* axis : {&env.x_axis, &env.y_axis}) {
    for (const float value :
         {axis->scale_min, axis->scale_max, axis->scale_factor, axis->tick_interval}) {
      append_float(out, value);
    }
  }
  const DataSet& data = app_state.data;
  out += std::to_string(data.point_count) + ' ' + std::to_string(data.x_values.size()) + ' ' +
         std::to_string(data.y_values.size()) + ' ';
  for (const std::vector<float>* values : {&data.x_values, &data.y_values}) {
    for (const float value : *values) {
      append_float(out, value);
    }
  }
  return out;
}

std::string digest(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : text) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  std::array<char, 13> hex{};  // the top 48 bits
  std::snprintf(hex.data(), hex.size(), "%012llx", static_cast<unsigned long long>(hash >> 16U));
  return hex.data();
}

struct Result {
  std::string input;  // digest of the input's bytes (its top 32 bits)
  bool refused = false;
  int point_count = 0;
  std::string digest;
};

std::string result_line(const std::string& name, const Result& result) {
  return name + '\t' + result.input + '\t' + (result.refused ? "refused" : "read") + '\t' +
         std::to_string(result.point_count) + '\t' + result.digest;
}

std::map<std::string, Result> recorded_results() {
  std::map<std::string, Result> results;
  std::ifstream in(kRecorded);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::istringstream fields(line);
    std::string name;
    std::string kind;
    std::string count;
    Result result;
    std::getline(fields, name, '\t');
    std::getline(fields, result.input, '\t');
    std::getline(fields, kind, '\t');
    std::getline(fields, count, '\t');
    std::getline(fields, result.digest);
    result.refused = kind == "refused";
    result.point_count = std::stoi(count);
    results[name] = result;
  }
  return results;
}

class RecordedReads : public ProgramTest {
 protected:
  Result retrieve(const std::string& bytes) {
    files_test::write_file("CASE.VNT", bytes);
    set_previous_work();
    ScriptHost answer;
    answer.press("Enter");  // for the message of a refused file
    const ScriptRun run = answer.run([] { retrieve_data_file("CASE.VNT"); });
    EXPECT_TRUE(run.returned);
    return {digest(bytes).substr(0, 8), answer.script_done(), app_state.data.point_count,
            digest(state_text())};
  }

  files_test::ScratchDirectory scratch;
};

TEST_F(RecordedReads, EveryInputReadsAsTheEarlierReaderReadIt) {
  const std::vector<read_cases::ReadCase> cases = read_cases::all_cases(QUORVEX_SOURCE_DIR);
  if (const char* record = std::getenv("QUORVEX_RECORD_READS")) {
    std::ofstream out(record);
    out << "# The state after retrieve_data_file for each input of tests/files/read_cases.h:\n"
           "# name, digest of the input, read or refused, point_count, digest of the state\n";
    for (const read_cases::ReadCase& c : cases) {
      out << result_line(c.name, retrieve(c.bytes)) << '\n';
    }
    return;
  }
  const std::map<std::string, Result> recorded = recorded_results();
  std::size_t compared = 0;
  int wrapped = 0;
  for (const read_cases::ReadCase& c : cases) {
    const auto found = recorded.find(c.name);
    if (found == recorded.end() || found->second.input != digest(c.bytes).substr(0, 8)) {
      continue;  // not an input the earlier reader read
    }
    ++compared;
    const Result& want = found->second;
    const Result got = retrieve(c.bytes);
    if (!want.refused && got.refused) {
      // Refused now only for a count beyond 0..1500 that wrapped into it.
      const DataFileReading reading = read_data_file(c.bytes, DataFileRecord{});
      EXPECT_EQ(reading.refusal, DataFileRefusal::kPointCount) << c.name;
      EXPECT_NE(reading.count_in_file, want.point_count) << c.name;
      EXPECT_EQ(static_cast<std::int32_t>(static_cast<std::uint64_t>(reading.count_in_file)),
                want.point_count)
          << c.name;
      ++wrapped;
      continue;
    }
    EXPECT_EQ(result_line(c.name, got), result_line(c.name, want));
  }
  EXPECT_GE(compared, recorded.size() * 9 / 10)
      << "most recorded inputs are gone or changed: the cases no longer hold the reader";
  EXPECT_GT(wrapped, 0) << "no input has a count that wraps";
}

}  // namespace
