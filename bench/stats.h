#pragma once
// Timing samples of the rounds: each workload runs several times, the two sides alternating,
// and a goal is decided on the median, so that one noisy sample decides nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>
#ifndef _WIN32
#include <cstdlib>
#include <cstring>
#include <fstream>
#endif

namespace bench {

inline double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Samples {
    std::vector<double> v;
    void Add(double x) { v.push_back(x); }
    bool Empty() const { return v.empty(); }
    double Min() const { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
    double Max() const { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
    double Median() const {
        if (v.empty()) return 0;
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        size_t n = s.size();
        return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
    }
    // "min / median / max", scaled (1e6 for microseconds).
    std::string Text(double scale = 1, const char* fmt = "%.3f") const {
        char a[32], b[32], c[32];
        std::snprintf(a, sizeof a, fmt, Min() * scale);
        std::snprintf(b, sizeof b, fmt, Median() * scale);
        std::snprintf(c, sizeof c, fmt, Max() * scale);
        return std::string(a) + " / " + b + " / " + c;
    }
};

// Median over median; 0 when the reference was not measured.
inline double Ratio(const Samples& ours, const Samples& ref) {
    double r = ref.Median();
    return r > 0 ? ours.Median() / r : 0;
}

#ifndef _WIN32
// A line of this process's /proc status in KB ("VmRSS:", "VmHWM:"), 0 when missing.
inline long StatusKb(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(f, line))
        if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n);
    return 0;
}
#endif

}  // namespace bench
