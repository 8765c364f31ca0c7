/*
 * Turns each finding into one record through the JSON writer, which tracks only whether a comma is
 * due, so the begin and end calls must pair up here.
 */
#include "frame/json_findings.h"

namespace frame {

void WriteFindingJson(JsonWriter& out, const checks::Finding& finding) {
  BeginJsonRecord(out, "finding");
  JsonString(out, "check", checks::CheckName(finding.Check));
  JsonString(out, "severity", checks::SeverityName(finding.Level));
  BeginJsonArray(out, "entries");
  // The empty name makes JsonKey write at most a comma, as array elements have no key.
  for (const uint64_t entry : finding.Entries) JsonNumber(out, "", entry);
  EndJsonArray(out);
  BeginJsonArray(out, "ranges");
  for (const checks::ByteRange& range : finding.Ranges) {
    BeginJsonObject(out, "");
    JsonNumber(out, "start", range.Start);
    JsonNumber(out, "end", range.End);
    EndJsonObject(out);
  }
  EndJsonArray(out);
  JsonString(out, "message", finding.Message);
  EndJsonRecord(out);
}

void WriteFindingsJson(JsonWriter& out, const std::vector<checks::Finding>& findings) {
  for (const checks::Finding& finding : findings) WriteFindingJson(out, finding);
}

}  // namespace frame
