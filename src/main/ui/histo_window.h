// The window "Histo" over its content (main/histo_form.h).
#pragma once

#include <QDialog>

class QLabel;

namespace zovo {

class THistoFrm;

/// GUI thread. `form` must outlive the window.
class HistoWindow : public QDialog {
  Q_OBJECT

 public:
  explicit HistoWindow(THistoFrm& form, QWidget* parent = nullptr);

  /// The picture as the window shows it.
  QImage picture() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showPicture();

  THistoFrm& form_;
  QLabel* image_ = nullptr;
};

}  // namespace zovo
