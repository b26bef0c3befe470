#include "persist_fuzz_body.h"

#include <cstdlib>
#include <map>
#include <vector>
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
    // An unknown member name reads as an empty PValue instead of failing.
    PValue GetProperty(const std::string& n) override {
        auto it = values_.find(n);
        return it == values_.end() ? PValue() : it->second;
    }
    // Every assignment is counted, so a refused load can be shown to have assigned nothing at all.
    void SetProperty(const std::string& n, const PValue& v) override {
        values_[n] = v;
        ++nAssigned;
    }
    // The copy holds only the defaults, not the values set since.
    PersistentPtr Fresh() const override { return std::make_shared<StandIn>(info_, defaults_); }
    // Only the operation name SALVA binds; every other name is refused, which gives the loader a
    // failing path for events.
    bool BindEvent(const std::string&, const std::string& op) override { return op == "SALVA"; }
    // AfterLoad also raises the counter, so a refused load must not have reached it either.
    void AfterLoad() override { ++nAssigned; }

    int nAssigned = 0;  // members assigned, and loads finished

private:
    const PClassInfo& info_;
    Defaults defaults_;
    Defaults values_;
};

std::shared_ptr<StandIn> Make(const PClassInfo& info) { return std::make_shared<StandIn>(info, StandIn::Defaults{}); }

// The stand-ins take the window classes' names where nothing real holds them (the native
// build): nested fonts, menus and items are then built, not only refused.
void RegisterStandIns() {
    // The static initializer runs the registration once per process, however many inputs follow.
    static const bool done = [] {
        std::vector<const PClassInfo*> infos = {&WindowPersistInfo(), &FontPersistInfo(),     &BrushPersistInfo(),
                                                &MenuPersistInfo(),   &MenuItemPersistInfo(), &DialogPersistInfo()};
        for (const PClassInfo* c : ControlPersistInfos()) infos.push_back(c);
        // A class already registered is left as it is, so a real implementation keeps its place.
        for (const PClassInfo* i : infos)
            if (!FindPersistentClass(i->cName)) RegisterPersistentClass(*i, [i] { return PersistentPtr(Make(*i)); });
        return true;
    }();
    (void)done;
}

// Aborting turns a broken contract into a crash that the fuzzer reports.
void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

