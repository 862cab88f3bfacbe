// The rules of the numeric input dialog, apart from its widgets: what the
// number field shows for each kind of value, and what "OK" does with the
// text the user typed.
#pragma once

#include <string>

namespace zovo {

/// The kinds of value: an integer, a real, an operation character and an
/// integer, a comparison character and a real, a comparison character and an
/// integer.
enum class wtt { Int, Dbl, IncDec, CompDbl, CompInt };

/// The dialog's state. `init` sets it up; `fieldText` is what the number
/// field shows when the dialog opens; `ok` takes the field's text.
struct InputValue {
  wtt Wtyp = wtt::Int;
  double DefaultNr = 0, MinLimit = 0, MaxLimit = 0;
  double DblWert = 0;  ///< the result
  char IncDecChr = '+', CompChr = '=';
  std::string prompt;

  /// `txt`'s last character is the operation (IncDec) or comparison
  /// (CompDbl, CompInt) character; the prompt is the rest.
  void init(wtt wt, double Default, double Min, double Max, const std::string& txt);
  /// The number field when the dialog opens.
  std::string fieldText() const;

  /// What "OK" did: close (with the result in DblWert) or stay open.
  struct OkResult {
    bool close = false;
    /// The text the field shows afterwards.
    std::string field;
  };
  /// Takes the field's text: a number outside the limits resets the field and
  /// the dialog stays; otherwise DblWert is the number (the default when the
  /// text is no number), and the kinds with a leading character close only
  /// for the characters they accept.
  OkResult ok(const std::string& text);
};

}  // namespace zovo
