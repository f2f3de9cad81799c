// The menu's best fit at degree 9 on one thread: its time a point from 10^3
// to 10^8 points, measured so that the sizes share the host's moods alike.
//
// Every round measures each size once, in an order rotated from round to
// round; a measurement repeats the fit until it has taken --min-ms (one fit
// where one fit takes longer). The table gives each size's median over the
// rounds in ns a point, and the slowest median over the fastest; the rounds'
// raw figures follow. A probe (the fit alone over 10^4 points, --probe-ms
// long; 0: none) runs before the first case and after each one, and every
// case's figure is also given over the mean of the probes on either side of
// it: the cores of a shared virtual machine go through states of up to
// twice the time for minutes at once, which the ratio leaves out.
// Two kinds of work are timed, interleaved in the same rounds:
//   fit       fit_points on a FitSampler whose passes run on one thread
//             (stats::parallel_pass(1)), as bench_batch_fit's
//             BestFitMenu/one_thread: both passes and the solves;
//   warnings  the same fit as quorvex-batch's `fit` runs it: the warnings'
//             survey gathered beside the first pass, then menu_fit_warnings.
//
// The points are those of bench/numpy_points.py's points(n): x = 0.5 + 2i/n,
// y a cubic in x plus uniform noise (from splitmix64 here), held as floats
// as the batch tool holds them; made in the process, so 10^8 points need 800
// MB and no file.
//
//   bench_fit_time_per_point [--cpu C] [--rounds R] [--min-ms MS]
//                            [--sizes 3,4,5,6,7,8] [--work fit|warnings|both]
//
// --cpu pins the process to core C (taskset -c C does the same). --tile E
// makes every size of copies of the 10^E points of points(10^E), the smaller
// sizes of their first n, to tell what the size does from what the values
// do (the share of powers that pow must give varies with the values).
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "fit/fit_driver.h"
#include "fit/least_squares.h"
#include "numerics/parallel_pass.h"
#include "tools/batch/fit/fit_command.h"
#include "tools/batch/fit/fit_figures.h"
#include "tools/batch/fit/fit_warnings.h"

namespace {

constexpr std::uint8_t kDegree = 9;

struct Options {
  int cpu = -1;
  int rounds = 7;
  double min_ms = 100.0;
  std::vector<int> exponents{3, 4, 5, 6, 7, 8};
  bool fit = true;
  bool warnings = true;
  int tile = 0;  // every size made of copies of the points of 10^tile (0: none)
  double probe_ms = 20.0;
};

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: bench_fit_time_per_point [--cpu C] [--rounds R] [--min-ms MS] "
               "[--sizes 3,4,...] [--work fit|warnings|both] [--tile E] [--probe-ms MS]\n");
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options options;
  for (int a = 1; a < argc; ++a) {
    const std::string_view name = argv[a];
    if (a + 1 >= argc) {
      usage();
    }
    const char* value = argv[++a];
    if (name == "--cpu") {
      options.cpu = std::atoi(value);
    } else if (name == "--rounds") {
      options.rounds = std::max(1, std::atoi(value));
    } else if (name == "--min-ms") {
      options.min_ms = std::atof(value);
    } else if (name == "--sizes") {
      options.exponents.clear();
      for (const char* p = value; *p != '\0';) {
        char* end = nullptr;
        const long e = std::strtol(p, &end, 10);
        if (end == p || e < 1 || e > 9) {
          usage();
        }
        options.exponents.push_back(static_cast<int>(e));
        p = *end == ',' ? end + 1 : end;
      }
    } else if (name == "--probe-ms") {
      options.probe_ms = std::atof(value);
    } else if (name == "--tile") {
      options.tile = std::atoi(value);
    } else if (name == "--work") {
      const std::string_view work = value;
      options.fit = work == "fit" || work == "both";
      options.warnings = work == "warnings" || work == "both";
      if (!options.fit && !options.warnings) {
        usage();
      }
    } else {
      usage();
    }
  }
  return options;
}

std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

struct Points {
  std::size_t n = 0;
  std::vector<float> x;
  std::vector<float> y;
};

// n points; with a tile of m points, the first m of them repeated.
Points make_points(std::size_t n, std::size_t tile) {
  const std::size_t m = tile == 0 ? n : tile;
  Points points{n, std::vector<float>(n), std::vector<float>(n)};
  std::uint64_t state = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    if (i >= m) {
      points.x[i] = points.x[i - m];
      points.y[i] = points.y[i - m];
      continue;
    }
    const double x = 0.5 + 2.0 * static_cast<double>(i) / static_cast<double>(m);
    const double noise = static_cast<double>(splitmix64(state) >> 11) * 0x1p-53 - 0.5;
    const double y = 1.0 + 0.8 * x + 0.3 * x * x - 0.05 * x * x * x + 0.05 * noise;
    points.x[i] = static_cast<float>(x);
    points.y[i] = static_cast<float>(y);
  }
  return points;
}

