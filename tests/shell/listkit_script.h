#pragma once
// A scripted list: the browse, the owner and the toolkit's interface of a list whose screen a
// test plays. The browse and the owner log what is asked of them; the interface answers the
// search prompt, the filter and the pop-up from what the test set, and records what it showed.
// ListTest is a shell test with that interface installed, a scripted browse and owner.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/listkit.h"
#include "shell/registry.h"
#include "shell/settings.h"
#include "shell/shell_fixture.h"

namespace bruvano::test {

struct Calls {
    std::vector<std::string> log;
};

struct ScriptBrowse : ListBrowse {
    explicit ScriptBrowse(Calls* c) : calls(c) {}
    bool rows = true;
    Calls* calls;
    bool HasRows() override { return rows; }
    void GoTop() override { calls->log.push_back("brw top"); }
    void UpStable() override { calls->log.push_back("brw upstable"); }
    void Refresh() override { calls->log.push_back("brw refresh"); }
};
struct ScriptOwner : ListOwner {
    explicit ScriptOwner(Calls* c) : calls(c) {}
    Calls* calls;
    void End() override { calls->log.push_back("end"); }
};

struct ScriptListUi : ListKitUi {
    std::optional<std::string> typed;   // search: the text confirmed, none: cancel
    std::optional<FilterChoice> filter;
    std::optional<int> popupChoice;
    std::vector<std::string> seen;
    std::vector<PopupItem> lastPopup;
    bool SearchPrompt(const std::string& title, const std::string& prompt, std::string& text,
                      const std::string& bitmap) override {
        seen.push_back(title + "|" + prompt + "|" + text + "|" + bitmap);
        if (!typed) return false;
        text = *typed;
        return true;
    }
    std::optional<FilterChoice> FilterPrompt(const std::string& title, const std::vector<FieldInfo>& fields,
                                             const std::string&, const std::string&) override {
        std::string s = title;
        for (const auto& f : fields) s += "|" + f.name;
        seen.push_back(s);
        return filter;
    }
    std::optional<int> Popup(const ListDescriptor&, int, int, const std::vector<PopupItem>& items) override {
        lastPopup = items;
        return popupChoice;
    }
};

// A fresh working folder with the program's variables, the scripted list interface and a
// scripted browse and owner to put into descriptors; the routines registered by name are
// forgotten afterwards.
class ListTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        PRG_INIT();
        oldList_ = SetListUi(&lui);
        brw = std::make_shared<ScriptBrowse>(&calls);
        owner = std::make_shared<ScriptOwner>(&calls);
    }
    void TearDown() override {
        ClearRegistry();
        SetListUi(oldList_);
        ShellTest::TearDown();
    }

    ScriptListUi lui;
    Calls calls;
    std::shared_ptr<ScriptBrowse> brw;
    std::shared_ptr<ScriptOwner> owner;

private:
    ListKitUi* oldList_ = nullptr;
};

}  // namespace bruvano::test
