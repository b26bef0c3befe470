// The about box under Wine: it opens from its task, "&Sistema" shows the system information
// each time it is clicked while the box stays open, and "&OK" closes it (real clicks: the
// logo's control reaches over the buttons).
#include "shell/win/prginfo.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "gui/msgbox.h"
#include "shell/registry.h"
#include "shell/settings.h"
#include "support/win/harness.h"

namespace bruvano {
namespace {
using namespace testgui;

// Walks only the dialog's direct children on the GUI thread and returns the first Button whose
// text equals the caption, or null if none does.
HWND ChildButton(HWND dlg, const std::string& caption) {
    return Read<HWND>([dlg, caption] {
        for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (ClassOf(c) == "Button" && TextOf(c) == caption) return c;
        return HWND{};
    });
}

// The hook records each box and answers true, so the system information arrives as a box. After
// the nth click exactly n boxes must exist while the about box stays visible.
TEST(AboutBox, SystemBoxOpensTwiceOverTheBoxAndOkClosesIt) {
    std::vector<gui::MsgBoxRequest> boxes;
    RunGui([&] {
        OnGui([&] {
            gui::SetMsgBoxHook([&](const gui::MsgBoxRequest& r) {
                boxes.push_back(r);
                return true;
            });
            RegisterAboutBox();
        });
        PostGui([] { RunTask("PRG_INFO"); });
        ASSERT_TRUE(WaitFor([] { return TopDialog() && TextOf(TopDialog()) == "Informazioni sul programma"; },
                            "the about box"));
        const HWND dlg = Read<HWND>([] { return TopDialog(); });
        const HWND system = ChildButton(dlg, "&Sistema"), ok = ChildButton(dlg, "&OK");
        ASSERT_TRUE(system && ok);
        // The about box is brought to the front before the real mouse clicks.
        Front(dlg);
        for (size_t n = 1; n <= 2; ++n) {
            MouseClick(system);
            ASSERT_TRUE(WaitFor([&] { return boxes.size() == n; }, "the system information"));
            EXPECT_TRUE(Read<bool>([dlg] { return IsWindowVisible(dlg) != 0; }));
        }
        const std::string text = Read<std::string>([&] { return boxes[0].text; });
        EXPECT_EQ(text.rfind(std::string(settings::kMaker) + "\rDatabase Engine: DBF/CDX  .dbf/.cdx\r\r", 0), 0u)
            << text;
        for (const char* line : {"\rSistema Operativo: ", "\rMemoria Fisica: ", "\rRisoluzione Schermo: ",
                                 "\rPercorso programma: ", "\rPercorso degli archivi:  ", "\rMemoria disponibile: ",
                                 "\rSpazio libero su disco "})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        // Memory a user can read as such: never more than the computer has.
        auto kilobytes = [&text](const std::string& label) {
            // Reads the digits after the label up to the next space, dropping '.' group marks, so
            // "Memoria Fisica: 8.388.608 KB" gives 8388608. A missing label gives 0.
            const size_t at = text.find(label);
            std::string digits;
            for (size_t i = at + label.size(); at != std::string::npos && i < text.size() && text[i] != ' '; ++i)
                if (text[i] != '.') digits += text[i];
            return digits.empty() ? 0ull : std::stoull(digits);
        };
        const unsigned long long physical = kilobytes("Memoria Fisica: "), available = kilobytes("Memoria disponibile: ");
        EXPECT_GT(available, 0u) << text;
        // Both figures are parsed the same way, so the check compares like with like.
        EXPECT_LE(available, physical) << text;
        EXPECT_EQ(Read<std::string>([&] { return boxes[0].title; }), Prg().PRG_TIT);
        MouseClick(ok);
        ASSERT_TRUE(WaitFor([dlg] { return !IsWindow(dlg); }, "the about box to close"));
        // The hook and the registry are reset on the GUI thread before RunGui ends.
        OnGui([] {
            gui::SetMsgBoxHook(nullptr);
            ClearRegistry();
        });
    });
}

}  // namespace
}  // namespace bruvano
