// Edit field, combo box and bitmap on a real window. Everything here runs on the test's own
// thread through SendMessage, so no modal loop is involved; the queued check after a focus
// change is let run by pumping the queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gui/picture.h"
#include "gui/text.h"
#include "gui/win/bitmap.h"
#include "gui/win/combobox.h"
#include "gui/win/get.h"
#include "gui/win/kit.h"

using namespace bruvano;
using namespace bruvano::gui;

namespace {

void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

std::string Shown(HWND h) {
    wchar_t buf[256] = {};
    GetWindowTextW(h, buf, 256);
    return Narrow(buf);
}

void Type(HWND h, std::string_view s) {
    for (char c : s) SendMessageW(h, WM_CHAR, static_cast<unsigned char>(c), 1);
}

struct Form {
    std::shared_ptr<TWindow> wnd;
    Form() {
        TWindow::NewArgs a;
        a.lPixel = true;
        a.nTop = 10;
        a.nLeft = 10;
        a.nBottom = 300;
        a.nRight = 400;
        wnd = TWindow::New(a);
        ShowWindow(wnd->hWnd, SW_SHOW);
        SetForegroundWindow(wnd->hWnd);
    }
    ~Form() {
        if (wnd->hWnd) DestroyWindow(wnd->hWnd);
        Pump();
    }
    std::shared_ptr<TGet> Get(SetGet sg, const std::string& pict, int row) {
        TGet::NewArgs g;
        g.bSetGet = std::move(sg);
        g.cPict = pict;
        g.oWnd = wnd;
        g.nRow = row;
        g.nCol = 1;
        g.nWidth = 120;
        g.nHeight = 20;
        return TGet::New(g);
    }
};

}  // namespace

TEST(TGet, NumberFieldTypedAfreshAndShownWithSeparators) {
    Form f;
    double code = 1234, other = 0;
    auto a = f.Get(BindVar(code), "@E 999,999", 1);
    auto b = f.Get(BindVar(other), "@E 99999", 3);
    EXPECT_EQ(Shown(a->hWnd), "  1.234");
    SetFocus(a->hWnd);
    EXPECT_EQ(Shown(a->hWnd), "  1234");
    Type(a->hWnd, "7");
    EXPECT_EQ(Shown(a->hWnd), "7     ");
    EXPECT_EQ(code, 1234);  // typing changes only the edit text
    SetFocus(b->hWnd);
    Pump();
    EXPECT_EQ(code, 7);
    EXPECT_EQ(Shown(a->hWnd), "      7");
}

TEST(TGet, FailedCheckTakesTheFocusBackWithTheValueTyped) {
    Form f;
    std::string name = "     ";
    double n = 0;
    auto a = f.Get(BindVar(name), "@!", 1);
    auto b = f.Get(BindVar(n), "999", 3);
    int checks = 0;
    a->bValid = [&](TWindow& w) {
        ++checks;
        return static_cast<TGet&>(w).VarGet().Text().substr(0, 1) != "X";
    };
    SetFocus(a->hWnd);
    Type(a->hWnd, "xy");
    SetFocus(b->hWnd);
    Pump();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(name, "XY   ");
    EXPECT_EQ(GetFocus(), a->hWnd);
}

TEST(TGet, ImpossibleDateIsEmptiedAndKeepsTheFocus) {
    Form f;
    Date d;
    double n = 0;
    auto a = f.Get(BindVar(d), "", 1);
    auto b = f.Get(BindVar(n), "999", 3);
    SetFocus(a->hWnd);
    Type(a->hWnd, "310224");
    EXPECT_EQ(Shown(a->hWnd), "31-02-24  ");
    SetFocus(b->hWnd);
    Pump();
    EXPECT_EQ(GetFocus(), a->hWnd);
    EXPECT_TRUE(d.Empty());
    EXPECT_EQ(Shown(a->hWnd), "  -  -    ");

    Type(a->hWnd, "0503");
    SetFocus(b->hWnd);
    Pump();
    EXPECT_EQ(d, Date::FromYmd(2000, 3, 5));
}

TEST(TGet, ProgramAccessAndPassword) {
    Form f;
    std::string v(30, ' '), pw = "abc   ";
    auto a = f.Get(BindVar(v), "", 1);
    a->cText(Value("ROMA  "));
    EXPECT_EQ(v, "ROMA  ");
    EXPECT_EQ(a->cText(), "ROMA  ");
    SetFocus(a->hWnd);
    Type(a->hWnd, "1234567");  // six places only
    EXPECT_EQ(Shown(a->hWnd), "123456");

    TGet::NewArgs g;
    g.bSetGet = BindVar(pw);
    g.oWnd = f.wnd;
    g.lPassword = true;
    g.nRow = 5;
    auto p = TGet::New(g);
    // The native control never holds the password in clear: out of typing a fixed count of
    // masks, whatever its length; while typed one mask a letter.
    EXPECT_EQ(GetWindowTextLengthW(p->hWnd), static_cast<int>(kPasswordMaskCount));
    SetFocus(p->hWnd);
    EXPECT_EQ(GetWindowTextLengthW(p->hWnd), 3);
    Type(p->hWnd, "d");
    SetFocus(a->hWnd);
    Pump();
    EXPECT_NE(pw.find('d'), std::string::npos) << pw;
    EXPECT_EQ(GetWindowTextLengthW(p->hWnd), static_cast<int>(kPasswordMaskCount));
    EXPECT_EQ(Shown(p->hWnd).find_first_of("abcd"), std::string::npos) << Shown(p->hWnd);
}

