// The settings summary text.
#include "main/settings_summary.h"

#include <string_view>

#include "platform/text_format.h"

namespace zovo {

std::string settingsSummary(const SummaryInputs& in) {
  using std::to_string;
  // One suffix for each image-correction item 0..3; the lookup below sends any item outside that
  // range, such as -1 or 7, to entry 0.
  static const char* const kCorrection[] = {", icoff", ", icmin", ", icact", ", icmax"};
  std::string s = " Settings: mi" + to_string(in.mlIntens) + ", mf" + in.frequency + ", ai" + to_string(in.alIntens) +
                  ", aw" + to_string(in.alDauer);
  s += kCorrection[in.imageCorr >= 0 && in.imageCorr <= 3 ? in.imageCorr : 0];
  s += ", g" + to_string(in.gain) + ", d" + to_string(in.damping) + ", si" + to_string(in.spIntens) + ", sw" +
       to_string(in.spDauer);
  s += in.booster ? ", bo+" : ", bo-";
  s += ", rg" + to_string(in.redGain);
  // The "%5.3f" format gives 1.0 as "1.000" and 12.5 as "12.500"; each factor appears only while
  // its box is checked.
  if (in.fmFactorOn) s += ", fmf" + formatC("%5.3f", in.fmFactor);
  if (in.fFactorOn) s += ", ff" + formatC("%5.3f", in.fFactor);
  s += ", al:" + in.parFile;
  if (in.specialRoutine)
    s += ", fmnf" + formatC("%5.3f", in.adjFactor) + ", mifo" + to_string(in.mlIntensM) + ", gfo" +
         to_string(in.gainLowM) + ", mifm" + to_string(in.mlIntensM2) + ", gfm" + to_string(in.gainHighM) +
         ", foav" + to_string(in.foAverNr);
  return s;
}

std::string reportSettingsText(const std::string& headerSettings) {
  static constexpr std::string_view kPrefix = "Settings: ";
  // Blanks before the prefix are skipped, so " Settings: mi3" returns "Settings: mi3". A text such
  // as "mi3", an all-blank text or an empty text gets "Settings: " put before it, with the text
  // itself unchanged.
  const size_t first = headerSettings.find_first_not_of(' ');
  if (first != std::string::npos && std::string_view(headerSettings).substr(first).starts_with(kPrefix))
    return headerSettings.substr(first);
  return std::string(kPrefix) + headerSettings;
}

}  // namespace zovo
