// Packed and text forms of window objects, the form files and the control table, on
// stand-ins of the window classes that carry the classes' own member lists. Native only: the
// Windows build has the real classes under these names (tests/gui/win/persist_window_test.cpp).
#ifndef _WIN32
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "gui/browsenav.h"
#include "gui/msgbox.h"
#include "gui/persist.h"
#include "gui/persist_classes.h"
#include "gui/persist_column.h"
#include "gui/persist_design.h"
#include "support/scratch.h"
#include "table/os.h"
#include "table/table.h"

namespace bruvano::gui {
namespace {

namespace fs = std::filesystem;

// The operation names BindEvent accepts. SetUp resets them to SALVA and FOR_BRW, so an event
// naming anything else is refused while loading.
std::set<std::string> g_ops;  // the operations the stand-ins have

// A stand-in of a window class: members by name, defaults as the class's New gives them.
class Fake : public Persistent, public std::enable_shared_from_this<Fake> {
public:
    using Defaults = std::function<std::map<std::string, PValue>()>;
    Fake(const PClassInfo& info, Defaults d) : info_(info), defaults_(std::move(d)), values_(defaults_()) {}
    std::string ClassName() const override { return info_.cName; }
    const PClassInfo& PersistInfo() const override { return info_; }
    // The count check keeps an unset name from being inserted into the map; such a name answers an
    // empty value.
    PValue GetProperty(const std::string& n) override { return values_.count(n) ? values_[n] : PValue(); }
    void SetProperty(const std::string& n, const PValue& v) override {
        values_[n] = v;
        // Every assignment is logged by name, so load tests can see what a load set, and that a
        // refused load set nothing.
        log.push_back(n);
    }
    PersistentPtr Fresh() const override { return std::make_shared<Fake>(info_, defaults_); }
    // The event name is ignored; only the operation must be in g_ops.
    bool BindEvent(const std::string&, const std::string& op) override { return g_ops.count(op) > 0; }
    bool HasParent() const override { return lParent; }
    // Logged as "var name" and "after", so a test can see the name announced and that the end of
    // the load comes last.
    void VarNameLoaded(const std::string& n) override { log.push_back("var " + n); }
    void AfterLoad() override { log.push_back("after"); }

