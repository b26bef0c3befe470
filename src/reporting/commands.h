#pragma once
// The report commands: a printing routine opens a definition with RPTBEGIN, adds columns
// and groups, and closes it with RPTEND, which hands them to the report. Definitions nest:
// the commands work on the one opened last.
#include <memory>

#include "reporting/report.h"

namespace bruvano {

// The sixteen arguments in their order; an empty list, text or null device is "not given".
std::shared_ptr<TXReport> RPTBEGIN(std::vector<TextFn> aTitle = {}, std::vector<TextFn> aHead = {},
                                   std::vector<TextFn> aFoot = {}, std::vector<RFont> aFont = {},
                                   std::vector<RPen> aPen = {}, bool lSummary = false,
                                   std::string cRptFile = "", std::string cResName = "",
                                   bool lPrinter = false, bool lScreen = false,
                                   std::string cFile = "",
                                   std::shared_ptr<ReportDevice> oDevice = nullptr,
                                   std::string cName = "", std::string cTitleAlign = "",
                                   std::string cHeadAlign = "", std::string cFootAlign = "");

// The twelve arguments in their order (pen 0 is pen 1); null without an open definition.
std::shared_ptr<TRColumn> RPTADDCOLUMN(std::vector<TextFn> aTitle = {}, double nCol = 0,
                                       std::vector<DataFn> aData = {}, int nSize = 0,
                                       std::vector<std::string> aPicture = {},
                                       FontFn bDataFont = {}, bool lTotal = false,
                                       CondFn bTotalExpr = {}, std::string cAlign = "",
                                       bool lShadow = false, bool lGrid = false, int nPen = 0);

std::shared_ptr<TRGroup> RPTADDGROUP(DataFn bGroup = {}, TextFn bHeader = {}, TextFn bFooter = {},
                                     FontFn bFont = {}, bool lEject = false);

// Hands the collected columns, then the groups, to the report and closes the definition.
std::shared_ptr<TXReport> RPTEND();

// Open definitions (for checks).
size_t RptDefinitionDepth();

}  // namespace bruvano
