// Writes the fuzz target's seed archives into a directory: small byte-exact
// directories of the shapes the reader tests use, made by the fixture builder.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/zip_fixture.h"

namespace {

using testsupport::CentralEntry;
using testsupport::CentralHeaderBytes;
using testsupport::DirectoryArchive;
using testsupport::EndFields;
using testsupport::EndRecordBytes;
using testsupport::ExtraBlock;
using testsupport::NamedEntry;
using testsupport::StoredMember;

std::vector<std::pair<std::string, std::string>> Seeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  seeds.emplace_back("empty", EndRecordBytes({}));
  seeds.emplace_back("one-entry", DirectoryArchive({NamedEntry("a.txt")}, "LOCAL"));
  {
    EndFields end;
    end.Comment = "archive comment PK\5\6 inside";
    seeds.emplace_back("comment-with-signature", DirectoryArchive({NamedEntry("x")}, "", end));
  }
  seeds.emplace_back("extras",
                     DirectoryArchive({NamedEntry("two-blocks", ExtraBlock(9, "os2") + ExtraBlock(7, "av"), "c"),
                                       NamedEntry("empty-block", ExtraBlock(12, "")),
                                       NamedEntry("short-extra", std::string("\7\0", 2), std::string("\5\0xy", 4)),
                                       NamedEntry("overlong", ExtraBlock(0xFFFF, 60000, "q"))}));
  seeds.emplace_back("long-texts", DirectoryArchive({NamedEntry(std::string(300, 'n'), "", std::string(400, 'c')),
                                                     NamedEntry("")}));
  {
    std::string archive = DirectoryArchive({NamedEntry("one")});
    archive[archive.size() - 12] = 2;  // TotalEntries one too many
    seeds.emplace_back("count-too-high", archive);
  }
  {
    EndFields end;
    end.TotalEntries = 2;
    end.CentralOffset = 22;
    seeds.emplace_back("cut-header", EndRecordBytes(end) + CentralHeaderBytes(NamedEntry("first")) +
                                         CentralHeaderBytes(NamedEntry("cut")).substr(0, 30));
  }
  {
    CentralEntry lying = NamedEntry("lies");
    lying.DeclaredNameLength = 0xFFFF;
    lying.DeclaredExtraLength = 0xFFFF;
    lying.DeclaredCommentLength = 0xFFFF;
    EndFields end;
    end.DeclaredCommentLength = 0xFFFF;
    seeds.emplace_back("lying-lengths", DirectoryArchive({lying}, "", end));
  }
  // Whole members, local headers and data included, for the checks of
  // --check: stored entries, one streamed with a signed 64-bit descriptor,
  // and a stub before them.
  {
    const std::vector<testsupport::Member> members = {StoredMember("a.txt", "alpha\n"),
                                                      StoredMember("dir/b.txt", "beta\n"),
                                                      testsupport::StreamedMember("s.txt", "streamed\n", true, true)};
    seeds.emplace_back("members", testsupport::MemberArchive(members, "MZ stub", false));
  }
  // Zip64 values at the top of their range: an offset and sizes in the
  // entry's Zip64 block, under a Zip64 end record and its locator.
  {
    CentralEntry far = NamedEntry("far");
    far.CompressedSize = far.UncompressedSize = far.LocalHeaderOffset = 0xFFFFFFFF;
    far.Extra = ExtraBlock(0x0001, testsupport::Zip64ExtraData({UINT64_MAX - 1, UINT64_MAX - 30, UINT64_MAX - 16}));
    seeds.emplace_back("zip64-top", testsupport::Zip64DirectoryArchive({far, NamedEntry("near")}, "LOCAL"));
  }
  // For the walk of local headers: a deflated entry with bit 3, found by
  // inflating it, stored data that holds a descriptor's signature, and the
  // same archive cut inside its second entry, as a download stops.
  {
    const std::vector<testsupport::Member> members = {
        testsupport::DeflatedMember("deflated.txt", std::string(2000, 'd') + "tail", true),
        testsupport::StreamedMember("stored.txt", "data PK\x07\x08 more", true, false), StoredMember("t", "t")};
    const std::string archive = testsupport::MemberArchive(members);
    seeds.emplace_back("walk", archive);
    seeds.emplace_back("walk-cut", archive.substr(0, archive.size() / 2));
  }
  seeds.emplace_back("short-tail", DirectoryArchive({NamedEntry("t")}) + "PK\5\6");
  seeds.emplace_back("signature-only", "PK\5\6");
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  for (const auto& [name, bytes] : Seeds()) {
    const std::string path = std::string(argv[1]) + "/seed-" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
