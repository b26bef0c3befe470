#pragma once
// Shared drawing resources. Fonts come from a counted pool: asking for a font with the face
// and attributes of a live one hands back that one with one more user; End gives a use back
// and the last End deletes the native font and takes it out of the pool. Brushes and icons
// are plain shared objects released with their last owner.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace bruvano::gui {

class TFont {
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
};

class TBrush {
public:
    static std::shared_ptr<TBrush> Solid(COLORREF c);
    static std::shared_ptr<TBrush> System(int nIndex);  // a system colour's brush (not deleted)
    ~TBrush();
    HBRUSH hBrush = nullptr;
    COLORREF nRGBColor = 0;
    bool lOwned = true;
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

}  // namespace bruvano::gui
