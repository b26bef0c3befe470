/*
 * Keeps a program-wide stack of open report definitions. RPTBEGIN builds the report and pushes it;
 * RPTADDCOLUMN and RPTADDGROUP build their objects against the topmost report and keep them in its
 * entry; RPTEND pops that entry and only then adds its columns and groups to the report. Calls
 * must come in begin, add, end order, and nested definitions close innermost first.
 */
#include "reporting/commands.h"

namespace bruvano {

namespace {
// One open definition: the report, plus the columns and groups added to it but not yet handed
// over; the shared pointers keep them alive until RPTEND.
struct Definition {
    std::shared_ptr<TXReport> report;
    std::vector<std::shared_ptr<TRColumn>> columns;
    std::vector<std::shared_ptr<TRGroup>> groups;
};
// A function-local static, created on first use and shared by every definition in the program.
std::vector<Definition>& Stack() {
    static std::vector<Definition> stack;
    return stack;
}
}  // namespace

std::shared_ptr<TXReport> RPTBEGIN(std::vector<TextFn> aTitle, std::vector<TextFn> aHead,
                                   std::vector<TextFn> aFoot, std::vector<RFont> aFont,
                                   std::vector<RPen> aPen, bool lSummary, std::string cRptFile,
                                   std::string cResName, bool lPrinter, bool lScreen,
                                   std::string cFile, std::shared_ptr<ReportDevice> oDevice,
                                   std::string cName, std::string cTitleAlign,
                                   std::string cHeadAlign, std::string cFootAlign) {
    auto rep = std::make_shared<TXReport>(
        std::move(aTitle), std::move(aHead), std::move(aFoot), std::move(aFont), std::move(aPen),
        lSummary, std::move(cRptFile), std::move(cResName), lPrinter, lScreen, std::move(cFile),
        std::move(oDevice), std::move(cName), std::move(cTitleAlign), std::move(cHeadAlign),
        std::move(cFootAlign));
    Stack().push_back({rep, {}, {}});
    return rep;
}

std::shared_ptr<TRColumn> RPTADDCOLUMN(std::vector<TextFn> aTitle, double nCol,
                                       std::vector<DataFn> aData, int nSize,
                                       std::vector<std::string> aPicture, FontFn bDataFont,
                                       bool lTotal, CondFn bTotalExpr, std::string cAlign,
                                       bool lShadow, bool lGrid, int nPen) {
    if (Stack().empty()) return nullptr;
    Definition& top = Stack().back();
    // The column is bound to its report through the raw pointer right away, although AddColumn
    // runs only at RPTEND.
    auto col = std::make_shared<TRColumn>(std::move(aTitle), nCol, std::move(aData), nSize,
                                          std::move(aPicture), std::move(bDataFont), lTotal,
                                          std::move(bTotalExpr), std::move(cAlign), lShadow,
                                          lGrid, nPen, top.report.get());
    top.columns.push_back(col);
    return col;
}

std::shared_ptr<TRGroup> RPTADDGROUP(DataFn bGroup, TextFn bHeader, TextFn bFooter, FontFn bFont,
                                     bool lEject) {
    if (Stack().empty()) return nullptr;
    Definition& top = Stack().back();
    auto g = std::make_shared<TRGroup>(std::move(bGroup), std::move(bHeader), std::move(bFooter),
                                       std::move(bFont), lEject, top.report.get());
    top.groups.push_back(g);
    return g;
}

std::shared_ptr<TXReport> RPTEND() {
    if (Stack().empty()) return nullptr;
    // The entry is moved out and popped before the hand-over, so RptDefinitionDepth already counts
    // it as closed while the report takes its parts.
    Definition top = std::move(Stack().back());
    Stack().pop_back();
    for (auto& c : top.columns) top.report->AddColumn(c);
    for (auto& g : top.groups) top.report->AddGroup(g);
    return top.report;
}

size_t RptDefinitionDepth() { return Stack().size(); }

}  // namespace bruvano
