#include "zip/windows_names.h"

#include <array>

namespace velmora {

namespace {

bool equalsUpper(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c) != upper[i]) {
            return false;
        }
    }
    return true;
}

// The serial and parallel ports take a digit, or a superscript one, two or
// three (in UTF-8), which Windows reads as a digit too.
bool isPortNumber(std::string_view number) {
    if (number.size() == 1) {
        return number[0] >= '0' && number[0] <= '9';
    }
    return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

bool isDeviceName(std::string_view base) {
    constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN",    "AUX",
                                                          "NUL", "CONIN$", "CONOUT$"};
    for (std::string_view device : kDevices) {
        if (equalsUpper(base, device)) {
            return true;
        }
    }
    if (base.size() < 4) {
        return false;
    }
    std::string_view port = base.substr(0, 3);
    return (equalsUpper(port, "COM") || equalsUpper(port, "LPT")) && isPortNumber(base.substr(3));
}

}  // namespace

bool windowsDivertsName(std::string_view component) {
    if (component.find(':') != std::string_view::npos) {
        return true;
    }
    if (!component.empty() && (component.back() == '.' || component.back() == ' ')) {
        return true;
    }
    // The device is what stands before the first dot, trailing spaces
    // dropped: "NUL.txt", "nul.tar.gz" and "NUL .txt" are all the null device.
    std::string_view base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ') {
        base.remove_suffix(1);
    }
    return isDeviceName(base);
}

}  // namespace velmora
