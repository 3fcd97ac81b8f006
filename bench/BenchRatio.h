// A console reporter that also keeps each benchmark's time per iteration, so a benchmark main
// can print how our code compares with the reference measured in the same run. With repetitions
// (InitializeInterleaved asks for them, shuffled) the ratio is taken between the medians.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal: piped into a file or a script the escapes would garble the lines.
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        m_times[run.benchmark_name()].push_back(run.GetAdjustedRealTime());
    ConsoleReporter::ReportRuns(runs);
  }

  // The median time per iteration of a benchmark, 0 when it did not run.
  double Median(const std::string& name) const {
    auto it = m_times.find(name);
    if (it == m_times.end() || it->second.empty()) return 0;
    std::vector<double> t = it->second;
    std::sort(t.begin(), t.end());
    size_t n = t.size();
    return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
  }

  // Prints reference time / our time: above 1 means ours is faster.
  void PrintRatio(const std::string& label, const std::string& ours, const std::string& reference) const {
    double o = Median(ours), r = Median(reference);
    if (o <= 0 || r <= 0) return;
    std::printf("%s: ours runs at %.2f x the speed of %s (ours / reference = %.2f, medians of %zu runs)\n",
                label.c_str(), r / o, reference.c_str(), o / r, m_times.find(ours)->second.size());
  }

 private:
  std::map<std::string, std::vector<double>> m_times;
};

// benchmark::Initialize, with `repetitions` shuffled repetitions of every benchmark unless the
// command line sets its own: ours and the reference then take turns on a machine whose load moves.
inline void InitializeInterleaved(int argc, char** argv, int repetitions) {
  static std::vector<std::string> extra;
  static std::vector<char*> args;
  bool given = false;
  for (int i = 1; i < argc; i++)
    if (std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0) given = true;
  args.assign(argv, argv + argc);
  if (!given) {
    extra = {"--benchmark_repetitions=" + std::to_string(repetitions), "--benchmark_enable_random_interleaving=true"};
    for (std::string& s : extra) args.push_back(&s[0]);
  }
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&n, args.data());
}
