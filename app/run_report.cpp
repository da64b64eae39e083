/*
 * Puts what a run has to say on the console, one whole message at a time under a shared mutex.
 * Each saved line raises the count from which Bar draws progress, together with the time since
 * construction. Failures leave as Reported, so that callers further up know they have been said.
 */
#include "app/run_report.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/quoted.h"

namespace zarquex {

TRunReport::TRunReport(bool savedLines, std::size_t total)
    : savedLines_(savedLines), terminal_(savedLines && OutputIsTerminal()), total_(total),
      start_(std::chrono::steady_clock::now()) {}

void TRunReport::Note(std::string_view line) {
  const std::lock_guard lock(mutex_);
  ReportError(line);
}

TFailure TRunReport::Failed(const TFailure& failure) {
  // Note takes mutex_ itself, so it must not be held here: a std::mutex cannot be locked twice by
  // one thread.
  if (failure.Kind != TFailureKind::Reported) Note(failure.Cause);
  return Reported();
}

void TRunReport::SavedNotes(const TSavedPicture& saved) {
  const std::lock_guard lock(mutex_);
  if (!saved.Note.empty()) ReportError(saved.Note);
  if (!saved.SyncNote.empty() && !syncSaid_) {
    syncSaid_ = true;
    ReportError(saved.SyncNote);
  }
}

void TRunReport::SavedLine(const std::string& shownPath) {
  if (!savedLines_) return;
  // A path of control characters (from -o) stays on its line, as standard
  // error quotes it.
  const std::string shown = QuotedWhereNeeded(shownPath);
  const std::lock_guard lock(mutex_);
  // Counted before Bar is called, so that the bar includes this file.
  ++done_;
  if (!terminal_) {
    ConsoleWriteNativeLine(shown);
    return;
  }
  ConsoleWriteLineAbove(shown, Bar());
}

void TRunReport::Finish() {
  if (terminal_) ConsoleEndStatusLine();
}

// Reads done_ without locking, so the caller must hold mutex_.
std::string TRunReport::Bar() const {
  constexpr std::size_t width = 30;
  // A total of 0 shows a full bar and avoids dividing by zero; 7 of 20 fills 10 of 30. done_ must
  // not pass total_, or width - filled would wrap.
  const std::size_t filled = total_ == 0 ? width : width * done_ / total_;
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_);
  char tail[64];
  std::snprintf(tail, sizeof tail, "] %zu/%zu %lld:%02lld", done_, total_,
                static_cast<long long>(seconds.count() / 60), static_cast<long long>(seconds.count() % 60));
  return "[" + std::string(filled, '#') + std::string(width - filled, '.') + tail;
}

}  // namespace zarquex
