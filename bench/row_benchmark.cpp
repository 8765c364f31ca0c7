// One listing row: the entry condensed into its ListingRecord and every field of
// the row formatted, as the listing viewer does once per entry.
#include <benchmark/benchmark.h>

#include <string>

#include "frame/field_formatting.h"
#include "zipdir/listing_record.h"

namespace {

// Times the same fixed entry turned into listing text in two ways: once as a separate string per
// field, once packed into a stack buffer by formatters that each start where the last one stopped.
// Both loops rebuild the record from the entry on every pass, so their difference lies in the
// formatting.
zipdir::EntryRecord SampleEntry() {
  zipdir::EntryRecord entry;
  entry.Header.Signature = zipdir::CentralSignature;
  entry.Header.VersionMadeBy = 0x0314;
  entry.Header.VersionNeeded = 20;
  entry.Header.Method = 8;
  // DOS time packs the hours from bit 11, the minutes from bit 5 and the seconds halved, so this
  // is 14:05:08, stored as 0x70A4.
  entry.Header.Time = (14 << 11) | (5 << 5) | 4;
  entry.Header.Date = ((1990 - 1980) << 9) | (3 << 5) | 7;
  entry.Header.Crc32 = 0x1234ABCD;
  entry.Header.CompressedSize = 6789;
  entry.Header.UncompressedSize = 12345;
  entry.Header.NameLength = 21;
  entry.Header.ExternalAttr = 0x27;
  entry.Name.Assign("docs/reference/a.html");
  return entry;
}

void BM_ListingRowFormatting(benchmark::State& state) {
  const zipdir::EntryRecord entry = SampleEntry();
  zipdir::ListingRecord row;
  for (auto _ : state) {
    // Handing out the entry's address, together with ClobberMemory at the end of each pass, makes
    // the compiler assume the entry may have changed; otherwise it could compute the row once and
    // reuse it.
    benchmark::DoNotOptimize(&entry);
    zipdir::MakeListingRecord(entry, row);
    std::string method = frame::MethodName(row.Method);
    std::string original = frame::DecimalText(row.UncompressedSize);
    std::string compressed = frame::DecimalText(row.CompressedSize);
    std::string stamp = frame::DosStampText(row.Stamp);
    std::string crc = frame::HexLong(row.Crc32);
    std::string letters = frame::AttrLetters(row.ExternalAttr, frame::LetterSet::Listing);
    benchmark::DoNotOptimize(method.data());
    benchmark::DoNotOptimize(original.data());
    benchmark::DoNotOptimize(compressed.data());
    benchmark::DoNotOptimize(stamp.data());
    benchmark::DoNotOptimize(crc.data());
    benchmark::DoNotOptimize(letters.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ListingRowFormatting);

// The same fields as the listing formats them: into one buffer of the caller's,
// with no string made.
void BM_ListingRowIntoBuffer(benchmark::State& state) {
  const zipdir::EntryRecord entry = SampleEntry();
  zipdir::ListingRecord row;
  char text[128];
  for (auto _ : state) {
    benchmark::DoNotOptimize(&entry);
    zipdir::MakeListingRecord(entry, row);
    char* end = frame::PutMethodName(text, row.Method);
    end = frame::PutDecimal(end, row.UncompressedSize);
    end = frame::PutDecimal(end, row.CompressedSize);
    end = frame::PutDosStamp(end, row.Stamp);
    end = frame::PutHexLong(end, row.Crc32);
    end = frame::PutAttrLetters(end, row.ExternalAttr, frame::LetterSet::Listing);
    // The end pointer depends on the length of every field, and since it points into text,
    // ClobberMemory also keeps the written characters from being dropped.
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ListingRowIntoBuffer);

}  // namespace