void RunPersistInput(const uint8_t* data, size_t size) {
    RegisterStandIns();
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::string why;

    // The raw readers run first, for crashes only; their results and the shared reason string are
    // never checked.
    PackedObject o;
    ReadPackedObject(in, o, why);
    std::vector<PackedEntry> entries;
    ReadPackedEntries(in, entries, why);

    // Load into stand-ins that already hold something: refused, they are exactly as they were;
    // accepted, they pack again and read back the same.
    for (const PClassInfo* info : {&WindowPersistInfo(), &DialogPersistInfo()}) {
        auto w = Make(*info);
        w->SetProperty("cTitle", "Prima");
        w->SetProperty("Cargo", PArray{"x", 2, PValue(Make(FontPersistInfo()))});
        w->aEventOps["OnClick"] = "SALVA";
        // The counter is reset after the setup, so only assignments made by the load itself count.
        w->nAssigned = 0;
        const std::string before = w->Save();
        const auto eventsBefore = w->aEventOps;
        LoadReport r = LoadObject(*w, in);
        if (!r.lOk) {
            Check(!r.cError.empty());
            // A refusal must name a reason and leave the counter, the event bindings and the saved
            // bytes exactly as they were before.
            Check(w->nAssigned == 0 && w->aEventOps == eventsBefore && w->Save() == before);
            continue;
        }
        std::string packed = w->Save();
        if (!packed.empty()) {
            auto again = Make(*info);
            // Load does not take the saved header, so the header is skipped: 1 + 2 + 2 bytes plus
            // the class name. For a 7-letter class name, that is 12 bytes.
            Check(LoadObject(*again, std::string_view(packed).substr(1 + 2 + 2 + info->cName.size())).lOk);
            Check(again->Save() == packed);
        }
    }

    LoadReport r2;
    // Here the input is read as a whole object, with the class taken from the input itself.
    PersistentPtr obj = ReadObject(in, r2);
    if (obj) {
        std::string packed = obj->Save();
        if (!packed.empty()) {
            LoadReport r3;
            // As with the window_rich_body seed, the first 3 bytes of the saved form are skipped
            // before reading it back.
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
        // ATOTEXT runs for crashes only; the text it produces is not checked.
        ATOTEXT(*a, "aFuzz", 3);
    }
}

std::vector<std::pair<std::string, std::string>> PersistSeeds() {
    RegisterStandIns();
    std::vector<std::pair<std::string, std::string>> seeds;
    auto w = Make(WindowPersistInfo());
    // A new window, with every member empty.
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
    // The same bytes cut in two places: past 3 + 2 + 7 bytes, where Load's entries begin, and past
    // 3 bytes, the offset RunPersistInput gives ReadObject.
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
    // A minimal packed value is wrapped in a one-element array kMaxPackedDepth + 2 times, more
    // levels than the reader's limit.
    std::string deep = "C" + std::string("\x01\x00", 2) + "x";
    for (int i = 0; i < kMaxPackedDepth + 2; ++i) {
        std::string outer;
        PackArrayAround(outer, 1, deep);
        deep = outer;
    }
    seeds.emplace_back("array_deep", deep);

    // A dialog with one control of each class; a folder's page and a bar's button inside.
    auto dlg = Make(DialogPersistInfo());
    dlg->SetProperty("cTitle", "Produttore");
    PArray controls;
    for (const PClassInfo* info : ControlPersistInfos()) {
        auto c = Make(*info);
        c->SetProperty("nTop", 22);
        c->SetProperty("nWidth", 80);
        // A title is set only where the class info lists cTitle with lWritten set.
        if (info->Property("cTitle") && info->Property("cTitle")->lWritten) c->SetProperty("cTitle", "&Nome");
        controls.emplace_back(c);
    }
    auto page = Make(DialogPersistInfo());
    auto onPage = Make(ControlPersistInfo("TBUTTON"));
    onPage->SetProperty("lDefault", true);
    page->SetProperty("aControls", PArray{PValue(onPage)});
    for (auto& c : controls) {
        auto s = c.ObjectAs<StandIn>();
        std::string cls = s->ClassName();
        if (cls == "TFOLDER") {
            s->SetProperty("aPrompts", PArray{"Dati", "Note"});
            s->SetProperty("aDialogs", PArray{PValue(page)});
        } else if (cls == "TBAR") {
            auto btn = Make(ControlPersistInfo("TBTNBMP"));
            btn->SetProperty("cToolTip", "Nuovo");
            btn->SetProperty("lGroup", true);
            s->SetProperty("aControls", PArray{PValue(btn)});
        } else if (cls == "TWBROWSE") {
            s->SetProperty("aHeaders", PArray{"Codice", "Nome"});
            s->SetProperty("aColSizes", PArray{50, 200});
            s->SetProperty("aJustify", PArray{true, false});
        } else if (cls == "TCOMBOBOX" || cls == "TLISTBOX") {
            s->SetProperty("aItems", PArray{"Uno", "Due"});
        } else if (cls == "TRADIO") {
            s->SetProperty("nIndex", 1);
        }
    }
    dlg->SetProperty("aControls", controls);
    std::string dialog = dlg->Save();
    seeds.emplace_back("dialog_controls", dialog);
    seeds.emplace_back("dialog_controls_entries", dialog.substr(3 + 2 + 7));

    // One object more than a load may make, read as the entries of a window or as a whole.
    PArray fonts(kMaxLoadedObjects + 1, PValue(Make(FontPersistInfo())));
    auto many = Make(WindowPersistInfo());
    many->SetProperty("Cargo", fonts);
    seeds.emplace_back("window_too_many_objects", many->Save());
    return seeds;
}

}  // namespace bruvano::fuzz
