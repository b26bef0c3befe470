// Real windows saved and rebuilt: a window with a menu, a font and an array through
// Save / OREAD and SaveFile / LoadFile, events bound to the program's operations and run by
// a real click, damaged files, the program source and the control table.
#include <gtest/gtest.h>

#include "gui/msgbox.h"
#include "gui/persist_classes.h"
#include "gui/persist_design.h"
#include "gui/text.h"
#include "gui/win/bar.h"
#include "gui/win/gdi.h"
#include "gui/win/kit.h"
#include "gui/win/menu.h"
#include "gui/win/msgbar.h"
#include "gui/win/persist_ops.h"
#include "support/win/harness.h"
#include "table/table.h"

using namespace bruvano;
using namespace bruvano::gui;
using namespace bruvano::testgui;

namespace {

std::string Folder() {
    wchar_t buf[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, buf);
    std::string dir = Narrow(buf) + "bruvano_persist_test\\";
    CreateDirectoryW(Widen(dir).c_str(), nullptr);
    return dir;
}

std::string MenuText(HMENU h, int pos) {
    wchar_t buf[256] = {};
    GetMenuStringW(h, static_cast<UINT>(pos), buf, 256, MF_BYPOSITION);
    return Narrow(buf);
}

// Message boxes answered and recorded; operations that record their calls.
struct Scene {
    std::vector<MsgBoxRequest> boxes;
    bool answer = true;
    std::vector<std::pair<TWindow*, std::vector<LPARAM>>> calls;
    MsgBoxHook oldBox;
    OperationLookup oldOps;
    Scene() {
        oldBox = SetMsgBoxHook([this](const MsgBoxRequest& r) {
            boxes.push_back(r);
            return answer;
        });
        oldOps = SetOperationLookup([this](const std::string& name) -> WindowOperation {
            if (name != "SALVA" && name != "APRI") return {};
            return [this](TWindow& t, const std::vector<LPARAM>& args) -> Answer {
                calls.emplace_back(&t, args);
                return 0;
            };
        });
    }
    ~Scene() {
        SetMsgBoxHook(oldBox);
        SetOperationLookup(oldOps);
    }
};

// A window with a title, a menu bar with a pull-down and an accelerator, a bold font and
// an array in its Cargo.
std::shared_ptr<TWindow> RichWindow() {
    auto w = TWindow::New({.nTop = 40, .nLeft = 60, .nBottom = 400, .nRight = 700, .cTitle = "Anagrafica Produttori",
                           .lPixel = true});
    w->cVarName = "oMain";
    auto menu = MENUBEGIN();
    MENUADDITEM({.cPrompt = "&Archivio"});
    MENUBEGIN();
    MENUADDITEM({.cPrompt = "&Apri", .cMsg = "Apre l'archivio", .nVKState = FCONTROL, .nVirtKey = 'A'});
    MENUADDITEM({});
    MENUADDITEM({.cPrompt = "&Chiudi", .lActive = false});
    MENUEND();
    MENUEND();
    w->SetMenu(menu);
    auto font = TFont::New("Arial", 0, -16, true);
    w->SetFont(font);
    font->End();
    w->Cargo = PArray{"più", 12.5, true, Date::FromYmd(2024, 11, 5), PValue(), PArray{-3, "x"}};
    return w;
}

void ExpectRich(TWindow& w) {
    EXPECT_EQ(w.GetText(), "Anagrafica Produttori");
    EXPECT_EQ(w.cVarName, "oMain");
    RECT r;
    GetWindowRect(w.hWnd, &r);
    EXPECT_EQ(r.left, 60);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right - r.left, 641);
    HMENU bar = GetMenu(w.hWnd);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(MenuText(bar, 0), "&Archivio");
    HMENU sub = GetSubMenu(bar, 0);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(GetMenuItemCount(sub), 3);
    EXPECT_TRUE(GetMenuState(sub, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_TRUE(GetMenuState(sub, 2, MF_BYPOSITION) & MF_GRAYED);
    auto menu = std::dynamic_pointer_cast<TMenu>(w.oMenu);
    ASSERT_TRUE(menu);
    EXPECT_NE(menu->Accelerators(), nullptr);
    auto apri = menu->aMenuItems.at(0)->oSubMenu->aMenuItems.at(0);
    EXPECT_EQ(apri->cMsg.value_or(""), "Apre l'archivio");
    EXPECT_EQ(apri->nVirtKey, 'A');
    ASSERT_TRUE(w.oFont);
    EXPECT_EQ(w.oFont->cFaceName, "Arial");
    EXPECT_EQ(w.oFont->nHeight, -16);
    EXPECT_TRUE(w.oFont->lBold);
    ASSERT_EQ(w.Cargo.Items().size(), 6u);
    EXPECT_EQ(w.Cargo.Items()[0].Text(), "più");
    EXPECT_EQ(w.Cargo.Items()[3].AsDate(), Date::FromYmd(2024, 11, 5));
    EXPECT_EQ(w.Cargo.Items()[5].Items()[0].Number(), -3);
}

}  // namespace

TEST(WindowPersist, ClassListsAreTheWindowsOwn) {
    const PClassInfo& info = WindowPersistInfo();
    ASSERT_EQ(info.aProperties.size(), TWindow::aProperties().size());
    for (size_t i = 0; i < info.aProperties.size(); ++i) EXPECT_EQ(info.aProperties[i].cName, TWindow::aProperties()[i]);
    ASSERT_EQ(info.aEvents.size(), TWindow::aEvents().size());
    for (size_t i = 0; i < info.aEvents.size(); ++i) {
        EXPECT_EQ(info.aEvents[i].cName, TWindow::aEvents()[i].first);
        EXPECT_EQ(info.aEvents[i].aParams, TWindow::aEvents()[i].second);
    }
}

TEST(WindowPersist, FreshWindowPacksToItsClassAlone) {
    RunGui([] {
        OnGui([] {
            auto w = TWindow::New();
            EXPECT_EQ(w->Save(), std::string("O\x0B\x00\x07\x00TWINDOW\x00\x00", 14));
            EXPECT_EQ(w->SaveToText(), "OBJECT noname AS TWINDOW\r\n\r\n\r\nENDOBJECT");
            DestroyWindow(w->hWnd);
        });
    });
}

TEST(WindowPersist, SaveAndOreadRebuildWindowMenuFontAndArray) {
    RunGui([] {
        OnGui([] {
            Scene s;
            auto w = RichWindow();
            ExpectRich(*w);
            std::string packed = w->Save();
            ASSERT_FALSE(packed.empty());
            int fonts = TFont::PoolSize();
            auto back = std::dynamic_pointer_cast<TWindow>(OREAD(std::string_view(packed).substr(3)));
            ASSERT_TRUE(back);
            EXPECT_TRUE(s.boxes.empty());
            ASSERT_NE(back->hWnd, nullptr);
            ExpectRich(*back);
            // The font comes from the pool: the same font, one more user.
            EXPECT_EQ(back->oFont, w->oFont);
            EXPECT_EQ(TFont::PoolSize(), fonts);
            EXPECT_EQ(back->Save(), packed);
            // The text form of the same window names its nested objects.
            std::string text = w->SaveToText();
            EXPECT_EQ(text.rfind("OBJECT oMain AS TWINDOW\r\n\r\n   ::cTitle = \"Anagrafica Produttori\"\r\n", 0), 0u)
                << text;
            EXPECT_NE(text.find("\r\n   OBJECT ::noname AS TMenu\r\n"), std::string::npos) << text;
            EXPECT_NE(text.find("      ::aItems = Array( 1 )\r\n"), std::string::npos) << text;
            EXPECT_NE(text.find("\r\n   OBJECT ::noname AS TFont\r\n\r\n      ::cFaceName = \"Arial\"\r\n"),
                      std::string::npos)
                << text;
            DestroyWindow(back->hWnd);
            DestroyWindow(w->hWnd);
        });
    });
}

TEST(WindowPersist, FormFileRoundTripAndDamagedFiles) {
    RunGui([] {
        OnGui([] {
            Scene s;
            std::string dir = Folder();
            wchar_t home[MAX_PATH] = {};
            GetCurrentDirectoryW(MAX_PATH, home);
            SetCurrentDirectoryW(Widen(dir).c_str());
            DeleteFileW(L"Main.ffm");
            auto w = RichWindow();
            ASSERT_TRUE(w->SaveFile());  // the name comes from cVarName
            ASSERT_EQ(GetFileAttributesW(L"Main.ffm") != INVALID_FILE_ATTRIBUTES, true);

            auto into = TWindow::New({.cTitle = "Vuota"});
            ASSERT_TRUE(into->LoadFile("Main.ffm"));
            EXPECT_TRUE(s.boxes.empty());
            ExpectRich(*into);
            EXPECT_EQ(into->Save(), w->Save());

            // Missing, then cut short: a stop alert each time, and the window as it was.
            auto other = TWindow::New({.cTitle = "Prima"});
            std::string before = other->Save();
            EXPECT_FALSE(other->LoadFile("Manca.ffm"));
            std::string bytes = w->Save();
            ASSERT_TRUE(WriteWholeFile("Rotto.ffm", bytes.substr(0, bytes.size() - 4)));
            EXPECT_FALSE(other->LoadFile("Rotto.ffm"));
            ASSERT_EQ(s.boxes.size(), 2u);
            EXPECT_EQ(s.boxes[0].text, "File not found: Manca.ffm");
            EXPECT_EQ(s.boxes[1].kind, MsgKind::Stop);
            EXPECT_EQ(s.boxes[1].text.rfind("Il file Rotto.ffm non si può caricare: ", 0), 0u) << s.boxes[1].text;
            EXPECT_EQ(other->GetText(), "Prima");
            EXPECT_EQ(GetMenu(other->hWnd), nullptr);
            EXPECT_EQ(other->Save(), before);

            // ReadFile has no loader behind it.
            EXPECT_EQ(other->ReadFile("Main.ffm"), nullptr);
            ASSERT_EQ(s.boxes.size(), 3u);
            EXPECT_NE(s.boxes[2].text.find("nessun oggetto letto"), std::string::npos);

            for (auto& x : {w, into, other}) DestroyWindow(x->hWnd);
            SetCurrentDirectoryW(home);
        });
    });
}

namespace {
std::string W(size_t n) { return std::string{static_cast<char>(n & 0xFF), static_cast<char>(n >> 8)}; }
std::string Entry(const std::string& name, char t, const std::string& v) {
    return W(name.size()) + name + std::string(1, t) + W(v.size()) + v;
}
}  // namespace

// A child's click event calls its parent's operation; a real click runs it. A name the
// program has not is reported and binds nothing.
TEST(WindowPersist, EventsBindToTheParentsOperationsAndRunOnAClick) {
    RunGui([] {
        Scene s;
        std::shared_ptr<TWindow> parent, child;
        POINT mouse{};
        OnGui([&] {
            GetCursorPos(&mouse);
            parent = TWindow::New({.nTop = 100, .nLeft = 100, .nBottom = 400, .nRight = 500, .cTitle = "Padre", .lPixel = true});
            child = TWindow::New({.nTop = 20, .nLeft = 20, .nBottom = 120, .nRight = 220, .oWnd = parent, .cBorder = "NONE",
                                  .lCaption = false, .lPixel = true});
            auto other = TWindow::New();
            SETWNDDEFAULT(parent);
            std::string entries = W(3) + Entry("OnClick", 'C', "SALVA") + Entry("cVarName", 'C', "oFiglio") +
                                  Entry("OnKeyDown", 'C', "NONESISTE");
            EXPECT_TRUE(child->Load(entries));
            ASSERT_EQ(s.boxes.size(), 1u);
            EXPECT_EQ(s.boxes[0].text, "Operazione sconosciuta: NONESISTE");
            EXPECT_TRUE(child->OnClick != nullptr);
            EXPECT_TRUE(child->OnKeyDown == nullptr);
            EXPECT_EQ(child->aEventOps.count("OnKeyDown"), 0u);
            // The default window knows the child by its variable name.
            ASSERT_EQ(parent->aVars.count("oFiglio"), 1u);
            EXPECT_EQ(parent->aVars["oFiglio"].lock(), child);
            EXPECT_NE(child->SaveToText().find("::OnClick = { |nRow, nCol, nKeyFlags | ::oWnd:SALVA(nRow, nCol, nKeyFlags ) }"),
                      std::string::npos);
            DestroyWindow(other->hWnd);
            parent->Activate();
            child->Activate();
        });
        PostGui([&] {
            SetForegroundWindow(parent->hWnd);
            RECT r;
            GetWindowRect(child->hWnd, &r);
            int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
            int cx = GetSystemMetrics(SM_CXSCREEN) - 1, cy = GetSystemMetrics(SM_CYSCREEN) - 1;
            INPUT in[3] = {};
            for (auto& i : in) {
                i.type = INPUT_MOUSE;
                i.mi.dx = x * 65535 / cx;
                i.mi.dy = y * 65535 / cy;
                i.mi.dwFlags = MOUSEEVENTF_ABSOLUTE;
            }
            in[0].mi.dwFlags |= MOUSEEVENTF_MOVE;
            in[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
            in[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
            SendInput(3, in, sizeof(INPUT));
        });
        WaitFor([&] { return !s.calls.empty(); }, "the click ran SALVA");
        OnGui([&] {
            ASSERT_EQ(s.calls.size(), 1u);
            EXPECT_EQ(s.calls[0].first, parent.get());
            EXPECT_EQ(s.calls[0].second.size(), 3u);
            DestroyWindow(parent->hWnd);
            SetCursorPos(mouse.x, mouse.y);  // where later tests expect it
        });
    });
}

TEST(WindowPersist, ListBoxesReloadTheirItems) {
    RunGui([] {
        OnGui([] {
            Scene s;
            auto w = TWindow::New();
            std::string sel;
            auto lb = TListBox::New(1, 1, BindVar(sel), {"uno"}, w);
            lb->aItems = {"uno", "due", "tre"};
            EXPECT_EQ(lb->SendMsg(LB_GETCOUNT), 1);
            EXPECT_TRUE(lb->Load(W(0)));
            EXPECT_EQ(lb->SendMsg(LB_GETCOUNT), 3);
            DestroyWindow(w->hWnd);
        });
    });
}

TEST(WindowPersist, ProgramSourceAndControlTable) {
    RunGui([] {
        OnGui([] {
            Scene s;
            std::string dir = Folder();
            wchar_t home[MAX_PATH] = {};
            GetCurrentDirectoryW(MAX_PATH, home);
            SetCurrentDirectoryW(Widen(dir).c_str());
            DeleteFileW(L"Anagrafi.dbf");
            auto w = RichWindow();
            w->SetBrush(TBrush::Solid(RGB(10, 20, 30)));
            auto bar = TBar::New({.oWnd = w, .nBtnWidth = 40, .nBtnHeight = 36});
            bar->NewBtn({.cCaption = "Nuovo", .cToolTip = "Nuovo produttore"});
            TMsgBar::New(w, "Pronto");
            TSay::New(80, 16, "Nominativo", w, 90, 14, nullptr, true);
            TButton::New(110, 16, "&Salva", w, nullptr, 70, 24, false, true);

            std::string prg = w->cGenPrg(dir + "form.cpp");
            EXPECT_EQ(ReadWholeFile(dir + "form.cpp").value_or(""), prg);
            for (const char* part : {
                     "MENUADDITEM({.cPrompt = \"&Archivio\"});\n    MENUBEGIN();\n"
                     "        MENUADDITEM({.cPrompt = \"&Apri\", .cMsg = \"Apre l'archivio\"});\n",
                     "        MENUADDITEM({.cPrompt = \"&Chiudi\", .lActive = false});\n",
                     "auto oWnd = TWindow::New({.nTop = 2.5, .nLeft = 7.5, .nBottom = 25, .nRight = 87.5, "
                     ".cTitle = \"Anagrafica Produttori\", .oMenu = oMenu, .oBrush = TBrush::Solid(RGB(10, 20, 30))});\n",
                     "auto oBar = TBar::New({.oWnd = oWnd, .nBtnWidth = 40, .nBtnHeight = 36});\n"
                     "    oBar->NewBtn({.cCaption = \"Nuovo\", .cToolTip = \"Nuovo produttore\"});\n",
                     "TMsgBar::New(oWnd, \"Pronto\");\n",
                     "TSay::New(",
                     "\"Nominativo\", oWnd, 90, 14, nullptr, true);\n",
                     "TButton::New(",
                     "\"&Salva\", oWnd, nullptr, 70, 24, false, true);\n",
                 })
                EXPECT_NE(prg.find(part), std::string::npos) << part << "\n---\n" << prg;

            // The control table: named after the title, asked before replacing.
            ASSERT_TRUE(w->GenDbf());
            EXPECT_TRUE(s.boxes.empty());
            Handle* h = Tables::Open("Anagrafi.dbf", "CTL", true);
            ASSERT_TRUE(h);
            EXPECT_EQ(h->FieldCount(), 15);
            EXPECT_EQ(h->Field(15).name, "FNTITALIC");
            h->Close();
            s.answer = false;
            EXPECT_FALSE(w->GenDbf());
            ASSERT_EQ(s.boxes.size(), 1u);
            EXPECT_EQ(s.boxes[0].kind, MsgKind::YesNo);
            DestroyWindow(w->hWnd);
            SetCurrentDirectoryW(home);
        });
    });
}
