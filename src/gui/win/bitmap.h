#pragma once
// TBitmap: a picture (a bitmap resource of the program or a .bmp file) in a control window.
// Pictures are transparent by default: the colour of the top-left pixel is left out, so the
// dialog's background shows through. The control's nWidth/nHeight are the picture's size
// times nZoom.
#include <memory>
#include <string>

#include "gui/bitmaplayout.h"
#include "gui/win/control.h"

namespace bruvano::gui {

class TBitmap : public TControl {
public:
    struct NewArgs {
        double nRow = 0, nCol = 0;  // rows of 14 and columns of 8 pixels, or pixels with lPixel
        int nWidth = 0, nHeight = 0;  // 0: the picture's size cut to the owner's, else 100
        std::string cResName{}, cBmpFile{};
        bool lNoBorder = false;
        WndPtr oWnd{};
        MouseCb bLClicked{}, bRClicked{};
        bool lScroll = false, lStretch = false;
        HCURSOR oCursor = nullptr;
        bool lUpdate = false;
        LogicCb bWhen{};
        bool lPixel = false;
        LogicCb bValid{};
        bool lDesign = false;
    };

    static std::shared_ptr<TBitmap> New(const NewArgs& a);
    // A picture object without a window.
    static std::shared_ptr<TBitmap> Define(const std::string& cResName, const std::string& cBmpFile,
                                           const WndPtr& oWnd = nullptr);
    ~TBitmap() override;

    std::string ClassName() const override { return "TBITMAP"; }
    std::string NativeClass() const override { return "TBITMAP"; }
    bool Create(const std::string& className = {}) override;
    void Initiate(HWND hDlg) override;
    void Destroy() override;

    bool LoadImage(std::optional<std::string> cResName = std::nullopt, std::optional<std::string> cBmpFile = std::nullopt);
    bool ReLoad(std::optional<std::string> cResName, std::optional<std::string> cBmpFile);
    bool SetBMP(const std::string& cResName) { return ReLoad(cResName, std::nullopt); }
    bool LoadBMP(const std::string& cFile);
    int Zoom(std::optional<int> n = std::nullopt);
    int PicWidth() const;   // the picture's size times nZoom (0 without a picture)
    int PicHeight() const;
    void Center();
    Answer Paint() override;
    Answer EraseBkGnd(HDC hDC) override;
    Answer KeyDown(int nKey, LPARAM nFlags) override;
    Answer HandleEvent(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

    HBITMAP hBitmap = nullptr;
    std::string cBmpFile, cResName;
    bool lScroll = false, lStretch = false;
    int nZoom = 1;
    bool lTransparent = true;
    int nX = 0, nY = 0;
    int nVStep = 1, nHStep = 1;
    // Persistence (persist_controls.cpp).
    const PClassInfo& PersistInfo() const override;
    PValue GetProperty(const std::string& cName) override;
    void SetProperty(const std::string& cName, const PValue& v) override;
    PersistentPtr Fresh() const override;

private:
    void DrawPicture(HDC dc, int w, int h);
    bool PaintScroll(int code, bool vertical);
    BmpScroll ScrollState();
};

}  // namespace bruvano::gui
