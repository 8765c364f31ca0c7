/*
 * Writes each check finding as one JSON line, in the vector's order, by appending its fields to
 * the shared buffer of the JSON output.
 */
#include "frame/json_findings.h"

#include "frame/json_output.h"

namespace frame {

void WriteFindingJson(const zipdir::Finding& finding) {
  BeginJsonRecord("finding");
  JsonString("check", zipdir::CheckName(finding.Check));
  JsonString("severity", zipdir::SeverityName(finding.Level));
  BeginJsonArray("entries");
  // An empty name gives a bare array element: JsonKey then adds at most the separating comma.
  for (const uint64_t entry : finding.Entries) JsonNumber("", entry);
  EndJsonArray();
  BeginJsonArray("ranges");
  for (const zipdir::ByteRange& range : finding.Ranges) {
    BeginJsonObject("");
    JsonNumber("start", range.Start);
    JsonNumber("end", range.End);
    EndJsonObject();
  }
  EndJsonArray();
  JsonString("message", finding.Message);
  EndJsonRecord();
}

void WriteFindingsJson(const std::vector<zipdir::Finding>& findings) {
  for (const zipdir::Finding& finding : findings) WriteFindingJson(finding);
}

}  // namespace frame
