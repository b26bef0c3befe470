#pragma once
// The print of a list window: its browse's rows, in the browse's current order and filter,
// through the report engine to the preview or the printer, under the company line the
// archive passes and the window's title. The producers', movements' and operators' lists
// print this way.
#include <functional>
#include <string>
#include <vector>

#include "shell/listkit.h"
#include "table/value.h"

namespace bruvano {

struct ListPrintColumn {
    std::string title;
    int width = 10;
    std::string align;  // "" left, "RIGHT"
    // The printed text from the browse's row as the browse shows it.
    std::function<std::string(const std::vector<Value>& row)> text;
    // A column of numbers: the picture the browse shows them with. They print as the browse
    // shows them and reach a spreadsheet as numbers, not as padded texts.
    std::string mask;
};

// The text of browse column n (1-based) of a row, "" past its end.
std::string BrowseCell(const std::vector<Value>& row, int n);
// The browse's header n (1-based), two blanks past the last.
std::string GENLOCAL(const std::vector<std::string>& headers, int n);
// The text of browse column n of the row the print has read.
std::function<std::string(const std::vector<Value>& row)> GENBLOCK(int n);
// A ListPrintColumn printing browse column n as it stands.
ListPrintColumn BrowseColumn(std::string title, int n, int width, std::string align = "");
// The same for a browse column of numbers shown with the picture `mask`, right-aligned.
ListPrintColumn BrowseNumberColumn(std::string title, int n, int width, std::string mask);

// Where a list's page number goes: the lists' footer "Pag. ", or beside the date in the
// header, "Data: " + date + "  -  Pag. " right-aligned, without a footer.
struct ListPrintForm {
    std::string name;  // the report's name; empty: the window's title
    bool pageInHeader = false;
};

// Prints the list of the descriptor: titles the company line and the window's title, header
// "Data: " and today, footer "Pag. " and the page; one row a browse row while its one-row
// skip moves; then the browse back on the record it stood on, when the list is still open
// (the preview's wait lets the user close it, and the browse then lets go of its table).
void PrintList(ListDescriptor& d, bool preview, const std::vector<ListPrintColumn>& columns,
               const std::string& company, const ListPrintForm& form = {});

}  // namespace bruvano
