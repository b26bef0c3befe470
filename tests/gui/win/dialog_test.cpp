// Dialogs from in-memory templates: geometry, start and end, command rules, Escape.
#include <gtest/gtest.h>

#include "gui/error.h"
#include "gui/win/dialog.h"
#include "gui/win/kit.h"
#include "gui/win/testctl.h"
#include "support/win/harness.h"

using namespace bruvano;
using namespace bruvano::gui;
using namespace bruvano::testgui;

namespace {
// Converts a control's screen rectangle into its parent's client coordinates. Both corners are
// mapped as two POINTs.
RECT ClientRectOf(HWND ctl) {
    RECT r;
    GetWindowRect(ctl, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(ctl), reinterpret_cast<POINT*>(&r), 2);
    return r;
}
}  // namespace

TEST(Dialog, ControlsDefinedBeforeStartStandAtTwiceTheirPixels) {
    RunGui([] {
        std::shared_ptr<TDialog> dlg;
        std::shared_ptr<TTestEdit> field;
        RECT fieldRect{}, lateRect{};
        std::string title;
        bool returned = false;
        PostGui([&] {
            dlg = TDialog::New(TDialog::NewArgs{.nBottom = 11.5, .nRight = 54, .cTitle = "Nuovo Produttore"});
            // 11.5 rows become 173 pixels and 54 columns become 426 pixels.
            EXPECT_EQ(dlg->nBottom, 173);
            EXPECT_EQ(dlg->nRight, 426);
            // A control made before Activate has no window yet and gets an id of 100 or more. Once
            // the dialog starts, its coordinates are doubled: top 22 becomes 44, height 12 becomes
            // 24, and left 10 becomes about 20.
            field = TTestEdit::New(22, 10, 50, 12, dlg);
            EXPECT_EQ(field->hWnd, nullptr);
            EXPECT_TRUE(field->nId >= 100);
            dlg->Activate(TDialog::ActivateArgs{.bInit = [&](TWindow& d) -> Answer {
                fieldRect = ClientRectOf(field->hWnd);
                // A control made inside bInit keeps its pixel values of 30 and 200 as given.
                auto late = TTestEdit::New(30, 200, 40, 12, dlg);
                lateRect = ClientRectOf(late->hWnd);
                title = d.GetText();
                // Posting WM_CLOSE from bInit ends the modal dialog. It then reports result 2,
                // with no window handles and not visible.
                d.PostMsg(WM_CLOSE);
                return std::nullopt;
            }});
            // This runs only once the modal Activate returns, which is why the dialog is started
            // with PostGui and the test thread waits for this flag.
            returned = true;
        });
        WaitFor([&] { return returned; }, "dialog ended");
        OnGui([&] {
            EXPECT_EQ(fieldRect.top, 44);
            EXPECT_EQ(fieldRect.bottom - fieldRect.top, 24);
            EXPECT_NEAR(fieldRect.left, 20, 1);  // dialog units round
            EXPECT_EQ(lateRect.top, 30);
            EXPECT_EQ(lateRect.left, 200);
            EXPECT_EQ(title, "Nuovo Produttore");
            EXPECT_EQ(dlg->nResult, 2);
            EXPECT_EQ(dlg->hWnd, nullptr);
            EXPECT_EQ(field->hWnd, nullptr);
            EXPECT_FALSE(dlg->lVisible);
        });
    });
}

TEST(Dialog, DuplicatedIdRaisesErrorAndIsNotAdded) {
    RunGui([] {
        OnGui([] {
            std::vector<ErrorObject> seen;
            auto old = SetErrorHandler([&](const ErrorObject& e) {
                seen.push_back(e);
                return Value(false);
            });
            auto dlg = TDialog::New();
            auto a = std::make_shared<TTestEdit>();
            a->nId = 150;
            a->nBottom = 10;
            a->nRight = 10;
            a->Place(dlg);
            auto b = std::make_shared<TTestEdit>();
            b->nId = 150;
            b->Place(dlg);
            // The old handler is restored before the ASSERT, so an early return cannot leave the
            // collecting handler installed.
            SetErrorHandler(old);
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].subSystem, "GUI");
            EXPECT_EQ(seen[0].subCode, 2);
            EXPECT_EQ(seen[0].description, "Duplicated Id");
            // Only the first control is kept; the second, with id 150, raises GUI error 2.
            EXPECT_EQ(seen[0].operation, "No:    150");
            EXPECT_EQ(dlg->aControls.size(), 1u);
        });
    });
}

