#include "app/all_levels.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "app/failure_cause.h"
#include "app/run_notes.h"
#include "page/html_page.h"
#include "platform/console.h"
#include "platform/interrupts.h"
#include "platform/processors.h"
#include "platform/quoted.h"
#include "platform/zeroed_memory.h"
#include "render/vdp.h"
#include "rom/romimage.h"
#include "tiled/tiled_map.h"
#include "tiled/world.h"

namespace zarquex {

namespace {

// A level's resources, read by the first picture that needs them.
struct TLevelSlot {
  std::uint8_t Level = 0;
  std::once_flag Read;
  bool Ok = false;
  TLevelData Data;
  bool TiledSaved = false;  // set by the level's one Tiled map task
  std::atomic<bool> BlankA{false}, BlankB{false};  // maps of planes A and B saved with nothing drawn
};

// One file of the run: a map, a sheet, or a Tiled map with its tileset.
enum class TTaskKind : std::uint8_t { Map, Sheet, TiledMap };
struct TPictureTask {
  std::size_t Slot = 0;
  TTaskKind Kind = TTaskKind::Map;
  TMapArguments Map;
  TSheetKind Sheet = TSheetKind::Tiles;
  std::string FileName;
};

// Lines of pictures saved; on a terminal with a bar beneath them.
class TRunProgress {
 public:
  TRunProgress(bool quiet, std::size_t total)
      : quiet_(quiet), terminal_(!quiet && OutputIsTerminal()), total_(total),
        start_(std::chrono::steady_clock::now()) {}

  void Saved(const std::string& path) {
    if (quiet_) return;
    // A path of control characters (from -o) stays on its line, as
    // standard error quotes it.
    const std::string shown = QuotedWhereNeeded(path);
    const std::lock_guard lock(mutex_);
    ++done_;
    if (!terminal_) {
      ConsoleWriteNativeLine(shown);
      return;
    }
    ConsoleWriteLineAbove(shown, Bar());
  }

  // Ends the bar's line.
  void Finish() {
    if (terminal_) ConsoleEndStatusLine();
  }

 private:
  std::string Bar() const {
    constexpr std::size_t width = 30;
    const std::size_t filled = total_ == 0 ? width : width * done_ / total_;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_);
    char tail[64];
    std::snprintf(tail, sizeof tail, "] %zu/%zu %lld:%02lld", done_, total_,
                  static_cast<long long>(seconds.count() / 60), static_cast<long long>(seconds.count() % 60));
    return "[" + std::string(filled, '#') + std::string(width - filled, '.') + tail;
  }

  bool quiet_;
  bool terminal_;
  std::size_t total_;
  std::size_t done_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
};

std::vector<TPictureTask> PictureTasks(const TAllLevelsRun& run) {
  std::vector<TPictureTask> tasks;
  // The longest pictures first, so that the processors finish together:
  // the composites, then planes A, then planes B (which have the most
  // empty sky), then the small sheets.
  for (const char* text : {"AB", "A", "B"}) {
    for (std::size_t slot = 0; slot < run.Levels.size(); ++slot) {
      TPictureTask task;
      task.Slot = slot;
      task.Map = TMapArguments{run.RomPath, run.Levels[slot], ChoosePlane(text), run.Priority};
      task.FileName = MapFileName(task.Map);
      tasks.push_back(std::move(task));
    }
  }
  for (std::size_t slot = 0; slot < run.Levels.size(); ++slot) {
    for (const TSheetKind kind : SheetKinds(run.Sheets)) {
      TPictureTask task;
      task.Slot = slot;
      task.Kind = TTaskKind::Sheet;
      task.Sheet = kind;
      task.FileName = SheetFileName(run.Levels[slot], kind);
      tasks.push_back(std::move(task));
    }
    if (run.Tiled) {
      TPictureTask task;
      task.Slot = slot;
      task.Kind = TTaskKind::TiledMap;
      task.FileName = TiledMapFileName(run.Levels[slot]);
      tasks.push_back(std::move(task));
    }
  }
  return tasks;
}

// Address space that one picture drawn on one thread takes beside the
// program's own, as measured under limits (about 6 MiB for the largest
// map), rounded up.
constexpr std::size_t kPictureShare = std::size_t{6} << 20;

// Shares of memory looked for one by one and held until the end of the
// object, so that each is found beside all those before it.
class TMemoryShares {
 public:
  explicit TMemoryShares(std::size_t count) { held_.reserve(count); }
  ~TMemoryShares() {
    for (void* share : held_) ReleaseZeroed(share, kPictureShare);
  }
  TMemoryShares(const TMemoryShares&) = delete;
  TMemoryShares& operator=(const TMemoryShares&) = delete;

  // One more share, if the system has room for it. Straight from the
  // system and never touched: it costs no memory, and the allocator's
  // own thresholds do not learn from it.
  bool Take() {
    if (held_.size() == held_.capacity()) return false;
    return Caught(
               [&]() -> TResult<void> {
                 held_.push_back(AllocateZeroed(kPictureShare));
                 return {};
               },
               [](std::string_view cause) { return std::string(cause); })
        .Ok();
  }

