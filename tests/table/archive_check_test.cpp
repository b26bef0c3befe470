// The archive check (pack, memo file and index made anew) stopped by a kill at each of its
// changing calls, by a power cut, by a full disk, and raced by other workstations saving: every
// committed movement is there exactly once afterwards, with its own note.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "table/os.h"
#include "table/strings.h"
#include "table_fixture.h"

namespace bruvano::test {
namespace {

namespace fs = std::filesystem;

// The extensions of a table's files, side files included.
const char* const kExtensions[] = {"DBF", "FPT", "CDX", "PAK", "PAM", "PAN", "CDN"};

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The OS table of a process running the check. Once armed it counts the changing calls
// (writes, cuts, creations, removals, renames) and is killed before the one numbered dieAt;
// or it counts the barriers (syncs, removals, renames: the points after which order matters)
// and, before the one numbered imagesAt, writes what a power cut there could leave and is
// killed. It is the disk of these tests, so it syncs nothing for real: a kill loses nothing
// the system holds, and the power cuts are its own.
struct Op {
    bool cut = false;
    uint64_t off = 0;
    std::string data;
};
struct Stop {
    bool armed = false;
    int dieAt = -1, calls = 0;
    std::string kinds;    // per changing call: 'i' a write of the new index's pages, '.' any other
    int imagesAt = -1, barriers = 0;
    std::string images;   // the folder for them
    bool noRoom = false;  // the pack's side files find the disk full
    std::map<OsFile*, std::string> paths;
    // What each file surely holds since the process touched it, the writes made since its last
    // sync, and the files removed.
    std::map<std::string, std::string> synced;
    std::map<std::string, std::vector<Op>> since;
    std::set<std::string> gone;
} g_stop;

void Apply(std::string& s, const Op& op) {
    if (op.cut) {
        s.resize(op.off);
    } else {
        if (s.size() < op.off + op.data.size()) s.resize(op.off + op.data.size(), '\0');
        s.replace(op.off, op.data.size(), op.data);
    }
}
void Track(const std::string& p, bool created) {
    g_stop.gone.erase(p);
    if (created) {
        g_stop.synced[p].clear();
        g_stop.since[p].clear();
    } else if (!g_stop.synced.count(p) && fs::is_regular_file(p)) {
        g_stop.synced[p] = FileBytes(p);
    }
}
// The folder as a power cut now could leave it, one image a way: every write since the last
// syncs kept ("all"), none kept ("none"), and each one alone lost (its number): of a file with
// many, the first three and the last three (those between are pages of a new index alike).
void WriteImages(const std::string& dir) {
    std::vector<std::pair<std::string, size_t>> pending;
    for (const auto& [p, ops] : g_stop.since)
        for (size_t i = 0; i < ops.size(); ++i)
            if (i < 3 || i + 3 >= ops.size()) pending.push_back({p, i});
    std::vector<std::string> ways = {"all", "none"};
    for (size_t w = 0; w < pending.size(); ++w) ways.push_back(std::to_string(w));
    for (const std::string& way : ways) {
        const fs::path out = fs::path(g_stop.images) / way;
        fs::create_directories(out);
        for (const char* ext : kExtensions) {
            const std::string p = dir + "/BRUVANO." + ext;
            if (g_stop.gone.count(p) || (!g_stop.synced.count(p) && !fs::exists(p))) continue;
            std::string s = g_stop.synced.count(p) ? g_stop.synced[p] : FileBytes(p);
            const auto& ops = g_stop.since[p];
            for (size_t i = 0; i < ops.size(); ++i) {
                const bool lost = way == "none" || (way != "all" && pending[std::stoul(way)] == std::make_pair(p, i));
                if (!lost) Apply(s, ops[i]);
            }
            PutFileBytes((out / fs::path(p).filename()).string(), s);
        }
    }
}
void Changing(bool indexPage = false) {
    if (!g_stop.armed) return;
    if (g_stop.calls++ == g_stop.dieAt) raise(SIGKILL);
    g_stop.kinds += indexPage ? 'i' : '.';
}
void Barrier() {
    if (!g_stop.armed) return;
    if (g_stop.barriers++ == g_stop.imagesAt) {
        WriteImages(fs::path(g_stop.paths.begin()->second).parent_path().string());
        raise(SIGKILL);
    }
}
// The order of the movements by producer and date, which a producer's balance walks.
constexpr int kByProducer = 6;

bool SideFile(const std::string& p) { return EndsWith(p, ".PAK") || EndsWith(p, ".PAM") || EndsWith(p, ".PAN"); }

// Whether a table's bytes carry the mark of a committed pack (its header's bytes 20-23).
bool PackMarked(const std::string& dbf) { return dbf.size() >= 24 && dbf.compare(20, 4, "PACK") == 0; }
// Where a table ends by its header: its records as counted, and the end mark.
uint64_t EndByTheCount(const std::string& dbf) {
    const auto b = [&](size_t i) { return uint64_t(uint8_t(dbf[i])); };
    const uint64_t count = b(4) | b(5) << 8 | b(6) << 16 | b(7) << 24;
    return (b(8) | b(9) << 8) + count * (b(10) | b(11) << 8) + 1;
}

int SOpen(const char* path, bool create, OsFile** out) {
    if (create) Changing();
    const int rc = OsPlatform().open(path, create, out);
    if (!rc) {
        g_stop.paths[*out] = path;
        Track(path, create);
    }
    return rc;
}
int SWrite(OsFile* f, uint64_t off, const void* buf, size_t n) {
    const std::string& p = g_stop.paths[f];
    Changing(EndsWith(p, ".CDN"));
    if (g_stop.noRoom && SideFile(p)) return ENOSPC;
    g_stop.since[p].push_back({false, off, std::string(static_cast<const char*>(buf), n)});
    return OsPlatform().write(f, off, buf, n);
}
int STruncate(OsFile* f, uint64_t size) {
    Changing();
    g_stop.since[g_stop.paths[f]].push_back({true, size, {}});
    return OsPlatform().truncate(f, size);
}
int SSync(OsFile* f) {
    Barrier();
    const std::string& p = g_stop.paths[f];
    for (const Op& op : g_stop.since[p]) Apply(g_stop.synced[p], op);
    g_stop.since[p].clear();
    return 0;
}
int SClose(OsFile* f) {
    g_stop.paths.erase(f);
    return OsPlatform().close(f);
}
int SRemove(const char* path) {
    Changing();
    Barrier();
    g_stop.synced.erase(path);
    g_stop.since.erase(path);
    g_stop.gone.insert(path);
    return ::unlink(path) == 0 ? 0 : errno;
}
int SRename(const char* from, const char* to) {
    Changing();
    Barrier();
    Track(from, false);
    g_stop.synced[to] = g_stop.synced[from];
    g_stop.since[to] = g_stop.since[from];
    g_stop.synced.erase(from);
    g_stop.since.erase(from);
    g_stop.gone.insert(from);
    g_stop.gone.erase(to);
    return ::rename(from, to) == 0 ? 0 : errno;
}

// Movement i's note: some none, some long (a block and more), each naming its movement.
std::string NoteOf(int i) {
    if (i % 4 == 0) return "";
    return "nota " + std::to_string(i) + " " + std::string(static_cast<size_t>(i * 37 % 460), char('a' + i % 26));
}

class ArchiveCheck : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        g_stop = Stop();
        api_ = OsPlatform();
        api_.open = SOpen;
        api_.write = SWrite;
        api_.truncate = STruncate;
        api_.sync = SSync;
        api_.close = SClose;
        api_.remove = SRemove;
        api_.rename = SRename;
        OsInstall(&api_);
        for (auto [name, key] : MovementTags()) tags_.push_back({name, key});
    }
    void TearDown() override {
        TableTest::TearDown();
        OsInstall(nullptr);
        Tables::SetWriteWait(20000);
    }
    std::string Table() const { return Path("BRUVANO"); }

