#pragma once

#include <string_view>

namespace velmora {

// Whether Windows would send a file of this one path component somewhere
// else than a file of that name: to a device (CON, NUL, COM1, LPT1 and the
// rest, with or without an extension, in any letter case), to an alternate
// data stream ("name:stream"), or to the name without its trailing dots and
// spaces ("readme." is "readme").
bool windowsDivertsName(std::string_view component);

}  // namespace velmora
