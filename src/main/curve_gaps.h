// A record a curve asked for and did not get: both curves say it in a
// warning and mark it in the set's comment line, which the record file keeps.
#pragma once

#include <string>

namespace zovo {

class ProgramContext;
class RecordRoad;
struct RecordOutcome;

/// How long the warning of a curve's gap stays.
inline constexpr int kCurveGapMessageMs = 5000;
/// A record a curve asked for and did not get is never a silent gap: unless
/// the outcome leaves no gap to report (the record was made, or the full
/// set's own warning said why), "`what` not measured: reason" (the reason in
/// recordOutcomeReason's words for a curve's gap) is added to the
/// set's comment, which the record file stores, and shown as a warning.
/// Answers whether there was a gap.
bool reportCurveGap(ProgramContext& run, RecordRoad& road, const std::string& what, const RecordOutcome& outcome);

}  // namespace zovo
