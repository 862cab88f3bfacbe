// The series of the whole run.
#include "main/live_series.h"

#include <stdexcept>
#include <string>

namespace zovo {

namespace {

// Curve colours of the AOIs on the light-curve charts, by AOI number.
constexpr std::array<uint32_t, 8> kCurveColours{0x0000FF, 0x008000, 0xFF0000, 0x800080,
                                                0x008080, 0x000080, 0x808000, 0x404040};

}  // namespace

LiveSeries::LiveSeries(WinRChart& yieldChart, WinRChart& etrChart) {
  par_ = std::make_unique<CollMess>("PAR", 0, 0, 1.0, "");
  fts_[0] = std::make_unique<RingMess>("Ft_dummy", 0, 0, 1.0, "rel.", kSampleInterval);
  for (int i = 1; i <= kAoiNumbers; ++i) {
    const std::string n = std::to_string(i);
    ft_[size_t(i)] = std::make_unique<RingMess>("Ft_" + n, 0, 0, 1.0, "rel.", kSampleInterval);
    ft_[size_t(i)]->setNoRing();
    fts_[size_t(i)] = std::make_unique<CollMess>("Fts_" + n, 0, 0, 1.0, "mV");
    fms_[size_t(i)] = std::make_unique<CollMess>("Fms_" + n, 0, 0, 1.0, "mV");
    // Y(II) x 10000 as raw readings (a record's yield of the AOI).
    yield_[size_t(i)] = std::make_unique<CollMess>("Yield_" + n, 0, 0, 1e-4, "");
    etr_[size_t(i)] = std::make_unique<ETRMess>(yield_[size_t(i)].get(), par_.get(), 1, "ETR_Ch" + n, false);
    if (i == 1) {
      yieldView_ = std::make_unique<XYChartView>(yieldChart, 0.0, 1.05, 500.0, par_.get(), yield_[1].get(), "Yield",
                                                 "Yield_Chart");
      etrView_ = std::make_unique<XYChartView>(etrChart, 0.0, 50.0, 500.0, par_.get(), etr_[1].get(), "ETR",
                                               "ETR_Chart");
    } else {
      // The views take 15 series; the rest are ignored there.
      const uint32_t colour = kCurveColours[size_t(i - 1) % kCurveColours.size()];
      yieldView_->addModel(yield_[size_t(i)].get(), colour);
      etrView_->addModel(etr_[size_t(i)].get(), colour);
    }
  }
}

LiveSeries::~LiveSeries() {
  // The views go before the series they watch; the derived series before
  // their sources.
  yieldView_.reset();
  etrView_.reset();
  for (auto& e : etr_) e.reset();
}

void LiveSeries::check(int n, int from) {
  if (n < from || n > kAoiNumbers) throw std::out_of_range("AOI number " + std::to_string(n));
}

RingMess& LiveSeries::Ft(int n) const {
  check(n);
  return *ft_[size_t(n)];
}

MultiMess& LiveSeries::Fts(int n) const {
  check(n, 0);
  return *fts_[size_t(n)];
}

CollMess& LiveSeries::Fms(int n) const {
  check(n);
  return *fms_[size_t(n)];
}

CollMess& LiveSeries::Yield(int n) const {
  check(n);
  return *yield_[size_t(n)];
}

ETRMess& LiveSeries::ETR(int n) const {
  check(n);
  return *etr_[size_t(n)];
}

}  // namespace zovo
