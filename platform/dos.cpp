// The emulated DOS: console output, files in the configured host directory,
// conventional memory with its MCB chain, and the program's end.
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>

#include "common/atomic_file.h"
#include "platform/machine_internal.h"

namespace pc::detail {

// Exit calls this hook with the context below, after the files are closed and before the program
// is unwound.
extern BeforeExitHook gBeforeExitHook;
extern void* gBeforeExitContext;

namespace {

using enum dos::Error;
// An owner of 0 means a free block; the program's blocks carry its PSP segment.
constexpr uint16_t kDosOwner = 0x0008;

// The files being written, by handle. Each is a new file beside its name
// (a hidden host name that no DOS name can match, since a DOS name never
// starts with a dot), and takes the name when the handle is closed.
wz::AtomicFile gPending[kMaxHandles];
uint32_t gWriteDelayMicroseconds = 0;

// A segment counts 16-byte paragraphs, and the sum wraps at 1 MiB: FFFF:0010 gives address 0.
uint32_t Linear(uint16_t segment, uint16_t offset) {
  return ((static_cast<uint32_t>(segment) << 4) + offset) & 0xFFFFF;
}

// Addresses beyond conventional memory read as FFh and ignore writes, so a stray segment stays
// within M.memory once ResetDos has sized it.
uint8_t MemByte(uint32_t linear) { return linear < kConventionalSize ? M.memory[linear] : 0xFF; }
void SetMemByte(uint32_t linear, uint8_t v) {
  if (linear < kConventionalSize) M.memory[linear] = v;
}
// Low byte first; the second byte's address wraps at 1 MiB like the first.
uint16_t MemWord(uint32_t linear) {
  return static_cast<uint16_t>(MemByte(linear) | (MemByte((linear + 1) & 0xFFFFF) << 8));
}
void SetMemWord(uint32_t linear, uint16_t v) {
  SetMemByte(linear, static_cast<uint8_t>(v));
  SetMemByte((linear + 1) & 0xFFFFF, static_cast<uint8_t>(v >> 8));
}

// MCB fields.
uint8_t McbType(uint16_t mcb) { return MemByte(Linear(mcb, 0)); }
uint16_t McbOwner(uint16_t mcb) { return MemWord(Linear(mcb, 1)); }
uint16_t McbSize(uint16_t mcb) { return MemWord(Linear(mcb, 3)); }
// A header fills one paragraph: type at 0, owner at 1, size in paragraphs at 3, name at 8. The
// name is left as it was.
void WriteMcb(uint16_t mcb, uint8_t type, uint16_t owner, uint16_t size) {
  SetMemByte(Linear(mcb, 0), type);
  SetMemWord(Linear(mcb, 1), owner);
  SetMemWord(Linear(mcb, 3), size);
}
// M says that another header follows and Z marks the last block; any other byte means the chain
// has been overwritten.
bool ValidType(uint8_t t) { return t == 'M' || t == 'Z'; }
// The size leaves out the header's own paragraph, hence the 1: a header at 1000h with size 20h is
// followed by one at 1021h.
uint16_t NextMcb(uint16_t mcb) { return static_cast<uint16_t>(mcb + McbSize(mcb) + 1); }

// Merges the free blocks that follow a free block into it (as DOS does when
// it walks the chain for an allocation).
void MergeFree(uint16_t mcb) {
  // The caller makes sure mcb is free, as its owner is rewritten to 0. Taking over the next
  // block's type keeps the chain's end right, and the swallowed header becomes usable: 10h and 20h
  // make 31h.
  while (McbType(mcb) == 'M') {
    uint16_t next = NextMcb(mcb);
    if (!ValidType(McbType(next)) || McbOwner(next) != 0) return;
    uint32_t merged = static_cast<uint32_t>(McbSize(mcb)) + McbSize(next) + 1;
    // A sum that does not fit the 16-bit size field leaves the two blocks apart.
    if (merged > 0xFFFF) return;
    WriteMcb(mcb, McbType(next), 0, static_cast<uint16_t>(merged));
  }
}

void WriteName(uint16_t mcb, const char* name) {
  // The pointer stops at the terminator, so a short name is padded with zeros; one of eight
  // characters has no terminator.
  for (int i = 0; i < 8; ++i) {
    SetMemByte(Linear(mcb, static_cast<uint16_t>(8 + i)), static_cast<uint8_t>(*name));
    if (*name) ++name;
  }
}

std::string NameString(const uint8_t* name) {
  std::string s;
  // A name cut at 128 characters is still refused later, since ValidDosName takes twelve at most.
  for (int i = 0; name[i] != 0 && i < 128; ++i) s.push_back(static_cast<char>(name[i]));
  return s;
}

// DOS accepts letters, digits, bytes 128-255 and $ % ' - @ { } ~ ! # ( ) & _ ^ `
// in a name, with at most one dot between 8 and 3 characters.
bool ValidDosName(const std::string& name) {
  static const char kSpecial[] = "$%'-@{}~!#()&_^`";
  size_t dot = std::string::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '.') {
      if (dot != std::string::npos) return false;
      dot = i;
      continue;
    }
    // strchr also finds the terminating zero of kSpecial, hence the test for c != 0.
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 128 ||
              (c != 0 && std::strchr(kSpecial, c) != nullptr);
    if (!ok) return false;
  }
  size_t baseLen = dot == std::string::npos ? name.size() : dot;
  size_t extLen = dot == std::string::npos ? 0 : name.size() - dot - 1;
  // A leading dot leaves an empty base and is refused, while "A." passes with an empty extension.
  return baseLen >= 1 && baseLen <= 8 && extLen <= 3;
}

