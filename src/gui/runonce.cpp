/*
 * Keeps one process-wide set of running task names: RunOnce holds its key in the set while fn
 * runs, through a guard whose destructor removes it even if fn throws, and refuses any key already
 * there.
 */
#include "gui/runonce.h"

#include <set>

namespace bruvano::gui {
namespace {
std::set<std::string>& Running() {
    static std::set<std::string> s;
    return s;
}

struct Mark {
    explicit Mark(const std::string& k) : key(k) { Running().insert(key); }
    ~Mark() { Running().erase(key); }
    std::string key;
};
}  // namespace

bool RunOnce(const std::string& key, const std::function<void()>& fn) {
    if (TaskRunning(key)) return false;
    Mark m(key);
    if (fn) fn();
    return true;
}

bool TaskRunning(const std::string& key) { return Running().count(key) != 0; }

std::string HotKeyTask(int nKey) { return "KEY:" + std::to_string(nKey); }

}  // namespace bruvano::gui
