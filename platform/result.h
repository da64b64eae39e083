// The outcome of an operation that can fail for a reason the user can act on: its value, or a one-line cause ("ROM
// image ends before resource directory record 9"). Streams keep their own failed state (TStream::Fail), and the system
// calls beneath them (platform/native_file.h) hand their cause to their stream; everything else that fails with a
// cause returns one of these. Calls that fail without one (a band its output cannot hold) return false.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace zarquex {

// The failed side of a TResult, made by Failure(cause).
struct TFailure {
  std::string Cause;
};

inline TFailure Failure(std::string cause) { return TFailure{std::move(cause)}; }

template <class T>
class [[nodiscard]] TResult {
  static_assert(!std::is_same_v<std::remove_cv_t<T>, TFailure>, "a failure is not a value");

 public:
  TResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  TResult(TFailure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool Ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return Ok(); }

  // Only on success.
  T& Value() & { return std::get<0>(state_); }
  const T& Value() const& { return std::get<0>(state_); }
  T&& Value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return Value(); }
  const T& operator*() const& { return Value(); }
  T* operator->() { return &Value(); }
  const T* operator->() const { return &Value(); }

  // Only on failure.
  const std::string& Cause() const { return std::get<1>(state_).Cause; }

 private:
  std::variant<T, TFailure> state_;
};

// Success that carries nothing, or a cause.
template <>
class [[nodiscard]] TResult<void> {
 public:
  TResult() = default;
  TResult(TFailure failure) : failed_(true), cause_(std::move(failure.Cause)) {}

  bool Ok() const noexcept { return !failed_; }
  explicit operator bool() const noexcept { return Ok(); }
  // Only on failure.
  const std::string& Cause() const { return cause_; }

 private:
  bool failed_ = false;
  std::string cause_;
};

}  // namespace zarquex