 private:
  std::vector<void*> held_;
};

// A picture that failed because memory ran out, and may fit with fewer
// pictures drawn beside it.
bool ForLackOfMemory(const std::string& cause) {
  constexpr std::string_view kOutOfMemory = "out of memory";
  return cause.size() >= kOutOfMemory.size() && cause.compare(cause.size() - kOutOfMemory.size(), std::string::npos,
                                                              kOutOfMemory) == 0;
}

}  // namespace

std::vector<std::uint8_t> GameLevels() { return {1, 2, 3, 4, 5, 6, 7, 8}; }

TResult<std::vector<std::uint8_t>> ParseLevelList(const std::string& text) {
  std::vector<std::uint8_t> levels;
  auto fail = [&](const std::string& cause) {
    return Failure("the level list " + Quoted(text) + " " + cause +
                   "; it must be levels from 0 to 255 such as 1-8 or 3,5,7");
  };
  // A number of one to three digits at `pos`, at most 255.
  auto number = [&](std::size_t& pos) -> int {
    const std::size_t start = pos;
    int value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
      value = value * 10 + (text[pos++] - '0');
    }
    if (pos == start || (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') || value > 255) return -1;
    return value;
  };
  std::size_t pos = 0;
  while (true) {
    const int first = number(pos);
    if (first < 0) return fail("has an item that is not a level");
    int last = first;
    if (pos < text.size() && text[pos] == '-') {
      ++pos;
      last = number(pos);
      if (last < 0) return fail("has a range that does not end in a level");
      if (last < first) return fail("has a range that runs backwards");
    }
    for (int level = first; level <= last; ++level) {
      const auto l = static_cast<std::uint8_t>(level);
      if (std::find(levels.begin(), levels.end(), l) == levels.end()) levels.push_back(l);
    }
    if (pos == text.size()) break;
    if (text[pos] != ',') return fail("has an item that is not a level");
    ++pos;
  }
  return levels;
}

TResult<void> DrawAllLevels(const TAllLevelsRun& run) {
  const TResult<TRomImage> opened = OpenRomImage(run.RomPath);
  if (!opened) return Failure(CannotOpenRom(run.RomPath, opened.Cause()));
  if (!opened->Note.empty()) ReportError(opened->Note);
  TStream& rom = *opened->Stream;

  std::vector<std::unique_ptr<TLevelSlot>> slots;
  for (const std::uint8_t level : run.Levels) {
    slots.push_back(std::make_unique<TLevelSlot>());
    slots.back()->Level = level;
  }
  const std::vector<TPictureTask> tasks = PictureTasks(run);
  std::mutex romMutex;  // the ROM stream has one position
  const std::size_t pageFiles = run.Html ? run.Levels.size() + 1 : 0;
  TRunProgress progress(run.Quiet, tasks.size() + (run.Tiled ? 1 : 0) + pageFiles);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> allSaved{true};

  TMapJob job = run.Job;
  job.Progress = TProgressText::Hidden;
  job.CompressionThreads = 1;  // each picture on its worker's thread
  job.LevelNotes = false;      // said once per level, as it is read
  auto readLevel = [&](TLevelSlot& slot) {
    std::call_once(slot.Read, [&] {
      const std::lock_guard lock(romMutex);
      TResult<TLevelData> loaded = LoadLevel(rom, LevelIndex(slot.Level));
      slot.Ok = static_cast<bool>(loaded);
      if (slot.Ok) {
        slot.Data = std::move(*loaded);
        const std::string note =
            EmptyLevelNoteForAll(slot.Level, run.RomPath, slot.Data, ConvertPalette(slot.Data.Palette));
        if (!note.empty()) ReportError(note);
      } else {
        ReportError(CannotReadLevel(slot.Level, run.RomPath, loaded.Cause()));
      }
    });
  };
  // A picture that fails for lack of memory is tried again once the
  // others are done, alone: it may well fit where a single run's does.
  std::mutex retryMutex;
  std::vector<std::size_t> retries;
  // False when the picture failed for good (and said so).
  auto draw = [&](std::size_t t, bool lastTry) {
    const TPictureTask& task = tasks[t];
    TLevelSlot& slot = *slots[task.Slot];
    // Each picture's work begins here: one that fails, for whatever
    // reason, leaves the others to be drawn.
    const TResult<TSavedPicture> saved = Caught(
        [&]() -> TResult<TSavedPicture> {
          readLevel(slot);
          if (!slot.Ok) return FailuresSaid();  // said once, by the read
          switch (task.Kind) {
            case TTaskKind::Map: {
              TResult<TSavedPicture> map = SaveLevelMap(slot.Data, task.Map, run.Place, job);
              if (map && map->NothingDrawn) {
                (task.Map.Plane.Planes == TMapPlanes::A ? slot.BlankA : slot.BlankB) = true;
              }
              return map;
            }
            case TTaskKind::Sheet: {
              TResult<TSavedPicture> sheet =
                  SaveLevelSheet(slot.Data, slot.Level, task.Sheet, run.Sheets, run.Place, job.Picture());
              if (sheet && !sheet->Note.empty()) ReportError(sheet->Note);
              return sheet;
            }
            case TTaskKind::TiledMap: {
              // A note of its own says where it went if not where asked.
              const TResult<TSavedTiledMap> tiled =
                  SaveTiledMap(slot.Data, slot.Level, run.RomPath, run.Place, job.Picture());
              slot.TiledSaved = tiled.Ok();
              if (!tiled) return Failure(tiled.Cause());
              ReportSavedNotes(tiled->Tileset);
              ReportSavedNotes(tiled->Map);
              return TSavedPicture{};
            }
          }
          return FailuresSaid();
        },
        [&](std::string_view cause) { return CannotWrite(run.Place.Directory + task.FileName, cause); });
    if (saved) {
      progress.Saved(ShownPath(run.Place, *saved, task.FileName));
      return true;
    }
    if (saved.Cause().empty()) return false;
    if (!lastTry && ForLackOfMemory(saved.Cause())) {
      const std::lock_guard lock(retryMutex);
      retries.push_back(t);
      return true;
    }
    ReportError(saved.Cause());
    return false;
  };
  auto work = [&] {
    for (std::size_t t = next++; t < tasks.size(); t = next++) {
      if (!draw(t, false)) allSaved = false;
    }
  };

  // The calling thread is one of the workers. A helper starts only where
  // its picture's share of memory fits beside the shares of the workers
  // before it (its stack it takes itself), so that under an address-space
  // limit fewer pictures are drawn at once rather than each failing. The
  // shares are only looked for, and handed back before any work starts. A
  // thread that cannot be started leaves its share to the others. Each
  // worker saves one picture at a time, and the interrupt cleanup has a
  // slot for each.
  const std::size_t workers =
      std::min({run.Workers != 0 ? std::size_t{run.Workers} : std::size_t{UsableProcessors()}, tasks.size(),
                kMaxArmedFiles});
  {
    std::atomic<bool> go{false};
    std::vector<std::jthread> helpers;  // joined however the calling thread leaves
    helpers.reserve(workers);
    {
      TMemoryShares shares(workers);
      for (std::size_t k = 0; k < workers && shares.Take(); ++k) {
        if (k == 0) continue;  // the calling thread's
        const TResult<void> started = Caught(
            [&]() -> TResult<void> {
              helpers.emplace_back([&] {
                go.wait(false);
                work();
              });
              return {};
            },
            [](std::string_view cause) { return std::string(cause); });
        if (!started) break;
      }
    }
    go = true;
    go.notify_all();
    work();
  }
  // Alone now, in the run's order, with the memory of the others handed
  // back, and the resources of levels with nothing left to draw (unless the
  // page, which shows every level, still needs them).
  std::sort(retries.begin(), retries.end());
  if (!run.Html) {
    std::vector<bool> needed(slots.size(), false);
    for (const std::size_t t : retries) needed[tasks[t].Slot] = true;
    for (std::size_t s = 0; s < slots.size(); ++s)
      if (!needed[s]) slots[s]->Data = TLevelData{};
  }
  bool retriedAll = true;
  for (const std::size_t t : retries) retriedAll = draw(t, true) && retriedAll;
  // A level with nothing to draw is named once, for both its planes.
  for (const auto& slot : slots) {
    if (slot->BlankA || slot->BlankB) {
      ReportError(BlankPlanesNoteForAll(slot->Level, run.RomPath, slot->BlankA, slot->BlankB));
    }
  }
  if (run.Tiled) {
    // The maps that were saved, each still at the place of its level in
    // the run.
    std::vector<std::uint8_t> saved;
    for (const auto& slot : slots)
      if (slot->TiledSaved) saved.push_back(slot->Level);
    const TResult<TSavedPicture> world = Caught([&] { return SaveTiledWorld(run.Levels, saved, run.Place); },
                                       [&](std::string_view cause) {
                                         return CannotWrite(run.Place.Directory + std::string(kTiledWorldFileName),
                                                            cause);
                                       });
    if (world) {
      ReportSavedNotes(*world);
      progress.Saved(run.Place.Shown + std::string(kTiledWorldFileName));
    } else {
      ReportError(world.Cause());
      allSaved = false;
    }
  }
  if (run.Html) {
    // The page lists the levels that could be read, each with its data.
    std::vector<std::uint8_t> shown;
    auto said = [&](const TResult<TSavedPicture>& saved, const std::string& fileName) {
      if (!saved) {
        ReportError(saved.Cause());
        allSaved = false;
        return false;
      }
      ReportSavedNotes(*saved);
      progress.Saved(ShownPath(run.Place, *saved, fileName));
      return true;
    };
    for (const auto& slot : slots) {
      readLevel(*slot);
      if (!slot->Ok) {
        allSaved = false;
        continue;
      }
      if (said(SaveLevelScript(slot->Level, slot->Data, run.Place), LevelScriptFileName(slot->Level))) {
        shown.push_back(slot->Level);
      }
    }
    said(SavePage(shown, run.Place), kPageFileName);
  }
  progress.Finish();
  if (!allSaved || !retriedAll) return FailuresSaid();
  return {};
}

}  // namespace zarquex
