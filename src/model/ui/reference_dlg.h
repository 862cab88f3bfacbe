// The "Reference-Lists for RGB-Fit" dialog: the three reference spectra of
// the RGB fit in a 4 x 4 grid, loaded from and saved to ".xmf" files.
#pragma once

#include <QDialog>

#include <filesystem>
#include <functional>
#include <string>

#include "model/string_grid.h"

class QPushButton;
class QToolButton;

namespace zovo {

class StringGridWidget;

/// The grid holds reference N (row N, "Ref. 1" .. "Ref. 3") under red,
/// green and blue excitation (columns 1..3). exec answers mrOk (1),
/// mrCancel (2) or, from "Default", mrYes (6): restore the default
/// references. GUI thread.
class TReferenceDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TReferenceDlg(QWidget* parent = nullptr);
  ~TReferenceDlg() override;

  /// The grid's cells (TRGBdata's copyToGrid and setFromGrid work on it).
  StringGrid& grid() { return grid_; }
  /// Loads a grid file, keeps the grid 4 x 4 and sets the column headings
  /// again. Throws EGridFileError; the grid is then unchanged.
  void LoadGrid(const std::filesystem::path& fname);
  /// Saves the grid (the main window writes "RefTable.xmf" so). Throws
  /// EFileWriteError.
  void SaveGrid(const std::filesystem::path& fname) const { grid_.saveToFile(fname); }

  /// The file to load; empty when the user cancelled (a file dialog by default).
  std::function<std::filesystem::path()> chooseOpenFile;
  std::function<void(const std::string&)> showError;

  StringGridWidget* RefGrid = nullptr;
  QToolButton* LoadButtonSlow = nullptr;
  QToolButton* SaveButtonSlow = nullptr;  ///< no action
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* ResetSettingsButton = nullptr;

 public slots:
  /// Cancel, Escape and closing the window answer mrCancel (2).
  void reject() override;

 private:
  void setHeadings();
  void LoadButtonSlowClick();
  /// Widens the columns to show every cell whole (the headings' and the
  /// numbers'), the grid's widget with them.
  void fitColumns();

 protected:
  void showEvent(QShowEvent* e) override;

 private:

  StringGrid grid_{4, 4};
};

}  // namespace zovo
