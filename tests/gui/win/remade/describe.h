#pragma once
// The window of the program cGenPrg writes, on both sides of its compile: the form the source
// is written from, and a description of a window as it stands on screen (title, place, menu,
// brush, bar, message bar, and each control's class, place, text and what it shows) that the
// window the compiled program makes must match line by line.
#include <memory>
#include <string>

#include "gui/win/window.h"

namespace bruvano::remade {

// A window with a menu, a brush, a bar, a message bar and one control of each class the
// source is written for (a folder with a control on each page among them).
std::shared_ptr<gui::TWindow> SampleForm();

std::string Describe(gui::TWindow& w);

}  // namespace bruvano::remade
