#pragma once
// The program's built-in resources (style sheet, icons, cursors) live in a
// static library. Calling this once before they are used makes sure the
// linker keeps them; further calls do nothing.

namespace skylace {
void initResources();
} // namespace skylace
