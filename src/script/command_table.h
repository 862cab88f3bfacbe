// The command table: the vocabulary of the script language, one prototype
// per keyword, bound to the main window.
#pragma once

#include <memory>

#include "script/cmd_list.h"

namespace zovo {

class ScriptBinding;
class ScriptSystem;

/// Window messages that script commands send to the main window.
inline constexpr int WM_START_LIGHT_CURVE = 0x0BD1;
inline constexpr int WM_START_INDUCTION_CURVE = 0x0BD2;
inline constexpr int WM_STOP_INDUCTION_CURVE = 0x0BD3;
inline constexpr int WM_MEASURE_ABS = 0x0C34;

/// TDarovList: the 59 entries in six groups (48 commands, 6 group captions,
/// 5 blanks), each group opened by its caption; groups 0 to 4 end with a
/// blank. Spin limits and item lists are copied from the bound controls as
/// they are now. GUI thread.
std::unique_ptr<TCmdList> buildCommandTable(ScriptBinding& b, ScriptSystem& system);

}  // namespace zovo
