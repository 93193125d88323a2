// ru42-headless: runs the reader without a window from a script of input
// events (see host/headless.h for the script format) and reports the exit
// code, the DOS output and the captures.
//
//   ru42-headless [--script FILE] [--dir DIR] [--captures DIR]
//                 [--no-vga] [--no-mouse] [--read-only] [--disk-free BYTES]
//                 [--settle SECONDS] [--limit SECONDS] [--wav FILE]
//
// The reader's files are looked up in --dir (default: the current folder).
// It prints the DOS exit code and, when the reader ended on a failure, the
// failure (also as one line on stderr). Its own exit status is the program's
// exit code, or the status of the failure (host/quit_report.h), 124 when it
// timed out, 2 on a usage error. A recorded session (ru42 --record) replays
// with every recorded frame compared: status 11 names the first that differs,
// 12 says the recording was made with another issue file.
//
// WZ_DOS_WRITE_DELAY_US=N makes every DOS write wait N microseconds first,
// so that a test can kill the process while a file is being written.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/headless.h"
#include "platform/dos.h"
#include "host/recording.h"

namespace {

int Usage(const char* message) {
  std::fprintf(stderr, "ru42-headless: %s\n", message);
  std::fprintf(stderr,
               "usage: ru42-headless [--script FILE] [--dir DIR] [--captures DIR] [--no-vga] [--no-mouse]\n"
               "                     [--read-only] [--disk-free BYTES] [--settle SECONDS] [--limit SECONDS]\n"
               "                     [--wav FILE]\n");
  return 2;
}

std::string Escaped(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (uint8_t b : bytes) {
    if (b == '\\' || b == '"') {
      out.push_back('\\');
      out.push_back(static_cast<char>(b));
    } else if (b >= 0x20 && b < 0x7F) {
      out.push_back(static_cast<char>(b));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

bool Seconds(const char* text, uint64_t& ns) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (!end || *end || !(v >= 0) || v > 1e6) return false;
  ns = static_cast<uint64_t>(v * 1e9);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  host::HeadlessOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char*& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    const char* v = nullptr;
    if (a == "--script") {
      if (!value(v)) return Usage("--script needs a file");
      std::string error;
      if (!host::ReadScriptFile(v, options.events, options.setup, error)) return Usage(error.c_str());
    } else if (a == "--dir") {
      if (!value(v)) return Usage("--dir needs a folder");
      options.machine.directory = v;
    } else if (a == "--captures") {
      if (!value(v)) return Usage("--captures needs a folder");
      options.captureDir = v;
      std::error_code made;
      std::filesystem::create_directories(options.captureDir, made);
      if (made) return Usage("cannot make the captures folder");
    } else if (a == "--no-vga") {
      options.machine.vgaBios = false;
    } else if (a == "--no-mouse") {
      options.machine.mouseDriver = false;
    } else if (a == "--read-only") {
      options.machine.readOnlyDirectory = true;
    } else if (a == "--disk-free") {
      if (!value(v)) return Usage("--disk-free needs a byte count");
      char* end = nullptr;
      options.machine.diskFreeBytes = std::strtoull(v, &end, 10);
      if (!end || *end) return Usage("--disk-free needs a byte count");
    } else if (a == "--wav") {
      if (!value(v)) return Usage("--wav needs a file");
      options.wavPath = v;
    } else if (a == "--settle") {
      if (!value(v) || !Seconds(v, options.settleTime)) return Usage("--settle needs seconds");
    } else if (a == "--limit") {
      if (!value(v) || !Seconds(v, options.timeLimit)) return Usage("--limit needs seconds");
    } else {
      return Usage(("unknown argument " + a).c_str());
    }
  }
  if (const char* delay = std::getenv("WZ_DOS_WRITE_DELAY_US")) {
    dos::SetWriteDelayForTests(static_cast<uint32_t>(std::strtoul(delay, nullptr, 10)));
  }
  host::RunResult r = host::RunHeadless(options);
  if (r.status == host::kStatusOtherIssue) {
    std::fprintf(stderr, "ru42-headless: %s\n", r.failure.c_str());
    return r.status;
  }
  if (r.timedOut) std::printf("timed out\n");
  else std::printf("exit %d\n", r.exitCode);
  if (!r.failure.empty()) std::printf("failure \"%s\" status %d\n", r.failure.c_str(), r.status);
  std::printf("time %s%s\n", host::FormatTime(r.endTime).c_str(), r.closedByHost ? " (closed by the host)" : "");
  std::printf("output \"%s\"\n", Escaped(r.dosOutput).c_str());
  for (const host::Capture& c : r.captures) {
    std::printf("capture %s at %s mode %04X %dx%d hash %016llx\n", c.name.c_str(), host::FormatTime(c.time).c_str(),
                static_cast<unsigned>(c.mode), c.width, c.height, static_cast<unsigned long long>(c.hash));
  }
  if (r.framesExpected > 0) {
    if (r.mismatch.empty())
      std::printf("replay matched: %d recorded frames\n", r.framesChecked);
    else
      std::printf("replay differs: %s\n", r.mismatch.c_str());
  }
  std::fflush(stdout);
  if (!r.mismatch.empty()) std::fprintf(stderr, "ru42-headless: replay differs: %s\n", r.mismatch.c_str());
  if (!r.failure.empty()) std::fprintf(stderr, "ru42-headless: %s\n", r.failure.c_str());
  if (!r.error.empty()) std::fprintf(stderr, "ru42-headless: %s\n", r.error.c_str());
  return r.status;
}
