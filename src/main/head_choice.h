// The measuring-head choice "Select Unit": which heads the controller can
// carry, the head of the last run preselected from the program's ".cfg", and
// the head set from the user's choice (with the colour of the ZUZE heads and
// the kind of the RUVIK heads asked on the way), written back to the ".cfg".
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>

namespace zovo {

class TVovozuzi;

/// The items of "Measuring Head", in order.
enum HeadItem : int { kHeadRodud = 0, kHeadStandard = 1, kHeadZuze = 2, kHeadVeda = 3, kHeadRuvik = 4 };
/// Their captions, and those of the further questions' answers.
inline constexpr std::array<const char*, 5> kHeadItems{"RODUD", "Standard", "ZUZE", "VEDA", "RUVIK"};
inline constexpr std::array<const char*, 3> kZuzeColours{"Blue", "Red", "Special"};
inline constexpr std::array<const char*, 2> kRuvikKinds{"VOSK-V317", "RGB"};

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

/// The answers "Select Unit" takes for `choice`, as a peer gives them: the
/// enabled items, ZUZE and RUVIK with each further answer ("RODUD, ZUZE
/// Blue, ZUZE Red, ZUZE Special, VEDA, RUVIK VOSK-V317, RUVIK RGB").
std::string headAnswers(const HeadChoice& choice);

/// A peer's answer to "Select Unit" as the dialog's close takes it: an
/// enabled item's caption, for ZUZE and RUVIK followed by a blank and the
/// further answer (without it, the one the dialog preselects); letter case
/// does not matter. Throws std::invalid_argument naming the answers taken
/// when it is none of them (nothing is then set or written).
void applyHeadAnswer(TVovozuzi& device, const HeadChoice& choice, const std::string& answer,
                     const std::filesystem::path& cfgFile);

}  // namespace zovo
