// The findings of --check as JSON records, after the entries and before the
// end record:
//   {"type":"finding","check":"overlap","severity":"error","entries":[2,3],
//    "ranges":[{"start":0,"end":160},{"start":40,"end":200}],
//    "message":"Entry 3's local header at 40 lies inside entry 2's span, ..."}
// A range is the bytes [start, end) of the file.
#pragma once

#include <vector>

#include "checks/findings.h"
#include "frame/json_output.h"

namespace frame {

void WriteFindingJson(JsonWriter& out, const checks::Finding& finding);
void WriteFindingsJson(JsonWriter& out, const std::vector<checks::Finding>& findings);

}  // namespace frame
