#pragma once
// A report written to a text file: one unit of height is a row of the page, one unit of width
// a character. Pages are kept in memory row by row and written at their end, each followed by
// a form feed; text is converted to the OEM code page (850) as a printer of text expects.
#include <cstdio>
#include <string>
#include <vector>

#include "reporting/device.h"

namespace bruvano {

class TRFile : public ReportDevice {
public:
    explicit TRFile(const std::string& cFileName);
    ~TRFile() override;
    TRFile(const TRFile&) = delete;
    TRFile& operator=(const TRFile&) = delete;

    FILE* hDC = nullptr;
    std::vector<std::string> aRows;
    std::string cDocument_;
    std::string cPrnComp = "\x0F";  // condensed print, for rows longer than a normal line
    int nHeight = 64;               // rows per page
    int nWidth = 80;                // characters of a normal printed line
    int nPageWidth = 80;            // the report's line width, set by the layout
    bool lPrint = true;             // write the printer controls

    bool HasDC() const override { return hDC != nullptr; }
    std::string cDocument() const override { return cDocument_; }
    bool IsText() const override { return true; }
    void StartPage() override;
    void EndPage() override;
    void End() override;
    // Columns count from 1: a text at column 5 has four characters before it.
    void Say(int row, int col, std::string_view text, FontId font, int width,
             std::optional<Color> color, int bkMode, int align, bool lOem = false) override;
    void CharSay(int row, int col, std::string_view text) { Say(row, col, text, 0, 0, {}, 0, 0); }
    void SetHeight(int n);
    void SetSize(int width, int height);
    void SetWidth(int w) override { nPageWidth = w; }

    void SayBitmap(int, int, const std::string&, int, int) override {}
    void Line(int, int, int, int, PenId) override {}
    void Box(int, int, int, int, PenId) override {}
    void FillRect(int, int, int, int, BrushId) override {}
    void SetLandscape() override {}
    std::pair<double, double> Inch2Pix(double row, double col) override { return {row, col}; }
    std::pair<double, double> Cmtr2Pix(double row, double col) override { return {row, col}; }

    int GetTextWidth(std::string_view text, FontId) override { return static_cast<int>(text.size()); }
    int GetTextHeight(std::string_view, FontId) override { return 1; }
    int CharWidth() { return 1; }
    int CharHeight() { return 1; }
    int GetOrientation() override { return 2; }
    int nHorzRes() override { return nPageWidth; }
    int nVertRes() override { return nHeight; }
    double nHorzSize() { return nPageWidth * 25.4; }
    double nVertSize() { return nHeight * 25.4; }
    int nLogPixelX() override { return 1; }
    int nLogPixelY() override { return 1; }
    std::pair<double, double> GetPhySize() override { return {double(nPageWidth), double(nHeight)}; }

    FontId CreateFont(const DeviceFont&) override { return 1; }
    void ReleaseFont(FontId) override {}
    PenId CreatePen(int, int, Color) override { return 1; }
    void ReleasePen(PenId) override {}
    BrushId CreateBrush(Color) override { return 1; }
    void ReleaseBrush(BrushId) override {}
};

// Windows-1252 text to code page 850; characters 850 lacks become "?".
std::string AnsiToOem850(std::string_view s);

}  // namespace bruvano
