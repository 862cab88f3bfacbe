// Series that compute their samples from other series: DualMess pairs two
// sources, MultiKanalMess follows up to 16, KanalSplitMess exposes computed
// channels as KanalMess series. They observe their sources through embedded
// MessView views.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "model/series.h"

namespace zovo {

class DerivedMess;

/// The view a derived series keeps on one source. On DESTROID it ends its
/// registration and the owner forgets the source; on MODEL_SWITCHED it moves
/// to the replacement (a switch to the same series is ignored); every other
/// change goes to the owner's sourceChanged. Main thread.
class MessView : public TMVCView {
 public:
  /// Registers on `model` (nothing for none).
  MessView(DerivedMess* owner, MultiMess* model, std::string_view name);
  /// Ends the registration.
  ~MessView() override { done(); }

  void update(TAspect aspect, TMVCModel* model) override;
  /// Ends its registration (RemoveDependent(model, this)).
  virtual void done();
  MultiMess* model() const { return model_; }

 private:
  DerivedMess* owner_;
  MultiMess* model_;
};

/// A series without samples of its own. Scaling, first and current index,
/// times and points come from `source`; it is not stored (load and store do
/// nothing); its date and time texts are the source's as stored. A source
/// that is destroyed is forgotten: reads then give what an empty series gives.
class DerivedMess : public MultiMess {
 public:
  /// Called by the views on the sources with each change.
  virtual void sourceChanged(TAspect aspect, MultiMess* model) = 0;
  /// Suspends or resumes the views on the sources.
  virtual void suspendViews(bool flag) = 0;
  /// A source went away: every reference to it is dropped.
  virtual void sourceDestroyed(MultiMess* model);

  void load(const ReadBytes& read) override;
  void store(std::string& out) const override;
  double toPhysical(int32_t raw) const override;
  int32_t currentRaw() const override;
  int32_t firstIndex() const override;
  int32_t currentIndex() const override;
  int32_t peakIndex() override;
  double timeOf(int32_t index) const override;
  SeriesPoint getPoint(int32_t index) const override;
  std::string dateText() const override;
  std::string timeText() const override;
  void suspendSource(bool flag) override;

  MultiMess* source() const { return source_; }

 protected:
  /// Takes channel and unit of the source, offset 0, factor 1, and copies
  /// its date and time texts; registers the view on it.
  DerivedMess(MultiMess* source, std::string_view name);
  /// Announces a source's change as this series' own: MODEL_SWITCHED follows
  /// the source to its replacement (announcing nothing), DATA_INIT clears and
  /// announces, anything else is announced.
  void onSourceChanged(TAspect aspect);

  MultiMess* source_;
  MessView sourceView_;
};

/// A point of a DualMess: the time and the raw readings of both sources.
struct PairPoint {
  double time = 0.0;
  int32_t raw1 = 0;
  int32_t raw2 = 0;
};

/// Pairs the points of two sources: mode 0 by index, mode 1 led by the first
/// source, mode 2 led by the second (the other source gives its last sample at
/// or before the leading one's time). A change is re-announced while the
/// sources record only when a new complete point exists.
class DualMess : public DerivedMess {
 public:
  /// A mode other than 0, 1 or 2 becomes 0.
  DualMess(MultiMess* source1, MultiMess* source2, int32_t mode, std::string_view name, bool flag);

  int32_t lastIndex() const override;
  int32_t currentIndex() const override;
  void clearData() override;
  void suspendViews(bool flag) override;
  void sourceChanged(TAspect aspect, MultiMess* model) override;
  void sourceDestroyed(MultiMess* model) override;
  virtual PairPoint getPair(int32_t index) const;

  int32_t mode() const { return mode_; }
  bool flag() const { return flag_; }
  MultiMess* source2() const { return source2_; }
  int32_t lastSeen() const { return lastSeen_; }

 protected:
  int32_t mode_ = 0;
  MultiMess* source2_;
  int32_t lastSeen_ = -1;
  MessView sourceView2_;
  bool flag_;
};

/// Follows 1 to 16 sources (entry 0 is `source`); a point exists only when
/// every source has it. Changes pass on only when the sources agree on
/// their current index; one RECALC in `count` passes.
class MultiKanalMess : public DerivedMess {
 public:
  static constexpr int32_t kMaxSources = 16;

