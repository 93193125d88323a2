/*
 * Turns a session into script text. Input notifications queue up between retraces; RetraceEnds and
 * End stamp them with the current virtual time and append them to the event log, with frame hashes
 * in between. Begin puts the hearing sink into the music kit's path, so the Recorder must stay in
 * place until End takes it out again. Text then sets the checksum and the gathered delays before
 * the events.
 */
#include "host/recording.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/fnv1a.h"
#include "platform/machine.h"

namespace host {

namespace {

std::string Byte(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

const char* ButtonName(uint16_t bit) { return bit == 1 ? "left" : bit == 2 ? "right" : "middle"; }

}  // namespace

void HearingSink::Frames(uint64_t index, const int16_t* stereo, int count, uint32_t rate) {
  if (replay) {
    // A rate the recording never played at keeps the device's own delay.
    for (const auto& [r, ns] : table)
      if (r == rate) music_kit::MusicKitSetHearingDelay(ns);
  }
  // When recording, the inner sink goes first: it may reopen its device for a new rate and set
  // another delay, and reading earlier would store the old one.
  if (inner) inner->Frames(index, stereo, count, rate);
  if (replay) return;
  const uint64_t delay = music_kit::MusicKitHearingDelay();
  auto known = std::find_if(table.begin(), table.end(), [rate](const auto& entry) { return entry.first == rate; });
  if (known == table.end()) table.emplace_back(rate, delay);
  else known->second = delay;
}

void HearingSink::Cut(uint64_t index) {
  if (inner) inner->Cut(index);
}

void Recorder::Begin() {
  hearing_.inner = music_kit::MusicKitSink();
  music_kit::MusicKitSetSink(&hearing_);
}

void Recorder::Line(uint64_t time, const std::string& rest) {
  events_ += "at " + FormatScriptTime(time) + " " + rest + "\n";
}

void Recorder::RetraceBegins() {
  if (ended_) return;
  const uint64_t now = pc::Now();
  if (now < nextExpect_) return;
  Line(now, "expect " + FormatHash(pc::FrameHash()));
  // Counts from this retrace, not from a fixed grid: a hash noted at 5.003 s puts the next at
  // 10.003 s or later.
  nextExpect_ = now + kExpectInterval;
}

void Recorder::Flush(uint64_t time) {
  // The pointer line precedes the queued keys and buttons, so a click replays at the hook's final
  // position. Positions are compared before halving, so a step from 100 to 101 writes 50 again.
  if (moved_ && (moveX_ != writtenX_ || moveY_ != writtenY_)) {
    Line(time, "mouse " + std::to_string(moveX_ / 2) + " " + std::to_string(moveY_ / 2));
    writtenX_ = moveX_;
    writtenY_ = moveY_;
  }
  moved_ = false;
  for (const std::string& p : pending_) Line(time, p);
  pending_.clear();
}

void Recorder::RetraceEnds() {
  if (ended_) return;
  const uint64_t now = pc::Now();
  Flush(now);
  if (!closed_ && pc::CloseRequested()) {
    // The frame the window was closed on, then the close.
    closed_ = true;
    Line(now, "expect " + FormatHash(pc::FrameHash()));
    Line(now, "close");
  }
}

void Recorder::End() {
  if (ended_) return;
  const uint64_t now = pc::Now();
  Flush(now);
  Line(now, "last " + FormatHash(pc::FrameHash()));
  ended_ = true;
  // If another sink, or none, has been set meanwhile, it stays.
  if (music_kit::MusicKitSink() == &hearing_) music_kit::MusicKitSetSink(hearing_.inner);
}

void Recorder::KeyPressed(uint8_t scanCode, uint8_t character) {
  if (!ended_) pending_.push_back("press " + Byte(scanCode) + " " + Byte(character));
}

void Recorder::KeyboardPortSet(uint8_t code) {
  if (ended_) return;
  pending_.push_back(std::string(code & 0x80 ? "break " : "make ") + Byte(static_cast<uint8_t>(code & 0x7F)));
}

void Recorder::MouseMoved(int x, int y) {
  if (ended_) return;
  moved_ = true;
  moveX_ = x;
  moveY_ = y;
}

void Recorder::MouseButtonsSet(uint16_t buttons) {
  if (ended_) return;
  // Only changes against the last state are queued: going from 1 to 2 gives "up left", then "down
  // right", and a repeated state gives nothing.
  buttons &= 7;
  // Ups first, then downs: the buttons the PC sees pass the same states.
  for (uint16_t bit = 1; bit <= 4; bit <<= 1)
    if ((buttons_ & bit) && !(buttons & bit)) pending_.push_back(std::string("up ") + ButtonName(bit));
  for (uint16_t bit = 1; bit <= 4; bit <<= 1)
    if (!(buttons_ & bit) && (buttons & bit)) pending_.push_back(std::string("down ") + ButtonName(bit));
  buttons_ = buttons;
}

std::string Recorder::Text() const {
  std::string text = "# WOBRIX ZINE #42 session, for ru42-headless --script, ru42 --replay\n";
  // Zero means no checksum was to be had, so the line is left out.
  if (issue_) text += "issue 0x" + FormatHash(issue_) + "\n";
  for (const auto& [rate, ns] : hearing_.table) {
    text += "hearing " + std::to_string(rate) + " " + std::to_string(ns) + "ns\n";
  }
  return text + events_;
}

uint64_t IssueChecksum(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  return pc::Fnv1a64(bytes.data(), bytes.size());
}

std::string FormatScriptTime(uint64_t ns) {
  char text[40];
  // The fraction is zero-padded to six digits: 5,003,000,999 ns gives "5.003000s".
  std::snprintf(text, sizeof text, "%llu.%06llus", static_cast<unsigned long long>(ns / 1'000'000'000),
                static_cast<unsigned long long>(ns / 1000 % 1'000'000));
  return text;
}

std::string FormatHash(uint64_t hash) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace host
