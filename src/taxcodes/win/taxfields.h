#pragma once
// The checks of the tax-code and municipality edit fields shared by the producer dialog and
// the configuration dialog: each reads the field's text and may ask the user.
#include <memory>
#include <string>

#include "gui/win/get.h"
#include "table/date.h"

namespace bruvano {

// VAT-number field check: true when the text passes or the user confirms it anyway.
bool PIVA_CHK(gui::TGet& field);
// Fiscal-code field check: same convention.
bool CF_CHK(gui::TGet& field);
// Computes the fiscal code from the birth data and puts it into the field (refreshed).
void CF_MAKE(gui::TGet& field, const std::string& fullName, const std::string& sex, const Date& birth,
             const std::string& municipality);
// The same code without a field: 16 characters (16 blanks when an input is missing).
std::string CF_MAKE(const std::string& fullName, const std::string& sex, const Date& birth,
                    const std::string& municipality);
// Municipality field check: an exact match fills province and postcode (either may be
// absent), anything else opens the municipalities picker. Always true.
bool COMUNE(gui::TGet& city, gui::TGet* prov = nullptr, gui::TGet* cap = nullptr);

}  // namespace bruvano
