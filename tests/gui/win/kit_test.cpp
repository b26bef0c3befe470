// The kit's controls inside running dialogs: bindings, folder pages, creation errors.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include "gui/error.h"
#include "gui/win/dialog.h"
#include "gui/win/combobox.h"
#include "gui/win/gdi.h"
#include "gui/win/get.h"
#include "gui/win/kit.h"
#include "gui/win/testctl.h"
#include "support/win/harness.h"

using namespace bruvano;
using namespace bruvano::gui;
using namespace bruvano::testgui;

// Each control is bound to a local variable of the test thread, but created, read and clicked on
// the GUI thread: PostGui starts the dialog, OnGui runs checks there and waits, and Read fetches
// one value there. The dialog's Activate returns only when it ends, which is what sets returned.
TEST(Kit, BoundControlsReadAndWriteTheirVariables) {
    RunGui([] {
        bool milled = true;
        int kind = 2;
        std::string notes = "prima riga\r\nseconda";
        std::string chosen = "Bari";
        std::shared_ptr<TDialog> dlg;
        std::shared_ptr<TCheckBox> chk;
        std::shared_ptr<TRadMenu> rad;
        std::shared_ptr<TMultiGet> memo;
        std::shared_ptr<TListBox> list;
        std::shared_ptr<TMeter> meter;
        std::shared_ptr<TDatePick> date;
        std::shared_ptr<TBtnBmp> tool;
        std::shared_ptr<TSay> label;
        std::shared_ptr<TFont> bold;
        Date when = Date::FromYmd(2024, 3, 5);
        int tools = 0;
        bool returned = false;
        // Posted rather than run, because Activate holds the GUI thread until the dialog closes;
        // the test goes on from WaitFor.
        PostGui([&] {
            dlg = TDialog::New(TDialog::NewArgs{.nBottom = 20, .nRight = 60});
            chk = TCheckBox::New(1, 2, "Molito", BindVar(milled), dlg);
            rad = TRadMenu::New(2, 2, {"Prestito", "Restituzione"}, BindVar(kind), dlg);
            memo = TMultiGet::New(5, 2, BindVar(notes), dlg, 200, 50);
            list = TListBox::New(8, 30, BindVar(chosen), {"Andria", "Bari", "Trani"}, dlg, 100, 60);
            meter = TMeter::New(14, 2, 0, 100.0 / 3 * 3, dlg);
            date = TDatePick::New(1, 40, BindVar(when), dlg);
            tool = TBtnBmp::New(200, 250, 60, 40, "", "", "Stampa", dlg, [&](TBtnBmp&) { ++tools; });
            bold = TFont::New("Arial", 0, 18, true);
            label = TSay::New(0, 2, "Produttore", dlg, 80, 10, bold);
            dlg->Activate(TDialog::ActivateArgs{.lCentered = true});
            returned = true;
        });
        WaitFor([&] { return dlg && dlg->hWnd && IsWindowVisible(dlg->hWnd); }, "dialog up");
        OnGui([&] {
            // Each control opens showing its variable: kind 2 checks the second radio (aItems[1]),
            // and "Bari", the second item, puts the list at position 2.
            EXPECT_TRUE(chk->lChecked());
            EXPECT_EQ(SendMessageW(rad->aItems[1]->hWnd, BM_GETCHECK, 0, 0), BST_CHECKED);
            EXPECT_EQ(memo->cText(), notes);
            EXPECT_EQ(list->GetPos(), 2);
            // A third of the meter's total is expected to read back from the progress bar as
            // position 3333.
            meter->Set(100.0 / 3);
            EXPECT_EQ(SendMessageW(meter->hWnd, PBM_GETPOS, 0, 0), 3333);
            EXPECT_EQ(date->GetDate(), when);
            EXPECT_EQ(label->SendMsg(WM_GETFONT), reinterpret_cast<LRESULT>(bold->hFont));
            // The bold font counts two uses here, its own and the label's; after the dialog closes
            // it is back to one.
            EXPECT_EQ(bold->nCount, 2);
        });
        Click(Read<HWND>([&] { return tool->hWnd; }));
        EXPECT_EQ(Read<int>([&] { return tools; }), 1);
        // Real clicks toggle the check box off and pick the first radio, which writes kind as 1.
        Click(Read<HWND>([&] { return chk->hWnd; }));
        Click(Read<HWND>([&] { return rad->aItems[0]->hWnd; }));
        OnGui([&] {
            EXPECT_FALSE(milled);
            EXPECT_EQ(kind, 1);
            // Select counts from 1, so 3 picks "Trani" and writes it to chosen at once, with no
            // focus change.
            list->Select(3);
            EXPECT_EQ(chosen, "Trani");
            // The memo's variable changes only when the memo loses the focus, so the focus goes
            // into it and then out to the check box. The expected text holds à as the single byte
            // 0xE0.
            SetWindowTextW(memo->hWnd, L"nuova nota \u00E0");
            memo->SetFocus();
            chk->SetFocus();  // leaving the memo writes its variable
            EXPECT_EQ(notes, "nuova nota \xE0");
        });
        EndTopDialog();
        WaitFor([&] { return returned; }, "dialog closed");
        OnGui([&] {
            EXPECT_EQ(bold->nCount, 1);  // the label gave its use back with its window
            // End gives back the last use taken by TFont::New; the test owns that one.
            bold->End();
        });
    });
}

