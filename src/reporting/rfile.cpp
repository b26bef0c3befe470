/*
 * Writes a text report page by page: Say places converted text into an in-memory buffer of rows,
 * EndPage joins those rows and appends them to the open file, and End closes it. StartPage blanks
 * the rows for the next page. SetHeight and SetSize rebuild the buffer and drop whatever it holds,
 * so they belong before drawing starts. Text not marked as OEM goes through AnsiToOem850 byte by
 * byte.
 */
#include "reporting/rfile.h"

#include <algorithm>

namespace bruvano {

static const unsigned char kAnsiTo850[128] = {
    0x3F, 0x3F, 0x3F, 0x9F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0xFF, 0xAD, 0xBD, 0x9C, 0xCF, 0xBE, 0xDD, 0xF5, 0xF9, 0xB8, 0xA6, 0xAE, 0xAA, 0xF0, 0xA9, 0xEE,
    0xF8, 0xF1, 0xFD, 0xFC, 0xEF, 0xE6, 0xF4, 0xFA, 0xF7, 0xFB, 0xA7, 0xAF, 0xAC, 0xAB, 0xF3, 0xA8,
    0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80, 0xD4, 0x90, 0xD2, 0xD3, 0xDE, 0xD6, 0xD7, 0xD8,
    0xD1, 0xA5, 0xE3, 0xE0, 0xE2, 0xE5, 0x99, 0x9E, 0x9D, 0xEB, 0xE9, 0xEA, 0x9A, 0xED, 0xE8, 0xE1,
    0x85, 0xA0, 0x83, 0xC6, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,
    0xD0, 0xA4, 0x95, 0xA2, 0x93, 0xE4, 0x94, 0xF6, 0x9B, 0x97, 0xA3, 0x96, 0x81, 0xEC, 0xE7, 0x98,
};

std::string AnsiToOem850(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        auto b = static_cast<unsigned char>(c);
        // Bytes below 0x80 are left alone. The rest are looked up by their offset from 0x80, so
        // the table needs exactly 128 entries.
        if (b >= 0x80) c = static_cast<char>(kAnsiTo850[b - 0x80]);
    }
    return out;
}

TRFile::TRFile(const std::string& cFileName) : cDocument_(cFileName) {
    // Binary mode writes the "\r\n" of EndPage exactly as given. If the open fails, hDC stays null
    // and every later EndPage writes nothing.
    hDC = std::fopen(cFileName.c_str(), "wb");
    aRows.assign(nHeight, "");
}

TRFile::~TRFile() { End(); }

void TRFile::StartPage() { std::fill(aRows.begin(), aRows.end(), std::string()); }

void TRFile::EndPage() {
    if (!hDC) return;
    std::string page;
    // A single row wider than a normal printed line switches the whole page to condensed print,
    // which is sent before its first row.
    if (lPrint && std::any_of(aRows.begin(), aRows.end(),
                              [&](const std::string& r) { return static_cast<int>(r.size()) > nWidth; }))
        page += cPrnComp;
    for (const auto& r : aRows) page += r + "\r\n";
    if (lPrint) page += '\x0C';
    std::fwrite(page.data(), 1, page.size(), hDC);
}

void TRFile::End() {
    if (hDC) std::fclose(hDC);
    hDC = nullptr;
}

void TRFile::Say(int row, int col, std::string_view text, FontId, int width, std::optional<Color>,
                 int, int align, bool lOem) {
    // Rows count from 0, unlike columns. A row outside 0..nHeight-1 is dropped.
    if (row + 1 < 1 || row + 1 > nHeight) return;
    std::string t = lOem ? std::string(text) : AnsiToOem850(text);
    int len = static_cast<int>(t.size());
    if (width > 0) {
        // The box is the column's width; the text sits in it as the alignment says.
        if (len > width) {
            // Cut where a printer's clip would: a right-aligned text keeps its end (the
            // digits of a masked number), any other its beginning.
            t = align == kSayRight ? t.substr(len - width) : t.substr(0, width);
        } else {
            int pad = width - len;
            // For example, width 10 and text "123": right alignment gives 7 spaces and then "123";
            // centred gives 3 spaces, "123" and 4 spaces.
            int before = align == kSayRight ? pad : align == kSayCentre ? pad / 2 : 0;
            t = std::string(before, ' ') + t + std::string(pad - before, ' ');
        }
    } else {
        // Without a box, col is where the text ends or centres. Right-aligned "123" at col 10
        // starts at col 7, filling cols 7 to 9.
        if (align == kSayRight) col = std::max(1, col - len);
        else if (align == kSayCentre) col = std::max(1, col - len / 2);
        width = len;
    }
    if (col < 1) col = 1;
    std::string& r = aRows[row];
    // A short row is padded with spaces so that the text lands on its column.
    if (static_cast<int>(r.size()) < col - 1) r.resize(col - 1, ' ');
    // The text overwrites exactly width characters. For row "abcdefghij", col 3 and width 4, the
    // result is "ab", then the text, then "ghij".
    std::string after = static_cast<int>(r.size()) > col - 1 + width ? r.substr(col - 1 + width) : "";
    r = r.substr(0, col - 1) + t + after;
}

void TRFile::SetHeight(int n) {
    nHeight = n;
    aRows.assign(nHeight, "");
}

void TRFile::SetSize(int width, int height) {
    nWidth = width;
    nPageWidth = width;
    SetHeight(height);
}

}  // namespace bruvano
