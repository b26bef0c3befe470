#include "shell/tables.h"

#include <chrono>
#include <exception>
#include <functional>

#include "gui/msgbox.h"
#include "shell/errorsys.h"
#include "table/strings.h"

namespace bruvano {
namespace {

constexpr auto kRetryFor = std::chrono::seconds(5);
constexpr auto kRetryEvery = std::chrono::milliseconds(100);

}  // namespace

bool RetryFor5Seconds(const std::function<bool()>& attempt) {
    ShellUi& ui = Ui();
    const auto start = ui.Now();
    for (;;) {
        if (attempt()) return true;
        if (ui.Now() - start > kRetryFor) return false;
        ui.Wait(kRetryEvery);
    }
}

std::string OpenBusyText(std::string_view file) {
    return "L'Archivio " + std::string(file) + " \xE8 occupato da un altro utente !";
}

std::string HandleName(std::string_view file, int slot) {
    size_t cut = file.find_last_of("\\/");
    std::string_view base = cut == std::string_view::npos ? file : file.substr(cut + 1);
    return std::string(base.substr(0, 3)) + "_" + std::to_string(slot);
}

namespace {
// How an open failure other than a busy table is met: thrown to the caller, or first handed
// to the run-time error handler (when one is installed), whose retry opens again and whose
// default leaves the table closed, as a busy one would be.
enum class OpenFailure { Throw, Handler };

bool OpenOnce(const std::function<bool()>& open, OpenFailure failure) {
    for (;;) {
        try {
            return open();
        } catch (const TableError& e) {
            if (failure == OpenFailure::Throw || !gui::HasErrorHandler()) throw;
            const Value answer = gui::RaiseError(TableErrorObject(e, true, true));
            if (!(answer.IsLogical() && answer.Logical())) return false;
        }
    }
}

std::string OpenWithRetry(std::string_view file, bool exclusive, bool withoutIndex,
                          OpenFailure failure = OpenFailure::Handler) {
    const int slot = Tables::FreeSlot();
    const std::string name = HandleName(file, slot);
    auto open = [&] {
        return OpenOnce([&] { return Tables::Open(file, name, exclusive, slot, withoutIndex) != nullptr; }, failure);
    };
    if (!open() && Tables::NetErr()) {
        if (gui::MSGRETRYCANCEL(OpenBusyText(file), std::string(kOpenBusyTitle))) RetryFor5Seconds(open);
    }
    return name;
}
}  // namespace

std::string APRI_DB(std::string_view file, int mode) { return OpenWithRetry(file, mode == kModeExclusive, false); }

std::string OpenForIndexRebuild(std::string_view file) { return OpenWithRetry(file, true, true); }

namespace {
// The handle name, or "" when the open failed with an error the caller takes as unopened.
std::string OpenOwn(std::string_view file, OwnHandle::Failing unopened) {
    if (unopened == OwnHandle::Failing::Busy) return APRI_DB(file);
    try {
        return OpenWithRetry(file, false, false, OpenFailure::Throw);
    } catch (const TableError&) {
        return {};
    }
}
}  // namespace

OwnHandle::OwnHandle(std::string_view file, Failing unopened)
    : before_(Tables::Current()),
      beforeAlias_(before_ ? before_->Alias() : std::string()),
      alias_(OpenOwn(file, unopened)),
      h_(alias_.empty() ? nullptr : OpenedTable(alias_)),
      unwinding_(std::uncaught_exceptions()) {}

OwnHandle::~OwnHandle() noexcept(false) {
    std::exception_ptr err;
    if (h_) {
        try {
            h_->Close();
        } catch (...) {
            err = std::current_exception();
        }
    }
    if (before_ && Tables::Find(beforeAlias_) == before_) Tables::Select(before_);
    if (err && std::uncaught_exceptions() == unwinding_) std::rethrow_exception(err);
}

namespace {
// A deleted blank record that someone holds: another workstation's append, not written yet.
// One that nobody holds was left by an appender that died.
bool PendingAppend(Handle& h, std::string_view field) {
    if (!h.Deleted() || !IsBlank(h.GetRaw(field))) return false;
    if (!h.Lock()) return true;
    h.Unlock();
    return false;
}
}  // namespace

std::optional<bool> CodeTakenBefore(std::string_view file, std::string_view field, double code, uint32_t recno) {
    OwnHandle h(file);
    if (!h) return std::nullopt;
    h->SetOrder(0);
    // One pass that no other write cuts into; the appends still to be written are waited for
    // after it, since the section would hold up their commits.
    std::vector<uint32_t> pending;
    {
        Handle::ReadSection walk(*h);
        for (uint32_t r = 1; r < recno && h->Goto(r); ++r) {
            if (!h->Deleted()) {
                if (h->Get(field).Number() == code) return true;
            } else if (IsBlank(h->GetRaw(field))) {
                pending.push_back(r);
            }
        }
    }
    for (uint32_t r : pending) {
        h->Goto(r);
        if (PendingAppend(*h, field))
            RetryFor5Seconds([&] {
                h->Goto(r);
                return !PendingAppend(*h, field);
            });
        if (!h->Deleted() && h->Get(field).Number() == code) return true;
    }
    return false;
}

bool R_LOCK(Handle& h) {
    if (h.Lock()) return true;
    if (!gui::MSGRETRYCANCEL(kLockBusyText, std::string(kLockBusyTitle))) return false;
    return RetryFor5Seconds([&] { return h.Lock(); });
}

std::optional<std::string> ReadMemoOrDefault(const Handle& h, std::string_view field) {
    for (;;) {
        try {
            return h.Get(field).Text();
        } catch (const TableError& e) {
            const Value answer = gui::RaiseError(TableErrorObject(e, true, true));
            if (!(answer.IsLogical() && answer.Logical())) return std::nullopt;
        }
    }
}

std::unique_ptr<NoticeWindow> BOXMSG(const std::string& title, const std::string& line1, const std::string& line2,
                                     const std::string& line3, const std::string& line4) {
    std::vector<std::string> lines{line1, line2, line3, line4};
    while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    return Ui().OpenNotice(title, lines);
}

}  // namespace bruvano
