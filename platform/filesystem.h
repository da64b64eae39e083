// File-system questions the tool asks.
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"

namespace zarquex {

// True when `path` names something that exists and is not a directory.
bool FileExists(const std::string& path);

// True when `path` names an existing directory.
bool DirectoryExists(const std::string& path);

// What `path` names once links are followed. Other is anything that is
// neither a regular file nor a directory: a FIFO, a device, a socket.
// Whatever cannot be reached (no such file, a loop of links, no permission
// to search a folder) is a failure with the system's words for it.
enum class TFileKind { Regular, Directory, Other };
TResult<TFileKind> FileKindOf(const std::string& path);

// The system's words for a path that names something other than a
// directory where one is needed.
std::string NotADirectoryCause();

// Makes `directory` and each folder above it that is missing, as `mkdir -p`
// does; done when it is a directory already. Each folder made is synced
// into the one that holds it, so that a file saved in it later survives a
// power cut with its path. A failure's cause is why, in the system's
// words, preceded by the folder that could not be made when that is one
// above `directory`.
TResult<void> MakeDirectories(const std::string& directory);

// The directory of the running program's own file, with its trailing
// separator, or "" when it cannot be found.
std::string ProgramDirectory();

// The current directory with its trailing separator, or "" when it cannot be
// found (a relative path then still means the same place).
std::string CurrentDirectory();

// `directory` with a separator at its end, ready to have a file name added.
std::string DirectoryPrefix(const std::string& directory);

// The absolute path of what `path` names, with every link, "." and ".."
// resolved, or "" when it does not exist. On Windows links are left as
// they are.
std::string ResolvedPath(const std::string& path);

// A name beside `path`, in the same folder, for a file that is to replace
// it: `path` with the last characters of its file name replaced by
// "~TAG-ATTEMPT.tmp" (TAG and ATTEMPT in base 36), so that the whole path is
// exactly as long as `path` and a path that holds the file holds its
// temporary one too. TAG should tell apart every save in flight on the
// machine (a thread's id does), ATTEMPT the tries of one save. A file name
// too short for that ending loses ".tmp"; only one shorter than
// "~TAG-ATTEMPT" gets a longer path, that mark alone as its name.
std::string TemporaryNameBeside(const std::string& path, std::uint32_t tag, unsigned attempt);

}  // namespace zarquex
