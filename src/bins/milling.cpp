#include "bins/milling.h"

#include "bins/movements.h"
#include "gui/picture.h"
#include "shell/tables.h"
#include "table/collation.h"
#include "table/strings.h"

namespace bruvano {
namespace {

// Runs walk on a shared handle of its own, closed whatever happens. False when the table
// could not be opened.
template <class Walk>
bool OnOwnHandle(Walk walk) {
    OwnHandle h(kMovementsTable);
    if (!h) return false;
    walk(*h);
    return true;
}

// The forms of a character in index order: itself alone, or both its cases.
std::string CaseForms(char c) {
    const char up = UpperChar(c), low = Lower(std::string_view(&c, 1))[0];
    if (up == low) return std::string(1, c);
    return CollationWeight(static_cast<unsigned char>(up)) < CollationWeight(static_cast<unsigned char>(low))
               ? std::string{up, low}
               : std::string{low, up};
}

// The first waiting movement, in location order, at a location that reads `text` in any case.
// The index keeps the cases apart, so each form of the next character is sought after what
// has matched so far, following only the beginnings the index holds.
std::optional<double> FirstWaitingAt(Handle& h, const std::string& text, const std::string& matched) {
    if (matched.size() == text.size()) {
        h.Seek(Value(matched), true);
        for (; !h.Eof() && Trim(h.Get("LOCAZIO").Text()) == matched; h.Skip(1))
            if (WaitsForMilling(h)) return h.Get("CODFOR").Number();
        return std::nullopt;
    }
    for (char c : CaseForms(text[matched.size()])) {
        const std::string next = matched + c;
        h.Seek(Value(next), true);
        if (h.Eof() || !h.GetView("LOCAZIO").starts_with(next)) continue;
        if (std::optional<double> found = FirstWaitingAt(h, text, next)) return found;
    }
    return std::nullopt;
}

}  // namespace

MillRow EmptyMillRow() { return MillRow{Date(), 0, "", "", 0, ""}; }

void ToggleMark(MillRow& row) { row.mark.assign(row.Chosen() ? 0 : 1, 'X'); }

void MarkAll(std::vector<MillRow>& rows) {
    for (auto& r : rows) r.mark.assign(1, 'X');
}

std::optional<double> ProducerAtLocation(const std::string& location) {
    const std::string text = Trim(location);
    if (text.empty()) return std::nullopt;
    std::optional<double> found;
    OnOwnHandle([&](Handle& h) {
        h.SetOrder(kTagByLocation);
        Handle::ReadSection section(h);
        found = FirstWaitingAt(h, text, "");
    });
    return found;
}

std::string ProducerFieldText(double code) { return Transform(Value(code), "999999"); }

std::optional<std::vector<MillRow>> WaitingMovements(double code) {
    std::vector<MillRow> rows;
    const bool opened = OnOwnHandle([&](Handle& h) {
        h.SetOrder(kTagByDate);
        h.SetFilter([code](const Handle& r) { return r.Get("CODFOR").Number() == code && WaitsForMilling(r); });
        Handle::ReadSection section(h);
        for (h.GoTop(); !h.Eof(); h.Skip(1))
            rows.push_back(MillRow{h.Get("DATAREG").AsDate(), h.Get("RESI").Number(), h.Get("LOCAZIO").Text(), " ",
                                   h.RecNo(), h.Get("NUMERI").Text()});
    });
    if (!opened) return std::nullopt;
    return rows;
}

MillResult MarkMilled(const std::vector<MillRow>& rows, Date date) {
    MillResult result;
    result.opened = OnOwnHandle([&](Handle& h) {
        for (const MillRow& row : rows) {
            if (!row.Chosen() || row.recno == 0) continue;
            h.Goto(row.recno);
            if (h.Eof() || h.Deleted()) continue;
            if (!R_LOCK(h)) {
                result.refused.push_back(row);
                continue;
            }
            h.Put("MOLE", Value(true));
            h.Put("DATAMOLE", Value(date));
            // Written now: the next lock releases this one, and a later refusal must not
            // leave this row's change waiting in the buffer.
            h.Commit();
            ++result.written;
        }
    });
    return result;
}

std::string RefusedRowsText(const std::vector<MillRow>& refused, bool someWritten) {
    std::string text = someWritten ? "MOLITURA BRUVANO MEMORIZZATA SOLO IN PARTE !" : "MOLITURA BRUVANO NON MEMORIZZATA !";
    text += "\r\n\r\nMovimenti occupati da un altro utente, non memorizzati:";
    for (const MillRow& r : refused) {
        text += "\r\n" + r.dataReg.Format() + "  " + Trim(r.locazio);
        if (!IsBlank(r.numeri)) text += "  " + Trim(r.numeri);
    }
    text += "\r\n\r\nI movimenti restano selezionati: riprovare con F9 - MOLITURA.";
    return text;
}

}  // namespace bruvano
