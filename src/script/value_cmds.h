// The integer-valued commands: TintValue and its family (settings of spin
// edits, time steps, waits, block ends, combo boxes and radio groups).
#pragma once

#include <string>
#include <vector>

#include "script/controls.h"
#include "script/run_cmd.h"

namespace zovo {

/// An integer with a default and limits. Parameter part:
/// default,min,max,value (a further "," and text belong to the subclass).
class TintValue : public TRunCmdSync {
 public:
  TintValue(int group, std::string keyword, bool sync, int def, int minV, int maxV);

  int max = 0, min = 0;
  int PreviousValue = -1;
  int Default = 0;
  int value = 0;

  std::string edit(ScriptDialogs& dlg) override;
  std::string getValidParam() const override;
  std::string Listentry() const override;
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
  /// Answers what follows the value (from its "," on).
  std::string loadFromLine(const std::string& line) override;
  void loadFromExternal(const std::string& param) override;
  std::string saveToLine() const override;

 protected:
  std::string restoreMark() const { return restore ? "  r" : ""; }
  /// The value was edited or read from a line: subclasses that keep it in
  /// a field of their own take it here.
  virtual void valueTaken() {}
};

/// An integer with an operation character "=", "+" or "-". Parameter part:
/// default,min,max,value,operation,restore.
class TIncDecValue : public TintValue {
 public:
  using TintValue::TintValue;

  char EditChr = '=';

  std::string edit(ScriptDialogs& dlg) override;
  std::string getValidParam() const override;
  std::string Listentry() const override;
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
  std::string loadFromLine(const std::string& line) override;
  void loadFromExternal(const std::string& param) override;
  std::string saveToLine() const override;
};

/// Sets a spin edit of the main window: to the value, or up or down by it
/// within the spin's limits. A disabled spin is left as it is, and the line
/// refused with the reason the spin names when it would change the value.
class TsettingSpin : public TIncDecValue {
 public:
  /// Takes the spin's limits as they are now (the design limits when there
  /// is no spin).
  TsettingSpin(int group, std::string keyword, bool sync, int def, SpinControl* spin, int designMin,
               int designMax);

  SpinControl* Spin = nullptr;

  void doit(RunContext& ctx) override;
  std::string getComment() const override;
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
  void Restore_val(RunContext& ctx) override;

 protected:
  /// The spin action; GUI thread.
  void apply(RunContext& ctx);
  SpinControl& spin() const;
};

/// A spin setting with its light box: the box is checked when the
/// command's number is above 0.
class TswitchedSpin : public TsettingSpin {
 public:
  TswitchedSpin(int group, std::string keyword, bool sync, int def, SpinControl* spin, CheckControl* box,
                int designMin, int designMax);

  CheckControl* OnBox = nullptr;

  void doit(RunContext& ctx) override;
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
};

/// Adds its seconds to the scheduled time of every following line.
class TTimeStep : public TintValue {
 public:
  TTimeStep(int group, std::string keyword, int def, int minV, int maxV);

  int TS_duration = 0;

  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
  bool remoteable() const override { return false; }

 protected:
  void valueTaken() override { TS_duration = value; }
};

/// The next line starts the given seconds after this one.
class TWait : public TintValue {
 public:
  TWait(int group, std::string keyword, int def, int minV, int maxV);

  void doit(RunContext& ctx) override;
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
  bool remoteable() const override { return false; }

 protected:
  void valueTaken() override { duration = value; }
};

/// The end of a repetition block with its number of passes.
class TRepeat_End : public TintValue {
 public:
  TRepeat_End(int group, std::string keyword, int def, int minV, int maxV);

  int Loops = 0;
  int LoopCounter = 0;
  int Begin_Index = -1;  ///< the linked begin line; -1 when unlinked

  void doit(RunContext& ctx) override;
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
  bool remoteable() const override { return false; }

 protected:
  void valueTaken() override { Loops = value; }
};

/// What a combo box and a radio group command share: the items, the chosen
/// item's text and the parameter part default,min,max,value,restore.
class ChoiceValue : public TintValue {
 public:
  /// Takes the control's items as they are now (the design items when
  /// there is none); min 0, max the last item.
  ChoiceValue(int group, std::string keyword, bool sync, int def, ChoiceControl* control,
              std::vector<std::string> designItems, bool radio);

  ChoiceControl* Control = nullptr;
  std::vector<std::string> Items;
  std::string ItemValue;  ///< the text of the chosen item

  std::string edit(ScriptDialogs& dlg) override;
  std::string getValidParam() const override;
  std::string Listentry() const override;
  std::string loadFromLine(const std::string& line) override;
  /// The item named `param`; a name that is no item is refused
  /// (ELineRefused) with the items there are.
  void loadFromExternal(const std::string& param) override;
  std::string saveToLine() const override;
  /// Chooses the item in the control (a combo box also reports it as the
  /// run's last comment). A value that is no item (a hand-edited line) is
  /// refused (ELineRefused) with the items there are; a disabled control is
  /// left as it is, and the line refused with the reason the control names
  /// when it would choose another item.
  void doit(RunContext& ctx) override;
  void Restore_val(RunContext& ctx) override;

 protected:
  std::string itemText(int i) const;
  /// Why the value chooses nothing: the items there are.
  std::string noItemWhy() const;
  ChoiceControl& control() const;
  bool validIndex(int i) const { return i >= 0 && i < static_cast<int>(Items.size()); }

 private:
  bool radio_;
};

/// Chooses an item of a combo box.
class TCombo : public ChoiceValue {
 public:
  TCombo(int group, std::string keyword, bool sync, int def, ChoiceControl* combo,
         std::vector<std::string> designItems);

  std::string getComment() const override;
  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
};

/// Chooses an item of a radio group.
class Tradio : public ChoiceValue {
 public:
  Tradio(int group, std::string keyword, bool sync, int def, ChoiceControl* radio,
         std::vector<std::string> designItems);

  std::unique_ptr<TRunCmd> Klone() const override { return kloneOf(*this); }
};

}  // namespace zovo
