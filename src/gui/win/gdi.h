#pragma once
// Shared drawing resources. Fonts come from a counted pool: asking for a font with the face
// and attributes of a live one hands back that one with one more user; End gives a use back
// and the last End deletes the native font and takes it out of the pool. Brushes and icons
// are plain shared objects released with their last owner.
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/persist.h"

namespace bruvano::gui {

class TFont : public Persistent {
public:
    // nHeight is the native height: positive the character cell, negative the character
    // height, in pixels; nWeight 700 is bold.
    static std::shared_ptr<TFont> New(const std::string& cFaceName, int nWidth, int nHeight, bool lBold = false,
                                      bool lItalic = false, bool lUnderline = false, int nEscapement = 0);
    // A font object around a native handle that it does not own (not pooled, never deleted).
    static std::shared_ptr<TFont> FromHandle(HFONT h);
    void Retain() { ++nCount; }
    void End();

    HFONT hFont = nullptr;
    std::string cFaceName;
    int nWidth = 0, nHeight = 0, nEscapement = 0;
    bool lBold = false, lItalic = false, lUnderline = false;
    int nCount = 0;
    bool lOwned = true;

    static int PoolSize();

    // Persistence. A font read back is made anew through the pool from its attributes;
    // SetProperty only fills a description that has no native font yet.
    std::string ClassName() const override { return "TFONT"; }
    const PClassInfo& PersistInfo() const override;
    PValue GetProperty(const std::string& cName) override;
    void SetProperty(const std::string& cName, const PValue& v) override;
    PersistentPtr Fresh() const override;
};

class TBrush : public Persistent {
public:
    static std::shared_ptr<TBrush> Solid(COLORREF c);
    static std::shared_ptr<TBrush> System(int nIndex);  // a system colour's brush (not deleted)
    ~TBrush();
    HBRUSH hBrush = nullptr;
    COLORREF nRGBColor = 0;
    bool lOwned = true;

    // Persistence: a brush read back is a solid brush of its colour.
    std::string ClassName() const override { return "TBRUSH"; }
    const PClassInfo& PersistInfo() const override;
    PValue GetProperty(const std::string& cName) override;
    void SetProperty(const std::string& cName, const PValue& v) override;
    PersistentPtr Fresh() const override;
};

class TIcon {
public:
    // From a .ico file when it exists, else from the program's resources by name.
    static std::shared_ptr<TIcon> New(const std::string& cName);
    static std::shared_ptr<TIcon> FromHandle(HICON h);  // not owned
    ~TIcon();
    HICON hIcon = nullptr;
    bool lOwned = true;
};

// Text the kit paints itself (list rows, bar captions, the message bar, read-only fields) goes
// through PaintText, so that a watcher can see each text with the box it has to stay inside.
// Coordinates are the DC's logical ones, which every kit painter keeps equal to the window's
// client pixels (its off-screen buffers included).
struct PaintedText {
    HWND hWnd = nullptr;
    HDC hDC = nullptr;  // as it drew: font, colour and alignment still selected
    std::wstring cText;
    RECT box{};                   // the cell or box the text belongs to
    POINT at{};                   // ExtTextOut's reference point, under the DC's alignment
    std::optional<UINT> nFormat;  // DrawText's format; none for ExtTextOut
};
using TextWatcher = std::function<void(const PaintedText&)>;
// One watcher at a time (the layout test); none: nothing is reported.
void WatchPaintedText(TextWatcher watcher);
// ExtTextOut clipped to the box, opaque when asked.
void PaintText(HWND hWnd, HDC hDC, int x, int y, const RECT& box, const std::wstring& text, bool opaque = false);
// DrawText into the box with the format.
void PaintText(HWND hWnd, HDC hDC, const std::wstring& text, const RECT& box, UINT format);

}  // namespace bruvano::gui
