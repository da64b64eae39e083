// The few calls the file streams make to the system, one implementation per
// system (native_file_posix.cpp, native_file_windows.cpp). The fault seam
// sits here, at the boundary: a step the test hook fails looks to the
// streams exactly like a refusal of the system.
//
// A handle is the system's own (a file descriptor or a HANDLE) held in an
// intptr_t; kNoFile stands for none on both. Every call that fails says why
// in `cause`, in the system's words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zarquex {
class TInterruptCleanup;
}

namespace zarquex::native {

using TFileHandle = std::intptr_t;
inline constexpr TFileHandle kNoFile = -1;

// Opens a regular file for reading without waiting for anything (a FIFO
// would wait for a writer) and gives its size. A directory or anything else
// that is no regular file is refused ("is a directory", "is not a regular
// file").
TFileHandle OpenForReading(const std::string& path, std::uint64_t& size, std::string& cause);
// Creates the file or empties an existing one.
TFileHandle CreateForWriting(const std::string& path, std::string& cause);
// How a sync went: done, refused by a file system that cannot sync (some
// network file systems: no failure of the file, but nothing was made
// durable), or failed.
enum class TSyncResult : unsigned char { Done, Unsupported, Failed };
// Creates the new file that is to replace `target`, in the target's
// folder, with the permissions any newly created file would get. Where the
// system allows, the file has no name at all (`unnamed`) until
// PublishReplacement names it; elsewhere it has a free temporary name beside
// the target. Either way `cleanup` holds that temporary name, prepared and
// armed before the first byte is written: the file's own name, or the name
// under which an unnamed file is linked for a moment to replace an existing
// target. A save whose name cannot be armed (see kMaxArmedFiles) is not
// started. `refused` tells a directory that takes no new file (no
// permission, a read-only file system) apart from every other failure.
//
// On POSIX `folder` is the target's folder, open: every name is made
// relative to it, so that the temporary name never makes a path longer than
// the target's own, and it is what SyncFolder syncs. The caller releases it
// (ReleaseFile) once the save is over. Elsewhere it is kNoFile and names are
// whole paths.
TFileHandle CreateReplacement(const std::string& target, TFileHandle& folder, TInterruptCleanup& cleanup,
                              bool& unnamed, std::string& cause, bool& refused);
// Gives the finished unnamed `file` the name `target` and closes it: the
// file's data is synced first (SyncFile), then the file is named, then its
// folder is synced. A new name is linked directly; an existing target is
// replaced in one step by linking the file under the temporary name of
// `cleanup`, armed meanwhile, and renaming that over it. On failure nothing
// of the file is left and the target is unchanged, but for a folder that
// fails to sync once the file has its name: then the new file stays.
// The handle is gone afterwards, whatever the result.
// `unsynced` gets the system's words where a file system refused to sync
// (see TSyncResult), and is left as it is otherwise.
bool PublishReplacement(TFileHandle file, TFileHandle folder, const std::string& target, TInterruptCleanup& cleanup,
                        std::string& cause, std::string& unsynced);

// Makes the file's data durable before it is given a name.
TSyncResult SyncFile(TFileHandle file, std::string& cause);
// Makes the names of `folder` durable; Done where there is no folder handle.
TSyncResult SyncFolder(TFileHandle folder, std::string& cause);

// Moves up to `count` bytes at file offset `offset`; how many, 0 at the
// end of the file, -1 on failure. A call cut short by a signal is repeated.
long long ReadAt(TFileHandle file, void* buffer, std::size_t count, std::uint64_t offset, std::string& cause);
long long WriteAt(TFileHandle file, const void* buffer, std::size_t count, std::uint64_t offset,
                  std::string& cause);
// Closes a file that was written, where a late failure still matters. The
// handle is gone afterwards, whatever the result.
bool CloseFile(TFileHandle file, std::string& cause);
// Closes a file that was only read, or one given up on: nothing to report.
void ReleaseFile(TFileHandle file);

// Renames `from` over `to` in one step; both relative to `folder` where it
// is open (see CreateReplacement), else whole paths.
bool RenameOver(TFileHandle folder, const std::string& from, const std::string& to, std::string& cause);
void RemoveFile(TFileHandle folder, const std::string& path);

// The last part of a path: the target's name in its folder.
std::string NameInFolder(const std::string& path);

}  // namespace zarquex::native
