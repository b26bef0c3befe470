/*
 * Stands in for a report device: each page and drawing call is appended to calls as a
 * RecordedCall, text metrics come from the fonts made through CreateFont, and page metrics come
 * from the constructor's resolutions. Each font, pen and brush handle is its one-based position in
 * its vector. Live counters rise on create and fall on release. StartPage, EndPage, Say and
 * SayBitmap record nothing while hasDC is false.
 */
#include "reporting/recdevice.h"

#include <cstdlib>

namespace bruvano {

// Fields a call does not use stay zero or empty; Say sets color and bkMode afterwards.
static RecordedCall Rec(const char* op, int a = 0, int b = 0, int c = 0, int d = 0,
                        std::string text = "", int handle = 0) {
    RecordedCall r;
    r.op = op;
    r.a = a;
    r.b = b;
    r.c = c;
    r.d = d;
    r.text = std::move(text);
    r.handle = handle;
    return r;
}

void RecordingDevice::StartPage() {
    if (!hasDC) return;
    // pages counts only pages started while a DC exists.
    ++pages;
    calls.push_back(Rec("StartPage"));
}

void RecordingDevice::EndPage() {
    if (!hasDC) return;
    calls.push_back(Rec("EndPage"));
}

void RecordingDevice::End() {
    ended = true;
    calls.push_back(Rec("End"));
}

void RecordingDevice::Abort() {
    aborted = true;
    calls.push_back(Rec("Abort"));
}

void RecordingDevice::Say(int row, int col, std::string_view text, FontId font, int width,
                          std::optional<Color> color, int bkMode, int align, bool) {
    if (!hasDC) return;
    // Row, col, width and align go in a to d, and the font id goes in handle; the last parameter
    // is not recorded.
    RecordedCall c = Rec("Say", row, col, width, align, std::string(text), font);
    c.color = color;
    c.bkMode = bkMode;
    calls.push_back(std::move(c));
}

void RecordingDevice::SayBitmap(int row, int col, const std::string& bitmap, int width, int height) {
    if (!hasDC) return;
    calls.push_back(Rec("SayBitmap", row, col, width, height, bitmap));
}

void RecordingDevice::Line(int top, int left, int bottom, int right, PenId pen) {
    calls.push_back(Rec("Line", top, left, bottom, right, "", pen));
}

void RecordingDevice::Box(int top, int left, int bottom, int right, PenId pen) {
    calls.push_back(Rec("Box", top, left, bottom, right, "", pen));
}

void RecordingDevice::FillRect(int top, int left, int bottom, int right, BrushId brush) {
    calls.push_back(Rec("FillRect", top, left, bottom, right, "", brush));
}

// With 600 per inch, (1, 0.5) gives (600, 300).
std::pair<double, double> RecordingDevice::Inch2Pix(double row, double col) {
    return {row * logy_, col * logx_};
}

std::pair<double, double> RecordingDevice::Cmtr2Pix(double row, double col) {
    return {row * logy_ / 2.54, col * logx_ / 2.54};
}

// An id of 0, a negative id or an id past the end gives null, and the metrics below then answer 0.
static const DeviceFont* Find(const std::vector<DeviceFont>& fonts, FontId id) {
    return id >= 1 && id <= static_cast<int>(fonts.size()) ? &fonts[id - 1] : nullptr;
}

int RecordingDevice::GetTextWidth(std::string_view text, FontId font) {
    const DeviceFont* f = Find(fonts, font);
    if (!f) return 0;
    // A width of 0 means 0.44 times the height: a height of -50 gives 22 per character, so five
    // characters are 110 pixels wide.
    int w = f->nWidth ? std::abs(f->nWidth) : static_cast<int>(std::abs(f->nHeight) * 0.44);
    return static_cast<int>(text.size()) * w;
}

int RecordingDevice::GetTextHeight(std::string_view, FontId font) {
    const DeviceFont* f = Find(fonts, font);
    return f ? std::abs(f->nHeight) : 0;
}

void RecordingDevice::SetLandscape() {
    calls.push_back(Rec("SetLandscape"));
    // Only the first turn from portrait swaps the resolutions, so 4800 by 6900 becomes 6900 by
    // 4800; later calls are recorded but change no size.
    if (orient_ == 1) std::swap(horz_, vert_);
    orient_ = 2;
}

// Millimetres: 4800 pixels at 600 per inch is 203.2.
std::pair<double, double> RecordingDevice::GetPhySize() {
    return {horz_ * 25.4 / logx_, vert_ * 25.4 / logy_};
}

FontId RecordingDevice::CreateFont(const DeviceFont& font) {
    // ReleaseFont keeps the entry, so released ids still resolve in Find.
    fonts.push_back(font);
    ++liveFonts;
    return static_cast<FontId>(fonts.size());
}

void RecordingDevice::ReleaseFont(FontId) { --liveFonts; }

PenId RecordingDevice::CreatePen(int style, int width, Color color) {
    pens.push_back({style, width, color});
    ++livePens;
    return static_cast<PenId>(pens.size());
}

void RecordingDevice::ReleasePen(PenId) { --livePens; }

BrushId RecordingDevice::CreateBrush(Color color) {
    brushes.push_back(color);
    ++liveBrushes;
    return static_cast<BrushId>(brushes.size());
}

void RecordingDevice::ReleaseBrush(BrushId) { --liveBrushes; }

std::vector<RecordedCall> RecordingDevice::Of(const std::string& op) const {
    std::vector<RecordedCall> out;
    for (const auto& c : calls)
        if (c.op == op) out.push_back(c);
    return out;
}

std::vector<std::string> RecordingDevice::Texts() const {
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (c.op == "Say") out.push_back(c.text);
    return out;
}

}  // namespace bruvano