TEST(Dialog, WhenFalseDoesNotStartAndValidCanRefuseEnd) {
    RunGui([] {
        std::shared_ptr<TDialog> dlg;
        bool allow = false;
        int starts = 0, paints = 0;
        OnGui([&] {
            auto d = TDialog::New();
            // When bWhen answers false, Activate returns without showing anything and with result
            // 2.
            d->Activate(TDialog::ActivateArgs{.bWhen = [](TWindow&) { return false; }});
            EXPECT_EQ(d->nResult, 2);
            EXPECT_FALSE(d->lVisible);
        });
        PostGui([&] {
            dlg = TDialog::New();
            dlg->bStart = [&](TWindow&) -> Answer {
                ++starts;
                return std::nullopt;
            };
            dlg->Activate(TDialog::ActivateArgs{
                .bPainted = [&](HDC, PAINTSTRUCT*, TWindow&) -> Answer {
                    ++paints;
                    return std::nullopt;
                },
                .bValid = [&](TWindow&) { return allow; }});
        });
        WaitFor([&] { return dlg && dlg->hWnd && paints > 0; }, "dialog painted");
        OnGui([&] {
            RedrawWindow(dlg->hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            RedrawWindow(dlg->hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        });
        // While bValid answers false, Escape leaves the dialog open. bStart has run once, and the
        // two forced redraws gave at least two paints.
        Key(VK_ESCAPE, Read<HWND>([&] { return dlg->hWnd; }));
        OnGui([&] {
            EXPECT_NE(dlg->hWnd, nullptr);  // bValid refused
            EXPECT_EQ(starts, 1);
            EXPECT_GE(paints, 2);
        });
        OnGui([&] { allow = true; });
        Key(VK_ESCAPE, Read<HWND>([&] { return dlg->hWnd; }));
        WaitFor([&] { return dlg->hWnd == nullptr; }, "dialog closed by Escape");
        OnGui([&] {
            EXPECT_EQ(dlg->nResult, 2);
            // Ending an ended dialog asks bValid again and only sets the result.
            EXPECT_TRUE(dlg->End(5));
            EXPECT_EQ(dlg->nResult, 5);
            allow = false;
            EXPECT_FALSE(dlg->End(6));
            EXPECT_EQ(dlg->nResult, 5);
        });
    });
}

// Because bInit answers 0 rather than nullopt, the focus stays on b, where bInit put it.
TEST(Dialog, InitAnsweringFalseKeepsTheFocusItSet) {
    RunGui([] {
        std::shared_ptr<TDialog> dlg;
        std::shared_ptr<TTestEdit> a, b;
        PostGui([&] {
            dlg = TDialog::New();
            a = TTestEdit::New(5, 5, 60, 12, dlg);
            b = TTestEdit::New(25, 5, 60, 12, dlg);
            dlg->Activate(TDialog::ActivateArgs{.bInit = [&](TWindow&) -> Answer {
                b->SetFocus();
                return 0;
            }});
        });
        WaitFor([&] { return dlg && dlg->hWnd; }, "dialog up");
        EXPECT_EQ(Focus(), Read<HWND>([&] { return b->hWnd; }));
        EndTopDialog();
        WaitFor([&] { return dlg->hWnd == nullptr; }, "dialog closed");
    });
}

TEST(Dialog, NonModalReturnsAtOnceAndEndsThroughClose) {
    RunGui([] {
        OnGui([] {
            auto d = TDialog::New();
            auto say = TSay::New(1, 1, "Attendere...", d);
            // A non-modal Activate returns at once with a visible window, and OWNDFROMHWND maps
            // that window back to d.
            d->Activate(TDialog::ActivateArgs{.lCentered = true, .lModal = false});
            ASSERT_NE(d->hWnd, nullptr);
            EXPECT_TRUE(IsWindowVisible(d->hWnd));
            EXPECT_NE(say->hWnd, nullptr);
            EXPECT_EQ(OWNDFROMHWND(d->hWnd), d);
            d->End(1);
            // SysRefresh lets the close from End(1) be processed, and only then is hWnd cleared.
            SysRefresh();
            EXPECT_EQ(d->hWnd, nullptr);
            EXPECT_EQ(d->nResult, 1);
        });
    });
}
