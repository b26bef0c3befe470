// The readable text form of window objects: an OBJECT ... ENDOBJECT block per object, one
// "::member = value" line per member that differs from a fresh object, then the events.
// Only what packs has a text form: the packed form's limits (16-bit lengths, the nesting
// depth) bound the text too, so a value holding the same object many times over cannot make
// it grow without end.
#include <cctype>

#include "gui/persist.h"

namespace bruvano::gui {
namespace {

// Lines of the text are separated by CR LF.
constexpr const char* kEol = "\r\n";

// A negative count yields no blanks instead of an invalid size.
std::string Blanks(int n) { return std::string(static_cast<size_t>(n > 0 ? n : 0), ' '); }

// The separator goes only between lines, so Join(out, "") after text adds one empty line.
void Join(std::string& out, const std::string& line) {
    if (!out.empty()) out += kEol;
    out += line;
}

// Declared ahead because ArrayLines and ObjectText call each other.
std::string ObjectText(Persistent& o, int indent, bool nested);

// Elements are named with 1-based indexes: the second element of aItems is "::aItems[ 2 ]". A
// nested array extends the name, as in "aItems[ 1 ][ 3 ]", and is indented 3 more. An object
// element is written as its own block followed by an empty line.
void ArrayLines(std::string& out, const PArray& a, const std::string& name, int indent) {
    for (size_t i = 0; i < a.size(); ++i) {
        const PValue& v = a[i];
        std::string at = name + "[ " + std::to_string(i + 1) + " ]";
        if (v.IsArray()) {
            ArrayLines(out, v.Items(), at, indent + 3);
        } else if (v.IsObject()) {
            Join(out, ObjectText(*v.Object(), indent, true));
            Join(out, "");
        } else if (v.IsText() || v.IsNumber() || v.IsLogical() || v.IsNil()) {
            // Texts are wrapped in quotes here because ValueText gives them raw.
            Join(out, Blanks(indent) + "::" + at + " = " + (v.IsText() ? "\"" + v.Text() + "\"" : ValueText(v)));
        }
    }
}

std::string ObjectText(Persistent& o, int indent, bool nested) {
    const PClassInfo& info = o.PersistInfo();
    // A class without a cVarName property, or with an empty one, is written as "noname".
    std::string var = info.Property("cVarName") ? o.GetProperty("cVarName").Text() : std::string();
    // Nested blocks put "::" before the name and give the class name with the casing from
    // TextClassName; the top block keeps the class name as it is.
    std::string out = Blanks(indent) + "OBJECT " + (indent != 0 ? "::" : "") + (var.empty() ? "noname" : var) +
                      " AS " + (nested ? TextClassName(o.ClassName()) : o.ClassName());
    Join(out, "");
    std::string pad = Blanks(indent + 3);
    {
        // The fresh object is the baseline for skipping default values. When Fresh() gives null,
        // every written property is output.
        PersistentPtr fresh = o.Fresh();
        for (const auto& p : info.aProperties) {
            // Callback properties are skipped here; handlers appear in the event lines below.
            if (p.kind == PKind::Callback || !p.lWritten) continue;
            PValue v = o.GetProperty(p.cName);
            if (fresh && SameValue(v, fresh->GetProperty(p.cName))) continue;
            if (v.IsText()) {
                Join(out, pad + "::" + p.cName + " = \"" + v.Text() + "\"");
            } else if (v.IsArray()) {
                Join(out, pad + "::" + p.cName + " = Array( " + std::to_string(v.Items().size()) + " )");
                Join(out, "");
                ArrayLines(out, v.Items(), p.cName, indent + 3);
            } else if (v.IsObject()) {
                Join(out, "");
                Join(out, ObjectText(*v.Object(), indent + 3, true));
            } else {
                Join(out, pad + "::" + p.cName + " = " + ValueText(v));
            }
        }
    }
    for (const auto& e : info.aEvents) {
        auto it = o.aEventOps.find(e.cName);
        // Events with no entry in aEventOps, or with an empty handler name, are left out.
        if (it == o.aEventOps.end() || it->second.empty()) continue;
        std::string params;
        for (const auto& p : e.aParams) params += (params.empty() ? "" : ", ") + p;
        // With params nRow, nCol, a handler Clicked and a parent, this gives "::OnClick = { |nRow,
        // nCol | ::oWnd:Clicked(nRow, nCol ) }".
        Join(out, pad + "::" + e.cName + " = { |" + params + " | " + (o.HasParent() ? "::oWnd:" : " ::") + it->second +
                      "(" + params + " )" + " }");
    }
    Join(out, "");
    Join(out, Blanks(indent) + "ENDOBJECT");
    return out;
}

}  // namespace

// The first two characters are upper-cased and the rest lower-cased: "TWINDOW" becomes "TWindow".
std::string TextClassName(const std::string& cClass) {
    std::string s = cClass;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        s[i] = static_cast<char>(i < 2 ? std::toupper(c) : std::tolower(c));
    }
    return s;
}

std::string ValueText(const PValue& v) {
    if (v.IsText()) return v.Text();
    if (v.IsNumber()) return FormatNumber(v.Number());
    // Logicals are written as .T. and .F.; any kind not handled above gives "nil".
    if (v.IsLogical()) return v.Logical() ? ".T." : ".F.";
    if (v.IsDate()) return v.AsDate().Format();
    return "nil";
}

std::string Persistent::SaveToText(int nIndent) {
    // An object whose packed form is empty has no text either, so the text is bounded by the same
    // limits as the packed form.
    if (Save().empty()) return {};
    return ObjectText(*this, nIndent, false);
}

std::string ATOTEXT(const PArray& a, const std::string& cName, int nIndent) {
    // The same rule applies to arrays: no packed form means no text.
    if (ASAVE(a).empty()) return {};
    std::string out;
    ArrayLines(out, a, cName, nIndent);
    return out;
}

}  // namespace bruvano::gui
