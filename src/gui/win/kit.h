#pragma once
// The kit's small controls. Each takes (row, column) in the text units of its kind (label
// 15+2 x 6, button 18 x 6, multi-line edit 13 x 8, list box and meter 14 x 8, check box 13 x 7,
// group box 14 x 7, radio buttons 13 x 7+4, folder 15 x 6, date picker 18 x 6) unless lPixel,
// widths and heights in pixels, and the parent window (none: the default window).
#include <functional>

#include "gui/win/control.h"
#include "gui/win/dialog.h"

namespace bruvano::gui {

// A label: fixed text, or the text of a callback re-read by Refresh/Update.
class TSay : public TControl {
public:
    static std::shared_ptr<TSay> New(double nRow, double nCol, const std::string& cText, WndPtr oWnd = nullptr,
                                     int nWidth = 0, int nHeight = 10, std::shared_ptr<TFont> oFont = nullptr,
                                     bool lPixel = false, std::optional<COLORREF> nClrText = {},
                                     std::optional<COLORREF> nClrBack = {}, bool lCenter = false,
                                     bool lRight = false, bool lBorder = false);
    std::string ClassName() const override { return "TSAY"; }
    std::string NativeClass() const override { return "STATIC"; }
    void Update() override;
    void SetText(const std::string& c) override;
    Answer Colors(HDC hDC, HWND hParent) override;
    std::function<std::string()> bGet;  // text source re-read by Update
};

// A push button; bAction runs on its click.
class TButton : public TControl {
public:
    static std::shared_ptr<TButton> New(double nRow, double nCol, const std::string& cCaption, WndPtr oWnd,
                                        std::function<void(TButton&)> bAction, int nWidth = 60, int nHeight = 14,
                                        bool lDefault = false, bool lPixel = false, bool lCancel = false,
                                        std::shared_ptr<TFont> oFont = nullptr, LogicCb bWhen = nullptr,
                                        std::optional<std::string> cMsg = {});
    std::string ClassName() const override { return "TBUTTON"; }
    std::string NativeClass() const override { return "BUTTON"; }
    Answer Click() override;
    // Pressed by the program: the action runs without the focused field's check.
    void Press();
    std::function<void(TButton&)> bAction;
    bool lDefault = false;
};

}  // namespace bruvano::gui
