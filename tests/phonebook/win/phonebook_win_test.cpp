// The phone book in the whole program under Wine, driven with real input (mouse clicks at the
// controls and key strokes through the input queue): opened from the menu, an entry added with
// three numbers and a two-line note, shown on the three pages, changed, found by name and by
// number, previewed, printed to the test printer and read back from the PDF, deleted; a view-only
// operator's entry dialog; and the two dialogs' layout at the real fonts.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/gendbf.h"
#include "app/win/mainwin.h"
#include "app/win/program.h"
#include "app/win/program_state.h"
#include "config/config.h"
#include "gui/msgbox.h"
#include "phonebook/phonebook.h"
#include "reporting/win/emf_texts.h"
#include "reporting/win/preview.h"
#include "shell/listkit.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "shell/win/shellui.h"
#include "support/scratch.h"
#include "support/win/harness.h"
#include "table/strings.h"

namespace bruvano {
namespace {

namespace fs = std::filesystem;
using namespace gui;
using namespace testgui;

constexpr const char* kNew = "Nuovo Rubrica Telefonica";
constexpr const char* kChange = "Modifica Rubrica Telefonica";
constexpr const char* kDelete = "Cancella Rubrica Telefonica";

// Whether a menu (a pull-down or a pop-up) is on the screen.
bool MenuShown() {
    for (HWND m = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); m; m = FindWindowExW(nullptr, m, L"#32768", nullptr))
        if (IsWindowVisible(m)) return true;
    return false;
}

class PhoneBookProgram : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterProgram();
        SetQuitHook([] {});
        CompanyConfig c;
        c.rag1 = "OLEIFICIO SAN ROCCO";
        std::string err;
        ASSERT_TRUE(SaveConfig(fs::current_path(), c, &err)) << err;
    }
    void TearDown() override { test::EndProgram(); }

    // The program started on a folder whose phone book holds two entries.
    void Start() {
        OnGui([] {
            PRG_INIT();
            InstallWindowedShell();
            GEN_DBF();
            ASSERT_TRUE(RUB_DBF());
            Handle* h = OpenedTable(APRI_DB(kPhoneBookTable));
            ASSERT_NE(h, nullptr);
            for (auto [name, tel] : {std::pair{"VERDI ANNA", "02 77"}, std::pair{"BIANCHI LUCIA", "0423 555"}}) {
                ASSERT_TRUE(h->Append());
                h->Put("NOME", Value(name));
                h->Put("TEL1", Value(tel));
                h->Commit();
                h->Unlock();
            }
            h->Close();
        });
        OnGui([this] {
            SetMsgBoxHook([this](const MsgBoxRequest& r) {
                boxes.push_back(r.text);
                return true;
            });
        });
        ASSERT_TRUE(test::StartProgram());
    }
    void Close() { test::CloseProgram(); }
    std::vector<std::string> Boxes() { return Read<std::vector<std::string>>([this] { return boxes; }); }
    static HWND Main() { return Read<HWND>([] { return MainParts().OMAINWIN->hWnd; }); }

    // "Utility", then "Rubrica Telefonica", with the mouse and the keys.
    HWND OpenFromMenu() {
        const HWND main = Main();
        RECT item{};
        POINT origin{0, 0};
        HMENU utility = nullptr;
        OnGui([&] {
            HMENU bar = GetMenu(main);
            for (int i = 0; i < GetMenuItemCount(bar); ++i) {
                wchar_t t[64] = {};
                GetMenuStringW(bar, static_cast<UINT>(i), t, 64, MF_BYPOSITION);
                if (std::wstring(t) == L"Utility") {
                    GetMenuItemRect(main, bar, static_cast<UINT>(i), &item);
                    utility = GetSubMenu(bar, i);
                }
            }
            ClientToScreen(main, &origin);
        });
        EXPECT_GT(item.right, item.left);
        // The menu bar lies above the client area.
        ClickAt(main, (item.left + item.right) / 2 - origin.x, (item.top + item.bottom) / 2 - origin.y);
        if (!WaitFor(MenuShown, "the Utility menu")) return nullptr;
        // A click on the item itself, once the menu has laid it out: Down and Enter sent as soon
        // as the menu showed now and then opened nothing on a busy machine.
        RECT first{};
        if (!WaitFor([&] { return GetMenuItemRect(nullptr, utility, 0, &first) && first.right > first.left; },
                     "the Utility menu laid out"))
            return nullptr;
        ClickAtScreen(POINT{(first.left + first.right) / 2, (first.top + first.bottom) / 2});
        if (!WaitFor([] { return OwnWindowTitled(kPhoneBookTitle) != nullptr; }, "the phone book", 10000)) return nullptr;
        return OwnWindowTitled(kPhoneBookTitle);
    }
    static HWND BrowseOf(HWND dlg) { return Descendants(dlg, "TWBROWSE").at(0); }
    // Shown, in front, painted and with the focus inside: a dialog that merely exists may still
    // be taking the activation from its owner, and a click or keys sent then go astray.
    static bool WaitDialog(const std::string& title) { return WaitDialogReady(title); }
    static bool WaitGone(const std::string& title) {
        return WaitFor([title] { return OwnWindowTitled(title) == nullptr; }, title + " closes");
    }
    static bool WaitFocus(HWND h, const std::string& what) {
        return WaitFor([h] { return GetFocus() == h; }, what);
    }
    // The texts a page shows: its labels and fields, trimmed, in creation order.
    static std::vector<std::string> PageTexts(HWND page) {
        std::vector<std::string> v;
        for (HWND c : Descendants(page))
            if (!Trim(TextOf(c)).empty()) v.push_back(Trim(TextOf(c)));
        return v;
    }
    static bool Shows(HWND page, const std::string& text) {
        const auto v = PageTexts(page);
        return std::find(v.begin(), v.end(), text) != v.end();
    }
    // The pages of the folder of a dialog (child dialogs of its tab control's parent).
    static std::vector<HWND> Pages(HWND dlg) {
        std::vector<HWND> v;
        for (HWND c : Descendants(dlg, "#32770")) v.push_back(c);
        return v;
    }
    // A real click on tab n of the dialog's folder, and the wait for its page.
    static bool ClickTab(HWND dlg, int n) {
        const HWND tab = Descendants(dlg, "SysTabControl32").at(0);
        RECT r{};
        OnGui([&] { SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(&r)); });
        ClickAt(tab, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        const HWND page = Pages(dlg).at(static_cast<size_t>(n));
        return WaitFor([page] { return IsWindowVisible(page) != FALSE; }, "tab " + std::to_string(n));
    }
    // A real click into a field, then the text typed.
    static void Fill(HWND field, const std::string& text) {
        MouseClick(field);
        WaitFocus(field, "the field");
        PressKey(VK_HOME);
        TypeText(text);
        if (!WaitFor([field, text] { return Trim(TextOf(field)).rfind(Trim(text), 0) == 0; }, "typed " + text))
            ADD_FAILURE() << "the field shows [" << TextOf(field) << "]; focus on " << ClassOf(Focus()) << " ["
                          << TextOf(Focus()) << "], in front [" << TextOf(GetForegroundWindow()) << "]";
    }
    static bool ClickButton(HWND dlg, const std::string& caption, const std::string& closes) {
        const HWND b = ButtonOf(dlg, caption);
        if (!b) return false;
        MouseClick(b);
        return WaitGone(closes);
    }
    // The search prompt, opened by the key given, with the rest of the text typed; Enter.
    static void Search(HWND brw, int key, const std::string& rest) {
        MouseClick(brw);
        WaitFocus(brw, "the list");
        PressKey(key);
        ASSERT_TRUE(WaitDialog(kPhoneBookSearchTitle));
        const HWND dlg = OwnWindowTitled(kPhoneBookSearchTitle);
        const HWND field = Descendants(dlg, "Edit").at(0);
        ASSERT_TRUE(WaitFocus(field, "the search field"));
        TypeText(rest);
        WaitFor([field, rest] { return TextOf(field).find(rest) != std::string::npos; }, "the search text");
        PressKey(VK_RETURN);
        ASSERT_TRUE(WaitGone(kPhoneBookSearchTitle));
    }

    std::vector<std::string> boxes;
    test::ScratchWorkingFolder folder_{"bruvano_phonebook"};
};