    static void Put(Handle* h, int i) {
        h->Put("CODFOR", Value(i));
        h->Put("DESFOR", Value("PRODUTTORE " + std::to_string(i)));
        h->Put("DATAREG", Value(Date::FromYmd(2024, 10, 1 + i % 28)));
        h->Put("LOCAZIO", Value("L" + std::to_string(i % 7)));
        h->Put("DATI", Value(i % 9 + 1));
        h->Put("NOTE", Value(NoteOf(i)));
    }
    // n movements with their index; some notes written twice (the first copy left behind in the
    // memo file), and the movements `gone` deleted. The codes left.
    std::set<int> Build(int n, const std::set<int>& gone) {
        Tables::Create(Table(), MovementFields());
        Handle* h = Tables::Open(Table(), "BRU_1", true);
        h->MakeIndex(tags_);
        for (int i = 1; i <= n; ++i) {
            h->Append();
            Put(h, i);
            h->Commit();
        }
        std::set<int> live;
        for (int i = 1; i <= n; ++i) {
            h->Goto(static_cast<uint32_t>(i));
            if (gone.count(i)) {
                h->Delete();
            } else {
                live.insert(i);
                if (i % 11 == 1) h->Put("NOTE", Value(NoteOf(i)));
            }
        }
        h->Close();
        return live;
    }
    // The check as the archive routines run it.
    void Check() {
        Handle* h = Tables::Open(Table(), "CHK_1", true, 0, true);
        ASSERT_NE(h, nullptr);
        h->Pack(tags_);
        h->Close();
    }
    // Every movement read in record order, as a list or a report would find it: each must carry
    // its own note, each code must be there once. The codes.
    std::multiset<int> Movements() {
        std::multiset<int> codes;
        Handle* h = Tables::Open(Table(), "RD_1", false);
        EXPECT_NE(h, nullptr);
        if (!h) return codes;
        for (h->GoTop(); !h->Eof(); h->Skip()) {
            const int i = static_cast<int>(h->Get("CODFOR").Number());
            EXPECT_EQ(Trim(h->Get("DESFOR").Text()), "PRODUTTORE " + std::to_string(i));
            try {
                EXPECT_EQ(h->Get("NOTE").Text(), NoteOf(i)) << "movement " << i;
            } catch (const TableError& e) {
                ADD_FAILURE() << "movement " << i << ": " << e.what();
            }
            codes.insert(i);
        }
        h->Close();
        return codes;
    }
    static std::multiset<int> Once(const std::set<int>& s) { return {s.begin(), s.end()}; }
    // What a workstation's lists, seeks and balances find through its handle: the index whole,
    // the walk by producer giving every movement once in its order, and for each code and the
    // codes beside it (the deleted ones among them) a seek by producer, as F2's balance seeks,
    // finding the producer's movement exactly when he has one, whose bins lent are his balance.
    void ExpectWorkingIndex(Handle* h, const std::set<int>& codes) {
        ASSERT_EQ(h->TagCount(), 9) << "worked on without its index";
        ASSERT_TRUE(h->SetOrder(kByProducer));
        std::vector<int> walked;
        for (h->GoTop(); !h->Eof(); h->Skip()) walked.push_back(static_cast<int>(h->Get("CODFOR").Number()));
        EXPECT_EQ(walked, std::vector<int>(codes.begin(), codes.end()));
        std::set<int> probes;
        for (int c : codes) probes.insert({c - 1, c, c + 1});
        for (int i : probes) {
            char key[8];
            snprintf(key, sizeof key, "%5d", i);
            h->Seek(Value(std::string(key)));
            double balance = 0;
            for (; !h->Eof() && h->Get("CODFOR").Number() == i; h->Skip())
                balance += h->Get("DATI").Number() - h->Get("RESI").Number();
            EXPECT_EQ(balance, codes.count(i) ? i % 9 + 1 : 0) << "the balance of producer " << i;
        }
    }
    // The index as an open finds it (the first open finishing a pack that reached its commit):
    // every tag and sound, the old index or the new one, never none and never part of one.
    void ExpectIndexWhole() {
        Handle* h = Tables::Open(Table(), "RD_1", false);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->TagCount(), 9);
        const IntegrityReport r = h->CheckIntegrity();
        EXPECT_TRUE(r.ok) << (r.problems.empty() ? "" : r.problems.front());
        h->Close();
    }
    // After a whole check: every tag there, the index sound, no side file left.
    void ExpectCheckedWhole() {
        Handle* h = Tables::Open(Table(), "RD_1", false);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->TagCount(), 9);
        const IntegrityReport r = h->CheckIntegrity();
        EXPECT_TRUE(r.ok) << (r.problems.empty() ? "" : r.problems.front());
        h->Close();
        for (const char* ext : {"PAK", "PAM", "PAN", "CDN"}) EXPECT_FALSE(fs::exists(Table() + "." + ext)) << ext;
    }

    // The table's files, as they are, and put back (the side files too).
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> f;
        for (const char* ext : kExtensions)
            if (fs::exists(Table() + "." + ext)) f[ext] = FileBytes(Table() + "." + ext);
        return f;
    }
    void PutBack(const std::map<std::string, std::string>& files) const {
        for (const char* ext : kExtensions) fs::remove(Table() + "." + ext);
        for (const auto& [ext, bytes] : files) PutFileBytes(Table() + "." + ext, bytes);
    }
    void PutBackFrom(const fs::path& dir) const {
        for (const char* ext : kExtensions) fs::remove(Table() + "." + ext);
        for (const auto& e : fs::directory_iterator(dir)) fs::copy_file(e.path(), dir_ / e.path().filename());
    }

    // body run in a child process: 0 when it returned true, 1 when false or thrown, 100 + the
    // signal that ended it.
    static pid_t Start(const std::function<bool()>& body) {
        const pid_t pid = fork();
        if (pid == 0) {
            bool ok = false;
            try {
                ok = body();
            } catch (const std::exception& e) {
                fprintf(stderr, "child: %s\n", e.what());
            }
            _exit(ok ? 0 : 1);
        }
        return pid;
    }
    static int Wait(pid_t pid) {
        int st = 0;
        waitpid(pid, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : 100 + WTERMSIG(st);
    }
    // The check in a child, killed before its changing call dieAt, or at its barrier imagesAt
    // after writing the images of a power cut there (-1: not at all); a check that ran through
    // writes how many changing calls and barriers it made.
    int CheckInChild(int dieAt, int imagesAt = -1, const std::string& images = "") {
        return Wait(Start([&] {
            // What this process's disk holds is learnt afresh: the parent's checks ran on it too.
            g_stop.synced.clear();
            g_stop.since.clear();
            g_stop.gone.clear();
            g_stop.dieAt = dieAt;
            g_stop.imagesAt = imagesAt;
            g_stop.images = images;
            g_stop.armed = true;
            Check();
            g_stop.armed = false;
            PutFileBytes(Path("calls"), std::to_string(g_stop.calls) + " " + std::to_string(g_stop.barriers));
            PutFileBytes(Path("kinds"), g_stop.kinds);
            return !::testing::Test::HasFailure();
        }));
    }
    int CallsOfAWholeCheck() { return std::stoi(FileBytes(Path("calls"))); }
    // The changing calls of a whole check worth a stop: all, except that of a run of writes of
    // the new index's pages (a stop anywhere there leaves the same: the old index or none) only
    // every fourth and the last.
    std::vector<int> CutsOfAWholeCheck() {
        const std::string kinds = FileBytes(Path("kinds"));
        std::vector<int> cuts;
        for (size_t k = 0, run = 0; k < kinds.size(); ++k) {
            run = kinds[k] == 'i' ? run + 1 : 0;
            const bool lastOfRun = k + 1 == kinds.size() || kinds[k + 1] != 'i';
            if (run == 0 || run % 4 == 1 || lastOfRun) cuts.push_back(static_cast<int>(k));
        }
        return cuts;
    }
    // The files as a check killed after its commit leaves them while its new index still
    // stands beside the table (the last such stop, counted back from the end).
    std::map<std::string, std::string> KilledAfterTheCommit() {
        const auto before = Files();
        EXPECT_EQ(CheckInChild(-1), 0);
        for (int k = CallsOfAWholeCheck() - 1; k >= 0; --k) {
            PutBack(before);
            EXPECT_EQ(CheckInChild(k), 100 + SIGKILL);
            const auto killed = Files();
            if (PackMarked(killed.at("DBF")) && killed.count("CDN")) return killed;
        }
        ADD_FAILURE() << "no stop leaves the new index beside a committed pack";
        return before;
    }
    int BarriersOfAWholeCheck() {
        std::stringstream s(FileBytes(Path("calls")));
        int calls = 0, barriers = 0;
        s >> calls >> barriers;
        return barriers;
    }

    OsApi api_;
    std::vector<std::pair<std::string, std::string>> tags_;
};

