#include "marlune/entry_details.h"

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "frame/field_formatting.h"

namespace marlune {

namespace {

constexpr std::string_view Rule = "------------------------------------------------------";

// Every label is 30 characters, so the values start in column 31.
void WriteLabel(std::string_view label) { console::WriteText(label); }

void WriteLine(std::string_view label, std::string_view value) {
  WriteLabel(label);
  console::WriteText(value);
  console::WriteLineEnd();
}

void WriteLine(std::string_view label, uint64_t value) {
  WriteLabel(label);
  console::WriteNumber(value);
  console::WriteLineEnd();
}

// The archive's name, the entry's number in the walk and the rule under them.
void ShowEntryHeading(const EntryHeading& heading) {
  WriteLabel(" File: ");
  console::WriteOutsideText(heading.ArchiveName, console::TextEncoding::Utf8);
  console::WriteLineEnd();

  WriteLabel("           File Number: ");
  console::WriteNumber(heading.Number);
  if (heading.Counted) {
    console::WriteText(" of ");
    console::WriteNumber(heading.Count);
  }
  console::WriteLineEnd();

  console::WriteText(Rule);
  console::WriteLineEnd();
}

// The signature, the host system and version the entry needs, and its flags.
void ShowVersionsAndFlags(const zipdir::EntryRecord& entry) {
  const zipdir::CentralHeader& header = entry.Header;
  WriteLine("           Signature        : ", frame::HexLong(header.Signature));
  // The host system is read from the high byte of the version needed, not from
  // the version made by.
  WriteLine("           Operating system : ", HostSystemName(header.VersionNeeded >> 8));

  const uint8_t version = static_cast<uint8_t>(header.VersionNeeded & 0xFF);
  WriteLabel("           Pkware version   : ");
  console::WriteNumber(version / 10);
  console::WriteText(".");
  console::WriteNumber(version % 10);
  console::WriteLineEnd();

  WriteLabel("           General purpose  : ");
  console::WriteNumber(header.Flags);
  console::WriteText(" ");
  FlagDescription(entry);
}

}  // namespace

std::string_view HostSystemName(uint16_t code) {
  switch (code) {
    case 0: return "MS-DOS or OS/2 ( F.A.T. file system )";
    case 1: return "Amiga";
    case 2: return "VAX/VMS";
    case 3: return "*nix";
    case 4: return "VM/CMS";
    case 5: return "Atari ST";
    case 6: return "OS/2 H.P. File system.";
    case 7: return "Macintosh";
    case 8: return "Z-system";
    case 9: return "CP/M";
    default: return "un-defined operating system";
  }
}

void ShowTotalsLine(const frame::ListingTotals& totals) {
  console::WriteText(" Totals: " + frame::EntriesText(totals.Entries) + ", " + frame::TotalText(totals.Uncompressed) +
                     " bytes, " + frame::TotalText(totals.Compressed) + " compressed, " + frame::SavedText(totals) +
                     " saved");
  console::WriteLineEnd();
}

double PercentSaved(uint64_t compressedSize, uint64_t uncompressedSize) {
  // An empty entry (a directory, an empty file) saved nothing.
  if (uncompressedSize == 0) return 0.0;
  // (1 - compressed / uncompressed) x 100, taken as one division of exact
  // values: the saved bytes times 100 over the uncompressed size. Below 2^53
  // both are exact doubles and the quotient is correctly rounded, so a true
  // half (3 of 8 gives 62.5) stays a half and rounds away from zero.
  const __int128 savedTimes100 =
      (static_cast<__int128>(uncompressedSize) - static_cast<__int128>(compressedSize)) * 100;
  return static_cast<double>(savedTimes100) / static_cast<double>(uncompressedSize);
}

void FlagDescription(const zipdir::EntryRecord& entry) {
  const uint8_t flags = static_cast<uint8_t>(entry.Header.Flags & 0xFF);
  const uint16_t method = entry.Header.Method;
  const bool bit1 = (flags & 0x02) != 0;
  const bool bit2 = (flags & 0x04) != 0;
  if ((flags & 0x01) != 0) console::WriteText("Encrupted ");
  if (method == 6) {
    // Imploding: bit 1 picks the sliding dictionary's size, bit 2 the number of
    // Shannon-Fano trees.
    console::WriteText(bit1 ? " 8K sliding dictionary " : " 4K sliding dictionary ");
    console::WriteText(bit2 ? "3 Shannon-Fano trees" : "2 Shannon-Fano trees");
  } else if (method == 8) {
    // Deflating: bits 2 and 1 give the compression option the writer used.
    if (bit2 && bit1) {
      console::WriteText("Super fast compression ");
    } else if (bit2) {
      console::WriteText("Fast compression ");
    } else if (bit1) {
      console::WriteText("Maximum compression ");
    } else {
      console::WriteText("Normal compression ");
    }
  }
  console::WriteLineEnd();
}

void ShowExtraLine(zipdir::ExtraSummary summary) {
  console::BrightText();
  console::WriteText("          *");
  console::DimText();
  console::WriteText("Extra name       : ");
  console::WriteText(summary.IdName.View());
  console::WriteText(", ");
  console::WriteNumber(summary.DataSize);
  console::WriteText(" bytes.");
  console::WriteLineEnd();
}

void ShowEntryComment(std::array<uint8_t, zipdir::EntryTextLimit> bytes, uint16_t count,
                      console::TextEncoding encoding) {
  // The record keeps the first 255 bytes of a longer comment; those are shown.
  const std::size_t kept = count < bytes.size() ? count : bytes.size();
  // Shown, never obeyed: nothing reaches the terminal as a control sequence.
  console::WriteOutsideText(std::string_view(reinterpret_cast<const char*>(bytes.data()), kept), encoding);
  console::WriteLineEnd();
}

void ShowEntryDetails(const EntryHeading& heading, const zipdir::EntryRecord& entry) {
  const zipdir::CentralHeader& header = entry.Header;
  console::ClearScreen();
  ShowEntryHeading(heading);
  ShowVersionsAndFlags(entry);

  WriteLine("           Compression      : ", frame::MethodName(header.Method));
  // The DOS time and date words as stored, not converted.
  WriteLine("           Time             : ", header.Time);
  WriteLine("           Date             : ", header.Date);
  WriteLine("           CRC 32           : ", frame::HexLong(header.Crc32));
  // The sizes a Zip64 extra block gives where the header's fields are saturated.
  WriteLine("           Compressed size  : ", entry.CompressedSize);
  WriteLine("           Uncompressed size: ", entry.UncompressedSize);

  WriteLabel("           Ratio            : ");
  console::WriteFixed(PercentSaved(entry.CompressedSize, entry.UncompressedSize), 2, 0);
  console::WriteText("%");
  console::WriteLineEnd();

  WriteLine("           Name length      : ", header.NameLength);
  WriteLine("           Extra            : ", header.ExtraLength);
  WriteLine("           Commentlen       : ", header.CommentLength);
  WriteLabel("           FileName         : ");
  console::WriteOutsideText(entry.Name.View(), console::EncodingByMark(entry.NameIsUtf8));
  console::WriteLineEnd();

  // Extra and Comment hold what an earlier entry left unless this entry has
  // them, so the lengths decide.
  if (header.ExtraLength != 0) ShowExtraLine(entry.Extra);
  if (header.CommentLength != 0) {
    WriteLabel("           File Comment     : ");
    ShowEntryComment(entry.Comment, entry.CommentKept, console::EncodingByMark(entry.CommentIsUtf8));
  }

  WriteLine("           Attr             : ",
            frame::AttrLetters(header.ExternalAttr, frame::LetterSet::Detail));
  console::WriteText(Rule);
  console::WriteLineEnd();
}

}  // namespace marlune
