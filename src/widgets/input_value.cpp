// The rules of the numeric input dialog.
#include "widgets/input_value.h"

#include <cmath>
#include <optional>

#include "platform/text_format.h"

namespace zovo {

namespace {

// The whole text as a real ("." or ","); none when it is not a number.
std::optional<double> toReal(const std::string& text) {
  // Blanks around the number are dropped first, so " 12 " reads as 12; a text of blanks only gives
  // none instead of failing to parse.
  const std::string_view t = trimBlanks(text);
  if (t.empty()) return std::nullopt;
  return parseReal(t);
}

// Rounds in the current rounding mode (to nearest, ties to even by default, so 2.5 gives "2") and
// prints no decimals.
std::string rounded(double v) { return formatC("%.0f", std::nearbyint(v)); }

}  // namespace

void InputValue::init(wtt wt, double Default, double Min, double Max, const std::string& txt) {
  Wtyp = wt;
  DefaultNr = DblWert = Default;
  MinLimit = Min;
  MaxLimit = Max;
  prompt = txt;
  // Only the kinds with a leading character take it from the prompt: IncDec with "Add+" sets
  // IncDecChr to '+' and the prompt to "Add". An empty txt keeps the characters as they were.
  if ((wt == wtt::IncDec || wt == wtt::CompDbl || wt == wtt::CompInt) && !txt.empty()) {
    (wt == wtt::IncDec ? IncDecChr : CompChr) = txt.back();
    prompt = txt.substr(0, txt.size() - 1);
  }
}

std::string InputValue::fieldText() const {
  switch (Wtyp) {
    case wtt::Int: return rounded(DefaultNr);
    case wtt::Dbl: return formatC("%6.3f", DefaultNr);
    // The character, then the default in three columns: '+' and 5 give "+  5".
    case wtt::IncDec: return std::string(1, IncDecChr) + formatC("%3.0f", DefaultNr);
    case wtt::CompDbl: return std::string(1, CompChr) + formatC("%6.3f", DefaultNr);
    case wtt::CompInt: return std::string(1, CompChr) + formatC("%6.0f", DefaultNr);
  }
  return {};
}

InputValue::OkResult InputValue::ok(const std::string& text) {
  const bool leading = Wtyp == wtt::IncDec || Wtyp == wtt::CompDbl || Wtyp == wtt::CompInt;
  // For these kinds the first character is the operation or comparison, so the number starts at
  // the second: "+12" parses "12".
  const std::string number = leading ? (text.empty() ? std::string() : text.substr(1)) : text;
  const std::optional<double> v = toReal(number);
  OkResult r;
  r.field = text;
  // A text that is no number skips this check and takes the default below.
  if (v && (*v < MinLimit || *v > MaxLimit)) {
    switch (Wtyp) {
      case wtt::Int: r.field = rounded(DefaultNr); break;
      case wtt::Dbl: r.field = formatC("%.3f", DefaultNr); break;
      case wtt::IncDec: r.field = std::string(1, IncDecChr) + "  " + rounded(DefaultNr); break;
      default: break;  // the comparisons keep the field
    }
    return r;
  }
  DblWert = v ? *v : DefaultNr;
  const char first = text.empty() ? '\0' : text.front();
  switch (Wtyp) {
    case wtt::Int:
    case wtt::Dbl: r.close = true; break;
    case wtt::IncDec:
      // Any other first character keeps the dialog open, although DblWert already holds the
      // number.
      r.close = first == '+' || first == '-' || first == '=';
      if (r.close) IncDecChr = first;
      break;
    case wtt::CompDbl:
      r.close = first == '<' || first == '>';
      if (r.close) CompChr = first;
      break;
    case wtt::CompInt:
      r.close = first == '<' || first == '=' || first == '>';
      if (r.close) CompChr = first;
      break;
  }
  // Int and IncDec show the result rounded and without the character: IncDec with "+12.6" closes
  // with DblWert 12.6 and the field "13".
  if (r.close && (Wtyp == wtt::Int || Wtyp == wtt::IncDec)) r.field = rounded(DblWert);
  return r;
}

}  // namespace zovo
