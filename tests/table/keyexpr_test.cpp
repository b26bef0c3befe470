/*
 * Tests compiling key expressions against field layouts shaped like the application's tables, and
 * the keys they produce from raw record buffers. Layout gives each field its offset, Record fills
 * a buffer the way the table stores it, and MustCompile turns a failed compile into an exception
 * that carries the error text. Order evaluates one key per record and stable-sorts them with
 * Compare: character keys go through CollateCompare and every other key type by plain bytes. The
 * tests cover key type and length, how "+" and "-" joins place blanks, STR formatting and
 * overflow, the byte encoding of numbers and dates, short buffers, and rejected expressions with
 * their messages.
 */
#include "table/keyexpr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <stdexcept>

#include "table/collation.h"
#include "table/date.h"

namespace bruvano {
namespace {

// Field lists laid out as in the DBF: offsets follow from the widths, byte 0 is the flag.
std::vector<FieldInfo> Layout(std::vector<FieldInfo> f) {
    // Offsets accumulate widths from 1. For Operators this gives CODOPE at 1, DESOPE at 4, LIVOPE
    // at 54 and PASSWORD at 55.
    int off = 1;
    for (auto& x : f) {
        x.offset = off;
        off += x.width;
    }
    return f;
}

const std::vector<FieldInfo>& Movements() {
    // The function-local static is built on the first call and kept for the whole run, so the Case
    // tables below can hold its address safely.
    static const auto f = Layout({
        {"DATAREG", 'D', 8, 0}, {"DATI", 'N', 5, 0},     {"RESI", 'N', 5, 0},
        {"LOCAZIO", 'C', 30, 0}, {"NUMERI", 'C', 40, 0}, {"MOLE", 'L', 1, 0},
        {"DATAMOLE", 'D', 8, 0}, {"CODFOR", 'N', 6, 0},  {"DESFOR", 'C', 50, 0},
        {"DESAGG", 'C', 50, 0},  {"VIA", 'C', 50, 0},    {"CITTA", 'C', 30, 0},
        {"PROV", 'C', 2, 0},     {"CAP", 'C', 5, 0},     {"PIVA", 'C', 11, 0},
        {"CODFISC", 'C', 16, 0}, {"TELEFONO", 'C', 50, 0}, {"NOTE", 'M', 10, 0},
    });
    return f;
}

const std::vector<FieldInfo>& Producers() {
    static const auto f = Layout({
        {"CODFOR", 'N', 6, 0},  {"DESFOR", 'C', 50, 0},  {"DESAGG", 'C', 50, 0}, {"NATOIL", 'D', 8, 0},
        {"SESSO", 'C', 1, 0},   {"NATOA", 'C', 30, 0},   {"NATOPROV", 'C', 2, 0}, {"NATOCAP", 'C', 5, 0},
        {"VIA", 'C', 50, 0},    {"CITTA", 'C', 30, 0},   {"PROV", 'C', 2, 0},    {"CAP", 'C', 5, 0},
        {"PIVA", 'C', 11, 0},   {"CODFISC", 'C', 16, 0}, {"TELEFONO", 'C', 50, 0}, {"FAX", 'C', 50, 0},
        {"CELL", 'C', 50, 0},   {"EMAIL", 'C', 50, 0},   {"WEB", 'C', 50, 0},    {"NOTEFOR", 'M', 10, 0},
    });
    return f;
}

const std::vector<FieldInfo>& Operators() {
    static const auto f =
        Layout({{"CODOPE", 'N', 3, 0}, {"DESOPE", 'C', 50, 0}, {"LIVOPE", 'N', 1, 0}, {"PASSWORD", 'C', 10, 0}});
    return f;
}

const std::vector<FieldInfo>& Municipalities() {
    static const auto f = Layout({{"CODICE", 'C', 4, 0}, {"COMUNE", 'C', 30, 0}, {"PROV", 'C', 2, 0},
                                  {"CAP", 'C', 5, 0}, {"CODREG", 'C', 2, 0}, {"CODPRV", 'C', 3, 0},
                                  {"CODCOM", 'C', 3, 0}});
    return f;
}

const std::vector<FieldInfo>& PhoneBook() {
    static const auto f = Layout({{"NOME", 'C', 40, 0}, {"VIA", 'C', 40, 0}, {"CITTA", 'C', 30, 0},
                                  {"PROV", 'C', 2, 0}, {"CAP", 'C', 5, 0}, {"EMAIL", 'C', 40, 0},
                                  {"WEB", 'C', 40, 0}, {"TIP1", 'C', 10, 0}, {"TEL1", 'C', 40, 0}});
    return f;
}

// A record buffer: texts left-aligned, numbers right-aligned, everything else blank.
std::string Record(const std::vector<FieldInfo>& fields, const std::map<std::string, std::string>& values) {
    int len = 1;
    // The buffer runs to the end of the furthest field. For Movements that is 1 + 377 = 378 bytes,
    // and every field not named in values stays blank, the memo field included.
    for (const auto& f : fields) len = std::max(len, f.offset + f.width);
    std::string rec(len, ' ');
    for (const auto& entry : values) {
        const std::string& name = entry.first;
        const std::string& v = entry.second;
        auto it = std::find_if(fields.begin(), fields.end(), [&](const FieldInfo& f) { return f.name == name; });
        // An unknown field name fails the test, but the remaining values are still written.
        EXPECT_NE(it, fields.end()) << name;
        if (it == fields.end()) continue;
        // A text longer than the field is cut to its width. Numbers are then right-aligned, so
        // CODFOR "42" becomes four blanks and "42".
        std::string cell = v.substr(0, it->width);
        if (it->type == 'N')
            cell.insert(0, it->width - cell.size(), ' ');
        else
            cell.append(it->width - cell.size(), ' ');
        rec.replace(it->offset, it->width, cell);
    }
    return rec;
}

KeyExpr MustCompile(std::string_view text, const std::vector<FieldInfo>& fields) {
    std::string err;
    auto k = KeyExpr::Compile(text, fields, &err);
    // Tests expect these expressions to compile, so a failure stops them with the expression and
    // the compiler's message.
    if (!k) throw std::runtime_error(std::string(text) + ": " + err);
    return *k;
}

int Compare(const KeyExpr& k, const std::string& a, const std::string& b) {
    // Only character keys use collation, which puts an accented letter next to its plain one.
    // Numeric, date and logical keys are encoded so that byte order is value order.
    if (k.KeyType() == 'C') return CollateCompare(a, b);
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

// Sorts the records by key (record order for equal keys) and gives their indexes in order.
std::vector<int> Order(const KeyExpr& k, const std::vector<std::string>& recs) {
    std::vector<std::string> keys;
    for (const auto& r : recs) {
        keys.push_back(k.Evaluate(r));
        // Every evaluated key, blank or overflowing, must have exactly the length the compiler
        // reported.
        EXPECT_EQ(static_cast<int>(keys.back().size()), k.KeyLength());
    }
    std::vector<int> idx(recs.size());
    std::iota(idx.begin(), idx.end(), 0);
    // The stable sort keeps record order among equal keys, which matches how the index holds
    // duplicates.
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return Compare(k, keys[a], keys[b]) < 0; });
    return idx;
}

TEST(KeyExpr, EveryTagCompilesWithItsTypeAndLength) {
    struct Case {
        const std::vector<FieldInfo>* fields;
        const char* text;
        char type;
        int length;
    };
    // Expected lengths: DTOS gives 8 and DESFOR gives 50, so their join is 58. Bare numeric fields
    // are 8-byte encoded numbers. Str(CODFOR,5) plus a date is 5 + 8 = 13, STR without a width
    // defaults to 10, and 50 + 30 + 40 = 120.
    const Case cases[] = {
        {&Movements(), "DTOS(DATAREG)-DESFOR", 'C', 58},
        {&Movements(), "DESFOR-DTOS(DATAREG)", 'C', 58},
        {&Movements(), "DATI", 'N', 8},
        {&Movements(), "RESI", 'N', 8},
        {&Movements(), "LOCAZIO", 'C', 30},
        {&Movements(), "Str(CODFOR,5)-DTOS(DATAREG)", 'C', 13},
        {&Movements(), "MOLE", 'L', 1},
        {&Movements(), "DATAMOLE", 'D', 8},
        {&Movements(), "LOCAZIO-DTOS(DATAREG)", 'C', 38},
        {&Producers(), "CODFOR", 'N', 8},
        {&Producers(), "DESFOR", 'C', 50},
        {&Producers(), "VIA", 'C', 50},
        {&Producers(), "CITTA", 'C', 30},
        {&Producers(), "PROV", 'C', 2},
        {&Producers(), "CAP", 'C', 5},
        {&Producers(), "PIVA", 'C', 11},
        {&Producers(), "CODFISC", 'C', 16},
        {&Producers(), "TELEFONO", 'C', 50},
        {&Producers(), "FAX", 'C', 50},
        {&Producers(), "CELL", 'C', 50},
        {&Producers(), "EMAIL", 'C', 50},
        {&Producers(), "WEB", 'C', 50},
        {&Producers(), "NATOIL", 'D', 8},
        {&Operators(), "CODOPE", 'N', 8},
        {&Operators(), "DESOPE", 'C', 50},
        {&Municipalities(), "CODICE", 'C', 4},
        {&Municipalities(), "COMUNE", 'C', 30},
        {&Municipalities(), "PROV", 'C', 2},
        {&Municipalities(), "CAP", 'C', 5},
        {&Municipalities(), "CODREG", 'C', 2},
        {&Municipalities(), "CODPRV", 'C', 3},
        {&Municipalities(), "CODCOM", 'C', 3},
        {&PhoneBook(), "NOME", 'C', 40},
        {&PhoneBook(), "TEL1", 'C', 40},
        // Names and functions in any case, blanks and parentheses anywhere.
        {&Movements(), "dtos( datareg ) - desfor", 'C', 58},
        {&Movements(), "(DESFOR)+(LOCAZIO-NUMERI)", 'C', 120},
        {&Movements(), "UPPER(DESFOR)", 'C', 50},
        {&Movements(), "STR(DATI)", 'C', 10},
        {&Movements(), "STR(DATI,7,2)", 'C', 7},
    };
    for (const auto& c : cases) {
        std::string err;
        auto k = KeyExpr::Compile(c.text, *c.fields, &err);
        ASSERT_TRUE(k.has_value()) << c.text << ": " << err;
        EXPECT_EQ(k->KeyType(), c.type) << c.text;
        EXPECT_EQ(k->KeyLength(), c.length) << c.text;
        // Text returns the expression exactly as written, with its case and blanks.
        EXPECT_EQ(k->Text(), c.text);
    }
}

TEST(KeyExpr, MovementKeysJoinTextsAsTheOrdersNeed) {
    const auto rec = Record(Movements(), {{"DATAREG", "20241005"}, {"DESFOR", "ROSSI"}, {"CODFOR", "42"},
                                          {"LOCAZIO", "A3"}});
    // DESFOR is 50 wide, so ROSSI carries 45 trailing blanks.
    const std::string name = "ROSSI" + std::string(45, ' ');
    EXPECT_EQ(MustCompile("DTOS(DATAREG)-DESFOR", Movements()).Evaluate(rec), "20241005" + name);
    // With "-" the left part's trailing blanks move to the end of the whole key, so the date
    // follows the name directly.
    EXPECT_EQ(MustCompile("DESFOR-DTOS(DATAREG)", Movements()).Evaluate(rec),
              "ROSSI20241005" + std::string(45, ' '));
    // Str(42,5) is three blanks and "42", and the date's digits follow.
    EXPECT_EQ(MustCompile("Str(CODFOR,5)-DTOS(DATAREG)", Movements()).Evaluate(rec), "   4220241005");
    EXPECT_EQ(MustCompile("LOCAZIO-DTOS(DATAREG)", Movements()).Evaluate(rec), "A320241005" + std::string(28, ' '));
    // With "+" each part keeps its full width, blanks where they stand.
    EXPECT_EQ(MustCompile("LOCAZIO+DTOS(DATAREG)", Movements()).Evaluate(rec),
              "A3" + std::string(28, ' ') + "20241005");

    // An empty date is eight blanks, which the "-" join then moves to the end.
    const auto undated = Record(Movements(), {{"DESFOR", "ROSSI"}});
    EXPECT_EQ(MustCompile("DTOS(DATAREG)", Movements()).Evaluate(undated), std::string(8, ' '));
    EXPECT_EQ(MustCompile("DESFOR-DTOS(DATAREG)", Movements()).Evaluate(undated), name + std::string(8, ' '));
    // A blank left text leaves everything to the right part.
    EXPECT_EQ(MustCompile("LOCAZIO-DTOS(DATAREG)", Movements()).Evaluate(undated),
              std::string(38, ' '));
}

TEST(KeyExpr, NameThenDateOrder) {
    const auto k = MustCompile("DESFOR-DTOS(DATAREG)", Movements());
    // Record 7 gives "BIANCHI" followed only by blanks. That sorts before record 3's
    // "BIANCHI20250101" because a blank comes before a digit.
    const std::vector<std::string> recs = {
        Record(Movements(), {{"DESFOR", "ROSSI"}, {"DATAREG", "20241020"}}),       // 0
        Record(Movements(), {{"DESFOR", "ROSSI ANNA"}, {"DATAREG", "20241201"}}),  // 1
        Record(Movements(), {{"DESFOR", "ROSSI"}, {"DATAREG", "20241005"}}),       // 2
        Record(Movements(), {{"DESFOR", "BIANCHI"}, {"DATAREG", "20250101"}}),     // 3
        Record(Movements(), {{"DESFOR", "ROSSI"}, {"DATAREG", "20241005"}}),       // 4: same key as 2
        Record(Movements(), {{"DESFOR", "\xC0NGELO"}, {"DATAREG", "20241005"}}),   // 5: ÀNGELO
        Record(Movements(), {{"DESFOR", "ANGELO"}, {"DATAREG", "20241005"}}),      // 6
        Record(Movements(), {{"DESFOR", "BIANCHI"}}),                              // 7: no date
    };
    // ROSSI after ROSSI ANNA (a blank before a digit); one name's movements in date order;
    // À right after A; an undated movement before the dated ones of its name.
    EXPECT_EQ(Order(k, recs), (std::vector<int>{6, 5, 7, 3, 1, 2, 4, 0}));
}

TEST(KeyExpr, LocationThenDateOrder) {
    const auto k = MustCompile("LOCAZIO-DTOS(DATAREG)", Movements());
    // "A3 NORD" comes before both plain "A3" records. After "A3" its key has a blank, while theirs
    // have the first date digit.
    const std::vector<std::string> recs = {
        Record(Movements(), {{"LOCAZIO", "B1"}, {"DATAREG", "20241001"}}),
        Record(Movements(), {{"LOCAZIO", ""}, {"DATAREG", "20241020"}}),
        Record(Movements(), {{"LOCAZIO", "A3"}, {"DATAREG", "20241012"}}),
        Record(Movements(), {{"LOCAZIO", "A3"}, {"DATAREG", "20241002"}}),
        Record(Movements(), {{"LOCAZIO", "A3 NORD"}, {"DATAREG", "20240101"}}),
    };
    // No location: the date digits lead and sort before every letter.
    EXPECT_EQ(Order(k, recs), (std::vector<int>{1, 4, 3, 2, 0}));
}

TEST(KeyExpr, DateThenNameOrder) {
    const auto k = MustCompile("DTOS(DATAREG)-DESFOR", Movements());
    // Expected 1, 2, 0, 3: the two dates in order, BIANCHI before VERDI on the same date, and the
    // undated ALBA last.
    const std::vector<std::string> recs = {
        Record(Movements(), {{"DATAREG", "20241005"}, {"DESFOR", "VERDI"}}),
        Record(Movements(), {{"DATAREG", "20240930"}, {"DESFOR", "ZANON"}}),
        Record(Movements(), {{"DATAREG", "20241005"}, {"DESFOR", "BIANCHI"}}),
        Record(Movements(), {{"DESFOR", "ALBA"}}),
    };
    // An undated key loses its eight blanks to the join and starts with the name: after
    // every date.
    EXPECT_EQ(Order(k, recs), (std::vector<int>{1, 2, 0, 3}));
}

TEST(KeyExpr, ProducerCodeThenDateOrderAndOverflow) {
    const auto k = MustCompile("Str(CODFOR,5)-DTOS(DATAREG)", Movements());
    // Str pads codes on the left, so 7 becomes four blanks and "7", which sorts before "   42".
    // Then 42 comes in date order, then 43, then 99999.
    const std::vector<std::string> recs = {
        Record(Movements(), {{"CODFOR", "42"}, {"DATAREG", "20241020"}}),
        Record(Movements(), {{"CODFOR", "43"}, {"DATAREG", "20240101"}}),
        Record(Movements(), {{"CODFOR", "7"}, {"DATAREG", "20250101"}}),
        Record(Movements(), {{"CODFOR", "42"}, {"DATAREG", "20241005"}}),
        Record(Movements(), {{"CODFOR", "99999"}, {"DATAREG", "20241005"}}),
    };
    EXPECT_EQ(Order(k, recs), (std::vector<int>{2, 3, 0, 1, 4}));

    // A code that does not fit five characters becomes five asterisks.
    const auto big = Record(Movements(), {{"CODFOR", "100000"}, {"DATAREG", "20241005"}});
    EXPECT_EQ(k.Evaluate(big), "*****20241005");
}

TEST(KeyExpr, StrFormatting) {
    struct Case {
        const char* expr;
        const char* value;  // DATI, 5 wide
        const char* key;
    };
    // Overflow fills the whole width with asterisks. "-10" needs three characters against width 2,
    // and 10.50 needs five against width 4.
    const Case cases[] = {
        {"STR(DATI)", "42", "        42"},
        {"STR(DATI)", "", "         0"},
        {"STR(DATI)", "-7", "        -7"},
        {"STR(DATI,3)", "999", "999"},
        {"STR(DATI,3)", "1000", "***"},
        {"STR(DATI,2)", "-10", "**"},
        {"STR(DATI,6,2)", "2.675", "  2.68"},  // half away from zero despite binary error
        {"STR(DATI,6,2)", "-2.5", " -2.50"},
        {"STR(DATI,5,1)", "0.04", "  0.0"},
        {"STR(DATI,5,1)", "-0.04", "  0.0"},   // no negative zero
        {"STR(DATI,4)", "2.5", "   3"},
        {"STR(DATI,4)", "-2.5", "  -3"},
        {"STR(DATI,4,2)", "0.5", "0.50"},
        {"STR(DATI,4,2)", "10.5", "****"},
    };
    // Each case puts one value into DATI, which is 5 wide, and checks the whole key text.
    for (const auto& c : cases) {
        const auto rec = Record(Movements(), {{"DATI", c.value}});
        EXPECT_EQ(MustCompile(c.expr, Movements()).Evaluate(rec), c.key) << c.expr << " of " << c.value;
    }
}

TEST(KeyExpr, NumericKeysSortAsBytes) {
    const auto k = MustCompile("DATI", Movements());
    // Expected order by value: -100, -5, -0.5, blank, 0, 0.5, 3, 12, 1000. The blank (index 2)
    // reads as 0 and comes before index 8.
    const std::vector<std::string> values = {"12", "-5", "", "0.5", "-100", "1000", "-0.5", "3", "0"};
    std::vector<std::string> recs;
    for (const auto& v : values) recs.push_back(Record(Movements(), {{"DATI", v}}));
    // Blank reads as 0 and ties with "0" in record order.
    EXPECT_EQ(Order(k, recs), (std::vector<int>{4, 1, 6, 2, 8, 3, 7, 0, 5}));

    EXPECT_EQ(k.Evaluate(recs[0]), KeyExpr::EncodeNumber(12));
    // Negative zero must encode like zero, or the two would sort as different keys.
    EXPECT_EQ(KeyExpr::EncodeNumber(-0.0), KeyExpr::EncodeNumber(0.0));
    // Sign bit flipped for non-negative values: 0 is 0x80 then zeros, big-endian.
    EXPECT_EQ(KeyExpr::EncodeNumber(0), std::string("\x80\0\0\0\0\0\0\0", 8));
    // 1.0 is stored as 0x3FF0 followed by zeros, and setting the sign bit gives 0xBFF0. For -1
    // every bit of 0xBFF0... is inverted, giving 0x400F then 0xFF bytes, so larger negative
    // magnitudes sort lower.
    EXPECT_EQ(KeyExpr::EncodeNumber(1), std::string("\xBF\xF0\0\0\0\0\0\0", 8));
    EXPECT_EQ(KeyExpr::EncodeNumber(-1), std::string("\x40\x0F\xFF\xFF\xFF\xFF\xFF\xFF", 8));
}

TEST(KeyExpr, DateAndLogicalKeys) {
    const auto k = MustCompile("DATAMOLE", Movements());
    const std::vector<std::string> recs = {
        Record(Movements(), {{"DATAMOLE", "20241105"}}),
        Record(Movements(), {{"DATAMOLE", ""}}),
        Record(Movements(), {{"DATAMOLE", "19991231"}}),
        Record(Movements(), {{"DATAMOLE", "20241031"}}),
    };
    // The blank date encodes as 0 and sorts first. The rest follow in calendar order: 1999, then
    // October and November 2024.
    EXPECT_EQ(Order(k, recs), (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(k.Evaluate(recs[0]), KeyExpr::EncodeDate(Date::FromYmd(2024, 11, 5).Julian()));
    EXPECT_EQ(k.Evaluate(recs[1]), KeyExpr::EncodeDate(0));
    // A date key is its Julian day run through the number encoding, so an empty date and the
    // number zero give the same bytes.
    EXPECT_EQ(KeyExpr::EncodeDate(0), KeyExpr::EncodeNumber(0));

    const auto mole = MustCompile("MOLE", Movements());
    EXPECT_EQ(mole.Evaluate(Record(Movements(), {{"MOLE", "T"}})), "T");
    EXPECT_EQ(mole.Evaluate(Record(Movements(), {{"MOLE", "F"}})), "F");
    EXPECT_EQ(mole.Evaluate(Record(Movements(), {})), "F");  // never set
}

TEST(KeyExpr, UpperAndShortBuffers) {
    const auto k = MustCompile("UPPER(NOME)", PhoneBook());
    // UPPER raises the accented lowercase byte as well as the ASCII letters, and the key keeps
    // NOME's full 40 bytes: 5 letters and 35 blanks.
    EXPECT_EQ(k.Evaluate(Record(PhoneBook(), {{"NOME", "citt\xE0"}})), "CITT\xC0" + std::string(35, ' '));

    // A buffer cut short still gives a key of full length, blank where bytes are missing.
    const auto name = MustCompile("DESFOR-DTOS(DATAREG)", Movements());
    // This buffer holds only the flag byte and DATAREG, so DESFOR reads as 50 blanks. The "-" join
    // then moves those blanks after the date.
    EXPECT_EQ(name.Evaluate(std::string_view(" 20241005")), "20241005" + std::string(50, ' '));
    // An empty buffer still gives the 8-byte encoding of zero for a numeric field.
    EXPECT_EQ(MustCompile("CODFOR", Movements()).Evaluate(""), KeyExpr::EncodeNumber(0));
}

TEST(KeyExpr, BadExpressionsAreRefusedWithAMessage) {
    struct Case {
        const char* text;
        const char* words;  // part of the message
    };
    // Each case checks only that its listed fragment appears somewhere in the message. Positions
    // count from 1: the stray ")" of "DESFOR)" is character 7, and the "V" of "DESFOR VIA" is
    // character 8.
    const Case cases[] = {
        {"", "vuota"},
        {"   ", "vuota"},
        {"NOTE", "memo NOTE"},
        {"DESFOR+NOTE", "memo NOTE"},
        {"PIPPO", "PIPPO"},
        {"desfor+pippo", "PIPPO"},
        {"DTOS(DESFOR)", "DTOS"},
        {"STR(DESFOR)", "STR"},
        {"UPPER(DATI)", "UPPER"},
        {"DATI+RESI", "+"},
        {"DESFOR-DATI", "-"},
        {"DESFOR+", "manca"},
        {"(DESFOR", "parentesi"},
        {"DTOS(DATAREG", "parentesi"},
        {"DESFOR)", "posizione 7"},
        {"DESFOR VIA", "posizione 8"},
        {"SUBSTR(DESFOR,1,3)", "SUBSTR"},
        {"STR(DATI,0)", "STR"},
        {"STR(DATI,X)", "intero"},
        {"STR(DATI,5,5)", "decimali"},
        {"DESFOR$VIA", "posizione 7"},
        {"$DESFOR", "\"$\""},
        {"DESFOR+DESAGG+VIA+CITTA+NUMERI+TELEFONO", "troppo lunga"},
        {"STR(DATI,9999)", "troppo lunga"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_FALSE(KeyExpr::Compile(c.text, Movements(), &err).has_value()) << c.text;
        EXPECT_NE(err.find(c.words), std::string::npos) << c.text << " -> " << err;
    }
    // A null message pointer is accepted; the compile just reports failure.
    EXPECT_FALSE(KeyExpr::Compile("DESFOR+", Movements(), nullptr).has_value());  // no message wanted

    // Nesting from a damaged index file ends in a message, not in a stack overflow.
    const std::string deep = std::string(100000, '(') + "DESFOR" + std::string(100000, ')');
    std::string err;
    EXPECT_FALSE(KeyExpr::Compile(deep, Movements(), &err).has_value());
    EXPECT_NE(err.find("annidata"), std::string::npos) << err;
    // Ordinary nesting, with parentheses around fields and function calls, still compiles.
    EXPECT_TRUE(KeyExpr::Compile("((DESFOR))-(DTOS(DATAREG))", Movements(), &err).has_value()) << err;
}

TEST(KeyExpr, CopiesShareTheCompiledTree) {
    auto k = MustCompile("DESFOR-DTOS(DATAREG)", Movements());
    KeyExpr copy = k;
    // The copy is taken before the move, so both objects must still evaluate alike after k has
    // been moved from.
    KeyExpr moved = std::move(k);
    const auto rec = Record(Movements(), {{"DESFOR", "VERDI"}, {"DATAREG", "20240101"}});
    EXPECT_EQ(copy.Evaluate(rec), moved.Evaluate(rec));
    EXPECT_EQ(copy.Text(), "DESFOR-DTOS(DATAREG)");
}

}  // namespace
}  // namespace bruvano