TEST(TComboBox, BindsByTextOrPosition) {
    Form f;
    Value sex;  // no value: takes the first item
    TComboBox::NewArgs c;
    c.bSetGet = BindVar(sex);
    c.aItems = {"MASCHIO", "FEMMINA"};
    c.oWnd = f.wnd;
    c.nWidth = 120;
    c.nHeight = 100;
    auto cb = TComboBox::New(c);
    EXPECT_EQ(sex, Value("MASCHIO"));
    EXPECT_EQ(cb->nAt, 1);
    cb->Set(Value(" femmina"));
    EXPECT_EQ(cb->nAt, 2);

    double zoom = 0;
    TComboBox::NewArgs z;
    z.bSetGet = BindVar(zoom);
    z.aItems = {"1", "2", "3"};
    z.oWnd = f.wnd;
    z.nRow = 5;
    auto zc = TComboBox::New(z);
    EXPECT_EQ(zc->nAt, 1);
    EXPECT_EQ(zoom, 0);  // Set(0) picks the first item and keeps 0
    std::string seen;
    zc->bChange = [&](TComboBox&, const std::string& t) { seen = t; };
    SendMessageW(zc->hWnd, CB_SETCURSEL, 2, 0);
    zc->Change();
    EXPECT_EQ(zoom, 3);
    EXPECT_EQ(seen, "3");
}

TEST(TBitmap, SizeFollowsZoomAndMissingResourceLeavesItEmpty) {
    Form f;
    TBitmap::NewArgs a;
    a.cResName = "NO_SUCH_PICTURE";
    a.oWnd = f.wnd;
    a.lNoBorder = true;
    auto b = TBitmap::New(a);
    EXPECT_EQ(b->hBitmap, nullptr);
    EXPECT_EQ(b->PicWidth(), 0);
    RECT r;
    GetClientRect(b->hWnd, &r);
    EXPECT_EQ(r.right, 0);  // a named picture that is missing: its own size, none
}

// The movement dialog's "LOCAZIONE" label reaches over the right of the field before it; its
// repaint, and a new text, must leave that part of the field as the field drew it.
TEST(TSay, ABoxOverAFieldLeavesTheFieldAsItDrewItself) {
    Form f;
    std::string text = "12";
    auto field = f.Get(BindVar(text), "@K", 1);
    RECT fr{};
    GetWindowRect(field->hWnd, &fr);
    MapWindowPoints(nullptr, f.wnd->hWnd, reinterpret_cast<POINT*>(&fr), 2);
    const int overlap = 30;
    auto label = TSay::New(fr.top, fr.right - overlap, "LOC", f.wnd, 85, fr.bottom - fr.top, nullptr, true, {},
                           RGB(0, 0, 255), false, true);
    Pump();
    UpdateWindow(f.wnd->hWnd);
    RECT over{};
    GetWindowRect(field->hWnd, &over);
    over.left = over.right - overlap;
    // The form's own pixels, not the screen's: Wine hands them to the display later, when it
    // likes, and the screen could still show the field while the form held the label's colour.
    HWND top = GetAncestor(f.wnd->hWnd, GA_ROOT);
    RECT tr{};
    GetWindowRect(top, &tr);
    auto pixel = [&](int x, int y) {
        HDC dc = GetDCEx(top, nullptr, DCX_WINDOW | DCX_CACHE);
        const COLORREF c = GetPixel(dc, x - tr.left, y - tr.top);
        ReleaseDC(top, dc);
        return c;
    };
    auto picture = [&] {
        std::vector<COLORREF> px;
        for (int y = over.top; y < over.bottom; y += 2)
            for (int x = over.left; x < over.right; x += 2) px.push_back(pixel(x, y));
        return px;
    };
    const UINT redraw = RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW;
    RedrawWindow(field->hWnd, nullptr, nullptr, redraw);
    const std::vector<COLORREF> drawn = picture();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), RGB(0, 0, 255)), 0);
    RedrawWindow(label->hWnd, nullptr, nullptr, redraw);
    label->SetText("LOCA");
    UpdateWindow(label->hWnd);
    EXPECT_EQ(picture(), drawn);
    // The label itself still paints the rest of its box.
    RECT lr{};
    GetWindowRect(label->hWnd, &lr);
    EXPECT_EQ(pixel(lr.right - 40, lr.top + 2), RGB(0, 0, 255));
}