// The check killed before each of its changing calls, each stop followed by the three ways
// back: the restart's check; another workstation going on (its open finishes what the check
// left, and its lists, seeks and balances are right before and after it saves), then the
// check; and the check again on a disk with no room for the side files, which either finishes
// the work or refuses it without changing anything.
TEST_F(ArchiveCheck, KilledAtEveryChangingCallThenEachWayBack) {
    const std::set<int> live = Build(200, {2, 5, 40, 41, 150, 199});
    const auto before = Files();
    ASSERT_EQ(CheckInChild(-1), 0);
    EXPECT_EQ(Movements(), Once(live));
    const int n = CallsOfAWholeCheck();
    const std::vector<int> cuts = CutsOfAWholeCheck();
    ASSERT_GE(cuts.size(), 20u);
    RecordProperty("changing calls", n);
    RecordProperty("cuts", static_cast<int>(cuts.size()));
    int refusedForRoom = 0;
    for (int k : cuts) {
        SCOPED_TRACE("killed before changing call " + std::to_string(k) + " of " + std::to_string(n));
        PutBack(before);
        ASSERT_EQ(CheckInChild(k), 100 + SIGKILL);
        const auto killed = Files();
        // Without the mark nobody finishes anything: a reader that reads up to the end mark
        // must find no record past the count.
        if (!PackMarked(killed.at("DBF"))) {
            EXPECT_EQ(killed.at("DBF").size(), EndByTheCount(killed.at("DBF")));
        }
        EXPECT_EQ(Movements(), Once(live)) << "opened as the check left it";
        ExpectIndexWhole();

        PutBack(killed);
        Check();
        EXPECT_EQ(Movements(), Once(live)) << "restart";
        ExpectCheckedWhole();

        PutBack(killed);
        std::set<int> saved = live;
        saved.insert(1000 + k);
        {
            // Its open finishes what the check left; this workstation then goes on with it.
            Handle* h = Tables::Open(Table(), "F2_1", false);
            ASSERT_NE(h, nullptr);
            ExpectWorkingIndex(h, live);
            ASSERT_TRUE(h->Append());
            Put(h, 1000 + k);
            h->Commit();
            ExpectWorkingIndex(h, saved);
            h->Close();
        }
        EXPECT_EQ(Movements(), Once(saved)) << "another workstation saved first";
        Check();
        EXPECT_EQ(Movements(), Once(saved)) << "another workstation saved first, then the check";
        ExpectCheckedWhole();

        PutBack(killed);
        g_stop.noRoom = true;
        try {
            Check();
        } catch (const TableError& e) {
            EXPECT_NE(std::string(e.what()).find("disco pieno"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("non è stato modificato"), std::string::npos) << e.what();
            ++refusedForRoom;
            Tables::CloseAll();
        }
        g_stop.noRoom = false;
        EXPECT_EQ(Movements(), Once(live)) << "no room for the side files";
    }
    RecordProperty("refused for room", refusedForRoom);
    EXPECT_GT(refusedForRoom, 0);  // stopped before its commit, the pack has everything to do again
    EXPECT_LT(refusedForRoom, static_cast<int>(cuts.size()));  // stopped after it, the open finishes the pack
}

// A power cut at any point of the check: at each point where order matters (a sync, a
// removal, a rename) the writes made since each file's last sync are all kept, all lost, or
// each one alone lost. Each image opens (the first open finishes a pack that reached its
// commit) with its index whole, reads every movement once with its own note, and is
// checked whole. (A copy of the folder as it stands at any point is what a kill leaves: the
// test above opens one at every changing call.)
TEST_F(ArchiveCheck, PowerCutImagesAtEveryBarrierOpenAndCheck) {
    const std::set<int> live = Build(200, {2, 5, 40, 41, 150, 199});
    const auto before = Files();
    ASSERT_EQ(CheckInChild(-1), 0);
    const int n = BarriersOfAWholeCheck();
    ASSERT_GE(n, 8);
    RecordProperty("barriers", n);
    const fs::path images = dir_ / "images";
    int tried = 0;
    for (int k = 0; k < n; ++k) {
        SCOPED_TRACE("power cut at barrier " + std::to_string(k) + " of " + std::to_string(n));
        fs::remove_all(images);
        PutBack(before);
        ASSERT_EQ(CheckInChild(-1, k, images.string()), 100 + SIGKILL);
        for (const auto& way : fs::directory_iterator(images)) {
            SCOPED_TRACE("writes since the syncs: " + way.path().filename().string());
            ++tried;
            PutBackFrom(way.path());
            const std::string dbf = FileBytes(Table() + ".DBF");
            if (!PackMarked(dbf)) {
                EXPECT_EQ(dbf.size(), EndByTheCount(dbf));
            }
            EXPECT_EQ(Movements(), Once(live));
            ExpectIndexWhole();
            Check();
            EXPECT_EQ(Movements(), Once(live));
            ExpectCheckedWhole();
        }
    }
    RecordProperty("images", tried);
}

// A power cut kept the header but not the last records (and cut one in half): every open but
// the check's refuses the table naming the check; the check keeps the whole records, counts
// them and says what it cut.
TEST_F(ArchiveCheck, AHeaderCountingPastTheFileIsMendedByTheCheck) {
    std::set<int> live = Build(40, {});
    std::string dbf = FileBytes(Table() + ".DBF");
    const size_t recLen = uint8_t(dbf[10]) | uint8_t(dbf[11]) << 8;
    dbf.resize(dbf.size() - 1 - 2 * recLen - recLen / 2);  // 37 records and a half
    PutFileBytes(Table() + ".DBF", dbf);
    for (int i = 38; i <= 40; ++i) live.erase(i);
    for (bool exclusive : {false, true}) {
        try {
            Tables::Open(Table(), "BRU_1", exclusive);
            ADD_FAILURE() << "opened";
        } catch (const TableError& e) {
            EXPECT_NE(std::string(e.what()).find("file troncato"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("eseguire la Verifica Archivi"), std::string::npos) << e.what();
        }
    }
    Handle* h = Tables::Open(Table(), "CHK_1", true, 0, true);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->Repairs().size(), 1u);
    EXPECT_NE(h->Repairs()[0].find("contava 40 record, il file ne conteneva 37 interi"), std::string::npos)
        << h->Repairs()[0];
    EXPECT_EQ(h->Pack(tags_), 37u);
    h->Close();
    EXPECT_EQ(Movements(), Once(live));
    ExpectCheckedWhole();
    EXPECT_EQ(fs::file_size(Table() + ".DBF"), dbf.size() - recLen / 2 + 1);
}

// A new index that is not the one the pack wrote whole (cut short by a copy, its last pages
// lost by the disk, or beside a side file of the version before, which recorded nothing of
// it): the open that finishes the pack removes it and leaves the old index unused, so that
// the table asks for the Verifica Archivi; the check makes the index anew, nothing lost.
TEST_F(ArchiveCheck, ANewIndexNotWholeIsNeverPutInPlace) {
    const std::set<int> live = Build(200, {2, 5, 40, 41, 150, 199});
    const std::string oldIndex = FileBytes(Table() + ".CDX");
    const auto killed = KilledAfterTheCommit();
    ASSERT_TRUE(killed.count("CDN") && killed.count("PAK"));
    const std::string& cdn = killed.at("CDN");
    auto cut = [&](double part) { return cdn.substr(0, static_cast<size_t>(cdn.size() * part) / 512 * 512); };
    std::string lost = cdn;
    lost.replace(lost.size() - 1024, 1024, 1024, '\0');
    // The side file as the version before wrote it: its header's sum over bytes 0-47 at 48.
    std::string before = killed.at("PAK");
    before.replace(0, 16, "BRUVANO PACK 02\n");
    uint32_t sum = 2166136261u;
    for (size_t i = 0; i < 48; ++i) sum = (sum ^ uint8_t(before[i])) * 16777619u;
    for (int i = 0; i < 16; ++i) before[48 + i] = i < 4 ? char(sum >> (8 * i)) : '\0';
    const struct {
        const char* what;
        const char* ext;
        std::string bytes;
    } cases[] = {{"new index cut to 90%", "CDN", cut(0.90)},
                 {"new index cut to 97%", "CDN", cut(0.97)},
                 {"new index cut to 99.5%", "CDN", cut(0.995)},
                 {"new index's last pages lost", "CDN", lost},
                 {"side file of the version before", "PAK", before}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto files = killed;
        files[c.ext] = c.bytes;
        PutBack(files);
        try {
            Tables::Open(Table(), "F2_1", false);
            ADD_FAILURE() << "opened with the new index";
        } catch (const TableError& e) {
            EXPECT_NE(std::string(e.what()).find(kIndexNotMatching), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(kRunArchiveCheck), std::string::npos) << e.what();
        }
        Tables::CloseAll();
        const auto finished = Files();
        EXPECT_FALSE(finished.count("CDN"));
        EXPECT_FALSE(finished.count("PAK"));
        EXPECT_FALSE(PackMarked(finished.at("DBF")));
        EXPECT_TRUE(finished.at("CDX") == oldIndex) << "the old index is left as it was";
        Check();
        EXPECT_EQ(Movements(), Once(live));
        ExpectCheckedWhole();
    }
}

// A folder where the pack's new index stands, after the commit: every open, the check's too,
// fails naming it and what is wrong with it, and nothing is lost; once the folder is gone the
// Verifica Archivi finishes the pack and the table is whole with its index.
TEST_F(ArchiveCheck, AFolderInPlaceOfTheNewIndexIsNamed) {
    const std::set<int> live = Build(200, {2, 5, 40, 41, 150, 199});
    auto killed = KilledAfterTheCommit();
    killed.erase("CDN");
    PutBack(killed);
    fs::create_directory(Table() + ".CDN");
    for (bool check : {false, true}) {
        SCOPED_TRACE(check ? "the check's open" : "a workstation's open");
        try {
            Tables::Open(Table(), check ? "CHK_1" : "F2_1", check, 0, check);
            ADD_FAILURE() << "opened";
        } catch (const TableError& e) {
            EXPECT_NE(std::string(e.what()).find("BRUVANO.CDN: " + OsErrorText(EISDIR)), std::string::npos) << e.what();
        }
    }
    fs::remove(Table() + ".CDN");
    Check();
    EXPECT_EQ(Movements(), Once(live));
    ExpectCheckedWhole();
}

// The previous version's side file, left by a pack killed half way through its copy, after
// which the other workstations went on: a record appended, a record the copy had reached
// changed, one it had not reached changed. The check keeps all of them and removes only the
// stale second copies: every movement once, the changes kept. Left untouched since, the same
// side file gives the table as the old pack would have.
TEST_F(ArchiveCheck, AnOldVersionsSideFileIsFinishedWithoutLosingLaterSaves) {
    const std::set<int> gone = {2, 5, 100};
    const std::set<int> live = Build(300, gone);
    const std::string dbf = Table() + ".DBF", fpt = Table() + ".FPT";
    const std::string saved = FileBytes(dbf), savedMemos = FileBytes(fpt);
    const size_t headerLen = uint8_t(saved[8]) | uint8_t(saved[9]) << 8, recLen = uint8_t(saved[10]) | uint8_t(saved[11]) << 8;
    // The packed order from the first record that moves (the second kept), as the old pack wrote it.
    std::string body;
    int kept = 0;
    for (int r = 1; r <= 300; ++r) {
        if (gone.count(r)) continue;
        if (++kept >= 2) body += saved.substr(headerLen + size_t(r - 1) * recLen, recLen);
    }
    std::string old = "BRUVANO PACK 01\n";
    for (uint32_t v : {uint32_t(recLen), uint32_t(headerLen), 2u, uint32_t(kept)})
        for (int i = 0; i < 4; ++i) old += char(v >> (8 * i));
    for (bool othersWentOn : {false, true}) {
        SCOPED_TRACE(othersWentOn ? "others went on" : "untouched since");
        std::string half = saved;
        half.replace(headerLen + recLen, 150 * recLen, body.substr(0, 150 * recLen));  // the copy reached 151
        PutFileBytes(dbf, half);
        PutFileBytes(fpt, savedMemos);
        fs::remove(Table() + ".CDX");
        PutFileBytes(Table() + ".PAK", old + body);
        std::set<int> expect = live;
        if (othersWentOn) {
            Handle* h = Tables::Open(Table(), "F2_1", false);
            ASSERT_NE(h, nullptr);
            ASSERT_TRUE(h->Append());
            Put(h, 5000);
            h->Commit();
            expect.insert(5000);
            for (uint32_t r : {20u, 220u}) {
                h->Goto(r);
                ASSERT_TRUE(h->Lock());
                h->Put("LOCAZIO", Value("CAMBIATA"));
                h->Unlock();
            }
            h->Close();
        }
        Handle* h = Tables::Open(Table(), "CHK_1", true, 0, true);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(h->Repairs().size(), 1u);
        h->Pack(tags_);
        h->Close();
        EXPECT_EQ(Movements(), Once(expect));
        ExpectCheckedWhole();
        h = Tables::Open(Table(), "RD_1", false);
        int changed = 0;
        for (h->GoTop(); !h->Eof(); h->Skip()) changed += Trim(h->Get("LOCAZIO").Text()) == "CAMBIATA";
        h->Close();
        EXPECT_EQ(changed, othersWentOn ? 2 : 0);
    }
}

// Two workstations saving as F2 does (open, append, note, commit, close) before and while the
// check runs, which is killed at a random changing call, round after round: their saves find
// the table busy while the check holds it and retry, the first open after a kill finishes the
// pack, and at the end every save that was committed is there once with its note, and nothing
// else was added.
TEST_F(ArchiveCheck, TwoSaversRaceAKilledCheck) {
    std::set<int> live = Build(200, {});
    Tables::SetWriteWait(60000);
    std::mt19937 rng(20241101);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        {
            Handle* h = Tables::Open(Table(), "DEL_1", true);
            ASSERT_NE(h, nullptr);
            for (uint32_t r = 3 + round; r <= h->RecCount(); r += 17) {
                h->Goto(r);
                if (h->Deleted()) continue;
                live.erase(static_cast<int>(h->Get("CODFOR").Number()));
                h->Delete();
            }
            h->Close();
        }
        // The check tells the savers once it holds the table: half their saves come after that.
        int held[2];
        ASSERT_EQ(pipe(held), 0);
        auto saver = [&](int first) {
            return [&, first] {
                FILE* log = fopen(Path("saved" + std::to_string(first)).c_str(), "w");
                const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
                for (int i = first; i < first + 20; ++i) {
                    char c;
                    if (i == first + 10 && read(held[0], &c, 1) != 1) return false;
                    for (;;) {
                        if (std::chrono::steady_clock::now() > until) return false;
                        Handle* h = Tables::Open(Table(), "F2_" + std::to_string(first), false);
                        if (!h) {  // the check holds the table, or another saver finishes it
                            OsPlatform().sleep_ms(1);
                            continue;
                        }
                        if (!h->Append()) {
                            h->Close();
                            continue;
                        }
                        Put(h, i);
                        h->Commit();
                        h->Close();
                        break;
                    }
                    fprintf(log, "%d\n", i);
                    fflush(log);
                }
                fclose(log);
                return true;
            };
        };
        const int base = 10000 + round * 1000;
        const int dieAt = static_cast<int>(rng() % 60);
        const pid_t a = Start(saver(base)), b = Start(saver(base + 100));
        const pid_t check = Start([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            Handle* h = nullptr;
            while (!(h = Tables::Open(Table(), "CHK_1", true, 0, true)) && std::chrono::steady_clock::now() < until)
                OsPlatform().sleep_ms(1);
            (void)!write(held[1], "gg", 2);
            if (!h) return false;
            g_stop.dieAt = dieAt;
            g_stop.armed = true;
            h->Pack(tags_);
            h->Close();
            return true;
        });
        const int checked = Wait(check);
        EXPECT_TRUE(checked == 0 || checked == 100 + SIGKILL) << checked;
        EXPECT_EQ(Wait(a), 0);
        EXPECT_EQ(Wait(b), 0);
        close(held[0]);
        close(held[1]);
        for (int first : {base, base + 100}) {
            std::stringstream log(FileBytes(Path("saved" + std::to_string(first))));
            int i = 0, logged = 0;
            while (log >> i) live.insert(i), ++logged;
            EXPECT_EQ(logged, 20);
        }
        EXPECT_EQ(Movements(), Once(live));
    }
    Check();
    EXPECT_EQ(Movements(), Once(live));
    ExpectCheckedWhole();
}

}  // namespace
}  // namespace bruvano::test
#endif
