// Drives each console operation from a small script, so the console can be
// tested in a real terminal and through pipes. The script is the first
// argument (or standard input when there is none), one command a line:
//
//   clear | bright | dim | normal | end | flush
//   text <text>               WriteText of the rest of the line
//   pad <width> <text>        WriteText with a field width
//   char <hex> [width]        WriteChar of one byte
//   number <value> [width]    WriteNumber
//   fixed <value> <width> <decimals>
//   move <column> <row>       MoveCursor
//   where                     writes "<row>,<column>" as the model had it
//   keys <count>              reads keys, writes each code and a blank, then a line end
//   line <capacity>           ReadEditedLine, then writes "[<text>]" (the text as
//                             UTF-8) and a line end
//   cp437 <text> | utf8 <text>  WriteOutsideText of the rest of the line
//   repeat <count> <text>     count lines of text (0: without end)
//   sleep <milliseconds>
//   exit <status>             ends as FinishRun does (RunEnd)
//   stop <error>              the I/O stop, as a failed file operation raises it
//   throw                     an exception that no part of the programs expects
//
// In a text, \xHH is the byte HH and \\ a backslash. The script runs as the
// main sequence of the program frame, which ends it as it ends the viewers': a
// RunEnd restores the terminal and exits with its status; the I/O stop writes
// "Runtime error NNN at <routine>." to standard error and exits with the error
// number.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

#include "console/console.h"
#include "frame/main_sequence.h"
#include "console/run_end.h"
#include "console/console_stop.h"

namespace {

std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

void RunCommand(const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  auto rest = [&line, &command]() {
    return line.size() > command.size() + 1 ? Unescape(line.substr(command.size() + 1)) : std::string();
  };
  if (command.empty()) return;
  if (command == "clear") {
    console::ClearScreen();
  } else if (command == "bright") {
    console::BrightText();
  } else if (command == "dim") {
    console::DimText();
  } else if (command == "normal") {
    console::NormalText();
  } else if (command == "end") {
    console::WriteLineEnd();
  } else if (command == "flush") {
    console::FlushConsole();
  } else if (command == "text") {
    console::WriteText(rest());
  } else if (command == "pad") {
    int width = 0;
    words >> width;
    std::string text;
    std::getline(words, text);
    console::WriteText(Unescape(text.empty() ? text : text.substr(1)), width);
  } else if (command == "char") {
    std::string hex;
    int width = 0;
    words >> hex >> width;
    console::WriteChar(static_cast<char>(std::stoi(hex, nullptr, 16)), width);
  } else if (command == "number") {
    unsigned long value = 0;
    int width = 0;
    words >> value >> width;
    console::WriteNumber(static_cast<uint32_t>(value), width);
  } else if (command == "fixed") {
    double value = 0;
    int width = 0, decimals = 0;
    words >> value >> width >> decimals;
    console::WriteFixed(value, width, decimals);
  } else if (command == "move") {
    int column = 0, row = 0;
    words >> column >> row;
    console::MoveCursor(column, row);
  } else if (command == "where") {
    int row = console::CursorRow(), column = console::CursorColumn();
    console::WriteText(std::to_string(row) + "," + std::to_string(column));
  } else if (command == "keys") {
    int count = 0;
    words >> count;
    for (int i = 0; i < count; ++i) {
      console::WriteNumber(console::ReadKeyNoEcho());
      console::WriteText(" ");
    }
    console::WriteLineEnd();
  } else if (command == "line") {
    std::size_t capacity = 0;
    words >> capacity;
    std::string text;
    console::ReadEditedLine(text, capacity);
    console::WriteText("[");
    console::WriteOutsideText(text, console::TextEncoding::Utf8);
    console::WriteText("]");
    console::WriteLineEnd();
  } else if (command == "cp437" || command == "utf8") {
    console::WriteOutsideText(Unescape(rest()),
                            command == "utf8" ? console::TextEncoding::Utf8 : console::TextEncoding::CodePage437);
  } else if (command == "repeat") {
    long count = 0;
    words >> count;
    std::string text;
    std::getline(words, text);
    text = Unescape(text.empty() ? text : text.substr(1));
    for (long i = 0; count == 0 || i < count; ++i) {
      console::WriteText(text);
      console::WriteLineEnd();
    }
  } else if (command == "sleep") {
    int milliseconds = 0;
    words >> milliseconds;
    usleep(static_cast<useconds_t>(milliseconds) * 1000);
  } else if (command == "exit") {
    int status = 0;
    words >> status;
    throw console::RunEnd{status};
  } else if (command == "stop") {
    int error = 0;
    words >> error;
    console::RaiseConsoleStop(error, "Exercise");
  } else if (command == "throw") {
    throw std::runtime_error("an exception the frame does not expect");
  } else {
    std::fprintf(stderr, "unknown command: %s\n", command.c_str());
    std::exit(120);
  }
}

std::string Script;

// The script is the main sequence; its end is the end of a run with status 0.
void RunScript(frame::ScreenRun&) {
  std::istringstream lines(Script);
  std::string line;
  while (std::getline(lines, line)) RunCommand(line);
  throw console::RunEnd{0};
}

}  // namespace

int main(int argc, char** argv) {
  // A SIGQUIT test must not leave a core file behind.
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);

  if (argc > 1) {
    Script = argv[1];
  } else {
    Script.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  // The script is no archive operand: the frame sees the program name alone.
  return frame::RunMainSequence(frame::Viewer::Detail, 1, argv, RunScript);
}