  /// Throws ERangeError unless 1 <= count <= 16.
  MultiKanalMess(int32_t count, const AyPMultiMess& sources, std::string_view name);

  int32_t lastIndex() const override;
  void clearData() override;
  std::string dateText() const override { return {}; }
  std::string timeText() const override { return {}; }
  void suspendViews(bool flag) override;
  void sourceChanged(TAspect aspect, MultiMess* model) override;
  void sourceDestroyed(MultiMess* model) override;

  int32_t count() const { return count_; }
  const AyPMultiMess& sources() const { return sources_; }
  /// getChannel of source k, taken at construction.
  double channelOf(int32_t k) const { return channels_.at(static_cast<size_t>(k)); }
  int32_t lastSeen() const { return lastSeen_; }
  int32_t recalcCount() const { return recalcCount_; }

 protected:
  bool sourcesAgree() const;

  AyPMultiMess sources_{};
  int32_t count_;
  std::array<double, kMaxSources> channels_{};
  int32_t lastSeen_ = -2;
  int32_t recalcCount_ = 0;
  mutable std::array<int32_t, kMaxSources> channelRaw_{};  // the last point getAllChannels fetched
  std::array<std::optional<MessView>, kMaxSources - 1> views_;  // on sources 1 .. count - 1
};

class KanalMess;

/// A multi-channel series whose channels (values computed per point by a
/// descendant's getChannelValue) are shown as KanalMess series. Its changes
/// are announced on itself and then on every channel series.
class KanalSplitMess : public MultiKanalMess {
 public:
  /// Builds channel series 0 .. channelCount - 1 (at most 16).
  KanalSplitMess(int32_t count, const AyPMultiMess& sources, std::string_view name, int32_t channelCount);
  /// Destroys the channel series first (each announces DESTROID to its views).
  ~KanalSplitMess() override;

  void changed(TAspect aspect) override;
  /// Channel k's time and raw reading at index (descendants compute it).
  virtual SeriesPoint getChannelValue(int32_t k, int32_t index) const = 0;
  /// getChannelValue for the channel that `channel` shows.
  virtual SeriesPoint getChannelPoint(const KanalMess* channel, int32_t index) const;
  /// Every channel's raw reading at index into raws[0 .. channelCount - 1],
  /// answering the time; the point becomes the search cache. Outside the
  /// source's indices: time 0 and zeros, cache untouched.
  virtual double getAllChannels(int32_t index, std::span<int32_t, kMaxSources> raws) const;

  /// getAllChannels at the current index.
  double currentChannels(std::span<int32_t, kMaxSources> raws) const;
  int32_t currentChannelRaw(const KanalMess* channel) const;
  double timeOfChannel(int32_t index) const;

  int32_t channelCount() const { return channelCount_; }
  /// Channel series k (nullptr when not built).
  KanalMess* channel(int32_t k) const;

 protected:
  /// Builds the next channel series (numbered by its place) beyond the
  /// first channelCount, announced to and destroyed with the others.
  /// Throws ERangeError when 16 are built.
  KanalMess& addChannel();

  int32_t channelCount_;
  int32_t built_ = 0;
  std::array<std::unique_ptr<KanalMess>, kMaxSources> channels_;
};

/// One channel of a KanalSplitMess as a series: named after it and its
/// number; its indices are the split series', its points that channel's.
class KanalMess : public MultiMess {
 public:
  KanalMess(KanalSplitMess* source, int32_t k);

  int32_t currentRaw() const override;
  int32_t firstIndex() const override { return source_->firstIndex(); }
  int32_t lastIndex() const override { return source_->lastIndex(); }
  int32_t currentIndex() const override { return source_->currentIndex(); }
  int32_t peakIndex() override { return source_->peakIndex(); }
  double timeOf(int32_t index) const override { return source_->timeOfChannel(index); }
  SeriesPoint getPoint(int32_t index) const override { return source_->getChannelPoint(this, index); }

  KanalSplitMess* splitSource() const { return source_; }

 private:
  KanalSplitMess* source_;
};

}  // namespace zovo
