/*
 * Adds up elapsed time per phase name in one shared table, and prints each phase's average to
 * stderr when that table is destroyed at exit.
 */
#pragma once
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
struct CPhaseTmp {
    std::map<std::string, double> sums; std::map<std::string,int> counts;
    ~CPhaseTmp() { for (auto& [k, v] : sums) std::fprintf(stderr, "PHASE %-30s %8.3f ms avg (%d)\n", k.c_str(), v / counts[k] * 1e3, counts[k]); }
};
inline CPhaseTmp g_phaseTmp;
struct CPhaseMark { std::chrono::steady_clock::time_point t = std::chrono::steady_clock::now();
  /* Moving t to n makes the next call charge its name only with the time since this one. */
  void operator()(const char* name) { auto n = std::chrono::steady_clock::now(); g_phaseTmp.sums[name] += std::chrono::duration<double>(n - t).count(); g_phaseTmp.counts[name]++; t = n; } };
