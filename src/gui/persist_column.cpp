/*
 * Moves one browse column between the browse's parallel lists and a standalone TCColumn, and
 * exposes its three members by name for persistence. FromBrowse and ToBrowse use 1-based column
 * numbers and do nothing for n below 1.
 */
#include "gui/persist_column.h"

#include "gui/browsenav.h"
#include "gui/persist_classes.h"

namespace bruvano::gui {

std::shared_ptr<TCColumn> TCColumn::New(std::string cHeading, int nWidth, bool lRight) {
    auto c = std::make_shared<TCColumn>();
    c->cHeading = std::move(cHeading);
    c->nWidth = nWidth;
    c->lRight = lRight;
    return c;
}

std::shared_ptr<TCColumn> TCColumn::FromBrowse(const BrowseNav& b, int n) {
    auto c = New();
    // Each list is checked on its own, so a list that is too short leaves that member at its
    // default.
    if (n < 1) return c;
    size_t i = static_cast<size_t>(n - 1);
    std::vector<int> sizes = b.GetColSizes();
    if (i < b.aHeaders.size()) c->cHeading = b.aHeaders[i];
    if (i < sizes.size()) c->nWidth = sizes[i];
    if (i < b.aJustify.size()) c->lRight = b.aJustify[i];
    return c;
}

void TCColumn::ToBrowse(BrowseNav& b, int n) const {
    if (n < 1) return;
    size_t i = static_cast<size_t>(n - 1);
    // Each list grows to i+1 independently with default-valued slots, so writing column 5 into a
    // 2-column browse leaves columns 3 and 4 empty in all three lists.
    if (b.aHeaders.size() <= i) b.aHeaders.resize(i + 1);
    if (b.aColSizes.size() <= i) b.aColSizes.resize(i + 1);
    if (b.aJustify.size() <= i) b.aJustify.resize(i + 1);
    b.aHeaders[i] = cHeading;
    b.aColSizes[i] = nWidth;
    b.aJustify[i] = lRight;
}

const PClassInfo& TCColumn::PersistInfo() const { return ColumnPersistInfo(); }

PValue TCColumn::GetProperty(const std::string& cName) {
    if (cName == "cHeading") return cHeading;
    if (cName == "nWidth") return nWidth;
    if (cName == "lRight") return lRight;
    // An unknown name gives a default PValue.
    return {};
}

// Names this class does not have are ignored.
void TCColumn::SetProperty(const std::string& cName, const PValue& v) {
    if (cName == "cHeading") cHeading = v.Text();
    if (cName == "nWidth") nWidth = static_cast<int>(v.Number());
    if (cName == "lRight") lRight = v.Logical();
}

}  // namespace bruvano::gui