TEST_F(PhoneBookProgram, AddShowChangeSearchPrintAndDeleteAnEntry) {
    const bool printing = HavePrinter() && !PdfFolder().empty() && HaveUnixTool("pdftotext");
    const auto pdfsBefore = printing ? Pdfs(PdfFolder()) : std::vector<fs::path>{};
    std::string pdf;
    RunGui([&] {
        Start();
        const HWND book = OpenFromMenu();
        ASSERT_TRUE(book);
        const HWND brw = BrowseOf(book);
        const std::vector<HWND> pages = Pages(book);
        ASSERT_EQ(pages.size(), 3u);
        // The first name is current.
        EXPECT_TRUE(WaitFor([&] { return Shows(pages[0], "BIANCHI LUCIA") && Shows(pages[0], "0423 555"); },
                            "the first entry on the pages"));

        // F1: a new entry, its name, no town (leaving the empty town opens no picker), the
        // street, three numbers with their labels and a note of two lines.
        MouseClick(brw);
        ASSERT_TRUE(WaitFocus(brw, "the list"));
        PressKey(VK_F1);
        ASSERT_TRUE(WaitDialog(kNew));
        HWND dlg = OwnWindowTitled(kNew);
        std::vector<HWND> edits = Descendants(dlg, "Edit");
        ASSERT_EQ(edits.size(), 7u + 12u + 1u);
        Fill(edits[0], "ROSSI MARIO");
        MouseClick(edits[2]);
        ASSERT_TRUE(WaitFocus(edits[2], "the town"));
        Fill(edits[1], "VIA ROMA 1");
        EXPECT_EQ(OwnWindowTitled("Archivio Comuni - F1=Ins - F2=Mod - F3=Can"), nullptr);
        ASSERT_TRUE(ClickTab(dlg, 1));
        const char* numbers[3][2] = {{"CASA", "0422 123456"}, {"CELL", "333 1234567"}, {"UFFICIO", "0422 999"}};
        for (int i = 0; i < 3; ++i) {
            Fill(edits[7 + 2 * i], numbers[i][0]);
            Fill(edits[8 + 2 * i], numbers[i][1]);
        }
        ASSERT_TRUE(ClickTab(dlg, 2));
        MouseClick(edits[19]);
        ASSERT_TRUE(WaitFocus(edits[19], "the notes"));
        TypeText("prima riga\nseconda riga");
        WaitFor([&] { return TextOf(edits[19]).find("seconda riga") != std::string::npos; }, "the notes typed");
        ASSERT_TRUE(ClickButton(dlg, "&SALVA", kNew));
        EXPECT_EQ(Boxes(), std::vector<std::string>{kPhoneBookSaved});

        // The new entry is current and on the three pages.
        EXPECT_TRUE(WaitFor([&] { return Shows(pages[0], "ROSSI MARIO"); }, "the new entry on the pages"));
        for (const char* t : {"CASA", "0422 123456", "CELL", "333 1234567", "UFFICIO", "0422 999"})
            EXPECT_TRUE(Shows(pages[0], t)) << t;
        ASSERT_TRUE(ClickTab(book, 1));
        EXPECT_TRUE(Shows(pages[1], "VIA ROMA 1"));
        ASSERT_TRUE(ClickTab(book, 2));
        // After the one blank a new entry's notes start with.
        EXPECT_EQ(TextOf(Descendants(pages[2], "Edit").at(0)), " prima riga\r\nseconda riga");

        // Enter changes it: a new street.
        MouseClick(brw);
        ASSERT_TRUE(WaitFocus(brw, "the list"));
        PressKey(VK_RETURN);
        ASSERT_TRUE(WaitDialog(kChange));
        dlg = OwnWindowTitled(kChange);
        edits = Descendants(dlg, "Edit");
        EXPECT_EQ(Trim(TextOf(edits[0])), "ROSSI MARIO");
        Fill(edits[1], "VIA VENEZIA 22");
        ASSERT_TRUE(ClickButton(dlg, "&AGGIORNA", kChange));
        ASSERT_TRUE(ClickTab(book, 1));
        EXPECT_TRUE(WaitFor([&] { return Shows(pages[1], "VIA VENEZIA 22"); }, "the changed street"));
        ASSERT_TRUE(ClickTab(book, 0));
        // Found by name (typing R starts the search), then by a first number.
        MouseClick(brw);
        ASSERT_TRUE(WaitFocus(brw, "the list"));
        PressKey(VK_HOME);
        EXPECT_TRUE(WaitFor([&] { return Shows(pages[0], "BIANCHI LUCIA"); }, "the first name"));
        Search(brw, 'R', "OSSI");
        EXPECT_TRUE(WaitFor([&] { return Shows(pages[0], "ROSSI MARIO"); }, "found by name"));
        Search(brw, VK_F8, "0423");
        EXPECT_TRUE(WaitFor([&] { return Shows(pages[0], "BIANCHI LUCIA"); }, "found by number"));
        Search(brw, VK_F8, "0422");
        EXPECT_TRUE(WaitFor([&] { return Shows(pages[0], "ROSSI MARIO"); }, "found by the other number"));

        // Previewed from the right-click menu ("&Anteprima" by its letter): the whole phone
        // book, by name, whatever the list's order.
        if (HavePrinter()) {
            MouseClick(brw, true);
            ASSERT_TRUE(WaitFor(MenuShown, "the pop-up menu"));
            PressKey('A');
            ASSERT_TRUE(WaitFor([] { return !OpenPreviews().empty(); }, "the preview", 20000));
            const auto p = Read<std::shared_ptr<TPreview>>([] { return OpenPreviews().front(); });
            const auto files = Read<std::vector<std::string>>([&] { return p->oDevice->aMeta; });
            ASSERT_EQ(files.size(), 1u);
            std::vector<int> rows;
            for (const char* name : {"Rubrica Telefonica", "BIANCHI LUCIA", "ROSSI MARIO", "VERDI ANNA"}) {
                int y = -1;
                for (const auto& t : test::EmfTexts(files[0]))
                    if (t.text.find(name) != std::string::npos) y = t.y;
                rows.push_back(y);
            }
            EXPECT_TRUE(rows[0] >= 0 && rows[0] < rows[1] && rows[1] < rows[2] && rows[2] < rows[3]);
            PostGui([p] { p->oWnd->End(); });
            ASSERT_TRUE(WaitFor([] { return OpenPreviews().empty(); }, "the preview closes", 10000));
            ASSERT_TRUE(WaitDialog(kPhoneBookTitle));
        }

        // Printed from the right-click menu ("&Stampa" by its letter) to the test printer.
        if (printing) {
            // Away from the last right click, which would make this one a double click.
            ClickAt(brw, 40, 60, true);
            ASSERT_TRUE(WaitFor(MenuShown, "the pop-up menu"));
            PressKey('S');
            pdf = NewPdfText(pdfsBefore);
        }

        // Delete: the entry goes, the next name is current.
        MouseClick(brw);
        ASSERT_TRUE(WaitFocus(brw, "the list"));
        PressKey(VK_DELETE);
        ASSERT_TRUE(WaitDialog(kDelete));
        ASSERT_TRUE(ClickButton(OwnWindowTitled(kDelete), "&CANCELLA", kDelete));
        EXPECT_TRUE(WaitFor([&] { return !Shows(pages[0], "ROSSI MARIO"); }, "the entry gone from the pages"));
        EXPECT_EQ(Boxes(), (std::vector<std::string>{kPhoneBookSaved, kChangesSaved, kPhoneBookDeleted}));

        PressKey(VK_ESCAPE);
        ASSERT_TRUE(WaitGone(kPhoneBookTitle));
        // Its handle is closed with it.
        EXPECT_TRUE(WaitFor(
            [] {
                for (int slot = 1; slot <= 255; ++slot)
                    if (Handle* o = Tables::AtSlot(slot); o && o->Alias().rfind("RUB_", 0) == 0) return false;
                return true;
            },
            "the phone book's table closed"));
        Close();
    });
    Handle* h = OpenedTable(APRI_DB(kPhoneBookTable));
    ASSERT_NE(h, nullptr);
    std::string names;
    for (h->SetOrder(1), h->GoTop(); !h->Eof(); h->Skip()) names += Trim(h->Get("NOME").Text()) + ",";
    EXPECT_EQ(names, "BIANCHI LUCIA,VERDI ANNA,");
    h->Close();

    if (!printing) GTEST_SKIP() << "no test printer with pdftotext: the print was not checked";
    ASSERT_FALSE(pdf.empty()) << "the test printer wrote no PDF";
    EXPECT_NE(pdf.find("Rubrica Telefonica"), std::string::npos) << pdf;
    const size_t b = pdf.find("BIANCHI LUCIA"), r = pdf.find("ROSSI MARIO"), v = pdf.find("VERDI ANNA");
    ASSERT_TRUE(b != std::string::npos && r != std::string::npos && v != std::string::npos) << pdf;
    EXPECT_LT(b, r);
    EXPECT_LT(r, v);
    for (const char* t : {"0422 123456 333 1234567", "0422 999", "VIA VENEZIA 22", "prima riga", "seconda riga", "Pag."})
        EXPECT_NE(pdf.find(t), std::string::npos) << t << "\n" << pdf;
    EXPECT_EQ(pdf.find("CASA"), std::string::npos) << pdf;
}

