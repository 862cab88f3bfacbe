// The page base.
#include "main/ui/program_page.h"

namespace zovo {

ProgramPage::ProgramPage(Program& program, ScreenPage id, QWidget* parent)
    : QWidget(parent), program_(program), id_(id) {}

}  // namespace zovo
