// The page base.
#include "main/ui/program_page.h"

namespace zovo {

ProgramPage::ProgramPage(ProgramContext& run, ScreenPage id, QWidget* parent)
    : QWidget(parent), run_(run), id_(id) {}

}  // namespace zovo
