// The names the format gives its host systems and extra blocks.
#include "zipdir/format.h"

#include <array>

namespace zipdir {

namespace {

// The host systems of "version made by", as the ZIP application note names them.
constexpr std::array<std::string_view, 20> HostNames{
    "MS-DOS",     "Amiga",         "OpenVMS", "Unix",   "VM/CMS", "Atari ST",     "OS/2 HPFS",
    "Macintosh",  "Z-System",      "CP/M",    "Windows NTFS", "MVS", "VSE",       "Acorn Risc",
    "VFAT",       "alternate MVS", "BeOS",    "Tandem", "OS/400", "OS X (Darwin)",
};

}  // namespace

std::string_view HostName(uint8_t host) { return host < HostNames.size() ? HostNames[host] : "unknown"; }

std::string_view ExtraIdName(uint16_t headerId) {
  switch (headerId) {
    case Zip64ExtraId: return "Zip64";
    case 0x0007: return "AV info";
    case 0x0009: return "OS/2";
    case NtfsExtraId: return "NTFS";
    case 0x000C: return "VAX/VMS";
    case 0x000D: return "Unix";
    case 0x000E: return "Stream";
    case 0x000F: return "Patch";
    case 0x0014: return "PKCS#7";
    case 0x0015: return "X.509 file";
    case 0x0016: return "X.509 dir";
    case 0x0017: return "Encryption";
    case 0x0018: return "Record mgmt";
    case 0x0019: return "PKCS#7 list";
    case 0x0065: return "IBM attr";
    case 0x0066: return "IBM attr 2";
    case 0x4690: return "POSZIP";
    case ExtendedTimestampExtraId: return "Ext. time";
    case 0x5855: return "Unix old";
    case UnicodeCommentExtraId: return "UTF-8 note";
    case UnicodePathExtraId: return "UTF-8 path";
    case 0x7855: return "Unix UID";
    case UnixOwnerExtraId: return "Unix IDs";
    case AesExtraId: return "AES";
    case 0xA11E: return "Alignment";
    case 0xCAFE: return "Java JAR";
    case 0xD935: return "Android";
    default: return "Proprietary";
  }
}

}  // namespace zipdir
