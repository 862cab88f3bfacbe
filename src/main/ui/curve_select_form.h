// The AOI chooser "AOI" (`TCurveSelectForm`): the AOI curve list with
// multiple selection and the legend of the AOIs' symbols; not modal, on top.
#pragma once

#include <QDialog>

class QListWidget;
class QWidget;

namespace zovo {

class ChartWidget;
class MainCharts;
class ProgramContext;

/// GUI thread. The run and the charts must outlive the form.
class CurveSelectForm : public QDialog {
  Q_OBJECT

 public:
  CurveSelectForm(ProgramContext& run, MainCharts& charts, QWidget* parent = nullptr);
  ~CurveSelectForm() override;
  /// Shows the one form of the window that `anyWidget` belongs to (made at
  /// the first call).
  static CurveSelectForm* showFor(ProgramContext& run, MainCharts& charts, QWidget* anyWidget);

  QListWidget* curveListBox() const { return list_; }
  ChartWidget* legendChart() const { return legend_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void fillFromModel();
  void userSelection();
  /// The legend's width: five columns of symbols numbered up to 100.
  int legendWidth() const;

  ProgramContext& run_;
  MainCharts& charts_;
  QListWidget* list_ = nullptr;
  ChartWidget* legend_ = nullptr;
  bool syncing_ = false;
};

}  // namespace zovo