    bool lParent = false;
    std::vector<std::string> log;

private:
    const PClassInfo& info_;
    Defaults defaults_;
    std::map<std::string, PValue> values_;
};

// Only arguments differing from the defaults are set, so NewFont() equals a fresh font and packs
// with no entries.
std::shared_ptr<Fake> NewFont(const std::string& face = {}, int height = 0, bool bold = false) {
    auto f = std::make_shared<Fake>(FontPersistInfo(), [] {
        return std::map<std::string, PValue>{{"cFaceName", ""}, {"nWidth", 0}, {"nHeight", 0}, {"lBold", false}};
    });
    if (!face.empty()) f->SetProperty("cFaceName", face);
    if (height) f->SetProperty("nHeight", height);
    if (bold) f->SetProperty("lBold", true);
    return f;
}

// A fresh window holds the system's message font, as GetFont gives it.
std::shared_ptr<Fake> NewWindow() {
    // Each call of the defaults builds a new font, yet a fresh window packs with no oFont entry
    // (see PackedBytesOfWindows). A nested object therefore counts as unchanged by its contents,
    // not by identity.
    return std::make_shared<Fake>(WindowPersistInfo(), [] {
        return std::map<std::string, PValue>{{"cTitle", ""},        {"cVarName", ""},   {"nClrText", 0},
                                             {"nClrPane", 16777215}, {"nTop", 32},       {"nLeft", 16},
                                             {"nWidth", 545},        {"nHeight", 289},   {"oFont", NewFont("Tahoma", -12)}};
    });
}

std::shared_ptr<Fake> NewMenu() {
    return std::make_shared<Fake>(MenuPersistInfo(), [] {
        return std::map<std::string, PValue>{{"aItems", PArray{}}, {"cVarName", ""}};
    });
}

std::shared_ptr<Fake> NewItem(const std::string& prompt = {}) {
    auto i = std::make_shared<Fake>(MenuItemPersistInfo(), [] {
        return std::map<std::string, PValue>{{"cPrompt", ""}, {"lActive", true}, {"lChecked", false}};
    });
    if (!prompt.empty()) i->SetProperty("cPrompt", prompt);
    return i;
}

// A stand-in of any class, fresh with nothing set.
std::shared_ptr<Fake> NewOf(const PClassInfo& info) {
    // With no defaults, any member set on it differs from a fresh one and is written.
    return std::make_shared<Fake>(info, [] { return std::map<std::string, PValue>{}; });
}

// A two-byte little-endian length, low byte first; only values up to 0xFFFF fit.
std::string W(size_t n) { return std::string{static_cast<char>(n & 0xFF), static_cast<char>(n >> 8)}; }
std::string Entry(const std::string& name, const std::string& value) { return W(name.size()) + name + value; }
std::string Scalar(char t, const std::string& s) { return std::string(1, t) + W(s.size()) + s; }
// The object length counts every byte after itself: two for the class-name length, the name, two
// for the entry count, then the entries. Obj("TWINDOW", 0, "") gives 2 + 7 + 2 = 11.
std::string Obj(const std::string& cls, size_t n, const std::string& entries) {
    return "O" + W(2 + cls.size() + 2 + entries.size()) + W(cls.size()) + cls + W(n) + entries;
}

class Persist : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPersistentClass(WindowPersistInfo(), [] { return PersistentPtr(NewWindow()); });
        RegisterPersistentClass(FontPersistInfo(), [] { return PersistentPtr(NewFont()); });
        RegisterPersistentClass(MenuPersistInfo(), [] { return PersistentPtr(NewMenu()); });
        RegisterPersistentClass(MenuItemPersistInfo(), [] { return PersistentPtr(NewItem()); });
        RegisterPersistentClass(DialogPersistInfo(), [] { return PersistentPtr(NewOf(DialogPersistInfo())); });
        for (const PClassInfo* c : ControlPersistInfos())
            RegisterPersistentClass(*c, [c] { return PersistentPtr(NewOf(*c)); });
        g_ops = {"SALVA", "FOR_BRW"};
        // Each message box is recorded instead of shown and answered with answer, so tests can
        // read alerts and steer the overwrite question. TearDown puts the previous hook back.
        old_ = SetMsgBoxHook([this](const MsgBoxRequest& r) {
            boxes.push_back(r);
            return answer;
        });
    }
    void TearDown() override { SetMsgBoxHook(old_); }
    // A missing file reads as an empty string.
    static std::string Slurp(const std::string& f) {
        std::ifstream in(f, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Overwrites the whole file with the given bytes.
    static void Spit(const std::string& f, const std::string& bytes) { std::ofstream(f, std::ios::binary) << bytes; }

    // A window with a title, a name, a menu with a pull-down, a font, an array and an event.
    static std::shared_ptr<Fake> Rich() {
        auto w = NewWindow();
        w->SetProperty("cTitle", "Anagrafica Produttori");
        w->SetProperty("cVarName", "oMain");
        w->SetProperty("nTop", 10);
        auto menu = NewMenu();
        auto file = NewItem("&Archivio");
        auto sub = NewMenu();
        auto open = NewItem("&Apri");
        open->SetProperty("cMsg", "Apre l'archivio");
        sub->SetProperty("aItems", PArray{PValue(open), PValue(NewItem())});
        file->SetProperty("oSubMenu", PValue(sub));
        menu->SetProperty("aItems", PArray{PValue(file)});
        w->SetProperty("oMenu", PValue(menu));
        w->SetProperty("oFont", PValue(NewFont("Arial", -16, true)));
        // Cargo holds one element of each packed kind: text with a non-ASCII letter, a fraction, a
        // logical, a date, nil and a nested array.
        w->SetProperty("Cargo", PArray{"più", 12.5, true, Date::FromYmd(2024, 11, 5), PValue(), PArray{-3, "x"}});
        // SALVA is in g_ops, so the event survives a reload.
        w->aEventOps["OnClick"] = "SALVA";
        return w;
    }

    std::vector<MsgBoxRequest> boxes;
    bool answer = true;

private:
    MsgBoxHook old_;
    test::ScratchWorkingFolder folder_{"bruvano_persist"};
};

TEST_F(Persist, PackedBytesOfWindows) {
    // Equal to a fresh window: kind, total length, class name and no entries.
    auto fresh = NewWindow();
    // The kind byte, length 11, class-name length 7, the name and an entry count of 0.
    EXPECT_EQ(fresh->Save(), std::string("O\x0B\x00\x07\x00TWINDOW\x00\x00", 14));

    // Only what differs, in the order of the member list, then the events.
    auto w = NewWindow();
    w->SetProperty("nTop", 48);
    w->SetProperty("cTitle", "Prova");
    w->SetProperty("oFont", PValue(NewFont("Arial", -12)));
    w->aEventOps["OnResize"] = "SALVA";
    std::string font = Obj("TFONT", 2, Entry("cFaceName", Scalar('C', "Arial")) + Entry("nHeight", Scalar('N', "-12")));
    // cTitle comes before nTop although it was set after it. The nested font is packed against a
    // fresh font, not the window's default Tahoma one, so its nHeight of -12 is written. Numbers
    // are written as decimal text.
    EXPECT_EQ(w->Save(), Obj("TWINDOW", 4,
                             Entry("cTitle", Scalar('C', "Prova")) + Entry("nTop", Scalar('N', "48")) +
                                 Entry("oFont", font) + Entry("OnResize", Scalar('C', "SALVA"))));

    // Nothing too large for the 16-bit lengths is written.
    w->SetProperty("cTitle", std::string(70000, 'x'));
    // A title of 70000 bytes cannot have a 16-bit length, so the whole save gives an empty string.
    EXPECT_EQ(w->Save(), "");
    w->SetProperty("cTitle", "x");
    w->SetProperty("Cargo", PArray{PValue(w)});  // holds itself
    // A cycle through Cargo also gives an empty save.
    EXPECT_EQ(w->Save(), "");
    w->SetProperty("Cargo", PValue());
}

// What cannot be packed has no text form either, however often it holds itself: the text
// form of a window holding itself three times over once ran without end.
TEST_F(Persist, NoTextFormWithoutAPackedForm) {
    auto w = NewWindow();
    w->SetProperty("cTitle", "Prova");
    w->SetProperty("Cargo", PArray{PValue(w), PValue(w), PValue(w)});
    EXPECT_EQ(w->Save(), "");
    EXPECT_EQ(w->SaveToText(), "");
    // ATOTEXT refuses an array holding such a window in the same way.
    EXPECT_EQ(ATOTEXT(PArray{PValue(w), "x"}, "aList", 0), "");
    w->SetProperty("cTitle", std::string(70000, 'x'));
    w->SetProperty("Cargo", PValue());
    // An oversized title has no text form either, although the text form carries no 16-bit
    // lengths.
    EXPECT_EQ(w->SaveToText(), "");
    w->SetProperty("cTitle", "Prova");
    EXPECT_NE(w->SaveToText(), "");
}

TEST_F(Persist, ArraysRoundTripWithDatesNilAndNesting) {
    PArray a{"testo", 3.25, -7, false, Date::FromYmd(2024, 2, 29), Date(), PValue(), PArray{PArray{"giù"}, 0}};
    std::string packed = ASAVE(a);
    // The array length leaves out the kind byte and its own two bytes, hence size - 3. The element
    // count of 8 follows.
    EXPECT_EQ(packed.substr(0, 5), "A" + W(packed.size() - 3) + W(8));
    // Dates pack as dd-mm-yyyy, numbers as decimal text, and nil as U with empty text.
    EXPECT_NE(packed.find(Scalar('D', "29-02-2024")), std::string::npos);
    EXPECT_NE(packed.find(Scalar('N', "3.25")), std::string::npos);
    EXPECT_NE(packed.find(Scalar('U', "")), std::string::npos);
    auto back = AREAD(packed);
    ASSERT_TRUE(back);
    // SameValue compares contents, including the nested arrays and the empty date.
    EXPECT_TRUE(SameValue(PValue(*back), PValue(a)));
    EXPECT_EQ((*back)[4].AsDate(), Date::FromYmd(2024, 2, 29));
    // Reading and packing again gives the same bytes.
    EXPECT_EQ(ASAVE(*back), packed);

    // Elements of an unknown type come back without value.
    std::string odd = "A" + W(2 + 5) + W(1) + Scalar('X', "ab");
    auto o = AREAD(odd);
    ASSERT_TRUE(o);
    ASSERT_EQ(o->size(), 1u);
    // An unknown type letter does not make AREAD refuse the array.
    EXPECT_TRUE((*o)[0].IsNil());
}

TEST_F(Persist, SaveAndOreadRebuildTheWholeWindow) {
    auto w = Rich();
    std::string packed = w->Save();
    ASSERT_FALSE(packed.empty());
    // OREAD takes the bytes after the kind byte and the two length bytes.
    PersistentPtr back = OREAD(std::string_view(packed).substr(3));
    ASSERT_TRUE(back);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(back->ClassName(), "TWINDOW");
    // The whole graph comes back, shown by an identical repack: menu, sub-menu, font, Cargo and
    // event.
    EXPECT_EQ(back->Save(), packed);
    EXPECT_EQ(back->GetProperty("cTitle").Text(), "Anagrafica Produttori");
    EXPECT_EQ(back->aEventOps.at("OnClick"), "SALVA");
    PValue cargo = back->GetProperty("Cargo");
    ASSERT_EQ(cargo.Items().size(), 6u);
    EXPECT_EQ(cargo.Items()[3].AsDate(), Date::FromYmd(2024, 11, 5));
    auto menu = back->GetProperty("oMenu").Object();
    ASSERT_TRUE(menu);
    auto file = menu->GetProperty("aItems").Items().at(0).Object();
    auto sub = file->GetProperty("oSubMenu").Object();
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->GetProperty("aItems").Items().at(0).Object()->GetProperty("cMsg").Text(), "Apre l'archivio");
    EXPECT_EQ(back->GetProperty("oFont").Object()->GetProperty("nHeight").Number(), -16);
}

TEST_F(Persist, FormFilesRoundTrip) {
    auto w = Rich();
    // The default name drops the leading o of the variable name and adds .ffm. An empty name in
    // SaveObjectFile uses it.
    EXPECT_EQ(DefaultFormFile("oMain"), "Main.ffm");
    ASSERT_TRUE(SaveObjectFile(*w, ""));
    // The file holds exactly the packed bytes.
    EXPECT_EQ(Slurp("Main.ffm"), w->Save());

    auto into = NewWindow();
    ASSERT_TRUE(LoadObjectFile(*into, "Main.ffm"));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(into->Save(), w->Save());
    // Assigned in file order; the variable name is announced and the end of the load told.
    auto& log = into->log;
    EXPECT_NE(std::find(log.begin(), log.end(), "var oMain"), log.end());
    EXPECT_EQ(log.back(), "after");

    // A missing file: the stop alert, nothing loaded.
    auto other = NewWindow();
    // A missing file alerts once and sets nothing, not even the variable name.
    EXPECT_FALSE(LoadObjectFile(*other, "Manca.ffm"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, MsgKind::Stop);
    EXPECT_EQ(boxes[0].text, "File not found: Manca.ffm");
    EXPECT_TRUE(other->log.empty());
}

// Every damaged form file: a clear stop alert, and the window exactly as it was.
TEST_F(Persist, DamagedFormFilesChangeNothing) {
    std::string good = Rich()->Save();
    auto window = NewWindow();
    window->SetProperty("cTitle", "Prima");
    window->log.clear();
    // Taken after the log is cleared, so each refused load must leave the log empty and the packed
    // form unchanged.
    const std::string before = window->Save();

    // Every refusal is one stop alert with the Italian prefix. It names the reason when the case
    // gives one, and it uses none of the words object, value or array.
    auto expectRefused = [&](const std::string& bytes, const std::string& reason, const std::string& label) {
        Spit("Rotto.ffm", bytes);
        boxes.clear();
        EXPECT_FALSE(LoadObjectFile(*window, "Rotto.ffm")) << label;
        ASSERT_EQ(boxes.size(), 1u) << label;
        EXPECT_EQ(boxes[0].kind, MsgKind::Stop);
        EXPECT_EQ(boxes[0].text.rfind("Il file Rotto.ffm non si può caricare: ", 0), 0u) << boxes[0].text;
        if (!reason.empty()) {
            EXPECT_NE(boxes[0].text.find(reason), std::string::npos) << label << ": " << boxes[0].text;
        }
        for (const char* english : {"object", "value", "array"})
            EXPECT_EQ(boxes[0].text.find(english), std::string::npos) << label << ": " << boxes[0].text;
        EXPECT_TRUE(window->log.empty()) << label;
        EXPECT_EQ(window->Save(), before) << label;
    };

    // Every cut of a good file is refused, down to no bytes at all.
    for (size_t n = 0; n < good.size(); ++n) expectRefused(good.substr(0, n), "", "cut at " + std::to_string(n));
    // So is a single byte past the end of the object.
    expectRefused(good + "x", "byte in più dopo la fine", "trailing byte");

    std::string e = Entry("cTitle", Scalar('C', "Nuovo"));
    struct Case {
        std::string label, bytes, reason;
    } cases[] = {
        {"length beyond the bytes", "O" + W(0xFFFF) + good.substr(3), "oltre la fine dei dati"},
        {"count beyond the entries", Obj("TWINDOW", 2, e), "dato incompleto"},
        {"value length beyond the entry", Obj("TWINDOW", 1, Entry("cTitle", "C" + W(200) + "Nuovo")), "oltre la fine"},
        {"object length shorter than its entries", [&] {
             std::string s = Obj("TWINDOW", 1, e);
             // Lowering the low length byte by one makes the object end a byte before its entry
             // does. No reason is pinned for this case.
             s[1] = static_cast<char>(s[1] - 1);
             return s + "x";
         }(),
         ""},
        {"not an object", "A" + good.substr(1), "non è la forma compatta di un oggetto"},
        {"unknown member", Obj("TWINDOW", 2, e + Entry("hWnd", Scalar('N', "1"))), "TWINDOW non ha il membro hWnd"},
        {"text for a number", Obj("TWINDOW", 1, Entry("nTop", Scalar('C', "10"))), "nTop di TWINDOW vuole"},
        {"number out of range", Obj("TWINDOW", 1, Entry("nWidth", Scalar('N', "-5"))), "da 0 a 32767"},
        {"fraction for a whole number", Obj("TWINDOW", 1, Entry("nTop", Scalar('N', "1.5"))), "numero intero"},
        {"unreadable number", Obj("TWINDOW", 1, Entry("nTop", Scalar('N', "1e3"))), "valore numerico illeggibile"},
        {"unreadable date", Obj("TWINDOW", 1, Entry("Cargo", Scalar('D', "31-02-2024"))), "valore data illeggibile"},
        {"unreadable logical", Obj("TWINDOW", 1, Entry("Cargo", Scalar('L', "T"))), "valore logico illeggibile"},
        {"unknown class", Obj("TWINDOW", 1, Entry("Cargo", Obj("TSHELL", 0, ""))), "classe sconosciuta TSHELL"},
        {"font of another class", Obj("TWINDOW", 1, Entry("oFont", Obj("TMENU", 0, ""))), "un oggetto TFONT"},
        {"event that is not a name", Obj("TWINDOW", 1, Entry("OnClick", Scalar('N', "3"))), "nome di un'operazione"},
        {"empty member name", Obj("TWINDOW", 1, Entry("", Scalar('C', "x"))), "nome di una voce vuoto"},
        {"nesting too deep", [] {
             std::string v = Scalar('C', "x");
             // Each pass wraps the value in a one-element array of 2 + inner length bytes,
             // reaching two levels past kMaxPackedDepth.
             for (int i = 0; i < kMaxPackedDepth + 2; ++i) v = "A" + W(2 + v.size()) + W(1) + v;
             return Obj("TWINDOW", 1, Entry("Cargo", v));
         }(),
         "annidamento oltre 32 livelli"},
        // A good entry before a bad one is not applied either.
        {"good entry before a bad one", Obj("TWINDOW", 2, e + Entry("nLeft", Scalar('L', ".T."))), "nLeft"},
        {"more objects than a load may make", [&] {
             std::string fonts;
             // This is one font more than kMaxLoadedObjects. An empty TFONT packs in 12 bytes:
             // kind, length, name length, five letters and count.
             for (size_t i = 0; i <= kMaxLoadedObjects; ++i) fonts += Obj("TFONT", 0, "");
             return Obj("TWINDOW", 2, e + Entry("Cargo", "A" + W(2 + fonts.size()) + W(kMaxLoadedObjects + 1) + fonts));
         }(),
         "più di 500 oggetti"},
        {"a font among a dialog's controls", Obj("TWINDOW", 1, Entry("Cargo", Obj("TDIALOG", 1, Entry("aControls",
             "A" + W(2 + 12) + W(1) + Obj("TFONT", 0, ""))))), "aControls di TDIALOG vuole un vettore di controlli"},
        {"a label among a bar's buttons", Obj("TWINDOW", 1, Entry("Cargo", Obj("TBAR", 1, Entry("aControls",
             "A" + W(2 + 11) + W(1) + Obj("TSAY", 0, ""))))), "vuole un vettore di TBTNBMP"},
        {"a column too wide", Obj("TWINDOW", 1, Entry("Cargo", Obj("TWBROWSE", 1, Entry("aColSizes",
             "A" + W(2 + 8) + W(1) + Scalar('N', "40000"))))), "numeri interi da 0 a 32767"},
        {"a heading that is not a text", Obj("TWINDOW", 1, Entry("Cargo", Obj("TWBROWSE", 1, Entry("aHeaders",
             "A" + W(2 + 4) + W(1) + Scalar('N', "1"))))), "un vettore di testi"},
    };
    for (const auto& c : cases) expectRefused(c.bytes, c.reason, c.label);
}

// LoadObjectText takes the entry count and then the entries, without the kind byte or the object
// length.
TEST_F(Persist, EventsBindOnlyOperationsThatExist) {
    auto w = NewWindow();
    std::string entries = W(3) + Entry("OnClick", Scalar('C', "NONESISTE")) + Entry("cTitle", Scalar('C', "Titolo")) +
                          Entry("OnResize", Scalar('C', "FOR_BRW"));
    EXPECT_TRUE(LoadObjectText(*w, entries));
    EXPECT_EQ(w->GetProperty("cTitle").Text(), "Titolo");
    EXPECT_EQ(w->aEventOps.count("OnClick"), 0u);
    EXPECT_EQ(w->aEventOps.at("OnResize"), "FOR_BRW");
    // An unknown operation only drops that event, with one stop alert. Unlike a damaged file, the
    // load still succeeds and the other entries are set.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, MsgKind::Stop);
    EXPECT_EQ(boxes[0].text, "Operazione sconosciuta: NONESISTE");
    // The bound event is saved after the properties; the unknown one is gone.
    EXPECT_EQ(w->Save(), Obj("TWINDOW", 2, Entry("cTitle", Scalar('C', "Titolo")) + Entry("OnResize", Scalar('C', "FOR_BRW"))));
}

TEST_F(Persist, TextFormOfAWindowWithANestedFont) {
    auto w = NewWindow();
    w->SetProperty("cVarName", "oMain");
    w->SetProperty("cTitle", "Prova");
    w->SetProperty("nLeft", 40);
    w->SetProperty("Cargo", PArray{"a", 2, PArray{true, PValue()}, Date::FromYmd(2024, 1, 2)});
    w->SetProperty("oFont", PValue(NewFont("Arial", -16, true)));
    w->aEventOps["OnClick"] = "SALVA";
    w->aEventOps["OnPaint"] = "FOR_BRW";
    const std::string expected =
        "OBJECT oMain AS TWINDOW\r\n"
        "\r\n"
        "   ::cTitle = \"Prova\"\r\n"
        "   ::cVarName = \"oMain\"\r\n"
        "   ::nLeft = 40\r\n"
        "   ::Cargo = Array( 4 )\r\n"
        "\r\n"
        "   ::Cargo[ 1 ] = \"a\"\r\n"
        "   ::Cargo[ 2 ] = 2\r\n"
        "      ::Cargo[ 3 ][ 1 ] = .T.\r\n"
        "      ::Cargo[ 3 ][ 2 ] = nil\r\n"
        "\r\n"
        "   OBJECT ::noname AS TFont\r\n"
        "\r\n"
        "      ::cFaceName = \"Arial\"\r\n"
        "      ::nHeight = -16\r\n"
        "      ::lBold = .T.\r\n"
        "\r\n"
        "   ENDOBJECT\r\n"
        "   ::OnClick = { |nRow, nCol, nKeyFlags |  ::SALVA(nRow, nCol, nKeyFlags ) }\r\n"
        "   ::OnPaint = { | |  ::FOR_BRW( ) }\r\n"
        "\r\n"
        "ENDOBJECT";
    // Members follow the class list, not the order they were set in, and unchanged ones are left
    // out. Objects nest as OBJECT ... ENDOBJECT blocks three spaces deeper, named noname when they
    // have no variable name. Events become code blocks whose parameters depend on the event.
    EXPECT_EQ(w->SaveToText(), expected);

    // A window with a parent calls its parent's operations; an indent nests the block.
    w->lParent = true;
    // With a parent, the block is named ::oMain, indented by the given amount, and calls the
    // parent's operations through ::oWnd.
    std::string nested = w->SaveToText(3);
    EXPECT_EQ(nested.rfind("   OBJECT ::oMain AS TWINDOW\r\n", 0), 0u);
    EXPECT_NE(nested.find("      ::OnClick = { |nRow, nCol, nKeyFlags | ::oWnd:SALVA(nRow, nCol, nKeyFlags ) }"),
              std::string::npos);
    EXPECT_EQ(nested.substr(nested.size() - 14), "\r\n   ENDOBJECT");
    // A fresh window gives the header, two empty lines and ENDOBJECT, with no final line break;
    // ATOTEXT, by contrast, ends each line with one.
    EXPECT_EQ(NewWindow()->SaveToText(), "OBJECT noname AS TWINDOW\r\n\r\n\r\nENDOBJECT");
    EXPECT_EQ(ATOTEXT(PArray{"x", PValue(NewFont("Arial"))}, "aList", 2),
              "  ::aList[ 1 ] = \"x\"\r\n  OBJECT ::noname AS TFont\r\n\r\n     ::cFaceName = \"Arial\"\r\n\r\n  ENDOBJECT\r\n");
}

TEST_F(Persist, BrowseColumnsPersist) {
    BrowseNav b;
    b.aHeaders = {"Codice", "Nominativo"};
    b.aColSizes = {50, 200};
    b.aJustify = {true, false};
    // FromBrowse reads column 1 of the browse: heading, width and justification, with true
    // becoming lRight.
    auto col = TCColumn::FromBrowse(b, 1);
    EXPECT_EQ(col->cHeading, "Codice");
    std::string packed = col->Save();
    EXPECT_EQ(packed, Obj("TCCOLUMN", 3,
                          Entry("cHeading", Scalar('C', "Codice")) + Entry("nWidth", Scalar('N', "50")) +
                              Entry("lRight", Scalar('L', ".T."))));
    auto back = std::dynamic_pointer_cast<TCColumn>(OREAD(std::string_view(packed).substr(3)));
    ASSERT_TRUE(back);
    // ToBrowse writes the column as the third, growing the three vectors.
    back->ToBrowse(b, 3);
    EXPECT_EQ(b.aHeaders, (std::vector<std::string>{"Codice", "Nominativo", "Codice"}));
    EXPECT_EQ(b.aColSizes, (std::vector<int>{50, 200, 50}));
    EXPECT_EQ(b.aJustify, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(col->SaveToText(3), "   OBJECT ::noname AS TCCOLUMN\r\n\r\n      ::cHeading = \"Codice\"\r\n"
                                  "      ::nWidth = 50\r\n      ::lRight = .T.\r\n\r\n   ENDOBJECT");
}

// Each window class writes its own list; the plain window's members it leaves out it still
// reads: every class was once written with the window's list, and those files must load.
TEST_F(Persist, ClassesWriteTheirOwnListsAndReadTheWindows) {
    using Names = std::vector<std::string>;
    // Each list is pinned in full, in writing order.
    EXPECT_EQ(ControlPersistInfo("TCOMBOBOX").Written(),
              (Names{"aItems", "cTitle", "cVarName", "l3D", "nClrText", "nClrPane", "nAlign", "nTop", "nLeft", "nWidth",
                     "nHeight", "oFont", "Cargo"}));
    EXPECT_EQ(ControlPersistInfo("TBITMAP").Written(),
              (Names{"cBmpFile", "cResName", "lStretch", "nTop", "nLeft", "nWidth", "nHeight", "nZoom"}));
    Names dialog = WindowPersistInfo().Written();
    dialog.push_back("aControls");
    // A dialog writes the window's list plus aControls, and it is not a control.
    EXPECT_EQ(DialogPersistInfo().Written(), dialog);
    EXPECT_FALSE(DialogPersistInfo().lControl);
    for (const PClassInfo* c : ControlPersistInfos()) {
        EXPECT_TRUE(c->lControl) << c->cName;
        Names w = c->Written();
        // Every control leaves oMenu out of what it writes, yet still knows each window member by
        // name, so files written with the window's list still load.
        EXPECT_EQ(std::count(w.begin(), w.end(), "oMenu"), 0) << c->cName;
        for (const auto& p : WindowPersistInfo().aProperties) EXPECT_TRUE(c->Property(p.cName)) << c->cName << " " << p.cName;
        ASSERT_EQ(c->aEvents.size(), WindowPersistInfo().aEvents.size()) << c->cName;
    }

    // A button as it was written with the window's list loads; what its own list leaves out
    // is not written again.
    auto b = NewOf(ControlPersistInfo("TBUTTON"));
    std::string old = W(3) + Entry("cTitle", Scalar('C', "&Salva")) + Entry("oMenu", Obj("TMENU", 0, "")) +
                      Entry("nTop", Scalar('N', "10"));
    EXPECT_TRUE(LoadObjectText(*b, old));
    EXPECT_TRUE(boxes.empty());
    // The oMenu entry loads without an alert but is not written again.
    EXPECT_EQ(b->Save(), Obj("TBUTTON", 2, Entry("cTitle", Scalar('C', "&Salva")) + Entry("nTop", Scalar('N', "10"))));
}

TEST_F(Persist, ControlTableHasItsFifteenFields) {
    // The default table name is the title's first eight characters with trailing blanks trimmed,
    // plus .dbf: Anagrafica Produttori gives Anagrafi.dbf.
    EXPECT_EQ(DefaultControlTable("Anagrafica Produttori"), "Anagrafi.dbf");
    EXPECT_EQ(DefaultControlTable("Prova  "), "Prova.dbf");
    ASSERT_TRUE(GenControlTable("Prova  ", ""));
    EXPECT_TRUE(boxes.empty());
    {
        // The handle is closed before the same file is overwritten below.
        Handle* h = Tables::Open("Prova.dbf", "CTL", true);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->RecCount(), 0u);
        ASSERT_EQ(h->FieldCount(), 15);
        std::string got;
        for (int i = 1; i <= h->FieldCount(); ++i) {
            const FieldInfo& f = h->Field(i);
            got += f.name + " " + f.type + " " + std::to_string(f.width) + ";";
        }
        EXPECT_EQ(got,
                  "CONTROL C 15;CAPTION C 40;ID N 4;TOP N 4;LEFT N 4;WIDTH N 4;HEIGHT N 4;STYLE N 15;CLRFORE N 8;"
                  "CLRBACK N 8;FNTNAME C 15;FNTWIDTH N 4;FNTHEIGHT N 4;FNTBOLD L 1;FNTITALIC L 1;");
        h->Close();
    }
    // When Python's dbfread is installed, that library also reads the file and must find 15 fields
    // and 0 records.
    if (std::system("/usr/bin/python3 -c 'import dbfread' 2>/dev/null") == 0) {
        // The script prints the field count and the record count.
        std::ofstream("read.py") << "import dbfread\nt = dbfread.DBF('Prova.dbf')\nprint(len(t.field_names), len(list(t)))\n";
        ASSERT_EQ(std::system("/usr/bin/python3 read.py > out.txt"), 0);
        EXPECT_EQ(Slurp("out.txt"), "15 0\n");
    }

    // An existing file: the question, and only Yes makes the table again.
    Spit("Prova.dbf", "tenuto");
    answer = false;
    // With No answered, the question is asked once and the existing bytes stay.
    EXPECT_FALSE(GenControlTable("Prova", ""));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, MsgKind::YesNo);
    EXPECT_EQ(boxes[0].text, "Prova.dbf\r\nThis file already exists\r\nDo you want to overwrite it ?");
    EXPECT_EQ(Slurp("Prova.dbf"), "tenuto");
    answer = true;
    // Yes rewrites the file.
    EXPECT_TRUE(GenControlTable("Prova", ""));
    EXPECT_NE(Slurp("Prova.dbf"), "tenuto");
}

TEST_F(Persist, ProgramSourceOfAForm) {
    FormSource f;
    f.cTitle = "Citt\xE0 \"nuova\"";
    f.nTop = 32;
    f.nLeft = 20;
    f.nBottom = 320;
    f.nRight = 560;
    f.aMenu = std::vector<MenuSource>{{"&Archivio", {}, false, true, {{"&Apri", "Apre", false, true, {}}, {}}}};
    f.nBrushColor = 0x00C08040;
    f.oBar = BarSource{32, 30, {{"Nuovo", "Nuovo record", {}}}};
    f.cMsgBar = "Pronto";
    f.aControls = {"TSay::New(10, 10, \"Nome\", oWnd, 40, 12, nullptr, true);"};
    // Pixel coordinates become rows of 16 and columns of 8: top 32 gives 2, left 20 gives 2.5,
    // bottom 320 gives 20 and right 560 gives 70. The title's byte above 127 is written as an
    // octal escape and its quotes are escaped. The brush colour's low byte is red, so 0x00C08040
    // gives RGB(64, 128, 192).
    std::string p = FormProgram(f);
    for (const char* line : {
             "    std::shared_ptr<TMenu> oMenu = MENUBEGIN();\n"
             "    MENUADDITEM({.cPrompt = \"&Archivio\"});\n"
             "    MENUBEGIN();\n"
             "        MENUADDITEM({.cPrompt = \"&Apri\", .cMsg = \"Apre\"});\n"
             "        MENUADDITEM({});\n"
             "    MENUEND();\n"
             "    MENUEND();\n",
             "    auto oWnd = TWindow::New({.nTop = 2, .nLeft = 2.5, .nBottom = 20, .nRight = 70, .cTitle = "
             "\"Citt\\340 \\\"nuova\\\"\", .oMenu = oMenu, .oBrush = TBrush::Solid(RGB(64, 128, 192))});\n",
             "    auto oBar = TBar::New({.oWnd = oWnd, .nBtnWidth = 32, .nBtnHeight = 30});\n"
             "    oBar->NewBtn({.cCaption = \"Nuovo\", .cToolTip = \"Nuovo record\"});\n"
             "    TMsgBar::New(oWnd, \"Pronto\");\n"
             "    TSay::New(10, 10, \"Nome\", oWnd, 40, 12, nullptr, true);\n"
             "    oWnd->Activate();\n",
         })
        EXPECT_NE(p.find(line), std::string::npos) << line << "\n---\n" << p;
}

// A write cut short leaves no half-written form behind, and says so.
const OsApi* g_platform = nullptr;
// Stands in for the platform's write, failing every call with the same code and writing nothing.
int FullDisk(OsFile*, uint64_t, const void*, size_t) { return 28; }

TEST_F(Persist, AFailedWriteLeavesNoForm) {
    // A copy of the platform table with only write replaced.
    static OsApi wrapped = OsPlatform();
    g_platform = &OsPlatform();
    wrapped.write = FullDisk;
    OsInstall(&wrapped);
    auto w = Rich();
    bool ok = SaveObjectFile(*w, "Pieno.ffm");
    // The platform is restored before the checks run.
    OsInstall(nullptr);
    EXPECT_FALSE(ok);
    // No file at all remains, not even a partial one.
    EXPECT_FALSE(fs::exists("Pieno.ffm"));
}

}  // namespace
}  // namespace bruvano::gui

#endif  // _WIN32