// A record dialog and the municipality dialog it opens take the fields' font from the same
// pool: closing the inner one must not delete the font the outer fields still draw with.
TEST(Kit, FieldsKeepTheirFontWhenANestedDialogWithTheSameFontCloses) {
    // Three fields draw with one font: two on the outer dialog and one on the inner dialog that
    // the COMUNE button opens. The font's use count shows that each window gives back only its own
    // use.
    RunGui([] {
        std::shared_ptr<TFont> font;
        std::shared_ptr<TDialog> outer, inner;
        std::shared_ptr<TGet> name, town;
        std::shared_ptr<TComboBox> sex;
        std::string nameVar = "BIANCHI", townVar = "ROMA", sexVar = "MASCHIO";
        // before is the count with no field open; outerOpen is the count once the name and the sex
        // fields hold the font.
        int before = 0, outerOpen = 0;
        bool innerDone = false, returned = false;
        OnGui([&] {
            font = TFont::New("Lucida Console", 0, 18);
            before = font->nCount;
        });
        PostGui([&] {
            outer = TDialog::New(TDialog::NewArgs{.nBottom = 14, .nRight = 50, .cTitle = "Nuovo Produttore"});
            name = TGet::New({.nRow = 1, .nCol = 2, .bSetGet = BindVar(nameVar), .oWnd = outer, .nWidth = 150,
                              .nHeight = 16, .oFont = font});
            sex = TComboBox::New({.nRow = 3, .nCol = 2, .bSetGet = BindVar(sexVar), .aItems = {"MASCHIO", "FEMMINA"},
                                  .nWidth = 90, .nHeight = 70, .oWnd = outer, .oFont = font, .nStyle = 2});
            // The inner dialog runs modally inside this button's action, so innerDone is set only
            // after Escape has closed it.
            TButton::New(6, 2, "&COMUNE", outer, [&](TButton&) {
                inner = TDialog::New(TDialog::NewArgs{.nBottom = 8, .nRight = 30, .cTitle = "Nuovo Comuni"});
                town = TGet::New({.nRow = 1, .nCol = 2, .bSetGet = BindVar(townVar), .oWnd = inner, .nWidth = 120,
                                  .nHeight = 16, .oFont = font});
                inner->Activate();
                innerDone = true;
            });
            outer->Activate();
            returned = true;
        });
        WaitFor([&] { return outer && outer->hWnd && name->hWnd && sex->hWnd; }, "outer dialog up");
        outerOpen = Read<int>([&] { return font->nCount; });
        // The COMUNE button, placed last on the outer dialog, is clicked through the input queue.
        Click(Read<HWND>([&] { return outer->aControls.back()->hWnd; }));
        WaitFor([&] { return inner && inner->hWnd && town->hWnd; }, "inner dialog up");
        Key(VK_ESCAPE, Read<HWND>([&] { return inner->hWnd; }));
        WaitFor([&] { return innerDone; }, "inner dialog closed");
        OnGui([&] {
            // After the inner dialog closes, the count is back where it was, and the handle is
            // still a live GDI font that both outer fields still use.
            EXPECT_EQ(font->nCount, outerOpen);
            ASSERT_NE(font->hFont, nullptr);
            EXPECT_EQ(GetObjectType(font->hFont), static_cast<DWORD>(OBJ_FONT));
            EXPECT_EQ(name->SendMsg(WM_GETFONT), reinterpret_cast<LRESULT>(font->hFont));
            EXPECT_EQ(sex->SendMsg(WM_GETFONT), reinterpret_cast<LRESULT>(font->hFont));
        });
        Key(VK_ESCAPE, Read<HWND>([&] { return outer->hWnd; }));
        WaitFor([&] { return returned; }, "outer dialog closed");
        OnGui([&] {
            // The font is still a valid GDI object after every field is gone, because the test's
            // own use from TFont::New remains until End.
            EXPECT_EQ(font->nCount, before);  // every field gave its use back with its window
            EXPECT_EQ(GetObjectType(font->hFont), static_cast<DWORD>(OBJ_FONT));
            font->End();
        });
    });
}

