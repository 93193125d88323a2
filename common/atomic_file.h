// Files written the safe way: the bytes go to a new file beside the final
// name, are flushed to the disk, and only then renamed over that name. No
// link of any kind is written through (a rename replaces the directory entry,
// never the file behind it), and a file under its final name is always whole:
// an interrupted or failed write leaves the old file, or none.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace wz {

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();  // an uncommitted file is removed

  // Creates the new file in the folder of `path` (open for reading too, so
  // that what was written can be read back before the commit). False with a message in
  // `error` (errno kept) when it cannot be created.
  bool Open(const std::string& path, std::string* error);
  // Appends bytes; false on a write error (a full disk, say).
  bool Write(const void* data, std::size_t size, std::string* error);
  // Flushes, renames over the final name and flushes the folder. After a
  // failure the new file is gone and the old one is untouched.
  bool Commit(std::string* error);
  // Removes the new file; the final name keeps what it had.
  void Abort();

  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  const std::string& temporaryPath() const { return temporary_; }

 private:
  // A failed commit: the message, the new file removed, errno kept; false.
  bool Fail(std::string* error, const char* what, int code);

  int fd_ = -1;
  std::string path_, temporary_;
};

// The whole file in one call: Open, Write, Commit.
bool WriteFileAtomic(const std::string& path, std::span<const uint8_t> bytes, std::string* error);

}  // namespace wz