// Changes ASCII letters only; bytes from 128 up compare as they are, whatever the host's locale.
std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The host file for a DOS name: an exact match first, then a case-blind one.
std::string HostFile(const std::string& folder, const std::string& dosName, bool* exists) {
  std::string dir = folder.empty() ? "." : folder;
  std::string exact = dir + "/" + dosName;
  struct stat st{};
  if (::stat(exact.c_str(), &st) == 0) {
    *exists = true;
    return exact;
  }
  std::string want = Upper(dosName);
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (Upper(e->d_name) == want) {
        std::string found = dir + "/" + e->d_name;
        ::closedir(d);
        *exists = true;
        return found;
      }
    }
    ::closedir(d);
  }
  *exists = false;
  return dir + "/" + want;
}

std::string HostPath(const std::string& dosName, bool* exists) { return HostFile(M.config.directory, dosName, exists); }

// The old contents into a file opened for writing by 3Dh, which is then
// written in place like the old one would have been.
bool CopyInto(const std::string& from, int to) {
  int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  char buffer[16384];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; done < n && ok;) {
      ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      done += w > 0 ? w : 0;
    }
    if (!ok) break;
  }
  ::close(in);
  return ok && ::lseek(to, 0, SEEK_SET) == 0;
}

bool DirectoryExists() {
  std::string dir = M.config.directory.empty() ? "." : M.config.directory;
  struct stat st{};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// In DOS, handles 0-4 belong to the standard devices, so files start at 5; -1 means the table is
// full.
int FreeHandle() {
  for (int h = 5; h < kMaxHandles; ++h) {
    if (!M.files[h].open) return h;
  }
  return -1;
}

// Null for a device handle, one out of range or one already closed; the callers turn that into
// error 6.
OpenFile* FileFor(uint16_t handle) {
  if (handle < 5 || handle >= kMaxHandles || !M.files[handle].open) return nullptr;
  return &M.files[handle];
}

// Room left for writes: the configured free space plus what truncations gave
// back, minus what writes added.
uint64_t FreeBytes() {
  const uint64_t configured = M.config.diskFreeBytes;
  // The balance goes negative once more bytes were freed than written. The sum stops at the 64-bit
  // maximum instead of wrapping to a small number.
  if (M.diskUsed <= 0) {
    const uint64_t back = static_cast<uint64_t>(-M.diskUsed);
    return configured > UINT64_MAX - back ? UINT64_MAX : configured + back;
  }
  // Takes off no more than was configured, so the result ends at 0 rather than wrapping.
  return configured - std::min(static_cast<uint64_t>(M.diskUsed), configured);
}

dos::Result Fail(uint16_t code) { return {true, code}; }
dos::Result Ok(uint16_t value) { return {false, value}; }

dos::Result OpenHostFile(const uint8_t* name, bool create, uint8_t access) {
  std::string dosName = NameString(name);
  if (!DirectoryExists()) return Fail(kErrPathNotFound);
  if (dosName.find_first_of("/\\:") != std::string::npos) return Fail(kErrPathNotFound);
  if (!ValidDosName(dosName)) return Fail(create ? kErrPathNotFound : kErrFileNotFound);
  bool exists = false;
  std::string path = HostPath(dosName, &exists);
  bool writing = create || access != 0;
  if (writing && M.config.readOnlyDirectory) return Fail(kErrAccessDenied);
  if (!create && !exists) return Fail(kErrFileNotFound);
  struct stat before{};
  if (exists) {
    // A file written is always one of the folder's own: a symbolic link
    // there is refused rather than followed or replaced.
    if (writing && (::lstat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode))) return Fail(kErrAccessDenied);
    if (::stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return Fail(kErrAccessDenied);
    // A file without write permission is a read-only file to DOS.
    if (writing && (before.st_mode & S_IWUSR) == 0) return Fail(kErrAccessDenied);
  }
  int h = FreeHandle();
  if (h < 0) return Fail(kErrTooManyFiles);
  int fd = -1;
  if (writing) {
    // A new file beside the name (so a hard link named so is replaced, and
    // the file it shares stays as it was), readable as well: what was
    // written reads back through the handle before the close.
    wz::AtomicFile& file = gPending[h];
    if (!file.Open(path, nullptr)) return Fail(errno == ENOENT ? kErrPathNotFound : kErrAccessDenied);
    if (!create && !CopyInto(path, file.fd())) {
      file.Abort();
      return Fail(kErrAccessDenied);
    }
    fd = file.fd();
  } else {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(errno == ENOENT ? kErrFileNotFound : kErrAccessDenied);
  }
  // Truncation frees the old contents' space, as on a real disk.
  if (create && exists) M.diskUsed -= static_cast<int64_t>(before.st_size);
  OpenFile& f = M.files[h];
  f.open = true;
  f.fd = fd;
  f.access = create ? 2 : access;
  f.position = 0;
  f.name = dosName;
  if (Listener) Listener->FileOpened(dosName, writing);
  return Ok(static_cast<uint16_t>(h));
}

dos::Result DeleteHostFile(const uint8_t* name) {
  std::string dosName = NameString(name);
  if (!DirectoryExists()) return Fail(kErrPathNotFound);
  if (dosName.find_first_of("/\\:") != std::string::npos) return Fail(kErrPathNotFound);
  if (!ValidDosName(dosName)) return Fail(kErrFileNotFound);
  bool exists = false;
  std::string path = HostPath(dosName, &exists);
  if (!exists) return Fail(kErrFileNotFound);
  if (M.config.readOnlyDirectory) return Fail(kErrAccessDenied);
  // A link is not one of the folder's own files: it stays, as it does for
  // create and open for writing.
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) {
    return Fail(kErrAccessDenied);
  }
  if (::unlink(path.c_str()) != 0) return Fail(kErrAccessDenied);
  // The file's space goes back to the disk.
  M.diskUsed -= static_cast<int64_t>(st.st_size);
  if (Listener) Listener->FileDeleted(dosName);
  return Ok(0);
}

}  // namespace

