// The lines of the listing table. Every line is 79 characters wide, so none
// wraps on an 80-column console:
//
//  Filename    Method      Orig. Size Comp. Size  Date     Time   CRC-32     Attr
// ------------ ----------- ---------- ----------  -------- -----  ---------  ----
// readme.txt   deflated         12345       6789  03-07-90 14:05    1234ABCD     w
#pragma once

#include "frame/listing_totals.h"
#include "zipdir/records.h"

namespace velnor {

// The two header lines, bright; the rows after them are in the start-up attribute.
void ShowListingHeader();

// Condenses the entry into row and writes the row: the name from
// column 1, the method name from column 14, the sizes, stamp, CRC-32 and
// attribute letters from column 26 to 79, then a line end.
void ShowListingRow(const zipdir::EntryRecord& entry, zipdir::ListingRecord& row);

// The rule of 79 hyphens under the last row.
void ShowClosingRule();

// Below the closing rule (--totals): the count of the entries listed in the
// name's columns, the share saved in the method's, the two sums in the
// sizes':
// 3 entries    79%               16201       3456
void ShowTotalsRow(const frame::ListingTotals& totals);

}  // namespace velnor
