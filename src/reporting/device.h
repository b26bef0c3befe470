#pragma once
// The surface a report draws on. Everything is in device pixels; fonts, pens and brushes
// are handles the device hands out, so a printer DC, a page-picture recorder, the text
// file and the test recorder can all stand behind the same engine.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace bruvano {

using FontId = int;   // 0: no font
using PenId = int;    // 0: no pen
using BrushId = int;  // 0: no brush
using Color = uint32_t;  // 0x00BBGGRR, as a Windows COLORREF

// A font already scaled to the device: width and height in device pixels.
struct DeviceFont {
    std::string cFaceName = "ARIAL";
    int nWidth = 0;
    int nHeight = 0;
    bool lBold = false;
    bool lItalic = false;
    bool lUnderline = false;
    bool lStrikeOut = false;
    int nEscapement = 0;
    int nOrientation = 0;
    int nWeight = 0;
    int nCharSet = 0;
    int nOutPrecision = 0;
    int nClipPrecision = 0;
    int nQuality = 0;
    bool operator==(const DeviceFont&) const = default;
};

// Background modes of Say.
enum : int { kTransparent = 1, kOpaque = 2 };
// Alignments of Say: 0 left, 1 right, 2 centre (with a width: inside the box from the column).
enum : int { kSayLeft = 0, kSayRight = 1, kSayCentre = 2 };

class ReportDevice {
public:
    virtual ~ReportDevice() = default;

    // False when no printer or file could be opened (the DC is 0): nothing is drawn then.
    virtual bool HasDC() const = 0;
    virtual std::string cDocument() const = 0;
    // Page-picture (preview) mode.
    virtual bool lMeta() const { return false; }
    // The preview of these pages keeps its caller waiting until it is closed.
    virtual void SetPrvModal(bool) {}
    // One character a unit of width and one row a unit of height, drawn with box characters.
    virtual bool IsText() const { return false; }

    virtual void StartPage() = 0;
    virtual void EndPage() = 0;
    virtual void End() = 0;
    // The job is dropped instead of ended: nothing of it reaches the paper (a printer calls
    // AbortDoc). Devices without a job to drop simply end.
    virtual void Abort() { End(); }

    // Text at (row, col). width 0: no clipping box. color empty: keep the device's colour.
    // lOem: the text is already in the device's OEM code page (box characters of rules).
    virtual void Say(int row, int col, std::string_view text, FontId font, int width,
                     std::optional<Color> color, int bkMode, int align, bool lOem = false) = 0;
    virtual void SayBitmap(int row, int col, const std::string& bitmap, int width, int height) = 0;
    virtual void Line(int top, int left, int bottom, int right, PenId pen) = 0;
    virtual void Box(int top, int left, int bottom, int right, PenId pen) = 0;
    virtual void FillRect(int top, int left, int bottom, int right, BrushId brush) = 0;

    // (row, column) in pixels of the printable area.
    virtual std::pair<double, double> Inch2Pix(double row, double col) = 0;
    virtual std::pair<double, double> Cmtr2Pix(double row, double col) = 0;

    virtual int GetTextWidth(std::string_view text, FontId font) = 0;
    virtual int GetTextHeight(std::string_view text, FontId font) = 0;

    virtual int GetOrientation() = 0;  // 1 portrait, 2 landscape
    virtual void SetLandscape() = 0;

    virtual int nHorzRes() = 0;
    virtual int nVertRes() = 0;
    virtual int nLogPixelX() = 0;
    virtual int nLogPixelY() = 0;
    // Physical paper (width, height) in millimetres.
    virtual std::pair<double, double> GetPhySize() = 0;
    // Text devices take the report's width as their line width; graphic devices ignore it.
    virtual void SetWidth(int) {}

    virtual FontId CreateFont(const DeviceFont& font) = 0;
    virtual void ReleaseFont(FontId font) = 0;
    virtual PenId CreatePen(int style, int width, Color color) = 0;
    virtual void ReleasePen(PenId pen) = 0;
    virtual BrushId CreateBrush(Color color) = 0;
    virtual void ReleaseBrush(BrushId brush) = 0;
};

}  // namespace bruvano
