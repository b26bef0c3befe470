#pragma once
namespace bruvano {
// The milling task MOL_BRV of the menu, the bar and F3.
void RegisterMilling();
}  // namespace bruvano
