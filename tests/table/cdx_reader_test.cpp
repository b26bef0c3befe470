// The index as an independent reader sees it: tools/cdx_read.py, written from the published
// layout alone, must list the same tags and walk the same keys and records, in the same order,
// as the engine's own walk of each order.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "table/table_fixture.h"

namespace bruvano::test {
namespace {

std::string Hex(const std::string& s) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) out += {d[c >> 4], d[c & 15]};
    return out;
}

class CdxReader : public TableTest {};

TEST_F(CdxReader, IndependentReaderWalksWhatTheEngineWalks) {
    const char* python = "/usr/bin/python3";
    if (access(python, X_OK) != 0) GTEST_SKIP() << "no python3";
    std::string src = BRUVANO_TEST_DATA;
    src.resize(src.size() - std::string("/tests/data").size());

    Tables::Create(Path("BRUVANO"), MovementFields());
    Handle* h = Tables::Open(Path("BRUVANO"), "BRU_1", true);
    for (auto [name, key] : MovementTags()) h->CreateTag(name, key);
    h->Close();
    // Keys added one by one (splits, several levels), then changed and some records deleted.
    h = Tables::Open(Path("BRUVANO"), "BRU_1", false);
    const char* names[] = {"ROSSI", "ROSSI ANNA", "BIANCHI", "VERDI", "D'ANGELO", "N\xC3\x99NEZ", ""};
    for (int i = 0; i < 1500; ++i) {
        ASSERT_TRUE(h->Append());
        h->Put("DESFOR", Value(std::string(names[i % 7]) + (i % 3 ? "" : " " + std::to_string(i % 50))));
        h->Put("CODFOR", Value(i % 3 == 0 ? 123456 : i % 97));
        h->Put("DATAREG", Value(Date::FromYmd(2024, 1 + i % 12, 1 + i % 28)));
        h->Put("DATI", Value(i % 5 == 0 ? -(i % 13) : i % 17));
        h->Put("RESI", Value(i % 4 == 0 ? 0.0 : i * 1.5));
        h->Put("LOCAZIO", Value(i % 4 ? "B" + std::to_string(i % 30) : ""));
        h->Put("MOLE", Value(i % 2 == 0));
        if (i % 3) h->Put("DATAMOLE", Value(Date::FromYmd(2024, 11, 1 + i % 30)));
        h->Unlock();
    }
    for (uint32_t r = 7; r <= 1500; r += 11) {
        h->Goto(r);
        ASSERT_TRUE(h->Lock());
        h->Put("LOCAZIO", Value("Z" + std::to_string(r % 9)));
        h->Put("DATI", Value(static_cast<double>(r % 4)));
        if (r % 5 == 0) h->Delete();
        h->Unlock();
    }

    // The engine's walk: every order, deleted records included, each key evaluated again.
    std::vector<FieldInfo> fields;
    for (int i = 1; i <= h->FieldCount(); ++i) fields.push_back(h->Field(i));
    std::ostringstream ours;
    h->ClearFilter();
    for (int n = 1; n <= h->TagCount(); ++n) {
        auto e = KeyExpr::Compile(h->TagKey(n), fields, nullptr);
        ASSERT_TRUE(e);
        ours << "TAG " << h->TagName(n) << " " << e->KeyLength() << " " << h->TagKey(n) << "\n";
        std::vector<std::pair<std::string, uint32_t>> rows;
        h->SetOrder(n);
        for (h->GoTop(); !h->Eof(); h->Skip()) {
            std::string rec = " ";
            for (int i = 1; i <= h->FieldCount(); ++i) rec += h->GetRaw(i);
            ours << Hex(e->Evaluate(rec)) << " " << h->RecNo() << "\n";
        }
    }
    h->Close();

    std::string cmd = std::string(python) + " " + src + "/tools/cdx_read.py " + Path("BRUVANO.CDX");
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string theirs;
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, p)) > 0) theirs.append(buf, got);
    ASSERT_EQ(pclose(p), 0) << theirs.substr(0, 500);

    // The reader sees deleted records too (the engine hides them): drop those lines.
    std::istringstream in(theirs);
    std::ostringstream visible;
    std::string line;
    while (std::getline(in, line)) {
        size_t sp = line.rfind(' ');
        if (line.rfind("TAG ", 0) != 0) {
            uint32_t rec = static_cast<uint32_t>(std::stoul(line.substr(sp + 1)));
            if (rec % 11 == 7 && rec % 5 == 0) continue;
        }
        visible << line << "\n";
    }
    EXPECT_EQ(visible.str(), ours.str());
    EXPECT_NE(ours.str().find("TAG CODFOR6 13 Str(CODFOR,5)-DTOS(DATAREG)\n"), std::string::npos);
}

}  // namespace
}  // namespace bruvano::test
#endif
