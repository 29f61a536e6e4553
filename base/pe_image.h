#pragma once

#include <cstddef>
#include <string_view>

#include "base/error.h"

namespace velmora {

// Where an Authenticode signature sits in a Windows executable (a PE image),
// read from the headers alone: the two header fields that signing rewrites
// and that the signed digest therefore leaves out, and the certificate table
// that signing appends. Every offset is checked against the image, so that a
// damaged or hostile file gives an error and nothing reads past its end.
struct PeSignatureLayout {
    std::size_t checksumAt = 0;       // the optional header's 4-byte CheckSum
    std::size_t securityEntryAt = 0;  // the 8-byte certificate table entry
    std::size_t tableAt = 0;          // the certificate table; size 0 when unsigned
    std::size_t tableSize = 0;

    bool isSigned() const { return tableSize != 0; }
};

// A PE image begins with "MZ"; anything else is not a Windows executable.
bool isPeImage(std::string_view image);

// The layout of `image`, which isPeImage accepts.
Result<PeSignatureLayout> peSignatureLayout(std::string_view image);

// The DER bytes of the PKCS#7 SignedData in the certificate table's first
// entry, which must be a revision 2 PKCS#7 entry.
Result<std::string_view> peSignedData(std::string_view image, const PeSignatureLayout& layout);

}  // namespace velmora
