#include "persist_fuzz_body.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>

#include "gui/persist.h"
#include "gui/persist_classes.h"

namespace bruvano::fuzz {
namespace {

using namespace bruvano::gui;

// A stand-in of a window class: members by name, what a fresh one holds given.
class StandIn : public Persistent {
public:
    using Defaults = std::map<std::string, PValue>;
    StandIn(const PClassInfo& info, Defaults d) : info_(info), defaults_(std::move(d)), values_(defaults_) {}
    std::string ClassName() const override { return info_.cName; }
    const PClassInfo& PersistInfo() const override { return info_; }
    PValue GetProperty(const std::string& n) override {
        auto it = values_.find(n);
        return it == values_.end() ? PValue() : it->second;
    }
    void SetProperty(const std::string& n, const PValue& v) override { values_[n] = v; }
    PersistentPtr Fresh() const override { return std::make_shared<StandIn>(info_, defaults_); }
    bool BindEvent(const std::string&, const std::string& op) override { return op == "SALVA"; }

private:
    const PClassInfo& info_;
    Defaults defaults_;
    Defaults values_;
};

std::shared_ptr<StandIn> Make(const PClassInfo& info) { return std::make_shared<StandIn>(info, StandIn::Defaults{}); }

// The stand-ins take the window classes' names where nothing real holds them (the native
// build): nested fonts, menus and items are then built, not only refused.
void RegisterStandIns() {
    static const bool done = [] {
        for (const PClassInfo* i : {&WindowPersistInfo(), &FontPersistInfo(), &BrushPersistInfo(), &MenuPersistInfo(),
                                    &MenuItemPersistInfo()})
            if (!FindPersistentClass(i->cName)) RegisterPersistentClass(*i, [i] { return PersistentPtr(Make(*i)); });
        return true;
    }();
    (void)done;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

void RunPersistInput(const uint8_t* data, size_t size) {
    RegisterStandIns();
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::string why;

    PackedObject o;
    ReadPackedObject(in, o, why);
    std::vector<PackedEntry> entries;
    ReadPackedEntries(in, entries, why);

    // Load into a stand-in window: accepted, it packs again and reads back the same.
    auto w = Make(WindowPersistInfo());
    LoadReport r = LoadObject(*w, in);
    if (r.lOk) {
        std::string packed = w->Save();
        if (!packed.empty()) {
            auto again = Make(WindowPersistInfo());
            Check(LoadObject(*again, std::string_view(packed).substr(3 + 2 + 7)).lOk);
            Check(again->Save() == packed);
        }
    }

    LoadReport r2;
    PersistentPtr obj = ReadObject(in, r2);
    if (obj) {
        std::string packed = obj->Save();
        if (!packed.empty()) {
            LoadReport r3;
            PersistentPtr back = ReadObject(std::string_view(packed).substr(3), r3);
            Check(back && back->Save() == packed);
        }
    }

    if (auto a = AREAD(in)) {
        std::string packed = ASAVE(*a);
        if (!packed.empty()) {
            auto b = AREAD(packed);
            Check(b && ASAVE(*b) == packed);
        }
        ATOTEXT(*a, "aFuzz", 3);
    }
}

std::vector<std::pair<std::string, std::string>> PersistSeeds() {
    RegisterStandIns();
    std::vector<std::pair<std::string, std::string>> seeds;
    auto w = Make(WindowPersistInfo());
    seeds.emplace_back("window_fresh", w->Save());

    w->SetProperty("cTitle", "Anagrafica Produttori");
    w->SetProperty("cVarName", "oMain");
    w->SetProperty("nTop", 48);
    w->SetProperty("nWidth", 640);
    auto font = Make(FontPersistInfo());
    font->SetProperty("cFaceName", "Arial");
    font->SetProperty("nHeight", -16);
    font->SetProperty("lBold", true);
    w->SetProperty("oFont", PValue(font));
    auto menu = Make(MenuPersistInfo()), sub = Make(MenuPersistInfo());
    auto item = Make(MenuItemPersistInfo()), open = Make(MenuItemPersistInfo());
    open->SetProperty("cPrompt", "&Apri");
    open->SetProperty("cMsg", "Apre l'archivio");
    open->SetProperty("nVirtKey", 65);
    sub->SetProperty("aItems", PArray{PValue(open), PValue(Make(MenuItemPersistInfo()))});
    item->SetProperty("cPrompt", "&Archivio");
    item->SetProperty("oSubMenu", PValue(sub));
    menu->SetProperty("aItems", PArray{PValue(item)});
    w->SetProperty("oMenu", PValue(menu));
    w->SetProperty("Cargo", PArray{"testo", 12.5, true, Date::FromYmd(2024, 11, 5), Date(), PValue(), PArray{-3, "x"}});
    w->aEventOps["OnClick"] = "SALVA";
    std::string rich = w->Save();
    seeds.emplace_back("window_rich", rich);
    seeds.emplace_back("window_rich_entries", rich.substr(3 + 2 + 7));
    seeds.emplace_back("window_rich_body", rich.substr(3));
    seeds.emplace_back("array_dates", ASAVE(PArray{Date::FromYmd(2000, 1, 1), "a", PArray{PArray{1, 2}, false}}));
    auto col = Make(ColumnPersistInfo());
    col->SetProperty("cHeading", "Codice");
    col->SetProperty("nWidth", 50);
    col->SetProperty("lRight", true);
    seeds.emplace_back("column", col->Save());
    // Refusals: cut short, and nested deeper than the reader goes.
    seeds.emplace_back("window_rich_cut", rich.substr(0, rich.size() - 5));
    std::string deep = "C" + std::string("\x01\x00", 2) + "x";
    for (int i = 0; i < kMaxPackedDepth + 2; ++i) {
        std::string outer;
        PackArrayAround(outer, 1, deep);
        deep = outer;
    }
    seeds.emplace_back("array_deep", deep);
    return seeds;
}

}  // namespace bruvano::fuzz
