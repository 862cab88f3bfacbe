// TCommentDlg: the general-purpose comment dialog. Without a make operation
// it is a text window (memo above OK); the make operations turn it into a
// one-line edit, a one-line coloured text, a radio choice, a list choice or
// a check box.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QColorDialog;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace zovo {

class TColorButton;

/// Colours are given as the system's colour numbers (0x00BBGGRR).
/// GUI thread.
class TCommentDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TCommentDlg(QWidget* parent = nullptr);

  void makeLineEdit();
  void makeRichLineEdit(const std::string& Text, int Sel_Start, int Sel_Length, int Col_Start, int Col_Length,
                        int Sel_Color);
  void makeRadioSelect();
  void makeComboSelect();
  void makeCheckSelect();
  /// Colours the range ColStart .. + ColLength with SelColor (when both are
  /// set) and selects SelStart .. + SelLength.
  void ShowRichEdit();

  /// Memo convenience: the caption and the lines of a text window.
  void setText(const std::string& caption, const std::vector<std::string>& lines);
  /// The memo's lines, and whether the user changed them.
  std::vector<std::string> memoLines() const;
  bool memoModified() const;
  /// The one-line rich edit's text.
  std::string richText() const;

  bool OKButtonClicked = false;
  int HideRadioIndex = -1;
  int SelColor = 0, ColLength = 0, ColStart = 0, SelLength = 0, SelStart = 0;

  /// Opens the context help for an object name and hint (the program's help
  /// dialog); "Help" asks for "Comment Edit".
  static std::function<void(const std::string& objectName, const std::string& hint)>& showHelp();

  QPlainTextEdit* Memo = nullptr;
  QLineEdit* Edit1 = nullptr;
  QTextEdit* RichEdit1 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QGroupBox* RadioGroup1 = nullptr;
  std::vector<QRadioButton*> RadioItems;
  QCheckBox* CheckBox1 = nullptr;
  QPushButton* Button1 = nullptr;  ///< "OK"
  QCheckBox* RestoreCheckBox = nullptr;
  QPushButton* HelpButton = nullptr;
  TColorButton* CommentColorButton = nullptr;

  /// The chosen radio item (-1: none) and its setter.
  int radioIndex() const;
  void setRadioIndex(int i);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onlyInput(QWidget* input);
  void placeButtons(int top, bool withHelp, int formHeight);
  /// The memo (and the dialog) as wide as the text's longest line.
  void fitMemoToText();
  void colourButtonClick();
  void richEditChange();
  void setRangeBackground(int start, int length, const QColor& c);

  bool modified_ = false;
  bool changing_ = false;
  int width_ = 537;  ///< the width of the memo's column with its margins
  int top_ = 0, formHeight_ = 0;
  bool withHelp_ = false;
};

/// The system colour number (0x00BBGGRR) of a colour and back.
int colorNumber(const QColor& c);
QColor fromColorNumber(int n);

}  // namespace zovo
