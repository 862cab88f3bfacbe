// The measuring-head choice "Select Unit": which heads the controller can
// carry, the head of the last run preselected from the program's ".cfg", and
// the head set from the user's choice (with the colour of the ZUZE heads and
// the kind of the RUVIK heads asked on the way), written back to the ".cfg".
#pragma once

#include <array>
#include <filesystem>
#include <functional>

namespace zovo {

class TVovozuzi;

/// The items of "Measuring Head", in order.
enum HeadItem : int { kHeadRodud = 0, kHeadStandard = 1, kHeadZuze = 2, kHeadVeda = 3, kHeadRuvik = 4 };

struct HeadChoice {
  std::array<bool, 5> enabled{true, true, true, true, true};
  int selected = kHeadStandard;
};

/// The dialog's show: the enabled items for the device, the head index of
/// [Unit] "Head" (default 1) given to the device, and the item of the index
/// the device took preselected.
HeadChoice prepareHeadChoice(TVovozuzi& device, const std::filesystem::path& cfgFile);

/// The further questions of two items. Each gets the preselected answer
/// and gives the chosen one, or -1 when the choice was dropped (nothing is
/// then set or written).
struct HeadQuestions {
  /// ZUZE: 0 "Blue", 1 "Red", 2 "Special".
  std::function<int(int preselected)> zuzeColour;
  /// RUVIK: 0 "VOSK-V317", 1 "RGB".
  std::function<int(int preselected)> ruvikKind;
};

/// The dialog's close: the head of the chosen item (asking the further
/// question where there is one), written as [Unit] "Head".
void applyHeadChoice(TVovozuzi& device, int item, const HeadQuestions& ask, const std::filesystem::path& cfgFile);

}  // namespace zovo
