// A record a curve asked for and did not get.
#include "main/curve_gaps.h"

#include "main/dialogs.h"
#include "main/program_context.h"
#include "main/record_road.h"
#include "model/video_record_set.h"
#include "platform/message_log.h"

namespace zovo {

bool reportCurveGap(ProgramContext& run, RecordRoad& road, const std::string& what, const RecordOutcome& o) {
  const std::string why = recordOutcomeReason(o, OutcomeReader::CurveGap);
  if (why.empty()) return false;
  const std::string text = what + " not measured: " + why;
  // The set carries the gap in its comment line, after what the user wrote.
  TVideoHeader& header = run.recordHeader();
  const std::string& comment = header.get_Comment();
  header.set_Comment(comment.empty() ? text : comment + "; " + text);
  road.views().showComment(header.get_Comment());
  logNotice(LogCategory::Curves, text);
  run.timeMessage(text, MsgType::Warning, mbOK, kCurveGapMessageMs, kResultOk);
  return true;
}

}  // namespace zovo
