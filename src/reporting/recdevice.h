#pragma once
// A device with fixed metrics that records every call: the engine's layout can be checked
// to the pixel without a printer. A text is as wide as its length times the font's width.
#include <string>
#include <vector>

#include "reporting/device.h"

namespace bruvano {

struct RecordedCall {
    std::string op;  // StartPage, EndPage, End, Abort, Say, SayBitmap, Line, Box, FillRect, SetLandscape
    int a = 0, b = 0, c = 0, d = 0;  // Say: row, col, width, align; figures: top, left, bottom, right
    std::string text;                // Say: the text; SayBitmap: the bitmap
    int handle = 0;                  // font, pen or brush
    std::optional<Color> color;
    int bkMode = 0;
};

class RecordingDevice : public ReportDevice {
public:
    // A4 at 600 dots per inch unless told otherwise.
    explicit RecordingDevice(int horzRes = 4800, int vertRes = 6900, int logPixX = 600,
                             int logPixY = 600, bool meta = false, std::string doc = "")
        : horz_(horzRes), vert_(vertRes), logx_(logPixX), logy_(logPixY), meta_(meta), doc_(std::move(doc)) {}

    bool HasDC() const override { return hasDC; }
    std::string cDocument() const override { return doc_; }
    bool lMeta() const override { return meta_; }
    void SetPrvModal(bool m) override { prvModal = m; }

    void StartPage() override;
    void EndPage() override;
    void End() override;
    void Abort() override;
    void Say(int row, int col, std::string_view text, FontId font, int width,
             std::optional<Color> color, int bkMode, int align, bool lOem) override;
    void SayBitmap(int row, int col, const std::string& bitmap, int width, int height) override;
    void Line(int top, int left, int bottom, int right, PenId pen) override;
    void Box(int top, int left, int bottom, int right, PenId pen) override;
    void FillRect(int top, int left, int bottom, int right, BrushId brush) override;
    std::pair<double, double> Inch2Pix(double row, double col) override;
    std::pair<double, double> Cmtr2Pix(double row, double col) override;
    int GetTextWidth(std::string_view text, FontId font) override;
    int GetTextHeight(std::string_view text, FontId font) override;
    int GetOrientation() override { return orient_; }
    void SetLandscape() override;
    int nHorzRes() override { return horz_; }
    int nVertRes() override { return vert_; }
    int nLogPixelX() override { return logx_; }
    int nLogPixelY() override { return logy_; }
    std::pair<double, double> GetPhySize() override;
    FontId CreateFont(const DeviceFont& font) override;
    void ReleaseFont(FontId font) override;
    PenId CreatePen(int style, int width, Color color) override;
    void ReleasePen(PenId pen) override;
    BrushId CreateBrush(Color color) override;
    void ReleaseBrush(BrushId brush) override;

    struct Pen { int style, width; Color color; };
    bool hasDC = true;
    bool prvModal = false;
    bool ended = false;
    bool aborted = false;
    int pages = 0;
    std::vector<RecordedCall> calls;
    std::vector<DeviceFont> fonts;  // every font made, id = index + 1
    std::vector<Pen> pens;          // every pen made, id = index + 1
    std::vector<Color> brushes;
    int liveFonts = 0, livePens = 0, liveBrushes = 0;

    // Calls of one kind, and the texts written, for tests.
    std::vector<RecordedCall> Of(const std::string& op) const;
    std::vector<std::string> Texts() const;

private:
    int horz_, vert_, logx_, logy_;
    int orient_ = 1;
    bool meta_;
    std::string doc_;
};

}  // namespace bruvano
