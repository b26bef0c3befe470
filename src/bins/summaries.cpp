/*
 * Builds the movement reports with the report engine: Begin, Column and EndReport lay out a report
 * in RPTBEGIN, RPTADDCOLUMN, RPTEND order, and Activate plays it. The grouping summaries collect
 * per-producer sums in memory through SumsByProducer and feed rows from that vector through a
 * shared index, so the table is closed before printing. The movement summaries and SIT_MOL set an
 * order and a filter on their own handle and let the engine walk it through HandleRows, detaching
 * oTable once Activate returns. The DATI and RESI column totals feed the closing line of bins to
 * return.
 */
#include "bins/summaries.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "bins/movements.h"
#include "config/config.h"
#include "gui/msgbox.h"
#include "reporting/commands.h"
#include "reporting/rpicture.h"
#include "shell/settings.h"
#include "shell/tables.h"
#include "shell/ui.h"
#include "table/collation.h"
#include "table/strings.h"

namespace bruvano {
namespace {

constexpr int kTagByDate = 1;      // ELECLV1 date, then name
constexpr int kTagByLocation = 9;  // RIELOC9 location, then date

std::string NumberMask() {
    // An empty setting falls back to the built-in mask, so a blank configuration still formats
    // numbers.
    const std::string& m = Prg().PC_ESI;
    return m.empty() ? "@E 999,999" : m;
}

std::string DateCell(const Value& v) {
    const Date d = v.AsDate();
    // An empty date prints as an empty cell instead of a formatted blank date.
    return d.Empty() ? "" : d.Format();
}

// The report walks the handle: the next record, to its end. The walk reads in stretches of
// read sections (the header once a stretch, not once a row), none held at its end, nor
// while the preview shows (Release) or leaves off between the pages it makes (Pause).
class HandleRows : public RowSource {
public:
    explicit HandleRows(Handle& h) : h_(h), walk_(h) {}
    bool Eof() override { return h_.Eof(); }
    int Skip(int n) override {
        // Called before every move, so each skip runs inside the paced section even after a Pause
        // or Release.
        walk_.Before();
        const bool moved = h_.Skip(n);
        // Reaching the end releases the section at once, so nothing stays held after the last row.
        if (h_.Eof()) walk_.Release();
        // The engine is told n rows moved, or 0 when the handle could not move.
        return moved ? n : 0;
    }
    void GoTop() override { h_.GoTop(); }
    void Pause() override { walk_.Release(); }
    void Release() { walk_.Release(); }

private:
    Handle& h_;
    Handle::PacedReadSection walk_;
};

// The rows' read section goes before the preview shows the pages.
void ReleaseBeforePreview(TReport& rep, HandleRows& rows) {
    auto preview = rep.bPreview;
    // The previous preview is kept by value and rows by reference; rows is a local that stays in
    // scope across Activate in both callers. With no previous preview only the release happens.
    rep.bPreview = [&rows, preview](std::shared_ptr<ReportDevice> d) {
        rows.Release();
        if (preview) preview(std::move(d));
    };
}

TextFn Fixed(std::string s) {
    return [s = std::move(s)] { return s; };
}

// The common beginning of every report here: the given title lines, "Data: " with today's
// date, "Pag. " with the page number in three positions, headers left and footers right.
std::shared_ptr<TXReport> Begin(const std::vector<std::string>& titles, const std::string& doc,
                                const ReportTarget& target) {
    std::vector<TextFn> aTitle;
    for (const auto& t : titles) aTitle.push_back(Fixed(t));
    // The page text needs the report that RPTBEGIN has not returned yet, so the lambda shares a
    // slot filled right after; page 7 prints "Pag.   7", and an unfilled slot prints page 0.
    auto self = std::make_shared<const TReport*>(nullptr);
    TextFn page = [self] {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%3d", *self ? (*self)->nPage : 0);
        return "Pag. " + std::string(buf);
    };
    // Neither a device nor a file selects the preview.
    const bool preview = !target.device && target.file.empty();
    auto rep = RPTBEGIN(std::move(aTitle), {Fixed("Data: " + Date::Today().Format())}, {page}, {}, {},
                        false, "", "", false, preview, target.file, target.device, doc, "", "LEFT",
                        "RIGHT");
    *self = rep.get();
    return rep;
}

void Column(std::vector<std::string> titles, std::vector<DataFn> data, int width, bool number) {
    std::vector<TextFn> aTitle;
    for (auto& t : titles) aTitle.push_back(Fixed(std::move(t)));
    // Only number columns get the numeric mask and right alignment.
    RPTADDCOLUMN(std::move(aTitle), 0, std::move(data), width,
                 number ? std::vector<std::string>{NumberMask()} : std::vector<std::string>{}, {},
                 number, {}, number ? "RIGHT" : "", false, true);
}

std::shared_ptr<TXReport> EndReport() {
    auto rep = RPTEND();
    rep->lJoin = true;
    rep->lSeparator = true;
    rep->lPageTotal = false;
    return rep;
}

DataFn Field(Handle& h, const char* name) {
    // The field is read when the engine asks for the cell, so it follows the handle's position at
    // print time; name must outlive the report, as the literals passed here do.
    return [&h, name] { return h.Get(name); };
}
DataFn DateField(Handle& h, const char* name) {
    return [&h, name] { return Value(DateCell(h.Get(name))); };
}

// The grouping summaries: RIEP_REST prints only the producers with bins to return.
bool GroupingSummary(bool onlyToReturn, const ReportTarget& target) {
    const std::string title = onlyToReturn ? kRestTitle : kLentTitle;
    std::optional<std::vector<ProducerSums>> rows;
    {
        // The progress dialog lives only in this block, so it closes before any message or report;
        // the meter shows a third before the read and two thirds after.
        std::unique_ptr<ProgressDialog> progress = Ui().OpenProgress(title);
        progress->Label().SetText(title);
        progress->Meter().Set(100.0 / 3);
        rows = SumsByProducer(&progress->Meter());
    }
    if (!rows) return false;
    // An empty list means the table holds no movement at all.
    if (rows->empty()) {
        gui::MSGINFO("Nessun " + title, title);
        return false;
    }

    // rows_ and at are shared by every cell function and the report callbacks, so they live as
    // long as the report holds them.
    auto rows_ = std::make_shared<std::vector<ProducerSums>>(std::move(*rows));
    auto at = std::make_shared<size_t>(0);
    auto cell = [rows_, at](auto get) -> DataFn {
        // Past the end a cell yields an empty Value instead of indexing out of range.
        return [rows_, at, get] { return *at < rows_->size() ? Value(get((*rows_)[*at])) : Value(); };
    };
    auto code = cell([](const ProducerSums& r) { return r.code; });
    auto name = cell([](const ProducerSums& r) { return RTrim(r.name); });
    auto street = cell([](const ProducerSums& r) { return RTrim(r.street); });
    auto town = cell([](const ProducerSums& r) { return RTrim(r.town); });
    auto phone = cell([](const ProducerSums& r) { return RTrim(r.phone); });
    auto lent = cell([](const ProducerSums& r) { return r.lent; });
    auto returned = cell([](const ProducerSums& r) { return r.returned; });
    auto diff = cell([](const ProducerSums& r) { return r.difference; });
    const std::string who = "Produttore/Indirizzo/Citt\xE0";

    auto rep = Begin({CFG_RAG(std::filesystem::current_path()), title}, title, target);
    if (onlyToReturn) {
        // With a single number column the text columns get more room than in the full layout.
        Column({"Codice"}, {code}, 7, false);
        Column({who}, {name, street, town}, 38, false);
        Column({"Telefono"}, {phone}, 20, false);
        Column({"Bruvano da", "Restituire"}, {diff}, 10, true);
    } else {
        Column({"Codice"}, {code}, 5, false);
        Column({who}, {name, street, town}, 27, false);
        Column({"Telefono"}, {phone}, 18, false);
        Column({"Bruvano", "Prestati"}, {lent}, 8, true);
        Column({"Bruvano", "Restituiti"}, {returned}, 8, true);
        Column({"Bruvano da", "Restituire"}, {diff}, 8, true);
    }
    EndReport();
    rep->bSkip = [at](int n) {
        *at += static_cast<size_t>(n);
        return n;
    };
    rep->bWhile = [rows_, at] { return *at < rows_->size(); };
    // Starts the rows again, also when the preview replays the report into a spreadsheet.
    rep->bPreInit = [at](TReport&) { *at = 0; };
    // Producers whose lent equals returned are dropped; a negative difference still prints.
    if (onlyToReturn) rep->bFor = [rows_, at] { return (*rows_)[*at].difference != 0; };
    rep->Activate();
    return true;
}

// The movement summaries: one producer's (with a code) or every location's, over the whole
// history or the period, with the closing line of lent minus returned.
bool MovementSummary(const PeriodChoice& p, bool byProducer, const ReportTarget& target) {
    const std::string base = byProducer ? kByProducerTitle : kByLocationTitle;
    // Any nPER other than 2 counts as the whole history.
    const std::string line2 = p.nPER == 2
                                  ? base + " dal " + p.aINIZ.Format() + " al " + p.aFINE.Format()
                                  : base + " - Complessivo";
    std::string line3;
    // The location summary leaves line3 empty, so its third title line is blank.
    if (byProducer) line3 = "Produttore: [" + NumberText(p.aCODFOR) + "] " + Trim(p.aDESFOR);

    OwnHandle own(kMovementsTable);
    Handle* h = own.get();
    if (!h) return false;
    // Per producer in date order (tag 1); per location in location then date order (tag 9).
    h->SetOrder(byProducer ? kTagByDate : kTagByLocation);
    const bool period = p.nPER == 2;
    const Date from = p.aINIZ, to = p.aFINE;
    const double code = p.aCODFOR;
    if (byProducer)
        h->SetFilter([period, from, to, code](const Handle& r) {
            // The code must match exactly, and both ends of the period are included.
            if (r.Get("CODFOR").Number() != code) return false;
            if (!period) return true;
            const Date d = r.Get("DATAREG").AsDate();
            return d >= from && d <= to;
        });
    else if (period)
        h->SetFilter([from, to](const Handle& r) {
            const Date d = r.Get("DATAREG").AsDate();
            return d >= from && d <= to;
        });
    // GoTop after setting the filter, so the first row is the first record that passes it.
    h->GoTop();

    HandleRows rows(*h);
    auto rep = Begin({CFG_RAG(std::filesystem::current_path()), line2, line3}, base, target);
    Column({"Data Reg."}, {DateField(*h, "DATAREG")}, 8, false);
    Column({"DATI"}, {Field(*h, "DATI")}, 6, true);
    Column({"RESI"}, {Field(*h, "RESI")}, 6, true);
    Column({"Locazione"}, {Field(*h, "LOCAZIO")}, 18, false);
    Column({"Numeri"}, {Field(*h, "NUMERI")}, 27, false);
    Column({"Molitura del"}, {DateField(*h, "DATAMOLE")}, 8, false);
    EndReport();
    rep->oTable = &rows;
    ReleaseBeforePreview(*rep, rows);
    // On the line of the grand totals, after the last row.
    rep->bPostEnd = [](TReport& r) {
        if (r.aColumns.size() < 4) return;
        // Columns 1 and 2 are DATI and RESI, so 40 lent and 25 returned over the printed rows give
        // 15. BackLine(1) puts the line back onto the grand totals; fewer than four columns print
        // nothing.
        const double left = r.aColumns[1]->nTotal - r.aColumns[2]->nTotal;
        r.BackLine(1);
        r.Say(4, Value(std::string(18, ' ') + "Bruvano da Restituire: " + ReportTransform(Value(left), NumberMask())));
    };
    rep->Activate();
    // oTable points at the local rows, so it is cleared before rows goes out of scope.
    rep->oTable = nullptr;
    return true;
}

}  // namespace

std::optional<std::vector<ProducerSums>> SumsByProducer(ProgressMeter* meter) {
    std::vector<ProducerSums> rows;
    {
        OwnHandle own(kMovementsTable);
        Handle* h = own.get();
        if (!h) return std::nullopt;
        h->SetOrder(kTagByDate);
        Handle::ReadSection section(*h);
        for (h->GoTop(); !h->Eof(); h->Skip(1)) {
            const double code = h->Get("CODFOR").Number();
            // Producers are matched by exact code; the first movement in date order supplies name,
            // street, town and phone, and later ones only add to the sums.
            auto it = std::find_if(rows.begin(), rows.end(), [code](const ProducerSums& r) { return r.code == code; });
            if (it == rows.end()) {
                rows.push_back({code, h->Get("DESFOR").Text(), h->Get("VIA").Text(), h->Get("CITTA").Text(),
                                h->Get("DATI").Number(), h->Get("RESI").Number(), 0, h->Get("TELEFONO").Text()});
            } else {
                it->lent += h->Get("DATI").Number();
                it->returned += h->Get("RESI").Number();
            }
        }
    }
    // The handle has closed at the end of the block, before the differences and the sort.
    if (meter) meter->Set(200.0 / 3);
    for (auto& r : rows) r.difference = r.lent - r.returned;
    // stable_sort keeps producers with equal names in the order of their first movement.
    std::stable_sort(rows.begin(), rows.end(), [](const ProducerSums& a, const ProducerSums& b) {
        return CollateCompare(a.name, b.name) < 0;
    });
    return rows;
}

PeriodChoice DefaultPeriod(Date today) {
    PeriodChoice p;
    // A today in year Y gives 1 January to 31 December of Y-1; nPER stays 1, so the period is only
    // offered.
    const int year = today.Year() - 1;
    p.aINIZ = Date::FromYmd(year, 1, 1);
    p.aFINE = Date::FromYmd(year, 12, 31);
    return p;
}

bool RIEP_REST(const ReportTarget& target) { return GroupingSummary(true, target); }
bool RIEP_BRV(const ReportTarget& target) { return GroupingSummary(false, target); }
bool RIEP2_PRD(const PeriodChoice& p, const ReportTarget& target) { return MovementSummary(p, true, target); }
bool RIEP2_LOC(const PeriodChoice& p, const ReportTarget& target) { return MovementSummary(p, false, target); }

bool SIT_MOL(const ReportTarget& target) {
    OwnHandle own(kMovementsTable);
    Handle* h = own.get();
    if (!h) return false;
    h->SetOrder(kTagByDate);
    // The filter limits the rows to movements that wait to be milled, in tag 1 order.
    h->SetFilter(WaitsForMilling);
    h->GoTop();

    HandleRows rows(*h);
    auto rep = Begin({CFG_RAG(std::filesystem::current_path()), kSituationTitle}, kSituationTitle, target);
    Column({"Data Reg."}, {DateField(*h, "DATAREG")}, 8, false);
    Column({"Produttore"}, {Field(*h, "DESFOR")}, 25, false);
    Column({"Telefono"}, {Field(*h, "TELEFONO")}, 18, false);
    // Eight characters: seven do not hold the title "N.Bruvano", whose "N" the clip took.
    Column({"N.Bruvano"}, {Field(*h, "RESI")}, 8, true);
    Column({"Locazione"}, {Field(*h, "LOCAZIO")}, 18, false);
    Column({"Numeri"}, {Field(*h, "NUMERI")}, 30, false);
    EndReport();
    rep->oTable = &rows;
    ReleaseBeforePreview(*rep, rows);
    rep->Activate();
    rep->oTable = nullptr;
    return true;
}

}  // namespace bruvano