// A file still being written when the program ends (or the machine is
// reset) was not finished: its new file goes, the name keeps what it had.
void CloseAllFiles() {
  for (int h = 0; h < kMaxHandles; ++h) {
    OpenFile& f = M.files[h];
    if (gPending[h].IsOpen()) {
      gPending[h].Abort();
    } else if (f.open && f.fd >= 0) {
      ::close(f.fd);
    }
    f = OpenFile{};
  }
}

// Power-on DOS: a DOS-owned block, the program's environment, then the
// program's block from its PSP up to A000h as the last block.
void ResetDos() {
  M.memory.assign(kConventionalSize, 0);
  M.diskUsed = 0;
  uint16_t env = 0x0EBF;
  uint16_t programMcb = static_cast<uint16_t>(kPsp - 1);
  // Each size up to the last block is the distance to the next header less one, so that NextMcb
  // lands exactly on it.
  WriteMcb(kFirstMcb, 'M', kDosOwner, static_cast<uint16_t>(env - kFirstMcb - 1));
  WriteName(kFirstMcb, "SC");
  WriteMcb(env, 'M', kPsp, static_cast<uint16_t>(programMcb - env - 1));
  // PSP segment plus size comes to A000h, the end of the last block.
  WriteMcb(programMcb, 'Z', kPsp, static_cast<uint16_t>(0xA000 - kPsp));
  WriteName(programMcb, "RU#42");
  // PSP: INT 20h, top of memory, environment segment, empty command tail.
  SetMemWord(Linear(kPsp, 0), 0x20CD);
  SetMemWord(Linear(kPsp, 2), 0xA000);
  SetMemWord(Linear(kPsp, 0x2C), static_cast<uint16_t>(env + 1));
  SetMemByte(Linear(kPsp, 0x80), 0);
  SetMemByte(Linear(kPsp, 0x81), 0x0D);
}

}  // namespace pc::detail

