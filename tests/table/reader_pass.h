#pragma once
// A reader's check of a table that another instance writes, shared by the two-process tests
// of both platforms: the counter function reads the change counter as the file holds it.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "table/table.h"

namespace bruvano::test {

// One reader's pass over every order while another instance writes. Counts and the tag 6 sum
// must match the record order whenever the counter did not move during the pass; sums
// through tag 6 never go below an earlier settled pass (the writer only appends amounts);
// tag 6 keys never go backwards.
struct ReaderPass {
    uint32_t settledCommitted = 0;
    double settledSum = 0;
    int passes = 0, settled = 0;

    // In a read section no other instance writes: every pass must settle.
    bool Run(Handle* h, const std::function<uint32_t()>& counter, std::string* why, bool inSection = false) {
        std::optional<Handle::ReadSection> section;
        if (inSection) section.emplace(*h);
        uint32_t k1 = counter();
        h->SetOrder(0);
        uint32_t committed = 0, own = 0;
        double sum0 = 0;
        for (h->GoTop(); !h->Eof(); h->Skip()) {
            double cod = h->Get("CODFOR").Number();
            if (cod <= 0) continue;  // appended, not committed yet: in no order
            ++committed;
            own += cod == 1;
            sum0 += h->Get("DATI").Number();
        }
        uint32_t counts[10] = {};
        double sum6 = 0;
        for (int t = 1; t <= 9; ++t) {
            h->SetOrder(t);
            std::string prev;
            for (h->GoTop(); !h->Eof(); h->Skip()) {
                ++counts[t];
                if (t != 6) continue;
                sum6 += h->Get("DATI").Number();
                char key[64];
                snprintf(key, sizeof key, "%5d%s", int(h->Get("CODFOR").Number()), h->Get("DATAREG").AsDate().Dtos().c_str());
                if (key < prev) return *why = "tag 6 backwards: " + prev + " then " + key, false;
                prev = key;
            }
        }
        h->SetOrder(6);
        uint32_t seeked = 0;
        h->Seek(Value("    1"));
        while (!h->Eof() && h->Get("CODFOR").Number() == 1) ++seeked, h->Skip();
        h->SetOrder(0);
        uint32_t k2 = counter();
        ++passes;
        if (inSection && k1 != k2) return *why = "the counter moved during a read section", false;
        if (sum6 < settledSum || counts[6] < settledCommitted || sum0 < settledSum)
            return *why = "sums went down: " + std::to_string(sum6) + " / " + std::to_string(sum0) + " after " +
                          std::to_string(settledSum), false;
        if (k1 != k2) return true;
        ++settled;
        for (int t = 1; t <= 9; ++t)
            if (counts[t] != committed)
                return *why = "tag " + std::to_string(t) + ": " + std::to_string(counts[t]) + " records, record order " +
                              std::to_string(committed), false;
        if (sum6 != sum0) return *why = "tag 6 sum " + std::to_string(sum6) + ", record order " + std::to_string(sum0), false;
        if (seeked != own) return *why = "seek found " + std::to_string(seeked) + " of " + std::to_string(own), false;
        settledCommitted = committed;
        settledSum = sum0;
        return true;
    }
};

}  // namespace bruvano::test
