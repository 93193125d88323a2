/*
 * Bytes reach their final name through a temporary file: Open creates it, Write appends to it, and
 * Commit flushes, closes and renames it. The object's state is the pair of descriptor and
 * temporary name; Abort clears whichever of the two is still set, so Open, Fail and the destructor
 * can call it at any point. Errors are returned as false, with a message if the caller passed a
 * string.
 */
#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace wz {

namespace {

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SetError(std::string* error, const std::string& what, const std::string& path, int code) {
  if (error) *error = what + " \"" + path + "\": " + std::strerror(code);
}

}  // namespace

AtomicFile::~AtomicFile() { Abort(); }

bool AtomicFile::Open(const std::string& path, std::string* error) {
  Abort();
  path_ = path;
  std::string folder = FolderOf(path), base = BaseOf(path);
  // A path ending in a slash leaves an empty base; like "." and "..", it names no file that a
  // rename could replace.
  if (base.empty() || base == "." || base == "..") {
    errno = EINVAL;
    SetError(error, "cannot write", path, EINVAL);
    return false;
  }
  // A hidden name in the same folder, so that the rename never crosses a file
  // system; O_EXCL with O_NOFOLLOW never opens what is already there.
  static unsigned counter = 0;
  // The counter runs on across calls, so a name already taken (EEXIST) leads to a fresh one on the
  // next attempt; any other error would recur and ends the loop at once.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(getpid()), counter++);
    // For "a/b.txt", process 12 and counter 0 this gives "a/.b.txt.12.0.tmp"; a bare "b.txt" gets
    // no folder prefix.
    std::string candidate = (folder == "." && path.find('/') == std::string::npos ? "" : folder + "/") + "." + base + suffix;
    int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      temporary_ = candidate;
      return true;
    }
    if (errno != EEXIST) {
      int code = errno;
      SetError(error, "cannot create a file in", folder, code);
      errno = code;
      return false;
    }
  }
  SetError(error, "cannot create a file in", folder, EEXIST);
  errno = EEXIST;
  return false;
}

bool AtomicFile::Write(const void* data, std::size_t size, std::string* error) {
  if (fd_ < 0) {
    SetError(error, "cannot write", path_, EBADF);
    errno = EBADF;
    return false;
  }
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the bytes, hence the loop; a return of 0 is reported as a full
    // disk, since retrying it could spin forever.
    if (n <= 0) {
      int code = n < 0 ? errno : ENOSPC;
      SetError(error, "cannot write", path_, code);
      errno = code;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool AtomicFile::Commit(std::string* error) {
  if (fd_ < 0) {
    SetError(error, "cannot write", path_, EBADF);
    errno = EBADF;
    return false;
  }
  // EINVAL and EROFS mean that this kind of file cannot be synced, which does not stop the commit.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return Fail(error, "cannot write", errno);
  int fd = fd_;
  // Cleared before the close, so that Abort, reached through Fail, cannot close the same
  // descriptor number twice.
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) return Fail(error, "cannot write", errno);
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) return Fail(error, "cannot replace", errno);
  // The temporary name no longer exists; forgetting it keeps the destructor from unlinking it.
  temporary_.clear();
  // The rename itself reaches the disk with the folder's entry.
  int dir = ::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place here, so a folder that cannot be opened or synced does not
  // turn the result into a failure.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// The code arrives by value because the close and unlink in Abort may overwrite errno, which is
// set again afterwards.
bool AtomicFile::Fail(std::string* error, const char* what, int code) {
  SetError(error, what, path_, code);
  Abort();
  errno = code;
  return false;
}

void AtomicFile::Abort() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

bool WriteFileAtomic(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
  AtomicFile file;
  return file.Open(path, error) && file.Write(bytes.data(), bytes.size(), error) && file.Commit(error);
}

}  // namespace wz
