// The pages of the main window's page control, created in one place.
#pragma once

#include <vector>

class QWidget;

namespace zovo {

class Program;
class ProgramPage;

/// One page per ScreenPage, in tab order; the parent owns them. A new page
/// is one line in pages.cpp (and its ScreenPage in main_controls.h).
std::vector<ProgramPage*> createPages(Program& program, QWidget* parent);

}  // namespace zovo