namespace pc {

std::vector<McbInfo> McbChain() {
  using namespace detail;
  std::vector<McbInfo> chain;
  uint16_t mcb = kFirstMcb;
  // The guard ends the walk even if overwritten sizes make it very long.
  for (int guard = 0; guard < 4096; ++guard) {
    McbInfo info{mcb, McbType(mcb), McbOwner(mcb), McbSize(mcb)};
    chain.push_back(info);
    // A header with a broken type is listed too, as the last entry.
    if (info.type != 'M') break;
    // Added in 32 bits, so a huge size stops at the test below instead of wrapping back into the
    // chain.
    uint32_t next = static_cast<uint32_t>(mcb) + info.size + 1;
    if (next >= 0xA000) break;
    mcb = static_cast<uint16_t>(next);
  }
  return chain;
}

}  // namespace pc

namespace dos {

using pc::detail::M;
namespace d = pc::detail;

void PrintString(const uint8_t* text) {
  d::Enter(d::kCostDosCall);
  // A text without its dollar sign ends after 64 KB, the span of one segment.
  for (size_t i = 0; i < 65536 && text[i] != '$'; ++i) {
    uint8_t ch = text[i];
    // Keeps the byte as given, before a tab is turned into spaces.
    M.dosOutput.push_back(ch);
    d::AdvanceTo(M.now + d::kCostPrintByte);
    if (ch == 0x09) {
      // Spaces up to the next multiple of 8: five from column 3, and a full eight from column 8.
      do {
        d::TeletypeOut(' ');
        ++M.dosColumn;
      } while (M.dosColumn % 8 != 0);
      continue;
    }
    if (ch == 0x0D) M.dosColumn = 0;
    else if (ch == 0x08) {
      if (M.dosColumn > 0) --M.dosColumn;
    } else if (ch >= 0x20 && ch != 0x7F) {
      ++M.dosColumn;  // DEL reaches the screen but does not count as a column
    }
    d::TeletypeOut(ch);
  }
}

Result CreateFile(const uint8_t* name, uint16_t attribute) {
  d::Enter(d::kCostDosFile);
  if (attribute & 0x18) return d::Fail(kErrAccessDenied);  // volume label or directory
  return d::OpenHostFile(name, true, 2);
}

Result DeleteFile(const uint8_t* name) {
  d::Enter(d::kCostDosFile);
  return d::DeleteHostFile(name);
}

Result OpenFile(const uint8_t* name, uint8_t mode) {
  d::Enter(d::kCostDosFile);
  uint8_t access = mode & 0x07;
  if (access > 2) return d::Fail(kErrInvalidAccess);
  return d::OpenHostFile(name, false, access);
}

Result CloseFile(uint16_t handle) {
  d::Enter(d::kCostDosFile);
  pc::detail::OpenFile* f = d::FileFor(handle);
  if (!f) return d::Fail(kErrInvalidHandle);
  // A file written takes its name now, whole.
  bool committed = true;
  if (d::gPending[handle].IsOpen()) {
    committed = d::gPending[handle].Commit(nullptr);
  } else {
    ::close(f->fd);
  }
  const pc::detail::OpenFile closed = std::exchange(*f, pc::detail::OpenFile{});
  if (d::Listener) d::Listener->FileClosed(closed.name, committed && closed.access != 0);
  return committed ? d::Ok(0) : d::Fail(kErrAccessDenied);
}

Result ReadFile(uint16_t handle, uint8_t* buffer, uint16_t count) {
  d::Enter(d::kCostDosFile);
  pc::detail::OpenFile* f = d::FileFor(handle);
  if (!f) return d::Fail(kErrInvalidHandle);
  if (f->access == 1) return d::Fail(kErrAccessDenied);
  if (count == 0) return d::Ok(0);
  // A position before the start of the file (a negative seek) fails here.
  if (f->position >= 0x80000000u) return d::Fail(kErrAccessDenied);
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(f->fd, buffer + done, count - done, static_cast<off_t>(f->position) + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (done == 0) return d::Fail(kErrAccessDenied);
      break;
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  f->position += done;
  return d::Ok(static_cast<uint16_t>(done));
}

Result WriteFile(uint16_t handle, const uint8_t* buffer, uint16_t count) {
  d::Enter(d::kCostDosFile);
  pc::detail::OpenFile* f = d::FileFor(handle);
  if (!f) return d::Fail(kErrInvalidHandle);
  if (f->access == 0) return d::Fail(kErrAccessDenied);
  if (f->position >= 0x80000000u) return d::Fail(kErrAccessDenied);
  if (d::gWriteDelayMicroseconds != 0) std::this_thread::sleep_for(std::chrono::microseconds(d::gWriteDelayMicroseconds));
  struct stat st{};
  if (::fstat(f->fd, &st) != 0) return d::Fail(kErrAccessDenied);
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (count == 0) {
    // A write of 0 bytes sets the file's length to the current position.
    uint64_t grow = f->position > size ? f->position - size : 0;
    if (grow > d::FreeBytes()) return d::Ok(0);
    if (::ftruncate(f->fd, static_cast<off_t>(f->position)) != 0) return d::Ok(0);
    M.diskUsed += static_cast<int64_t>(f->position) - static_cast<int64_t>(size);
    return d::Ok(0);
  }
  // Only what fits into the remaining disk space gets written.
  uint64_t freeBytes = d::FreeBytes();
  uint64_t end = static_cast<uint64_t>(f->position) + count;
  uint64_t allowed = count;
  if (end > size && end - size > freeBytes) {
    uint64_t room = size + freeBytes;
    allowed = room > f->position ? room - f->position : 0;
  }
  uint32_t done = 0;
  while (done < allowed) {
    ssize_t n = ::pwrite(f->fd, buffer + done, allowed - done, static_cast<off_t>(f->position) + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a full host disk gives a short write as well
    done += static_cast<uint32_t>(n);
  }
  uint64_t newEnd = static_cast<uint64_t>(f->position) + done;
  if (newEnd > size) M.diskUsed += static_cast<int64_t>(newEnd - size);
  f->position += done;
  return d::Ok(static_cast<uint16_t>(done));
}

SeekResult MoveFilePointer(uint16_t handle, uint8_t method, int32_t distance) {
  d::Enter(d::kCostDosFile);
  SeekResult r;
  pc::detail::OpenFile* f = d::FileFor(handle);
  if (!f) {
    r.carry = true;
    r.error = kErrInvalidHandle;
    return r;
  }
  int64_t base = 0;
  if (method == 1) {
    base = f->position;
  } else if (method == 2) {
    struct stat st{};
    if (::fstat(f->fd, &st) == 0) base = st.st_size;
  } else if (method != 0) {
    r.carry = true;
    r.error = kErrFunction;
    return r;
  }
  // DX:AX wraps as a 32-bit value; a position before 0 is kept as it is.
  f->position = static_cast<uint32_t>(static_cast<uint64_t>(base + distance));
  r.position = f->position;
  return r;
}

Result AllocateMemory(uint16_t paragraphs) {
  d::Enter(d::kCostDosCall);
  uint16_t mcb = pc::kFirstMcb;
  uint16_t largest = 0;
  for (int guard = 0; guard < 4096; ++guard) {
    uint8_t type = d::McbType(mcb);
    if (!d::ValidType(type)) return d::Fail(kErrMcbDestroyed);
    if (d::McbOwner(mcb) == 0) {
      d::MergeFree(mcb);
      type = d::McbType(mcb);
      uint16_t size = d::McbSize(mcb);
      largest = std::max(largest, size);
      if (size >= paragraphs) {
        if (size > paragraphs) {
          uint16_t rest = static_cast<uint16_t>(mcb + paragraphs + 1);
          d::WriteMcb(rest, type, 0, static_cast<uint16_t>(size - paragraphs - 1));
          d::WriteMcb(mcb, 'M', pc::kPsp, paragraphs);
        } else {
          d::WriteMcb(mcb, type, pc::kPsp, size);
        }
        return d::Ok(static_cast<uint16_t>(mcb + 1));
      }
    }
    if (type == 'Z') break;
    mcb = d::NextMcb(mcb);
  }
  Result failed = d::Fail(kErrNoMemory);
  failed.largestBlock = largest;
  return failed;
}

Result FreeMemory(uint16_t segment) {
  d::Enter(d::kCostDosCall);
  uint16_t mcb = static_cast<uint16_t>(segment - 1);
  if (!d::ValidType(d::McbType(mcb))) return d::Fail(kErrBadBlock);
  d::WriteMcb(mcb, d::McbType(mcb), 0, d::McbSize(mcb));
  return d::Ok(0);
}

Result ResizeMemory(uint16_t segment, uint16_t paragraphs) {
  d::Enter(d::kCostDosCall);
  uint16_t mcb = static_cast<uint16_t>(segment - 1);
  uint8_t type = d::McbType(mcb);
  if (!d::ValidType(type)) return d::Fail(kErrBadBlock);
  uint16_t size = d::McbSize(mcb);
  uint16_t owner = d::McbOwner(mcb);
  if (paragraphs > size) {
    // Growing takes the free blocks directly behind.
    uint16_t next = d::NextMcb(mcb);
    uint32_t avail = size;
    if (type == 'M' && d::ValidType(d::McbType(next)) && d::McbOwner(next) == 0) {
      d::MergeFree(next);
      avail = static_cast<uint32_t>(size) + d::McbSize(next) + 1;
      if (avail >= paragraphs) {
        uint8_t nextType = d::McbType(next);
        if (avail - paragraphs >= 1) {
          d::WriteMcb(mcb, 'M', owner, paragraphs);
          d::WriteMcb(static_cast<uint16_t>(mcb + paragraphs + 1), nextType, 0,
                      static_cast<uint16_t>(avail - paragraphs - 1));
        } else {
          d::WriteMcb(mcb, nextType, owner, paragraphs);
        }
        return d::Ok(segment);
      }
    }
    Result failed = d::Fail(kErrNoMemory);
    failed.largestBlock = static_cast<uint16_t>(std::min<uint32_t>(avail, 0xFFFF));
    return failed;
  }
  if (paragraphs < size) {
    // A new free block right behind the new end, with the old block's type.
    uint16_t rest = static_cast<uint16_t>(mcb + paragraphs + 1);
    d::WriteMcb(rest, type, 0, static_cast<uint16_t>(size - paragraphs - 1));
    d::WriteMcb(mcb, 'M', owner, paragraphs);
  }
  return d::Ok(segment);
}

[[noreturn]] void Exit(uint8_t code) {
  // Files are closed first, so the hook finds no handle of the program still open.
  d::CloseAllFiles();
  d::M.closing = true;
  if (d::gBeforeExitHook) {
    pc::BeforeExitHook hook = d::gBeforeExitHook;
    hook(d::gBeforeExitContext, code);
  }
  // The exception unwinds the program's own frames up to the handler for ProgramExit; a catch-all
  // in between would swallow the program's end.
  throw pc::ProgramExit{code};
}

// The same segment that AllocateMemory enters as the owner of its blocks.
uint16_t PspSegment() { return pc::kPsp; }

std::string HostFileFor(const std::string& folder, const std::string& dosName, bool* exists) {
  return d::HostFile(folder, dosName, exists);
}

void SetWriteDelayForTests(uint32_t microseconds) { d::gWriteDelayMicroseconds = microseconds; }

uint8_t PeekByte(uint16_t segment, uint16_t offset) { return d::MemByte(d::Linear(segment, offset)); }
void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  d::SetMemByte(d::Linear(segment, offset), value);
}
// At offset FFFFh the high byte comes from the next linear address, not from offset 0 of the
// segment.
uint16_t PeekWord(uint16_t segment, uint16_t offset) { return d::MemWord(d::Linear(segment, offset)); }
void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  d::SetMemWord(d::Linear(segment, offset), value);
}

}  // namespace dos
