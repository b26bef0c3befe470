#pragma once
// Window objects written out and rebuilt: the packed form (Save, OREAD, Load, SaveFile,
// LoadFile), arrays (ASAVE, AREAD), the readable text form (SaveToText, ATOTEXT).
//
// A class takes part by deriving from Persistent: it names its persistable members
// (PersistInfo: aProperties with the kind of value each holds, aEvents with their parameter
// names), reads and assigns them by name, and makes a fresh object of itself as its New
// without arguments would. What is saved is the members that differ from the fresh object,
// then the designer events that hold an operation's name.
//
// Loading trusts nothing it reads: the bytes are read whole into a tree first, every entry is
// checked against its class (a known member, a value of the member's kind, a known class
// for every object, no more than kMaxLoadedObjects objects in all), and only then assigned. A
// fault leaves the object as it was. An event binds only an operation the object (or its
// parent) really has; a name it has not is reported and binds nothing, while the rest of the
// load goes on.
//
// An object that cannot be packed (too long for the 16-bit lengths, or holding itself) has no
// text form either: both forms stop at the same guard.
//
// Classes are found by name for OREAD in one registry that each class fills once
// (RegisterPersistentClass); the browse column is registered here, the window classes by
// the Windows layer.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gui/persist_codec.h"
#include "table/value.h"

namespace bruvano::gui {

class Persistent;
using PersistentPtr = std::shared_ptr<Persistent>;
struct LoadReport;

// The most objects one load may make: a form has a few dozen; a file asking for thousands
// would leave as many windows behind and take minutes to build them.
inline constexpr size_t kMaxLoadedObjects = 500;

// A member's value as persistence sees it: the scalar types, arrays (nested freely) and
// objects.
class PValue {
public:
    using Array = std::vector<PValue>;

    PValue() = default;
    PValue(std::string s) : v_(std::move(s)) {}
    PValue(const char* s) : v_(std::string(s)) {}
    PValue(double n) : v_(n) {}
    PValue(int n) : v_(static_cast<double>(n)) {}
    PValue(bool b) : v_(b) {}
    PValue(bruvano::Date d) : v_(d) {}
    PValue(Array a) : v_(std::move(a)) {}
    template <class T>
    PValue(std::shared_ptr<T> o) {
        if (o) v_ = PersistentPtr(std::move(o));
    }
    static PValue FromValue(const Value& v);
    // Arrays and objects give nil.
    Value ToValue() const;

    bool IsNil() const { return v_.index() == 0; }
    bool IsText() const { return v_.index() == 1; }
    bool IsNumber() const { return v_.index() == 2; }
    bool IsLogical() const { return v_.index() == 3; }
    bool IsDate() const { return v_.index() == 4; }
    bool IsArray() const { return v_.index() == 5; }
    bool IsObject() const { return v_.index() == 6; }

    const std::string& Text() const;
    double Number() const { return IsNumber() ? std::get<double>(v_) : 0.0; }
    bool Logical() const { return IsLogical() && std::get<bool>(v_); }
    bruvano::Date AsDate() const { return IsDate() ? std::get<bruvano::Date>(v_) : bruvano::Date(); }
    const Array& Items() const;
    Array& Items();  // makes the value an empty array when it is none
    const PersistentPtr& Object() const;
    template <class T>
    std::shared_ptr<T> ObjectAs() const {
        return std::dynamic_pointer_cast<T>(Object());
    }

private:
    std::variant<std::monostate, std::string, double, bool, bruvano::Date, Array, PersistentPtr> v_;
};
using PArray = PValue::Array;

// Same value: scalars equal, arrays element by element, objects by their packed form.
bool SameValue(const PValue& a, const PValue& b);

// What a member may hold. Number members are whole numbers within nMin..nMax; Any takes every
// value (Cargo); Objects an array of objects of cClass; Controls an array of objects of any
// control class; Texts, Numbers and Logicals arrays of those scalars (Numbers within
// nMin..nMax); Callback members are never written and their entries are passed over (a
// callback has no packed form).
enum class PKind { Text, Number, Logical, Any, Object, Objects, Controls, Texts, Numbers, Logicals, Callback };

struct PProperty {
    std::string cName;
    PKind kind = PKind::Text;
    std::string cClass{};  // Object, Objects: the class the objects must be
    double nMin = -2147483648.0, nMax = 2147483647.0;
    // False for a member the class no longer writes but still reads: the window classes once
    // all wrote the plain window's list, and files of that time must load.
    bool lWritten = true;
};

struct PEvent {
    std::string cName;
    std::vector<std::string> aParams;
};

struct PClassInfo {
    std::string cName;  // the class name as packed ("TWINDOW")
    std::vector<PProperty> aProperties;
    std::vector<PEvent> aEvents;
    bool lControl = false;  // may stand in a form's controls (PKind::Controls)
    const PProperty* Property(std::string_view name) const;
    // The members written, in order (aProperties less those only read).
    std::vector<std::string> Written() const;
    const PEvent* Event(std::string_view name) const;
};

class Persistent {
public:
    virtual ~Persistent() = default;
    virtual std::string ClassName() const = 0;
    virtual const PClassInfo& PersistInfo() const = 0;
    // A member of aProperties by name; nil when it holds nothing persistable.
    virtual PValue GetProperty(const std::string& cName) = 0;
    // Assigns a member of aProperties; the value has been checked against its kind.
    virtual void SetProperty(const std::string& cName, const PValue& v) = 0;
    // A fresh object of the class, as New without arguments makes it; whatever it holds is
    // given back when the last reference to it goes.
    virtual PersistentPtr Fresh() const = 0;
    // Binds an event to the operation of that name; false when there is none to bind.
    virtual bool BindEvent(const std::string& cEvent, const std::string& cOperation) { return false; }
    // The text form calls the operations of an object without parent on itself.
    virtual bool HasParent() const { return false; }
    // Load has given the object a variable name.
    virtual void VarNameLoaded(const std::string& cVarName) {}
    // Load has assigned every entry.
    virtual void AfterLoad() {}
    // Takes a checked entry whole, before it is turned into a value: a member whose objects
    // must be made in place (controls on their form, pages in their folder). False: the entry
    // is assigned as a value.
    virtual bool TakeEntry(const PackedEntry& e, LoadReport& report) { return false; }