// What a fit leaves, kept so that nothing of it is optimised away and shown
// once per size.
struct Outcome {
  std::int16_t fit_state = 0;
  double r_squared = 0.0;
  std::size_t warnings = 0;
};

Outcome fit_alone(const Points& points) {
  FitSampler sampler(points.x.data(), points.y.data(), points.n, stats::parallel_pass(1));
  FitResult result;
  fit_points(sampler, FIT_BEST, kDegree, result);
  return {result.fit_state, result.r_squared, 0};
}

// As quorvex-batch's fit of the points read as floats only.
Outcome fit_with_warnings(const Points& points) {
  batch::FitFigures fit;
  batch::fit_menu_points(batch::MenuPoints{{}, {}, points.x, points.y}, FIT_BEST, kDegree, 1, fit);
  return {fit.fit_state, fit.r_squared, fit.warnings.size()};
}

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One kind of work at one size.
struct Case {
  const Points* points;
  bool warnings;
  int exponent;
  int repeats = 1;
  Outcome outcome{};
  std::vector<double> ns_a_point{};  // one a round, wall-clock
  std::vector<double> cpu_share{};   // the thread's CPU time over the wall time
  std::vector<double> relative{};    // over the probes on either side
};

void measure(Case& c) {
  const double wall = seconds_now();
  const double cpu = thread_seconds();
  for (int r = 0; r < c.repeats; ++r) {
    c.outcome = c.warnings ? fit_with_warnings(*c.points) : fit_alone(*c.points);
  }
  const double took = seconds_now() - wall;
  c.ns_a_point.push_back(took * 1e9 /
                         (static_cast<double>(c.repeats) * static_cast<double>(c.points->n)));
  c.cpu_share.push_back((thread_seconds() - cpu) / took);
}