// A view-only operator opens, searches and shows, but the entry dialog offers only "&ESCI"
// for new, change and delete, with every field closed.
TEST_F(PhoneBookProgram, ViewOnlyOperatorGetsOnlyExit) {
    RunGui([&] {
        Start();
        OnGui([] { Prg().PRG_LVOP = 0; });
        const HWND book = OpenFromMenu();
        ASSERT_TRUE(book);
        const HWND brw = BrowseOf(book);
        for (auto [key, title] : {std::pair{VK_F1, kNew}, std::pair{VK_F2, kChange}, std::pair{VK_F3, kDelete}}) {
            MouseClick(brw);
            ASSERT_TRUE(WaitFocus(brw, "the list"));
            PressKey(key);
            ASSERT_TRUE(WaitDialog(title));
            const HWND dlg = OwnWindowTitled(title);
            std::vector<std::string> buttons;
            for (HWND b : Descendants(dlg, "Button"))
                if ((GetWindowLongW(b, GWL_STYLE) & BS_TYPEMASK) != BS_GROUPBOX) buttons.push_back(TextOf(b));
            EXPECT_EQ(buttons, std::vector<std::string>{"&ESCI"}) << title;
            for (HWND e : Descendants(dlg, "Edit")) {
                if (GetWindowLongW(e, GWL_STYLE) & ES_MULTILINE) continue;
                EXPECT_FALSE(Read<bool>([e] { return IsWindowEnabled(e) != FALSE; })) << title;
            }
            ASSERT_TRUE(ClickButton(dlg, "&ESCI", title));
        }
        EXPECT_TRUE(Boxes().empty());
        PressKey(VK_ESCAPE);
        ASSERT_TRUE(WaitGone(kPhoneBookTitle));
        Close();
    });
}

