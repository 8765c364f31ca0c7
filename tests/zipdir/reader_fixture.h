// Shared set-up of the reader tests: an archive file on disk, named and opened
// as the front end does before it hands over to the reader.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/zip_fixture.h"
#include "zipdir/archive_opening.h"
#include "zipdir/io_stop.h"

namespace readertest {

class ReaderTest : public ::testing::Test {
 protected:
  void TearDown() override { zipdir::CloseFile(zipdir::ArchiveFile); }

  // Writes contents to a fresh file and opens it as ArchiveFile; the reader's
  // state is what the reader itself left there.
  void UseArchive(const std::string& contents) {
    zipdir::CloseFile(zipdir::ArchiveFile);
    File = std::make_unique<testsupport::TempFile>(contents);
    ASSERT_EQ(zipdir::OpenFile(zipdir::ArchiveFile, File->Path), 0);
  }

  std::unique_ptr<testsupport::TempFile> File;
};

}  // namespace readertest
