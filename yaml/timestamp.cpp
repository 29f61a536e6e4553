/*
 * Checks whether text has the shape of a timestamp, without producing a time value. A scanner
 * moves one position through the text, and each reader consumes its part in turn, so the order of
 * the calls is the grammar. There is no backtracking: a failed reader makes the whole check fail.
 */
#include "yaml/timestamp.h"

#include <cstddef>
#include <optional>

namespace velmora {

namespace {

// Reads a timestamp from left to right; every step fails without moving on.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    // Between `fewest` and `most` decimal digits, as many as stand there.
    std::optional<int> number(std::size_t fewest, std::size_t most) {
        int value = 0;
        std::size_t taken = 0;
        while (taken < most && pos_ < text_.size() && isDigit(text_[pos_])) {
            value = value * 10 + (text_[pos_] - '0');
            ++pos_;
            ++taken;
        }
        // Digits beyond `most` stay unread for the next step to reject: in "20010-1-1" the year
        // takes 2001 and the expected '-' meets 0.
        return taken >= fewest ? std::optional<int>(value) : std::nullopt;
    }

    // Leaves the position alone on a mismatch, so callers can use it to probe for optional parts.
    bool take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // Takes a run of any length without converting it, so a long fraction of a second cannot
    // overflow.
    bool takeDigits() {
        std::size_t start = pos_;
        while (pos_ < text_.size() && isDigit(text_[pos_])) {
            ++pos_;
        }
        return pos_ > start;
    }

    bool atEnd() const { return pos_ == text_.size(); }

  private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// 2000 is a leap year, 1900 is not.
bool isLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// `month` must be 1 to 12, as it indexes the table; readDate checks that before calling.
int daysInMonth(int month, int year) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool readDate(Scanner& in) {
    std::optional<int> year = in.number(4, 4);
    if (!year || !in.take('-')) {
        return false;
    }
    std::optional<int> month = in.number(1, 2);
    if (!month || !in.take('-') || *month < 1 || *month > 12) {
        return false;
    }
    std::optional<int> day = in.number(1, 2);
    return day && *day >= 1 && *day <= daysInMonth(*month, *year);
}

// `limit` is exclusive: hours run to 23, and minutes and seconds to 59, so a leap second written
// as 60 is refused.
bool readField(Scanner& in, int limit) {
    std::optional<int> value = in.number(1, 2);
    return value && *value < limit;
}

bool readTimeOfDay(Scanner& in) {
    if (!readField(in, 24) || !in.take(':') || !readField(in, 60) || !in.take(':') ||
        !readField(in, 60)) {
        return false;
    }
    // The fraction is optional, but a '.' must have a digit after it.
    return !in.take('.') || in.takeDigits();
}

// Offsets of up to 24 hours and 60 minutes are written in the wild.
bool readZone(Scanner& in) {
    if (in.take('Z')) {
        return true;
    }
    if (!in.take('+') && !in.take('-')) {
        return false;
    }
    // Both parts need two digits: "+05:30" passes, "+5:30" does not.
    std::optional<int> hours = in.number(2, 2);
    if (!hours || *hours > 24 || !in.take(':')) {
        return false;
    }
    std::optional<int> minutes = in.number(2, 2);
    return minutes && *minutes <= 60;
}

}  // namespace

bool isTimestamp(std::string_view text) {
    Scanner in(text);
    if (!readDate(in)) {
        return false;
    }
    if (in.atEnd()) {
        return true;
    }
    if (in.take('T') || in.take('t')) {
        return readTimeOfDay(in) && readZone(in) && in.atEnd();
    }
    // Without 'T' no zone is read, so a trailing "Z" fails the end check.
    return in.take(' ') && readTimeOfDay(in) && in.atEnd();
}

}  // namespace velmora