// Both dialogs at the real fonts: no two controls of one page or of the dialog overlap, and
// every label is wide and high enough for its text.
TEST_F(PhoneBookProgram, DialogsLayOutTheirControlsApart) {
    RunGui([&] {
        Start();
        PostGui([] { RunTask("RUB_TEL"); });
        ASSERT_TRUE(WaitDialog(kPhoneBookTitle));
        const HWND book = OwnWindowTitled(kPhoneBookTitle);
        MouseClick(BrowseOf(book));
        PressKey(VK_F1);
        ASSERT_TRUE(WaitDialog(kNew));
        const HWND entry = OwnWindowTitled(kNew);
        for (HWND dlg : {book, entry}) {
            std::vector<HWND> parents = Pages(dlg);
            parents.push_back(dlg);
            for (HWND parent : parents) {
                std::vector<std::pair<HWND, RECT>> boxes;
                for (HWND c = Read<HWND>([parent] { return GetWindow(parent, GW_CHILD); }); c;
                     c = Read<HWND>([c] { return GetWindow(c, GW_HWNDNEXT); })) {
                    const std::string cls = ClassOf(c);
                    if (cls == "#32770" || cls == "SysTabControl32") continue;  // the folder and its pages
                    RECT r{};
                    GetWindowRect(c, &r);
                    for (auto& [o, ro] : boxes) {
                        RECT x{};
                        EXPECT_FALSE(IntersectRect(&x, &r, &ro))
                            << TextOf(dlg) << ": '" << TextOf(c) << "' (" << cls << ") overlaps '" << TextOf(o)
                            << "' (" << ClassOf(o) << ")";
                    }
                    boxes.push_back({c, r});
                    if (cls != "Static" || Trim(TextOf(c)).empty()) continue;
                    const SIZE need = Read<SIZE>([c] {
                        HDC dc = GetDC(c);
                        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0)));
                        SIZE s{};
                        const std::wstring w = Widen(TextOf(c));
                        GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &s);
                        SelectObject(dc, old);
                        ReleaseDC(c, dc);
                        return s;
                    });
                    EXPECT_LE(need.cx, r.right - r.left) << TextOf(dlg) << ": label '" << TextOf(c) << "'";
                    EXPECT_LE(need.cy, r.bottom - r.top) << TextOf(dlg) << ": label '" << TextOf(c) << "'";
                }
            }
        }
        ASSERT_TRUE(ClickButton(entry, "&ESCI", kNew));
        PressKey(VK_ESCAPE);
        ASSERT_TRUE(WaitGone(kPhoneBookTitle));
        Close();
    });
}

}  // namespace
}  // namespace bruvano
