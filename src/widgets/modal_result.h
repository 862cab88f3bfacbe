// The numeric results of modal dialogs, which callers test by value.
#pragma once

namespace zovo {

/// QDialog::exec answers these (done(mrAbort) and so on).
enum ModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
};

}  // namespace zovo
