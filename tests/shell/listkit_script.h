#pragma once
// A scripted list: the browse, the owner and the toolkit's interface of a list whose screen a
// test plays. The browse and the owner log what is asked of them; the interface answers the
// search prompt, the filter and the pop-up from what the test set, and records what it showed.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/listkit.h"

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

}  // namespace bruvano::test
