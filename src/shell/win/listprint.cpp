#include "shell/win/listprint.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "gui/picture.h"
#include "gui/text.h"
#include "reporting/commands.h"
#include "shell/win/listkit_win.h"
#include "table/date.h"
#include "table/strings.h"
#include "table/table.h"

namespace bruvano {

std::string BrowseCell(const std::vector<Value>& row, int n) {
    if (n < 1 || n > static_cast<int>(row.size())) return {};
    const Value& v = row[n - 1];
    if (v.IsText()) return v.Text();
    if (v.IsNumber()) {
        char buf[32];
        snprintf(buf, sizeof buf, "%g", v.Number());
        return buf;
    }
    if (v.IsDate()) return v.AsDate().Format();
    return {};
}

std::string GENLOCAL(const std::vector<std::string>& headers, int n) {
    return n >= 1 && n <= static_cast<int>(headers.size()) ? headers[static_cast<size_t>(n - 1)] : "  ";
}

std::function<std::string(const std::vector<Value>& row)> GENBLOCK(int n) {
    return [n](const std::vector<Value>& row) { return BrowseCell(row, n); };
}

ListPrintColumn BrowseColumn(std::string title, int n, int width, std::string align) {
    return {std::move(title), width, std::move(align), GENBLOCK(n), ""};
}

ListPrintColumn BrowseNumberColumn(std::string title, int n, int width, std::string mask) {
    return {std::move(title), width, "RIGHT", GENBLOCK(n), std::move(mask)};
}

namespace {

// The rows are read in stretches of read sections, as the program's reports read theirs:
// the header once a stretch, not at every row. None is held once the rows end, nor while
// the preview shows; and none outlives the browse's table (the list window may close while
// its preview stays), which is why each move is given the table the browse has now.
//
// The preview makes its pages while the list stays usable: between its steps the user may
// move the browse on the same handle, so a step first goes back to the row the walk had
// reached.
class ListWalk {
public:
    void Before(Handle* h) {
        if (h != table_) {
            walk_.reset();
            at_ = 0;
        }
        table_ = h;
        if (!h) return;
        if (!walk_) walk_.emplace(*h);
        walk_->Before();
        if (at_ && h->RecNo() != at_) h->Goto(at_);
    }
    void After(Handle* h) { at_ = h && !h->Eof() ? h->RecNo() : 0; }
    // The print itself moves the browse (back to the first row): nothing to go back to.
    void Forget() { at_ = 0; }
    void Release() {
        if (walk_) walk_->Release();
    }

private:
    Handle* table_ = nullptr;
    uint32_t at_ = 0;
    std::optional<Handle::PacedReadSection> walk_;
};

}  // namespace

void PrintList(ListDescriptor& d, bool preview, const std::vector<ListPrintColumn>& columns,
               const std::string& company, const ListPrintForm& form) {
    auto brw = BrowseOf(d);
    if (!brw) return;
    const uint32_t remembered = brw->Table() ? brw->Table()->RecNo() : 0;
    std::string title;
    if (auto owner = brw->Parent()) title = owner->GetText();
    const std::string today = Date::Today().Format();

    brw->GoTop();
    // The row is read once per printed line: every column prints from the same reading.
    auto row = std::make_shared<std::vector<Value>>();
    auto read = [brw, row] { *row = brw->bLine ? brw->bLine(*brw) : std::vector<Value>{}; };
    read();
    auto self = std::make_shared<TReport*>(nullptr);
    auto page = [self] {
        char text[16];
        snprintf(text, sizeof text, "%3d", *self ? (*self)->nPage : 0);
        return std::string(text);
    };
    std::vector<TextFn> head, foot;
    if (form.pageInHeader) {
        head = {[today, page] { return "Data: " + today + "  -  Pag. " + page(); }};
    } else {
        head = {[today] { return "Data: " + today; }};
        foot = {[page] { return "Pag. " + page(); }};
    }
    const std::string name = form.name.empty() ? title : form.name;
    auto rep = RPTBEGIN({[company] { return company; }, [title] { return title; }}, head, foot, {}, {}, false, "",
                        "", !preview, preview, "", nullptr, name, "", form.pageInHeader ? "RIGHT" : "LEFT",
                        form.pageInHeader ? "" : "RIGHT");
    if (!rep) return;
    *self = rep.get();
    for (const auto& c : columns) {
        auto fn = c.text;
        DataFn data = [fn, row] { return Value(fn(*row)); };
        std::vector<std::string> pictures;
        if (!c.mask.empty()) {
            // The number the browse showed, which its picture prints as the browse showed it.
            data = [fn, row, mask = c.mask] {
                const std::string shown = fn(*row);
                if (const std::optional<double> n = NumberShownBy(shown, mask)) return Value(*n);
                return IsBlank(shown) ? Value() : Value(shown);
            };
            pictures = {c.mask};
        }
        RPTADDCOLUMN({[t = c.title] { return t; }}, 0, {data}, c.width, pictures, {}, false, {}, c.align, false,
                     true);
    }
    RPTEND();
    rep->lJoin = true;
    rep->lSeparator = true;
    rep->lPageTotal = false;
    // The report may outlive this call (the preview keeps it for the export).
    auto moved = std::make_shared<bool>(brw->HasRows());
    auto walk = std::make_shared<ListWalk>();
    rep->bSkip = [brw, read, moved, walk](int n) {
        walk->Before(brw->Table());
        const long m = brw->Skip(n);
        walk->After(m ? brw->Table() : nullptr);
        *moved = m != 0;
        if (*moved) {
            read();
        } else {
            walk->Release();
        }
        return static_cast<int>(m);
    };
    rep->bPause = [walk](TReport&) { walk->Release(); };
    rep->bPreview = [walk, show = rep->bPreview](std::shared_ptr<ReportDevice> device) {
        walk->Release();
        if (show) show(std::move(device));
    };
    // The spreadsheet export plays the report again from the preview: back to the first row.
    rep->bPreInit = [brw, read, moved, walk](TReport&) {
        walk->Forget();
        brw->GoTop();
        *moved = brw->HasRows();
        read();
    };
    rep->Activate({}, [moved] { return *moved; });
    walk->Release();
    // The preview's wait serves every window: the list may have been closed meanwhile, and
    // its table with it. Only the browse knows whether it still has one.
    if (Handle* h = brw->Table(); h && remembered) h->Goto(remembered);
    brw->Refresh();
}

}  // namespace bruvano
