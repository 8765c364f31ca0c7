// Shared set-up of the reader tests: an archive file on disk, named and opened
// as the program frame does before it hands over to the reader.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/zip_fixture.h"
#include "zipdir/archive.h"
#include "zipdir/archive_opening.h"
#include "zipdir/io_stop.h"
#include "zipdir/local_file.h"
#include "zipdir/read_ahead.h"

namespace readertest {

class ReaderTest : public ::testing::Test {
 protected:
  // Writes contents to a fresh file and opens it as the source of Opened; the
  // rest of Opened is what the reader itself left there, so that a test sees
  // what one archive's reading leaves for the next.
  void UseArchive(const std::string& contents) {
    Opened.Source.reset();
    File = std::make_unique<testsupport::TempFile>(contents);
    std::unique_ptr<zipdir::ByteSource> source;
    ASSERT_EQ(zipdir::OpenLocalFile(File->Path, source), 0);
    Opened.Source = std::move(source);
    // What the walk's reader buffered is the old file's.
    zipdir::ResetReadAhead(Opened.Reader);
  }

  zipdir::Archive Opened;
  std::unique_ptr<testsupport::TempFile> File;
};

}  // namespace readertest
