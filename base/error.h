#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace velmora {

// An error is a value carrying the exact text the system prints. A wrapped
// error keeps its cause attached, so callers can still ask what went wrong
// underneath ("does not exist") after messages have been put around it.
class Error {
  public:
    enum class Kind { other, notExist, brokenPipe };

    explicit Error(std::string text, Kind kind = Kind::other)
        : text_(std::move(text)), kind_(kind) {}

    // A message around a cause: `prefix` followed by the cause's text, with
    // the cause still reachable for kind tests.
    static Error wrap(std::string prefix, const Error& cause) {
        Error e(std::move(prefix) + cause.text_, cause.kind_);
        e.cause_ = std::make_shared<const Error>(cause);
        return e;
    }

    const std::string& text() const { return text_; }
    Kind kind() const { return kind_; }
    bool isNotExist() const { return kind_ == Kind::notExist; }
    const Error* cause() const { return cause_.get(); }

  private:
    std::string text_;
    Kind kind_;
    std::shared_ptr<const Error> cause_;
};

// Success, or the error that stopped the step. It must be looked at: a step
// whose failure is deliberately passed over says so with a cast to void.
class [[nodiscard]] Status {
  public:
    Status() = default;
    Status(Error error) : error_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

    bool ok() const { return !error_.has_value(); }
    const Error& error() const { return *error_; }

  private:
    std::optional<Error> error_;
};

// A value, or the error that kept the step from making it.
template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : v_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
    Result(Error error) : v_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

    bool ok() const { return std::holds_alternative<T>(v_); }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<T>(v_); }
    const T& value() const { return std::get<T>(v_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const { return std::get<Error>(v_); }
    Status status() const { return ok() ? Status() : Status(error()); }

  private:
    std::variant<T, Error> v_;
};

}  // namespace velmora
