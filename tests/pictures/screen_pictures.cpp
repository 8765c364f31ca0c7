// Draws the README's pictures of the real screens: each program runs on a
// sample archive of examples/ in a pseudo-terminal of 80 x 25, the screen is
// read back through libvterm at a pause or at the end, and each cell is drawn
// in SVG as a console shows it: bright cells bold and white, the others light
// grey, on black. The SVG holds no date and no measured font metrics: every
// run of cells is placed by its column and stretched to its cell count, so the
// same screen gives the same bytes.
//
// Usage: screen_pictures MARLUNE VELNOR EXAMPLES_PARENT OUTPUT_DIR
// (the programs run in EXAMPLES_PARENT, so the names read examples/...).
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/terminal_session.h"

namespace {

using testsupport::TerminalSession;

constexpr int Rows = 25;
constexpr int Columns = 80;
constexpr int CellWidth = 9;
constexpr int RowHeight = 18;
constexpr int Margin = 10;
constexpr int Baseline = 14;  // from the top of a row
constexpr const char* PausePrompt = "Press any key to continue Esc to stop.";

std::string Escaped(const std::string& text) {
  std::string escaped;
  for (const char character : text) {
    switch (character) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default: escaped += character;
    }
  }
  return escaped;
}

// One run of cells of the same intensity on a row.
struct CellRun {
  int FirstColumn;  // 1-based
  bool Bold;
  std::vector<std::string> Glyphs;
};

std::vector<CellRun> RunsOfRow(const TerminalSession& session, int row) {
  std::vector<CellRun> runs;
  for (int column = 1; column <= Columns; ++column) {
    const testsupport::CellView cell = session.Cell(row, column);
    if (runs.empty() || runs.back().Bold != cell.Bold) runs.push_back(CellRun{column, cell.Bold, {}});
    runs.back().Glyphs.push_back(cell.Glyph);
  }
  // Blanks at either end of a run draw nothing.
  std::vector<CellRun> drawn;
  for (CellRun& run : runs) {
    while (!run.Glyphs.empty() && run.Glyphs.back() == " ") run.Glyphs.pop_back();
    std::size_t leading = 0;
    while (leading < run.Glyphs.size() && run.Glyphs[leading] == " ") ++leading;
    if (leading == run.Glyphs.size()) continue;
    run.Glyphs.erase(run.Glyphs.begin(), run.Glyphs.begin() + static_cast<long>(leading));
    run.FirstColumn += static_cast<int>(leading);
    drawn.push_back(std::move(run));
  }
  return drawn;
}

std::string Picture(const TerminalSession& session, const std::string& title) {
  const int width = 2 * Margin + Columns * CellWidth;
  const int height = 2 * Margin + Rows * RowHeight;
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << " " << height << "\">\n"
      << "<title>" << Escaped(title) << "</title>\n"
      << "<rect width=\"" << width << "\" height=\"" << height << "\" rx=\"6\" fill=\"#000000\"/>\n"
      << "<g font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"15\" "
         "xml:space=\"preserve\">\n";
  for (int row = 1; row <= Rows; ++row) {
    for (const CellRun& run : RunsOfRow(session, row)) {
      std::string text;
      for (const std::string& glyph : run.Glyphs) text += glyph;
      const int x = Margin + (run.FirstColumn - 1) * CellWidth;
      const int y = Margin + (row - 1) * RowHeight + Baseline;
      svg << "<text x=\"" << x << "\" y=\"" << y << "\" textLength=\""
          << static_cast<int>(run.Glyphs.size()) * CellWidth << "\" lengthAdjust=\"spacingAndGlyphs\" "
          << (run.Bold ? "fill=\"#ffffff\" font-weight=\"bold\"" : "fill=\"#aaaaaa\"") << ">" << Escaped(text)
          << "</text>\n";
    }
  }
  svg << "</g>\n</svg>\n";
  return svg.str();
}

struct Failure {
  std::string What;
};

void Expect(bool ok, const std::string& what, const TerminalSession& session) {
  if (!ok) throw Failure{what + ":\n" + session.ScreenText()};
}

// Waits until text is on the screen and the program has gone quiet at its pause.
void WaitFor(TerminalSession& session, const std::string& text) {
  Expect(session.WaitForText(text, 10000), "no \"" + text + "\"", session);
  session.Settle(200);
}

struct PictureStep {
  std::string File;
  std::string Title;
  std::function<void(TerminalSession&)> Reach;  // from the previous step
};

void Draw(const std::string& program, const std::string& archive, const std::string& directory,
          const std::vector<PictureStep>& steps, const std::string& outputDirectory) {
  TerminalSession session(program, {archive}, Rows, Columns, directory);
  for (const PictureStep& step : steps) {
    step.Reach(session);
    std::ofstream out(outputDirectory + "/" + step.File, std::ios::binary | std::ios::trunc);
    out << Picture(session, step.Title);
    if (!out) throw Failure{"cannot write " + step.File};
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: screen_pictures MARLUNE VELNOR EXAMPLES_PARENT OUTPUT_DIR\n";
    return 64;
  }
  const std::string marlune = argv[1], velnor = argv[2], directory = argv[3], output = argv[4];
  const auto key = [](const std::string& keys) { return [keys](TerminalSession& s) { s.SendKeys(keys); }; };
  try {
    Draw(marlune, "examples/python.zip", directory,
         {{"marlune-banner.svg", "marlune: the banner",
           [](TerminalSession& s) { WaitFor(s, PausePrompt); }},
          {"marlune-summary.svg", "marlune: the summary of examples/python.zip, its comment shown",
           [&](TerminalSession& s) {
             key(" ")(s);
             WaitFor(s, "Y/N?");
             key("y")(s);
             WaitFor(s, "End of comment");
             WaitFor(s, PausePrompt);
           }}},
         output);
    Draw(marlune, "examples/extra.zip", directory,
         {{"marlune-details.svg", "marlune: the first entry of examples/extra.zip, with its extra line",
           [&](TerminalSession& s) {
             WaitFor(s, PausePrompt);
             key(" ")(s);
             WaitFor(s, "Size of comment");
             key(" ")(s);
             WaitFor(s, "File Number: 1 of 2");
             WaitFor(s, PausePrompt);
           }}},
         output);
    Draw(velnor, "examples/infozip.zip", directory,
         {{"velnor-summary.svg", "velnor: the summary of examples/infozip.zip",
           [&](TerminalSession& s) {
             WaitFor(s, PausePrompt);
             key(" ")(s);
             WaitFor(s, "Size of comment");
             WaitFor(s, PausePrompt);
           }},
          {"velnor-listing.svg", "velnor: the end of the listing of examples/infozip.zip",
           [&](TerminalSession& s) {
             key(" ")(s);
             WaitFor(s, "End of demo.. no errors");
             Expect(s.WaitForExit(10000) == 0, "velnor did not end with 0", s);
           }}},
         output);
  } catch (const Failure& failure) {
    std::cerr << "screen_pictures: " << failure.What << "\n";
    return 1;
  }
  return 0;
}
