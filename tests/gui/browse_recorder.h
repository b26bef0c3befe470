#pragma once
// A painter that records what the browse's screen would show, row by row, so navigation can
// be checked against the rows of the data source without a window.
#include <string>
#include <vector>

#include "gui/browsenav.h"

namespace bruvano::testgui {

class RecordingPainter : public gui::BrowsePainter {
public:
    struct Shown {
        std::string text;  // the cells joined by '|'; empty: background
        char kind = ' ';   // 'H' header, ' ' row, '>' cursor
        gui::Rgb clrText = 0, clrPane = 0;
        bool lFocused = false;
    };
    explicit RecordingPainter(int rows) : screen(static_cast<size_t>(rows) + 1) {}

    void BeginPaint() override {
        ++paints;
        for (auto& s : screen) s = Shown{};
    }
    void DrawRow(const gui::BrowseRow& r) override {
        ++drawn;
        if (r.nRow < 0 || r.nRow >= static_cast<int>(screen.size())) {
            ++offScreen;
            return;
        }
        Shown s;
        for (size_t i = 0; i < r.cells.size(); ++i) s.text += (i ? "|" : "") + r.cells[i].Text();
        s.kind = r.kind == gui::BrowseRow::Kind::Header ? 'H' : r.kind == gui::BrowseRow::Kind::Select ? '>' : ' ';
        s.clrText = r.clrText;
        s.clrPane = r.clrPane;
        s.lFocused = r.lFocused;
        screen[static_cast<size_t>(r.nRow)] = s;
    }
    void ScrollRows(int dir) override {
        size_t n = screen.size();
        if (n < 3) return;
        if (dir > 0)
            for (size_t i = n - 1; i > 1; --i) screen[i] = screen[i - 1];
        else
            for (size_t i = 1; i + 1 < n; ++i) screen[i] = screen[i + 1];
    }
    void Repaint() override { pending = true; }
    void Beep() override { ++beeps; }
    void VScrollBar(int mn, int mx, int thumb, int page) override {
        barMin = mn;
        barMax = mx;
        barThumb = thumb;
        barPage = page;
    }

    // Runs the repaint the browse asked for, as the window's paint message would.
    void Flush(gui::BrowseNav& b) {
        while (pending) {
            pending = false;
            b.PaintRows();
        }
    }
    // Data rows as one text: each row is '>' (cursor) or ' ' and its first cell, '.' for a
    // row left in the background.
    std::string Rows() const {
        std::string out;
        for (size_t i = 1; i < screen.size(); ++i) {
            const auto& s = screen[i];
            out += s.kind == '>' ? '>' : ' ';
            std::string first = s.text.substr(0, s.text.find('|'));
            out += (s.kind == 'H' || (s.kind == ' ' && s.text.empty() && first.empty())) ? "." : first;
        }
        return out;
    }

    std::vector<Shown> screen;
    bool pending = false;
    int paints = 0, drawn = 0, beeps = 0, offScreen = 0;
    int barMin = -1, barMax = -1, barThumb = -1, barPage = -1;
};

}  // namespace bruvano::testgui
