#pragma once
// The spreadsheet replay of a report: the report plays its rows again, and while it does
// its page, line, group, title and text operations land here and become cells of a BIFF2
// sheet: header and title lines once, column titles between rules, one row a data line,
// the totals row, and a page break after it. Texts lose the blanks around them, as on paper;
// numbers and dates stay what they are.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "reporting/filexls.h"
#include "reporting/report.h"

namespace bruvano {

// A picture mask and a value type as a spreadsheet number format.
std::string CHANGEPICTURE(const std::string& mask, Value::Type type);

// The file name a report is saved under: its name in capitals, cut at " - ", ".XLS", blanks,
// control characters and the characters Windows refuses in a file name (\ / : * ? " < > |)
// as "_".
std::string XlsFileName(const std::string& cName);

class TRepXLS : public RExporter {
public:
    explicit TRepXLS(TXReport& report, std::string file = "MyFile.xls");

    TXReport* oRpt;
    std::unique_ptr<TFileXLS> oXls;
    std::string cFile;
    std::vector<int> aFont;                             // writer font of each report font
    std::vector<std::pair<int, std::string>> aFormat;   // writer number, format text
    int nRow = 0;

    int cFormat(const std::string& mask, Value::Type type) const;
    int cFont(int n) const;
    void FormatColumns();
    // False when the file could not be written; an existing file is then left as it was.
    bool Save();
    // The report can go back to its first row: it walks its own table, or bPreInit puts
    // its row source back.
    static bool Replayable(TXReport& r);
    void SayHeader();
    void SayTitle();
    void Play() override;
    void ColTitle() override;
    void PageTotal();
    void Say(int col, const Value& value, int font, int align, double row,
             const std::string& mask) override;
    void StartLine(double height) override;
    void EndLine(double height) override;
    void StartGroup(int n) override;
    void EndGroup(int n) override;
    void StartPage() override;
    void EndPage() override;
    void TotalLine(int, int) override {}
    void TotalGroup(TRGroup& group, int border);
    void SayData(int c, int l);
    void Stabilize() override;

    // The exporter's own busy flags, apart from the printed report's.
    struct Busy {
        static inline bool startPage = false, endPage = false, startLine = false,
                           endLine = false, startGroup = false, endGroup = false;
    };

private:
    // Report alignment (1 left, 2 right, 3 centre) to the writer's (1 left, 2 centre, 3 right).
    static int XlsAlign(int pad) { return pad == 2 ? 3 : pad == 3 ? 2 : 1; }
    void LineCell(int row, int pad, const std::string& text, int font);
};

}  // namespace bruvano
