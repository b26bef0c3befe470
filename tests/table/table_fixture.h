#pragma once
// A fresh folder per test, every handle closed afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/scratch.h"
#include "table/table.h"

namespace bruvano::test {

// A whole file's bytes, and a file made of these bytes (named apart from the Win32 calls that
// the Windows tests use in this namespace).
inline std::string FileBytes(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
inline void PutFileBytes(const std::string& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

class TableTest : public ::testing::Test {
protected:
    void TearDown() override {
        try {
            Tables::CloseAll();
        } catch (...) {
        }
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // The movements table of the bins archive, with its nine tags.
    static std::vector<FieldDef> MovementFields() {
        return {{"DATAREG", 'D', 8, 0},   {"DATI", 'N', 5, 0},     {"RESI", 'N', 5, 0},
                {"LOCAZIO", 'C', 30, 0},  {"NUMERI", 'C', 40, 0},  {"MOLE", 'L', 1, 0},
                {"DATAMOLE", 'D', 8, 0},  {"CODFOR", 'N', 6, 0},   {"DESFOR", 'C', 50, 0},
                {"DESAGG", 'C', 50, 0},   {"VIA", 'C', 50, 0},     {"CITTA", 'C', 30, 0},
                {"PROV", 'C', 2, 0},      {"CAP", 'C', 5, 0},      {"PIVA", 'C', 11, 0},
                {"CODFISC", 'C', 16, 0},  {"TELEFONO", 'C', 50, 0}, {"NOTE", 'M', 10, 0}};
    }
    static std::vector<std::pair<const char*, const char*>> MovementTags() {
        return {{"ELECLV1", "DTOS(DATAREG)-DESFOR"}, {"FORNIT2", "DESFOR-DTOS(DATAREG)"},
                {"PRESTA3", "DATI"},                 {"RESICS4", "RESI"},
                {"LOCAZI5", "LOCAZIO"},              {"CODFOR6", "Str(CODFOR,5)-DTOS(DATAREG)"},
                {"MOLITU7", "MOLE"},                 {"DATMOL8", "DATAMOLE"},
                {"RIELOC9", "LOCAZIO-DTOS(DATAREG)"}};
    }

    ScratchFolder scratch_{"bruvano_table"};
    const std::filesystem::path dir_ = scratch_.Path();
};

}  // namespace bruvano::test
