// The summary screen end to end: row by row, the name alone bright, every field
// as its unsigned decimal, and the rows a long name pushes down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/viewer_run.h"
#include "tests/support/zip_fixture.h"

namespace viewertest {
namespace {

using testsupport::EndFields;
using testsupport::EndRecordBytes;
using testsupport::TempFile;

// Checks the summary screen by running the real viewers on small archives built in memory. Each
// case writes its archive to a temporary directory, starts a viewer there in a terminal session
// and waits for the summary pause before it reads any row, since the screen is complete only then.
// The expected rows are put together from the top down out of the shared heading, the field rows
// and the closing rule, so a row added or lost shifts everything below it and fails the
// comparison. Where a case also checks the ending, Escape or a space is sent from that pause and
// the exit status compared.
const std::string Heading = "    ---- Zip Stat`s before reading central directory ---";
const std::string ClosingRule = "    ---------------------------------------------------";

// Pairs values with labels by position, so values must follow the label order and number eight at
// most. Fewer are fine: the tests on long names pass only the signature and take element 0 as the
// first field row.
std::vector<std::string> FieldRows(const std::vector<std::string>& values) {
  const char* labels[] = {
      "      End Signature           : ", "      Disk Number             : ",
      "      Disk num. with start    : ", "      Number of entries       : ",
      "      Total number of entries : ", "      Size of central dir.    : ",
      "      Offset of central       : ", "      Size of comment         : ",
  };
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < values.size(); ++i) rows.push_back(labels[i] + values[i]);
  return rows;
}

TEST(Summary, RowByRowInBothPrograms) {
  struct Case {
    const char* Label;
    Program Which;
    EndFields End;
    std::vector<std::string> Values;
  };
  // A different value in each of the first fields shows up two fields printed in each other's
  // place. 65535 is the largest 16-bit count, and 4294967295 would read -1 if printed as a signed
  // 32-bit number.
  EndFields plain;
  plain.DiskNumber = 1;
  plain.StartDisk = 2;
  plain.DiskEntries = 3;
  plain.TotalEntries = 65535;
  plain.CentralSize = 4294967295u;  // 2^31 and more print unsigned
  plain.CentralOffset = 2147483648u;
  const std::vector<std::string> plainValues = {"06054B50", "1", "2", "3", "65535", "4294967295", "2147483648", "0"};
  EndFields commented;
  commented.Comment = "a comment the listing viewer never reads";
  // The last value is the length of the comment text above, 40 characters; a change to that text
  // must change this number too.
  const std::vector<std::string> commentedValues = {"06054B50", "0", "0", "0", "0", "0", "0", "40"};
  const Case cases[] = {
      {"marlune", Program::Marlune, plain, plainValues},
      {"velnor", Program::Velnor, plain, plainValues},
      {"velnor, with an archive comment", Program::Velnor, commented, commentedValues},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    // Declared before the run, so it is destroyed after it and the archive exists for as long as
    // the viewer runs.
    TempFile file(EndRecordBytes(c.End));
    TerminalRun run(c.Which, file.Directory);
    // A failed ASSERT leaves the whole test, so the cases after it do not run either.
    ASSERT_TRUE(run.AtSummaryPause());
    std::vector<std::string> expected = {"", Heading, "             For file: archive.zip", ""};
    for (const std::string& row : FieldRows(c.Values)) expected.push_back(row);
    for (const std::string& row : {std::string(), ClosingRule, std::string(), std::string(PausePrompt)}) {
      expected.push_back(row);
    }
    // Row 17, below the prompt, must be blank: 4 rows at the top, 8 fields and 4 closing rows put
    // the prompt on row 16.
    expected.push_back("");
    EXPECT_EQ(Rows(run.Session, 1, 17), expected);
    for (int row = 1; row <= 17; ++row) {
      // BoldText keeps columns, with blanks for cells that are not bold: the label before the name
      // is 13 blanks and the 10 characters of "For file: ", hence 23.
      const std::string bold = row == 3    ? std::string(23, ' ') + "archive.zip"
                               : row == 16 ? std::string(PausePrompt)
                                           : std::string();
      EXPECT_EQ(BoldText(run.Session, row), bold) << "row " << row;
    }
    run.Session.SendKeys("\x1b");
    // Escape at this pause ends velnor with status 4 and marlune with 0.
    EXPECT_TRUE(run.EndsWith("", c.Which == Program::Velnor ? 4 : 0));
  }
}

// A Zip64 end record in effect adds its four lines after the classic eight,
// which show the classic record as stored; data before the archive adds its
// line after them. Both programs show the same screen.
TEST(Summary, Zip64RecordAndDataBeforeTheArchive) {
  testsupport::CentralEntry entry;
  entry.Name = "inside.txt";
  // Measured from the fixture's own header, so the expected sizes and positions follow if the
  // fixture changes.
  const std::size_t directorySize = testsupport::CentralHeaderBytes(entry).size();
  const std::string stub(300, '\x90');
  const std::string local = "LOCAL";
  struct Case {
    const char* Label;
    Program Which;
    std::string Archive;
    std::vector<std::string> Values;
    std::vector<std::string> AddedRows;
  };
  // The directory starts after the 5 bytes of local, and the Zip64 end record directly after the
  // directory.
  const std::string zip64Position = std::to_string(local.size() + directorySize);
  // In the Zip format a field filled with ones, 65535 or 4294967295, refers the reader to the
  // Zip64 record for the real value.
  const std::vector<std::string> saturated = {"06054B50", "0", "0", "65535", "65535", "4294967295", "4294967295", "0"};
  const std::vector<std::string> zip64Rows = {
      "      Zip64 end record at     : " + zip64Position,
      "      Zip64 total entries     : 1",
      "      Zip64 size of central   : " + std::to_string(directorySize),
      "      Zip64 offset of central : 5",
  };
  // The position shown is the one in the file, so the 300 bytes of stub count here. The other
  // three rows are values stored in the record and stay the same: the directory's offset still
  // reads 5.
  std::vector<std::string> withBoth = {
      "      Zip64 end record at     : " + std::to_string(stub.size() + local.size() + directorySize)};
  withBoth.insert(withBoth.end(), zip64Rows.begin() + 1, zip64Rows.end());
  withBoth.push_back("      Bytes before archive    : 300");
  const std::string size = std::to_string(directorySize);
  const Case cases[] = {
      {"Zip64, velnor", Program::Velnor, testsupport::Zip64DirectoryArchive({entry}, local), saturated, zip64Rows},
      {"Zip64, marlune", Program::Marlune, testsupport::Zip64DirectoryArchive({entry}, local), saturated,
       zip64Rows},
      {"Zip64 after a stub", Program::Velnor, stub + testsupport::Zip64DirectoryArchive({entry}, local),
       saturated, withBoth},
      {"classic after a stub", Program::Velnor, stub + testsupport::DirectoryArchive({entry}, local),
       {"06054B50", "0", "0", "1", "1", size, "5", "0"},
       {"      Bytes before archive    : 300"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    TempFile file(c.Archive);
    TerminalRun run(c.Which, file.Directory);
    ASSERT_TRUE(run.AtSummaryPause());
    std::vector<std::string> expected = {"", Heading, "             For file: archive.zip", ""};
    for (const std::string& row : FieldRows(c.Values)) expected.push_back(row);
    for (const std::string& row : c.AddedRows) expected.push_back(row);
    for (const std::string& row : {std::string(), ClosingRule, std::string(), std::string(PausePrompt)}) {
      expected.push_back(row);
    }
    // The height depends on the added rows: 20 rows with the Zip64 lines, 21 with the stub's line
    // as well, 17 for the classic record after a stub.
    EXPECT_EQ(Rows(run.Session, 1, static_cast<int>(expected.size())), expected);
    run.Session.SendKeys("\x1b");
    EXPECT_TRUE(run.EndsWith("", c.Which == Program::Velnor ? 4 : 0));
  }
}

// The 23 characters before the name and a name of 57 reach the last column:
// the cursor wraps, and the line end after it leaves one extra empty row.
TEST(Summary, LongNamesPushTheRowsDown) {
  struct Case {
    std::string Name;
    std::vector<std::string> NameRows;  // rows 3 to 5
    int PromptRow;
  };
  const std::string name56 = std::string(52, 'a') + ".zip";
  const std::string name57 = std::string(53, 'b') + ".zip";
  const std::string name58 = std::string(53, 'c') + ".zipx";
  const std::string label = "             For file: ";
  // With the 23 characters before them, names of 56, 57 and 58 end at columns 79, 80 and 81. The
  // first leaves row 4 empty and the fields start on row 5; the other two push them to row 6, the
  // last with its "x" alone on row 4. The blank at the end of the spaced name is missing from the
  // row text, so only the brightness loop below checks it.
  const Case cases[] = {
      {name56, {label + name56, "", FieldRows({"06054B50"})[0]}, 16},
      {name57, {label + name57, "", ""}, 17},
      {name58, {label + name58.substr(0, 57), "x", ""}, 17},
      {" spaced name.zip ", {label + " spaced name.zip", "", FieldRows({"06054B50"})[0]}, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.Name + "\"");
    TempFile file(EndRecordBytes({}), c.Name);
    TerminalRun run(Program::Velnor, file.Directory);
    ASSERT_TRUE(run.AtSummaryPause(c.Name));
    EXPECT_EQ(Rows(run.Session, 3, 5), c.NameRows);
    EXPECT_EQ(run.Session.RowText(c.PromptRow), PausePrompt);
    EXPECT_EQ(run.Session.RowText(c.PromptRow - 2), ClosingRule);
    // Every character of the name is bright, its blanks too, and nothing else.
    const int nameEnd = 23 + static_cast<int>(c.Name.size());
    // Counts cells on from column 24 of row 3 across the wrap: for the name of 58, cell 81 is row
    // 4, column 1.
    for (int at = 24; at <= nameEnd; ++at) {
      const int row = at <= 80 ? 3 : 4;
      const int column = at <= 80 ? at : at - 80;
      EXPECT_TRUE(run.Session.Cell(row, column).Bold) << row << "," << column;
    }
    EXPECT_FALSE(run.Session.Cell(3, 23).Bold);
    EXPECT_FALSE(run.Session.Cell(3, 13).Bold);
    run.Session.SendKeys("\x1b");
    EXPECT_TRUE(run.EndsWith("User request: program termintaion..", 4));
  }
}

// The window is the terminal's real size: in 100 columns the 57-character name
// ends before the last column and leaves no extra row; in 60 columns each row
// of the listing's header, 79 characters, takes two rows.
TEST(Summary, TheWindowIsTheTerminalsRealSize) {
  const std::string name57 = std::string(53, 'b') + ".zip";
  {
    TempFile file(EndRecordBytes({}), name57);
    TerminalRun run(Program::Velnor, file.Directory, 25, {}, 100);
    ASSERT_TRUE(run.AtSummaryPause(name57));
    EXPECT_EQ(Rows(run.Session, 3, 5),
              (std::vector<std::string>{"             For file: " + name57, "", FieldRows({"06054B50"})[0]}));
    // The same name puts the prompt on row 17 in 80 columns; here it ends at column 80 of 100.
    EXPECT_EQ(run.Session.RowText(16), PausePrompt);
  }
  {
    TempFile file(EndRecordBytes({}));
    TerminalRun run(Program::Velnor, file.Directory, 25, {}, 60);
    ASSERT_TRUE(run.AtSummaryPause());
    run.Session.SendKeys(" ");
    ASSERT_TRUE(run.EndsWith("End of demo.. no errors", 0));
    const std::string header1 = " Filename    Method      Orig. Size Comp. Size  Date     Time   CRC-32     Attr";
    const std::string header2 = "------------ ----------- ---------- ----------  -------- -----  ---------  ----";
    const std::string screen = run.Session.ScreenText();
    // The cut at 60 falls inside "Time", so the second row starts with "e   CRC-32". The four
    // pieces must be consecutive rows, wherever on the screen they stand.
    EXPECT_NE(screen.find(header1.substr(0, 60) + "\n" + header1.substr(60) + "\n" + header2.substr(0, 60) + "\n" +
                          header2.substr(60) + "\n"),
              std::string::npos)
        << screen;
  }
}

}  // namespace
}  // namespace viewertest
