// One listing row through the screen model and its plain rendering, as the
// listing viewer writes it: the name from column 1, the method from column 14,
// the fields from column 26, the line end, or (a short ASCII name on a row
// that holds nothing yet) the whole row as one text; the rendering appends
// the row's text to an output string, emptied as the console's buffer is when
// it fills.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "console/outside_text.h"
#include "console/screen_model.h"
#include "console/screen_rendering.h"

namespace {

constexpr std::string_view Method = "deflated";
constexpr std::string_view Fields = "     12345       6789  03-07-90 14:05    1234ABCD    w";

// An 80x25 model rendered plain into an output string.
struct PlainScreen {
  PlainScreen() {
    Output.reserve(300 * 1024);
    console::ResetModel(Model, 25, 80);
    console::AttachRendering(Plain, Model, console::Rendering::Plain, &Output);
  }
  PlainScreen(const PlainScreen&) = delete;
  PlainScreen& operator=(const PlainScreen&) = delete;
  console::ScreenModel Model;
  console::ScreenRendering Plain;
  std::string Output;
};

void WriteRows(benchmark::State& state, std::string_view name, console::TextEncoding encoding) {
  PlainScreen screen;
  console::ScreenModel& model = screen.Model;
  std::string& output = screen.Output;
  for (auto _ : state) {
    console::PutOutsideText(model, name, encoding);
    console::MoveModelCursor(model, 14, model.CursorRow);
    console::PutOwnBytes(model, Method);
    console::MoveModelCursor(model, 26, model.CursorRow);
    console::PutOwnBytes(model, Fields);
    console::PutOwnBytes(model, "\r\n");
    if (output.size() >= 256 * 1024) output.clear();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ModelRowAsciiName(benchmark::State& state) {
  WriteRows(state, "f0012345", console::TextEncoding::CodePage437);
}
BENCHMARK(BM_ModelRowAsciiName);

void BM_ModelRowUtf8Name(benchmark::State& state) {
  WriteRows(state, "\u65e5\u672c-012345", console::TextEncoding::Utf8);
}
BENCHMARK(BM_ModelRowUtf8Name);

void BM_ModelRowOneText(benchmark::State& state) {
  PlainScreen screen;
  console::ScreenModel& model = screen.Model;
  std::string& output = screen.Output;
  const std::string row = "f0012345     deflated    " + std::string(Fields) + "\r\n";
  for (auto _ : state) {
    console::PutOwnBytes(model, row);
    if (output.size() >= 256 * 1024) output.clear();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModelRowOneText);

}  // namespace
