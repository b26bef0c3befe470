#pragma once
// Shared pieces of the report tests: rows from an array, a temporary text file, hooks reset.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reporting/commands.h"
#include "reporting/recdevice.h"
#include "reporting/report.h"
#include "reporting/rfile.h"
#include "reporting/rpicture.h"
#include "support/scratch.h"

namespace bruvano::test {

// Rows of an array walked by the report's skip callback, as the summaries do.
struct ArrayRows {
    std::vector<std::vector<Value>> rows;
    size_t i = 0;
    DataFn Cell(size_t col) {
        return [this, col] { return i < rows.size() ? rows[i][col] : Value(); };
    }
    // Wire the report to the array: skip one row, go on while rows remain.
    void Attach(TReport& r) {
        r.bSkip = [this](int n) {
            i += n;
            return n;
        };
        r.bWhile = [this] { return i < rows.size(); };
    }
};

// A table-like row source with an end, for the report's default skip and while.
struct VectorTable : RowSource {
    size_t n = 0, pos = 0;
    explicit VectorTable(size_t count) : n(count) {}
    bool Eof() override { return pos >= n; }
    int Skip(int k) override {
        size_t before = pos;
        pos = std::min(n, pos + k);
        return static_cast<int>(pos - before);
    }
    void GoTop() override { pos = 0; }
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Hooks back to their quiet defaults around every test.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override { ReportHooks() = ReportUi{}; }
    void TearDown() override { ReportHooks() = ReportUi{}; }
    // A file of the test's own scratch folder.
    std::string TempPath(const std::string& name) const { return scratch_.File(name); }

    ScratchFolder scratch_{"bruvano_report"};
};

inline TextFn Text(std::string s) {
    return [s] { return s; };
}
inline DataFn Val(Value v) {
    return [v] { return v; };
}

}  // namespace bruvano::test
