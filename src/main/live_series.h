// The measurement series the main window keeps for the whole run: the live
// series "Ft_" of every AOI number, the per-record series "Fts_", "Fms_",
// "Yield_" and "ETR_Ch", the "PAR" series, and the two light-curve chart
// views over them.
#pragma once

#include <array>
#include <memory>

#include "fit/etr_series.h"
#include "fit/xy_chart_view.h"
#include "model/chart_store.h"
#include "model/series.h"

namespace zovo {

/// Tables indexed by AOI number 1..101 (index 0 unused, except in the
/// "Fts_" table, where it holds the "Ft_dummy" series of old record files).
/// Every series registers with the program's registry, so the registry must
/// outlive this object. Main thread.
class LiveSeries {
 public:
  static constexpr int kAoiNumbers = 101;
  /// The capture tick: the live series sample every 500 ms.
  static constexpr double kSampleInterval = 0.5;

  /// Creates the series and the two chart views on the charts (which must
  /// outlive this object).
  LiveSeries(WinRChart& yieldChart, WinRChart& etrChart);
  ~LiveSeries();
  LiveSeries(const LiveSeries&) = delete;
  LiveSeries& operator=(const LiveSeries&) = delete;

  /// "Ft_" + n, n in 1..101 (std::out_of_range otherwise).
  RingMess& Ft(int n) const;
  /// "Fts_" + n; n = 0 gives "Ft_dummy".
  MultiMess& Fts(int n) const;
  CollMess& Fms(int n) const;
  CollMess& Yield(int n) const;
  ETRMess& ETR(int n) const;
  CollMess& PAR() const { return *par_; }
  XYChartView& yieldView() const { return *yieldView_; }

 private:
  static void check(int n, int from = 1);

  std::unique_ptr<CollMess> par_;
  std::array<std::unique_ptr<RingMess>, kAoiNumbers + 1> ft_;
  std::array<std::unique_ptr<MultiMess>, kAoiNumbers + 1> fts_;
  std::array<std::unique_ptr<CollMess>, kAoiNumbers + 1> fms_, yield_;
  std::array<std::unique_ptr<ETRMess>, kAoiNumbers + 1> etr_;
  std::unique_ptr<XYChartView> yieldView_, etrView_;
};

}  // namespace zovo