// The probe's last figure, taken again.
double probe_again(Case& probe) {
  measure(probe);
  return probe.ns_a_point.back();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The time this core's virtual processor waited for the host (the steal
// column of /proc/stat), in seconds; NaN where it cannot be read.
double stolen_seconds(int cpu) {
  std::FILE* stat = std::fopen("/proc/stat", "r");
  if (stat == nullptr) {
    return NAN;
  }
  const std::string wanted = "cpu" + std::to_string(cpu) + " ";
  char line[512];
  double stolen = NAN;
  while (std::fgets(line, sizeof line, stat) != nullptr) {
    if (std::string_view(line).starts_with(wanted)) {
      unsigned long long f[8] = {};
      if (std::sscanf(line + wanted.size(), "%llu %llu %llu %llu %llu %llu %llu %llu", &f[0], &f[1],
                      &f[2], &f[3], &f[4], &f[5], &f[6], &f[7]) == 8) {
        stolen = static_cast<double>(f[7]) / static_cast<double>(sysconf(_SC_CLK_TCK));
      }
      break;
    }
  }
  std::fclose(stat);
  return stolen;
}

void print_load(const char* when) {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) {
    std::printf("load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  if (options.cpu >= 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(options.cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) {
      std::perror("sched_setaffinity");
      return 1;
    }
  }
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  sched_getaffinity(0, sizeof allowed, &allowed);
  std::printf(
      "menu best fit, degree %d, one thread; on core %d of %d allowed; %d rounds, "
      "measurements of at least %.0f ms\n",
      kDegree, sched_getcpu(), CPU_COUNT(&allowed), options.rounds, options.min_ms);
  print_load("at start");

  std::vector<Points> points;
  points.reserve(options.exponents.size());
  const auto power_of_ten = [](int e) {
    return static_cast<std::size_t>(std::llround(std::pow(10.0, e)));
  };
  for (const int e : options.exponents) {
    const std::size_t n = power_of_ten(e);
    points.push_back(
        make_points(n, options.tile > 0 ? std::min(n, power_of_ten(options.tile)) : 0));
  }
  std::vector<Case> cases;
  for (std::size_t s = 0; s < points.size(); ++s) {
    if (options.fit) {
      cases.push_back(
          Case{.points = &points[s], .warnings = false, .exponent = options.exponents[s]});
    }
    if (options.warnings) {
      cases.push_back(
          Case{.points = &points[s], .warnings = true, .exponent = options.exponents[s]});
    }
  }
  // A first round, not recorded: the pages touched, and each case's repeats
  // set from its time.
  for (Case& c : cases) {
    const double wall = seconds_now();
    c.outcome = c.warnings ? fit_with_warnings(*c.points) : fit_alone(*c.points);
    const double took_ms = (seconds_now() - wall) * 1e3;
    c.repeats = std::max(1, static_cast<int>(std::ceil(options.min_ms / took_ms)));
  }
  // The probe: the fit alone over points(10^4), measured before the first
  // case and after every case. A case's figure over the mean of the probes
  // on either side of it is what the host's moods (whole minutes at up to
  // twice the time on some cores) leave of the difference between sizes.
  const Points probe_points = make_points(10000, 0);
  Case probe{.points = &probe_points, .warnings = false, .exponent = 4};
  if (options.probe_ms > 0.0) {
    const double wall = seconds_now();
    fit_alone(probe_points);
    probe.repeats =
        std::max(1, static_cast<int>(std::ceil(options.probe_ms / ((seconds_now() - wall) * 1e3))));
  }
  const double run_start = seconds_now();
  const double stolen_at_start = stolen_seconds(sched_getcpu());
  std::vector<std::vector<std::size_t>> orders;
  for (int r = 0; r < options.rounds; ++r) {
    // Round r starts at case r and runs forwards, or backwards in odd
    // rounds, so that every case comes first once in as many rounds as
    // there are cases and none always follows the same one.
    const std::size_t n = cases.size();
    const auto first = static_cast<std::size_t>(r) % n;
    std::vector<std::size_t> order(n);
    for (std::size_t k = 0; k < n; ++k) {
      order[k] = r % 2 == 0 ? (first + k) % n : (first + n - k) % n;
    }
    double before = options.probe_ms > 0.0 ? probe_again(probe) : NAN;
    for (const std::size_t k : order) {
      measure(cases[k]);
      if (options.probe_ms > 0.0) {
        const double after = probe_again(probe);
        cases[k].relative.push_back(cases[k].ns_a_point.back() / (0.5 * (before + after)));
        before = after;
      }
    }
    orders.push_back(std::move(order));
  }
  print_load("at end");
  std::printf("rounds took %.1f s, of which the host took %.2f s from core %d (steal)\n",
              seconds_now() - run_start, stolen_seconds(sched_getcpu()) - stolen_at_start,
              sched_getcpu());

  for (const bool warnings : {false, true}) {
    std::vector<const Case*> rows;
    for (const Case& c : cases) {
      if (c.warnings == warnings) {
        rows.push_back(&c);
      }
    }
    if (rows.empty()) {
      continue;
    }
    std::printf("\n%s\n%6s %8s %10s %10s %10s %8s %8s  %s\n",
                warnings ? "warnings: fit with the warnings' survey and menu_fit_warnings"
                         : "fit: fit_points alone",
                "n", "repeats", "median", "min", "max", "cpu", "/probe",
                "fit_state r_squared warnings");
    double slowest = 0.0;
    double fastest = INFINITY;
    double slowest_relative = 0.0;
    double fastest_relative = INFINITY;
    for (const Case* c : rows) {
      const double m = median(c->ns_a_point);
      slowest = std::max(slowest, m);
      fastest = std::min(fastest, m);
      const double relative = c->relative.empty() ? NAN : median(c->relative);
      slowest_relative = std::max(slowest_relative, relative);
      fastest_relative = std::min(fastest_relative, relative);
      std::printf("%6s %8d %10.1f %10.1f %10.1f %8.3f %8.3f  %d %.17g %zu\n",
                  ("1e" + std::to_string(c->exponent)).c_str(), c->repeats, m,
                  *std::min_element(c->ns_a_point.begin(), c->ns_a_point.end()),
                  *std::max_element(c->ns_a_point.begin(), c->ns_a_point.end()),
                  median(c->cpu_share), relative, c->outcome.fit_state, c->outcome.r_squared,
                  c->outcome.warnings);
    }
    std::printf("ns a point (medians): slowest / fastest = %.3f (spread %.1f%%)\n",
                slowest / fastest, (slowest / fastest - 1.0) * 100.0);
    if (options.probe_ms > 0.0) {
      std::printf("over the probes (medians): slowest / fastest = %.3f (spread %.1f%%)\n",
                  slowest_relative / fastest_relative,
                  (slowest_relative / fastest_relative - 1.0) * 100.0);
    }
  }

  if (options.probe_ms > 0.0) {
    std::printf(
        "\nprobe (fit alone, 1e4, %d repeats), ns a point: median %.1f, min %.1f, max %.1f\n",
        probe.repeats, median(probe.ns_a_point),
        *std::min_element(probe.ns_a_point.begin(), probe.ns_a_point.end()),
        *std::max_element(probe.ns_a_point.begin(), probe.ns_a_point.end()));
  }
  std::printf("\nrounds (ns a point; * marks the first case of the round)\n%6s", "round");
  for (const Case& c : cases) {
    std::string name = c.warnings ? "w1e" : "f1e";
    name += std::to_string(c.exponent);
    std::printf(" %9s", name.c_str());
  }
  std::printf("\n");
  for (int r = 0; r < options.rounds; ++r) {
    std::printf("%6d", r + 1);
    for (std::size_t k = 0; k < cases.size(); ++k) {
      std::printf(" %8.1f%c", cases[k].ns_a_point[static_cast<std::size_t>(r)],
                  orders[static_cast<std::size_t>(r)].front() == k ? '*' : ' ');
    }
    std::printf("\n");
  }
  return 0;
}
