// The plan of requests for a list of wanted ranges: neighbours merged, long
// ranges split, spans grouped into requests within their bounds, and the
// fetched bytes delivered to each range's destination.
#include "zipdir/range_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using zipdir::PlanRanges;
using zipdir::RangePlan;
using zipdir::RangePlanLimits;
using zipdir::WantedRange;

// The plan as text: one request a line group, "offset+length" per span.
std::string Shape(const RangePlan& plan) {
  std::string shape;
  // Each element of RequestStarts stands for one request, so a plan without requests gives the
  // empty string that the first two cases expect.
  for (std::size_t i = 0; i < plan.RequestStarts.size(); ++i) {
    if (i > 0) shape += " | ";
    bool first = true;
    for (const zipdir::PlannedSpan& span : zipdir::RequestSpans(plan, i)) {
      if (!first) shape += ",";
      first = false;
      shape += std::to_string(span.Span.Offset) + "+" + std::to_string(span.Span.Length);
    }
  }
  return shape;
}

// What is printed when a case fails. Limits may be given in part: {100} sets the merge threshold
// alone and leaves the bytes and ranges of a request at their defaults.
struct PlanCase {
  const char* What;
  std::vector<WantedRange> Wanted;
  RangePlanLimits Limits;
  std::string Expected;
};

class Plans : public testing::TestWithParam<PlanCase> {};

TEST_P(Plans, HaveTheirShape) {
  const PlanCase& c = GetParam();
  EXPECT_EQ(Shape(PlanRanges(c.Wanted, c.Limits)), c.Expected) << c.What;
}

constexpr int64_t MiB = 1024 * 1024;

// The threshold is strict: 100+10 and 150+10 lie 40 bytes apart and become 100+60, while ranges
// exactly 100 apart stay two spans. The 40 MiB range at 5 is cut every 16 MiB, leaving 8 MiB for
// the third request. The two 10 MiB ranges are only 10 bytes apart, yet one span of both would
// pass 16 MiB, so they stay apart, in separate requests too.
INSTANTIATE_TEST_SUITE_P(
    Cases, Plans,
    testing::Values(
        PlanCase{"nothing", {}, {100}, ""},
        PlanCase{"empty ranges left out", {{10, 0}, {20, 0}}, {100}, ""},
        PlanCase{"sorted, a gap below the threshold merged",
                 {{300, 10}, {100, 10}, {150, 10}}, {100}, "100+60,300+10"},
        PlanCase{"a gap of exactly the threshold kept", {{0, 10}, {110, 10}}, {100}, "0+10,110+10"},
        PlanCase{"touching and overlapping ranges merged without a threshold",
                 {{0, 10}, {10, 10}, {15, 10}, {40, 1}}, {0}, "0+25,40+1"},
        PlanCase{"one request per span", {{0, 10}, {1000, 10}, {2000, 10}}, {100, 16 * MiB, 1},
                 "0+10 | 1000+10 | 2000+10"},
        PlanCase{"a range longer than a request split", {{5, static_cast<std::size_t>(40 * MiB)}}, {100},
                 "5+16777216 | 16777221+16777216 | 33554437+8388608"},
        PlanCase{"a merge never passes a request's bytes",
                 {{0, static_cast<std::size_t>(10 * MiB)}, {10 * MiB + 10, static_cast<std::size_t>(10 * MiB)}},
                 {100}, "0+10485760 | 10485770+10485760"},
        PlanCase{"the ranges of a request bounded", {{0, 1}, {10, 1}, {20, 1}, {30, 1}, {40, 1}}, {1, 16 * MiB, 2},
                 "0+1,10+1 | 20+1,30+1 | 40+1"}));

TEST(Plans, BoundTheRangeHeaderOfARequest) {
  std::vector<WantedRange> wanted;
  // Offsets of 18 digits make each range 37 characters long, some 38,000 for all thousand with
  // their commas. The gaps of 999 bytes exceed the threshold of 10, so no merging shortens the
  // list.
  for (int64_t i = 0; i < 1000; ++i) wanted.push_back({100'000'000'000'000'000 + i * 1000, 1});
  const RangePlan plan = PlanRanges(wanted, {10});
  ASSERT_GT(plan.RequestStarts.size(), 1u);
  for (std::size_t i = 0; i < plan.RequestStarts.size(); ++i) {
    std::vector<zipdir::ByteSpan> spans;
    for (const zipdir::PlannedSpan& span : zipdir::RequestSpans(plan, i)) spans.push_back(span.Span);
    EXPECT_LE(spans.size(), zipdir::MaxRangesPerRequest);
    // The 6 is the length of "bytes=", which MaxRangeHeaderLength does not count.
    EXPECT_LE(zipdir::RangeHeaderValue(spans).size(), zipdir::MaxRangeHeaderLength + 6);
  }
}

TEST(Plans, DeliverEachRangeFromItsSpan) {
  std::string file(4096, '\0');
  // i * 13 alone repeats every 256 bytes; adding i / 256 makes neighbouring blocks differ, so
  // bytes taken from the wrong block show.
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 13 + i / 256);
  std::vector<uint8_t> a(10), b(300), c(20), d(5);
  // Out of order on purpose, and 1100+20 lies inside 1000+300: one span must fill both b and c.
  const std::vector<WantedRange> wanted = {{1000, b.size(), b.data()}, {10, a.size(), a.data()},
                                           {1100, c.size(), c.data()}, {4000, d.size(), d.data()}};
  const RangePlan plan = PlanRanges(wanted, {100});
  ASSERT_EQ(Shape(plan), "10+10,1000+300,4000+5");
  for (const zipdir::PlannedSpan& span : plan.Spans) {
    // The pointer is to the span's own first byte, not to the start of the file.
    zipdir::DeliverSpan(plan, span, reinterpret_cast<const uint8_t*>(file.data()) + span.Span.Offset);
  }
  for (const WantedRange& range : wanted) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(range.Destination), range.Length),
              file.substr(static_cast<std::size_t>(range.Offset), range.Length))
        << range.Offset;
  }
}

}  // namespace
