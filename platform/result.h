// The outcome of an operation that can fail for a reason the user can act on: its value, or a failure that carries
// its kind and a one-line cause ("ROM image ends before resource directory record 9"). Streams keep their own failed
// state (TStream::Fail), and the system calls beneath them (platform/native_file.h) return these too; everything else
// that fails with a cause returns one of these. Calls that fail without one (a band its output cannot hold) return
// false. The program's main alone turns a failure's kind into the exit status and the message.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace zarquex {

enum class TFailureKind : std::uint8_t {
  // The three-argument form's arguments do not fit: the usage text, then the cause.
  Usage,
  // An option or its value is wrong: the cause, with a pointer to the help.
  Option,
  // What the run reads (the ROM image) cannot be opened or read.
  Input,
  // A file of the run cannot be written.
  Output,
  // Memory ran out: a piece of work that fails so may fit when less runs beside it.
  OutOfMemory,
  // Each failure was said on standard error as it came; nothing is left to say.
  Reported,
};

// The failed side of a TResult, made by Failure(cause, kind).
struct TFailure {
  TFailureKind Kind = TFailureKind::Output;
  std::string Cause;
};

// A failure of `kind`. Code that knows only the cause (a stream, the ROM's
// format) leaves the kind to the caller that frames the cause (Reframed).
inline TFailure Failure(std::string cause, TFailureKind kind = TFailureKind::Output) {
  return TFailure{kind, std::move(cause)};
}

// A failure of a run that said each of its failures as it came.
inline TFailure Reported() { return TFailure{TFailureKind::Reported, {}}; }

// `inner` said again as `cause` (which names what failed and gives inner's
// cause): of `kind`, unless memory ran out, which stays what it was.
inline TFailure Reframed(const TFailure& inner, std::string cause, TFailureKind kind) {
  return TFailure{inner.Kind == TFailureKind::OutOfMemory ? inner.Kind : kind, std::move(cause)};
}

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

  // Only on failure: the failure, to pass on as it is, and its parts.
  const TFailure& Failure() const { return std::get<1>(state_); }
  const std::string& Cause() const { return Failure().Cause; }
  TFailureKind Kind() const { return Failure().Kind; }

 private:
  std::variant<T, TFailure> state_;
};

// Success that carries nothing, or a failure.
template <>
class [[nodiscard]] TResult<void> {
 public:
  TResult() = default;
  TResult(TFailure failure) : failed_(true), failure_(std::move(failure)) {}

  bool Ok() const noexcept { return !failed_; }
  explicit operator bool() const noexcept { return Ok(); }
  // Only on failure.
  const TFailure& Failure() const { return failure_; }
  const std::string& Cause() const { return failure_.Cause; }
  TFailureKind Kind() const { return failure_.Kind; }

 private:
  bool failed_ = false;
  TFailure failure_;
};

}  // namespace zarquex
