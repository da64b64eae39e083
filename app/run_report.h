// The one channel through which a run says what it does: the lines of the
// files it saved (the whole game's, with a bar beneath them on a terminal),
// the notes that do not fail it, and the failures it goes on past. Notes
// are said in the order they are given, each once: a note that every file
// of a file system would repeat (that it cannot sync) comes with the first
// file only, whichever format that file is.
//
// Threads: any worker may call any member at any time; each call is one
// piece of text under the channel's lock, so lines never mix.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "output/saved_file.h"
#include "platform/result.h"

namespace zarquex {

class TRunReport {
 public:
  // `savedLines`: a line for each file saved, of `total`, on standard
  // output; on a terminal with a bar of the count and the time beneath.
  TRunReport(bool savedLines, std::size_t total);
  TRunReport(const TRunReport&) = delete;
  TRunReport& operator=(const TRunReport&) = delete;

  // A line on standard error that does not fail the run.
  void Note(std::string_view line);
  // A failure the run goes on past, said now; a Reported one was said
  // already. Returns Reported(), for the caller to pass on.
  TFailure Failed(const TFailure& failure);
  // The notes of a file saved: where it went, if not where asked, and the
  // run's one note on syncing.
  void SavedNotes(const TSavedPicture& saved);
  // The line of a file saved, `shownPath`, where the run has such lines.
  void SavedLine(const std::string& shownPath);
  // A file saved: its notes, then its line.
  void Saved(const TSavedPicture& saved, const std::string& shownPath) {
    SavedNotes(saved);
    SavedLine(shownPath);
  }
  // Ends the bar's line.
  void Finish();

 private:
  std::string Bar() const;

  bool savedLines_;
  bool terminal_;
  std::size_t total_;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::size_t done_ = 0;    // under mutex_
  bool syncSaid_ = false;   // under mutex_
};

}  // namespace zarquex
