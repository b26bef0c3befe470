#pragma once
// TCColumn: one column of a browse as persistence keeps it (header, width in pixels, right
// alignment). A browse holds its columns as parallel lists (aHeaders, aColSizes, aJustify);
// a column object is taken from them and put back into them, and in between it can be saved,
// read back and written as text like any window object. The cell data of a column is a
// callback and has no packed form.
#include <memory>
#include <string>

#include "gui/persist.h"

namespace bruvano::gui {

class BrowseNav;

class TCColumn : public Persistent, public std::enable_shared_from_this<TCColumn> {
public:
    static std::shared_ptr<TCColumn> New(std::string cHeading = {}, int nWidth = 0, bool lRight = false);
    // Column n (1-based) of a browse; an n beyond its lists gives an empty column.
    static std::shared_ptr<TCColumn> FromBrowse(const BrowseNav& b, int n);
    // Puts the column back as column n of the browse, growing its lists when needed.
    void ToBrowse(BrowseNav& b, int n) const;

    std::string ClassName() const override { return "TCCOLUMN"; }
    const PClassInfo& PersistInfo() const override;
    PValue GetProperty(const std::string& cName) override;
    void SetProperty(const std::string& cName, const PValue& v) override;
    PersistentPtr Fresh() const override { return New(); }

    std::string cHeading;
    int nWidth = 0;
    bool lRight = false;
};

}  // namespace bruvano::gui
