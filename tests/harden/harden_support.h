// Shared pieces of the fault table and the monkey run: a folder of its own
// with a copy of the built issue file, scripts that walk the reader's screens
// as a hand does, and the state checks after a run.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/headless.h"

namespace harden {

namespace fs = std::filesystem;

const fs::path& IssueFile();  // the built RU#42.EXE
bool IssueBuilt();

// A fresh folder under the temp dir holding a copy of the issue file;
// removed (made writable first) when the object goes.
class Folder {
 public:
  explicit Folder(const std::string& name);
  ~Folder();
  const fs::path& path() const { return dir_; }
  fs::path issue() const { return dir_ / "RU#42.EXE"; }
  std::set<std::string> Files() const;
  std::string ReadIssue() const;
  void WriteIssue(const std::string& bytes) const;
  // Changes one byte of an item's stream (at ItemOffset + at).
  void DamageItem(uint32_t itemOffset, uint32_t at, uint8_t value) const;

 private:
  fs::path dir_;
};

// Script text: the start-up answers (music off: "n"; on: "i", a Sound
// Blaster Pro at 220h, IRQ 5, 44,100 Hz), card "a", then a click that ends
// the title picture; Ready() is the time from which the menu takes clicks.
std::string StartUp(bool music);
uint64_t ReadyMs(bool music);
// A click (pointer there, left button down 10 ms later, up 60 ms later).
std::string Click(uint64_t ms, int x, int y);
// Clicks that open the menu entry from page 0: the right arrow page times,
// then the title; returns the time after the last click.
std::string OpenEntry(uint64_t& ms, int page, int index);
// Button centres of the bottom bar.
inline constexpr int kBarY = 450;
inline constexpr int kLeftArrowX = 40, kRightArrowX = 100, kUpArrowX = 160, kSpeakerX = 246, kDiskX = 300,
                     kDosX = 376, kCreditsX = 530;
// The centre of a title's text cell row: left column x 40, right x 368.
int TitleX(int index);
int TitleY(int index);

std::vector<host::ScriptEvent> Parse(const std::string& script);

// After a run: the block behind the reader is one free block up to A000h
// again, as after the shrink at start-up.
bool OneFreeBlockBehindTheReader();

// Decompressed sizes of the three tunes, from the issue file: together,
// and by tune file name.
uint64_t TuneBytes();
const std::map<std::string, uint64_t>& TuneSizes();

}  // namespace harden