    // The packed object (empty when it cannot be packed: a length beyond 16 bits, or objects
    // nested deeper than kMaxPackedDepth, as a Cargo holding its own window would be).
    std::string Save();
    // The text form, indented by nIndent blanks.
    std::string SaveToText(int nIndent = 0);

    // Events bound by name: event -> operation (written by Save after the properties).
    std::map<std::string, std::string> aEventOps;
};

// ---- classes found by name ----
// Rebuilds an object from its checked entries (OREAD). The default makes the object with
// fNew and loads the entries into it.
using PBuild = std::function<PersistentPtr(const PackedObject& o, LoadReport& report)>;
void RegisterPersistentClass(const PClassInfo& info, std::function<PersistentPtr()> fNew, PBuild fBuild = {});
const PClassInfo* FindPersistentClass(std::string_view cName);

// ---- loading without showing anything ----
struct LoadReport {
    bool lOk = true;
    std::string cError;                 // why nothing was loaded
    std::vector<std::string> aUnknown;  // operations named by events that do not exist
};
// The entries (count and entries, the text of Load) checked and assigned.
LoadReport LoadObject(Persistent& o, std::string_view text);
// The body of OREAD (class-name length onwards): a new object, or none.
PersistentPtr ReadObject(std::string_view text, LoadReport& report);
// Pieces for the builders of the classes: checked entries assigned, and one checked value
// turned into a live one (objects rebuilt).
void ApplyEntries(Persistent& o, const std::vector<PackedEntry>& entries, LoadReport& report);
PValue BuildValue(const PackedValue& v, LoadReport& report);
// The value of the last entry of that name (the one a load leaves in the member), or none.
const PackedValue* EntryValue(const std::vector<PackedEntry>& entries, std::string_view cName);

// ---- the operations, telling the user what went wrong (stop alerts) ----
bool LoadObjectText(Persistent& o, std::string_view text);
PersistentPtr OREAD(std::string_view text);
// The default file name: cVarName without its first letter, plus ".ffm".
std::string DefaultFormFile(const std::string& cVarName);
bool SaveObjectFile(Persistent& o, const std::string& cFile);
// "File not found: " + the name when the file is missing; nothing is loaded on any fault.
bool LoadObjectFile(Persistent& o, const std::string& cFile);
// The platform has no object loader: no object, and a stop alert saying so.
PersistentPtr ReadObjectFile(const std::string& cFile);
void ReportLoad(const LoadReport& r, const std::string& cWhat);

std::string ASAVE(const PArray& a);  // empty when it cannot be packed
std::optional<PArray> AREAD(std::string_view text, std::string* why = nullptr);
std::string ATOTEXT(const PArray& a, const std::string& cName, int nIndent);

// Text form helpers.
std::string TextClassName(const std::string& cClass);  // "TFONT" -> "TFont"
std::string ValueText(const PValue& v);                // ".T.", numbers bare, dates dd-mm-yyyy

// Whole files through the table engine's OS layer (so tests can inject faults).
bool WriteWholeFile(const std::string& cFile, std::string_view bytes);
std::optional<std::string> ReadWholeFile(const std::string& cFile, bool* missing = nullptr);

}  // namespace bruvano::gui
