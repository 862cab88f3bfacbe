// The light-curve editor dialog: the light table's steps in a grid with
// their PAR, the total time, Default, Load and Save of ".lcp" files.
#pragma once

#include <QDialog>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "model/light_editor.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace zovo {

/// Shown modally by the main window's light-curve "Edit" button. OK stores
/// the grid into the table; Cancel closes without storing. GUI thread.
class TLightDlg : public QDialog {
  Q_OBJECT

 public:
  /// Edits `table` (the program's light table by default); `texts` are the
  /// device's measuring-light texts and must outlive the dialog.
  explicit TLightDlg(const MeasuringLightTexts& texts, TLight_Table& table = LightTable(),
                     QWidget* parent = nullptr);

  /// Initial folder of the open and save dialogs, and the table's data folder.
  void setDataPath(const std::filesystem::path& s);
  /// Reads a light-curve file as the load button does, without a dialog.
  /// Throws as loadLightCurveFile.
  void LoadLcpfile(const std::filesystem::path& fname);
  /// Stores the main window's handle and message number (nothing sends it).
  void setMessage(uintptr_t handle, uint16_t wm) {
    MainFormHandle = handle;
    WindowsMessage = wm;
  }

  LightEditor& editor() { return editor_; }
  /// Copies the editor's cells, total time and caption into the widgets.
  void refresh();

  // Hooks the tests replace; by default file dialogs and message boxes.
  /// The file to load; empty when the user cancelled.
  std::function<std::filesystem::path()> chooseOpenFile;
  /// The file to save to; empty when the user cancelled.
  std::function<std::filesystem::path()> chooseSaveFile;
  /// Asked when a save writes an existing file other than the one chosen.
  std::function<bool(const std::filesystem::path&)> confirmOverwrite;
  std::function<void(const std::string&)> showError;

  QTableWidget* LightGrid = nullptr;
  QLabel* TotalTime = nullptr;
  QCheckBox* UniformTime = nullptr;
  QToolButton* LoadButton = nullptr;
  QToolButton* SaveButton = nullptr;
  QToolButton* ShowButton = nullptr;  ///< hidden, does nothing
  QPushButton* HelpBtn = nullptr;     ///< hidden, does nothing
  QPushButton* DefaultBtn = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

  uintptr_t MainFormHandle = 0;
  uint16_t WindowsMessage = 0;

 public slots:
  /// Cancel, Escape and closing the window answer mrCancel (2).
  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void formShow();
  void currentCellChanged(int row, int col, int prevRow, int prevCol);
  void cellEdited(int row, int col);
  /// The cell with the cursor is left as if another cell were chosen.
  void leaveCurrentCell();
  void OKBtnClick();
  void DefaultBtnClick();
  void LoadButtonClick();
  void SaveButtonClick();

  LightEditor editor_;
  std::filesystem::path dataPath_;
  bool syncing_ = false;  // the widgets are being filled from the editor
};

}  // namespace zovo
