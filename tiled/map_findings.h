// What reading edited maps back finds to say, each a line that names its
// file: refusals (the import cannot go on), warnings (it can, but the
// console will show something the maps do not) and notes (something was
// left out on purpose). The caller prints them; the reader never does.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zarquex {

class TMapFindings {
 public:
  // Texts kept of each kind: more than any caller shows, few enough that a
  // map wrong in every one of its half a million cells costs no memory to
  // speak of. The counts go on.
  static constexpr std::size_t kKept = 100;

  void Refuse(std::string text) { Add(refusals_, refusalCount_, std::move(text)); }
  void Warn(std::string text) { Add(warnings_, warningCount_, std::move(text)); }
  void Note(std::string text) { Add(notes_, noteCount_, std::move(text)); }

  // The first kKept texts of each kind, in the order found, and how many
  // there were in all.
  const std::vector<std::string>& Refusals() const { return refusals_; }
  const std::vector<std::string>& Warnings() const { return warnings_; }
  const std::vector<std::string>& Notes() const { return notes_; }
  std::size_t RefusalCount() const { return refusalCount_; }
  std::size_t WarningCount() const { return warningCount_; }
  std::size_t NoteCount() const { return noteCount_; }

 private:
  static void Add(std::vector<std::string>& texts, std::size_t& count, std::string text) {
    if (texts.size() < kKept) texts.push_back(std::move(text));
    ++count;
  }

  std::vector<std::string> refusals_, warnings_, notes_;
  std::size_t refusalCount_ = 0, warningCount_ = 0, noteCount_ = 0;
};

}  // namespace zarquex