TEST(Kit, FolderPagesHoldTheirControlsAndEscapeEndsTheHoldingDialog) {
    RunGui([] {
        std::shared_ptr<TDialog> dlg;
        std::shared_ptr<TFolder> fld;
        std::shared_ptr<TTestEdit> onPage1, onPage2;
        bool returned = false;
        PostGui([&] {
            dlg = TDialog::New(TDialog::NewArgs{.nBottom = 20, .nRight = 60, .cTitle = "Produttore"});
            // The folder has two pages, each a dialog in aDialogs. Creating it leaves the holding
            // dialog as the default window for controls that follow.
            fld = TFolder::New(0.2, 0.5, {" Dati Produttore ", " Annotazioni "}, dlg, 300, 150);
            EXPECT_EQ(GETWNDDEFAULT(), dlg);
            onPage1 = TTestEdit::New(10, 10, 80, 12, fld->aDialogs[0]);
            onPage2 = TTestEdit::New(10, 10, 80, 12, fld->aDialogs[1]);
            dlg->Activate(TDialog::ActivateArgs{.lCentered = true});
            returned = true;
        });
        WaitFor([&] { return dlg && dlg->hWnd && IsWindowVisible(dlg->hWnd); }, "dialog with folder up");
        OnGui([&] {
            // The parent chain runs from control to page to folder. Only the first page's controls
            // are shown at the start.
            EXPECT_EQ(GetParent(onPage1->hWnd), fld->aDialogs[0]->hWnd);
            EXPECT_EQ(GetParent(fld->aDialogs[0]->hWnd), fld->hWnd);
            EXPECT_TRUE(IsWindowVisible(onPage1->hWnd));
            EXPECT_FALSE(IsWindowVisible(onPage2->hWnd));
            EXPECT_TRUE(WNDPARENTS(onPage1->hWnd, onPage2->hWnd));
            // SetOption counts from 1: 2 shows the second page and hides the first.
            fld->SetOption(2);
            EXPECT_TRUE(IsWindowVisible(onPage2->hWnd));
            EXPECT_FALSE(IsWindowVisible(onPage1->hWnd));
            onPage2->SetFocus();
        });
        // Escape is pressed with the focus on a page's control, yet it ends the outer dialog with
        // result 2. value_or(-1) tells a missing result apart.
        Key(VK_ESCAPE);
        WaitFor([&] { return returned; }, "Escape in a page ended the dialog");
        EXPECT_EQ(Read<int>([&] { return dlg->nResult.value_or(-1); }), 2);
    });
}

TEST(Kit, CreationFailuresRaiseTheirErrors) {
    // NativeClass names a window class that is never registered, so creating its window fails.
    class TNoSuch : public TControl {
    public:
        std::string NativeClass() const override { return "NOSUCHCLASS"; }
    };
    RunGui([] {
        std::vector<ErrorObject> seen;
        OnGui([&] {
            // The handler records each error raised during creation; the handler is removed before
            // this block ends.
            SetErrorHandler([&](const ErrorObject& e) {
                seen.push_back(e);
                return Value(false);
            });
            auto w = TWindow::New();
            auto bad = std::make_shared<TNoSuch>();
            bad->cCaption = "x";
            // A failed placement leaves no handle and does not add the control to its window's
            // list.
            bad->Place(w);
            EXPECT_EQ(bad->hWnd, nullptr);
            EXPECT_TRUE(w->aControls.empty());
            auto dlg = TDialog::New(TDialog::NewArgs{.cTitle = "Vuoto"});
            auto bad2 = std::make_shared<TNoSuch>();
            bad2->Place(dlg);
            dlg->Activate();
            DestroyWindow(w->hWnd);
            SetErrorHandler(nullptr);
        });
        // Exactly two errors are expected. The control's error (subCode 6) names the class and the
        // caption, and the dialog's error (subCode 3) names the dialog's title.
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].subCode, 6);
        EXPECT_NE(seen[0].operation.find("Class: NOSUCHCLASS"), std::string::npos);
        EXPECT_NE(seen[0].operation.find("Caption: x"), std::string::npos);
        EXPECT_EQ(seen[1].subCode, 3);
        EXPECT_NE(seen[1].operation.find("Title: Vuoto"), std::string::npos);
    });
}
