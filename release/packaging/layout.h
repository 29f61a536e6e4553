#pragma once

// How the packaging block is laid out after its marker, shared by the code
// that fills it (the packaging tool) and the code that reads it (the starter).

#include <cstddef>
#include <string>

#include "platform/platform.h"
#include "release/packaging/block.h"

namespace velmora {

namespace packaging_layout {

inline constexpr unsigned char kFormatVersion = 1;

// Layout after the marker.
inline constexpr std::size_t kVersionAt = kPackagingMarkerSize;
inline constexpr std::size_t kSaltAt = kVersionAt + 1;
inline constexpr std::size_t kPasswordAt = kSaltAt + 16;
inline constexpr std::size_t kApplicationAt = kPasswordAt + kPasswordLength;
inline constexpr std::size_t kRuntimeAt = kApplicationAt + 32;
inline constexpr std::size_t kJavaAt = kRuntimeAt + 32;
inline constexpr std::size_t kCheckAt = kJavaAt + 32;
static_assert(kCheckAt + 32 <= kPackagingBlockSize);

// The bytes the password is sealed with, drawn from the block's salt.
std::string keystream(const unsigned char* salt, std::size_t length);

// The digest over everything between the marker and the check itself.
platform::Sha256 checkDigest(const unsigned char* block);

}  // namespace packaging_layout

}  // namespace velmora
