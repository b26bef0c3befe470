#include "shell/recordsave.h"

#include "gui/msgbox.h"
#include "shell/settings.h"
#include "shell/tables.h"

namespace bruvano {

namespace {

// A commit the table refuses (a full disk) has dropped its changes: the record it holds is let
// go, or other workstations could not change it until this handle's next save.
void CommitOrLetGo(Handle& h) {
    try {
        h.Commit();
    } catch (...) {
        try {
            h.Unlock();
        } catch (...) {
            // the refusal is what the user is told
        }
        throw;
    }
}

}  // namespace

bool SaveRecord(int mode, ListDescriptor& d, const RecordSave& s) {
    Handle* h = d.Table();
    if (!h || mode < kModeNew || mode > kModeDelete) return false;
    auto settleList = [&d] {
        if (d.oBrw) {
            d.oBrw->UpStable();
            d.oBrw->Refresh();
        }
    };
    if (mode == kModeNew) {
        if (s.mayAppend && !s.mayAppend()) return false;
        // After a failed append the current record is someone else's.
        if (!h->Append()) {
            gui::MSGALERT(kAppendBusy, Prg().PRG_TIT);
            return false;
        }
        if (s.write) s.write(*h);
        if (s.appended) {
            CommitOrLetGo(*h);
            s.appended(*h);
        }
    } else {
        if (h->Eof() || !R_LOCK(*h)) return false;
        // The lock read the record anew: another workstation may have deleted it.
        if (h->Deleted()) {
            h->Unlock();
            gui::MSGALERT(s.goneText, Prg().PRG_TIT);
            settleList();
            return false;
        }
        if (mode == kModeDelete)
            h->Delete();
        else if (s.write)
            s.write(*h);
    }
    CommitOrLetGo(*h);
    h->Unlock();
    settleList();
    switch (mode) {
        case kModeNew: gui::MSGINFO(s.savedText, Prg().PRG_TIT); break;
        case kModeChange: gui::MSGINFO(kChangesSaved, Prg().PRG_TIT); break;
        default: gui::MSGINFO(s.deletedText, Prg().PRG_TIT); break;
    }
    return true;
}

}  // namespace bruvano
