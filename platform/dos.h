// DOS services (INT 21h) of the emulated PC, one typed function per call.
// Failures follow DOS: carry set and an error code in place of the result.
#pragma once
#include <cstdint>
#include <string>

namespace dos {

// The error codes the calls below give with carry set.
enum Error : uint16_t {
  kErrFunction = 0x01,
  kErrFileNotFound = 0x02,
  kErrPathNotFound = 0x03,
  kErrTooManyFiles = 0x04,
  kErrAccessDenied = 0x05,
  kErrInvalidHandle = 0x06,
  kErrMcbDestroyed = 0x07,
  kErrNoMemory = 0x08,
  kErrBadBlock = 0x09,
  kErrInvalidAccess = 0x0C,
};

// "file not found" for 02h; nullptr for a code DOS does not give here.
constexpr const char* ErrorName(uint16_t code) {
  switch (code) {
    case kErrFunction: return "invalid function";
    case kErrFileNotFound: return "file not found";
    case kErrPathNotFound: return "path not found";
    case kErrTooManyFiles: return "too many open files";
    case kErrAccessDenied: return "access denied";
    case kErrInvalidHandle: return "invalid handle";
    case kErrMcbDestroyed: return "memory control blocks destroyed";
    case kErrNoMemory: return "not enough memory";
    case kErrBadBlock: return "invalid memory block";
    case kErrInvalidAccess: return "invalid access code";
    default: return nullptr;
  }
}

struct Result {
  bool carry = false;   // set on failure
  uint16_t value = 0;   // AX: handle, byte count or segment; the error code when carry is set
  uint16_t largestBlock = 0;  // BX after a failed 48h or 4Ah: the most paragraphs there were
};

struct SeekResult {
  bool carry = false;
  uint16_t error = 0;
  uint32_t position = 0;  // DX:AX, the new position
};

// 09h: writes the bytes up to (not including) the first '$' to the console.
void PrintString(const uint8_t* text);
// 3Ch: creates or truncates a file in the current directory. The host file
// is written the safe way (common/atomic_file.h): the handle writes a new
// file beside the name, which replaces the name's file at 3Eh, so that the
// name holds the old file (or none) until then and a whole one after.
Result CreateFile(const uint8_t* name, uint16_t attribute);
// 41h: deletes a file of the current directory (05h for a read-only file or
// folder, 02h when there is none).
Result DeleteFile(const uint8_t* name);
// 3Dh: opens an existing file; mode 0 = read.
Result OpenFile(const uint8_t* name, uint8_t mode);
// 3Eh: a file created or opened for writing takes its name here.
Result CloseFile(uint16_t handle);
// 3Fh: value = bytes read (fewer at the end of the file, 0 there).
Result ReadFile(uint16_t handle, uint8_t* buffer, uint16_t count);
// 40h: value = bytes written (fewer on a full disk, carry clear).
Result WriteFile(uint16_t handle, const uint8_t* buffer, uint16_t count);
// 42h: method 0 from the start, 1 from the current position, 2 from the end.
SeekResult MoveFilePointer(uint16_t handle, uint8_t method, int32_t distance);
// 48h: value = segment of the new block; on failure the error (08h) and the
// largest block that would have fitted.
Result AllocateMemory(uint16_t paragraphs);
// 49h
Result FreeMemory(uint16_t segment);
// 4Ah
Result ResizeMemory(uint16_t segment, uint16_t paragraphs);
// 4Ch: ends the program with the exit code; never returns.
[[noreturn]] void Exit(uint8_t code);

// The PSP segment the program was started with (DS and ES at entry).
uint16_t PspSegment();

// Conventional memory, addressed as segment:offset (MCBs, the PSP).
uint8_t PeekByte(uint16_t segment, uint16_t offset);
void PokeByte(uint16_t segment, uint16_t offset, uint8_t value);
uint16_t PeekWord(uint16_t segment, uint16_t offset);
void PokeWord(uint16_t segment, uint16_t offset, uint16_t value);

// ---- Host side ----

// The host file a DOS name stands for in a host folder: the exact name if
// it exists, else the first entry whose name matches it case-blind, else
// the name in capitals (exists false).
std::string HostFileFor(const std::string& folder, const std::string& dosName, bool* exists);

// Every 40h write sleeps this long first (0: none), so that a test can end
// the process while a file is being written. For the headless host only.
void SetWriteDelayForTests(uint32_t microseconds);

}  // namespace dos
