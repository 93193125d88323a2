// The headless host: script text, event delivery, captures, the end of a
// run, and determinism.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/headless.h"
#include "host/recording.h"
#include "platform/display_kit.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/vga.h"

namespace {

using Kind = host::ScriptEvent::Kind;

// The text mixes events with a comment line, an empty line and a trailing comment, which must
// yield no events. The quoted '#' has to survive as a character although an unquoted one starts a
// comment.
TEST(ScriptTest, ReadsEveryEventKind) {
  const char* text =
      "# a comment line\n"
      "at 1500ms key 0x1C 0x0D   # Enter\n"
      "\n"
      "at 2s mouse 100 450\n"
      "at 2.1s down left\n"
      "at 2.2s up right\n"
      "at 2500us make 0x01\n"
      "at 3s break 1\n"
      "at 3s key 0x39 ' '\n"
      "at 3s key 0x04 '#'\n"
      "at 3s capture page1\n"
      "at 9s close\n";
  std::vector<host::ScriptEvent> e;
  std::string error;
  ASSERT_TRUE(host::ParseScript(text, e, &error)) << error;
  ASSERT_EQ(e.size(), 10u);
  EXPECT_EQ(e[0].kind, Kind::kKey);
  // Event times are held in nanoseconds whatever unit the script uses: 1500ms becomes
  // 1,500,000,000 and 2500us becomes 2,500,000.
  EXPECT_EQ(e[0].time, 1'500'000'000u);
  EXPECT_EQ(e[0].scanCode, 0x1C);
  EXPECT_EQ(e[0].character, 0x0D);
  EXPECT_EQ(e[1].kind, Kind::kMouse);
  EXPECT_EQ(e[1].x, 100);
  EXPECT_EQ(e[1].y, 450);
  EXPECT_EQ(e[2].kind, Kind::kDown);
  EXPECT_EQ(e[2].time, 2'100'000'000u);
  // Buttons are stored by bit value, left 1 and right 2, the same bit that Painter tests in the
  // mouse state.
  EXPECT_EQ(e[2].button, 1);
  EXPECT_EQ(e[3].kind, Kind::kUp);
  EXPECT_EQ(e[3].button, 2);
  EXPECT_EQ(e[4].kind, Kind::kMake);
  EXPECT_EQ(e[4].time, 2'500'000u);
  EXPECT_EQ(e[5].kind, Kind::kBreak);
  EXPECT_EQ(e[5].scanCode, 1);
  EXPECT_EQ(e[6].character, ' ');
  EXPECT_EQ(e[7].character, '#');
  EXPECT_EQ(e[8].kind, Kind::kCapture);
  EXPECT_EQ(e[8].name, "page1");
  EXPECT_EQ(e[9].kind, Kind::kClose);
}

// Each bad line is tried alone, so one rejected line cannot hide another that is wrongly accepted.
TEST(ScriptTest, RejectsBadLinesNamingTheLine) {
  const char* bad[] = {
      "key 0x1C 0x0D",          // no time
      "at 2 key 0x1C 0x0D",     // no unit
      "at 2h key 0x1C 0x0D",    // unknown unit
      "at -1s close",           // negative
      "at 1s key 0x1C",         // missing character
      "at 1s key 0x100 0",      // not a byte
      "at 1s down thumb",       // unknown button
      "at 1s mouse 10",         // missing y
      "at 1s capture",          // missing name
      "at 1s capture ../x",     // not a plain name
      "at 1s jump",             // unknown verb
      "at 1s close now",        // surplus word
      "at 1s expect 0123456789abcdef0",  // more than 16 hex digits
      "at 1s expect 0x12g4",    // not hex
      "at 1s last",             // no hash
      "at 20000000s close",     // beyond any session
      "issue",                  // no checksum
      "issue 12 34",            // surplus word
      "hearing 44100",          // no delay
      "hearing 0 5ns",          // no rate
      "hearing 44100 5",        // no unit
      "speed 2",                // unknown setup line
  };
  for (const char* line : bad) {
    std::vector<host::ScriptEvent> e;
    std::string error;
    // A valid first line puts the bad one second, so the error has to carry a counted line number
    // and not a constant 1.
    std::string text = std::string("at 0s close\n") + line + "\n";
    EXPECT_FALSE(host::ParseScript(text, e, &error)) << line;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
}

// Covers the setup lines and the event verbs of a recording. Setup lines go into the ScriptSetup
// and not into the event list, so eight lines of text give five events.
TEST(ScriptTest, ReadsTheLinesOfARecording) {
  const char* text =
      "issue 0x00000000deadbeef\n"
      "hearing 44100 40000000ns\n"
      "hearing 22050 46439909ns\n"
      "at 1.027296s press 0x17 0x69\n"
      "at 1.070100s break 0x17\n"
      "at 5.003460s expect 3dfd5e90f53427de\n"
      "at 64.254595s last BF25D54A9D543A10\n"
      "at 1800123456789ns close\n";
  std::vector<host::ScriptEvent> e;
  host::ScriptSetup setup;
  std::string error;
  ASSERT_TRUE(host::ParseScript(text, e, &error, &setup)) << error;
  EXPECT_TRUE(setup.hasIssue);
  EXPECT_EQ(setup.issueChecksum, 0xdeadbeefu);
  ASSERT_EQ(setup.hearing.size(), 2u);
  // Hearing entries keep the order of the text, as pairs of rate and delay in nanoseconds.
  EXPECT_EQ(setup.hearing[1], std::make_pair(22050u, uint64_t{46'439'909}));
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0].kind, Kind::kPress);
  EXPECT_EQ(e[0].time, 1'027'296'000u);
  // The character was given as the number 0x69, which is the code of 'i'.
  EXPECT_EQ(e[0].character, 'i');
  EXPECT_EQ(e[2].kind, Kind::kExpect);
  EXPECT_EQ(e[2].hash, 0x3dfd5e90f53427deu);
  EXPECT_EQ(e[3].kind, Kind::kLast);
  // Hash digits may be upper or lower case and need no 0x in front.
  EXPECT_EQ(e[3].hash, 0xbf25d54a9d543a10u);
  EXPECT_EQ(e[4].time, 1'800'123'456'789u);
  // Times as a recording writes them read back to the same microsecond.
  EXPECT_EQ(host::FormatScriptTime(1'800'123'456'789u), "1800.123456s");
}

// A small program: the card dialogue, then the 640x480x256 screen where the
// left button paints the pixel under the pointer (driver units halved).
struct Observed {
  // Painter writes these globals and nothing resets them between runs, so a test has to read them
  // before it starts the next run.
  int card = -1;
  int lastX = -1, lastY = -1;
} gSeen;

// Waits for one key before it sets the graphics mode, so a script must begin with a key or nothing
// is painted. The loop has no exit of its own: the run ends through the close handler or at the
// host's time limit.
void Painter() {
  keyboard::Key k = keyboard::WaitKey();
  gSeen.card = k.character;
  display_kit::SetSvgaMode(2);
  mouse::Reset();
  // In driver units, two to a pixel, so the pointer reaches pixel 623 across and 472 down.
  mouse::SetHorizontalRange(0, 1247);
  mouse::SetVerticalRange(0, 944);
  // Colour 9 becomes full red: after the index, the DAC takes red, green and blue in turn, 63
  // being the most a component can hold.
  vga::OutByte(vga::kDacWriteIndex, 9);
  for (uint8_t v : {63, 0, 0}) vga::OutByte(vga::kDacData, v);
  for (;;) {
    mouse::State s = mouse::GetState();
    gSeen.lastX = s.x;
    gSeen.lastY = s.y;
    if (s.buttons & 1) {
      // Pixel (100, 450) is at 450 * 640 + 100 = 288100. The window shows 64 KB at a time, so that
      // is bank 4, offset 25956.
      uint32_t pos = static_cast<uint32_t>(s.y / 2) * 640 + s.x / 2;
      display_kit::SelectBankHardware(static_cast<uint8_t>(pos >> 16));
      vga::Window()[pos & 0xFFFF] = 9;
    }
  }
}

// The close handler of the runs that are meant to end well. Text mode is set before the exit, so
// the capture named "end" shows mode 3.
void QuitToText() {
  vga::SetMode(0x03);
  dos::Exit(0);
}

host::HeadlessOptions PainterOptions(const std::string& script) {
  host::HeadlessOptions options;
  std::string error;
  // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
  // void.
  EXPECT_TRUE(host::ParseScript(script, options.events, &error)) << error;
  // Half a second of virtual time between the last event and the host's close; the end time
  // checked below depends on it.
  options.settleTime = 500'000'000;
  return options;
}

// The button is held from 400 to 600 ms while the pointer moves one pixel, so two neighbouring
// pixels are painted. It is released before the move to (700, -5), which therefore tests the
// clamping without leaving a mark.
const char kPaintScript[] =
    "at 100ms key 0x1E 'a'\n"
    "at 300ms mouse 100 450\n"
    "at 400ms down left\n"
    "at 500ms mouse 101 450\n"
    "at 600ms up left\n"
    "at 700ms mouse 700 -5\n"
    "at 800ms capture painted\n";

TEST(HeadlessTest, DeliversEventsCapturesAndClosesAfterTheScript) {
  host::HeadlessOptions options = PainterOptions(kPaintScript);
  std::string dir = (std::filesystem::temp_directory_path() / "wz-headless-captures").string();
  std::filesystem::create_directories(dir);
  options.captureDir = dir;
  // Keeps the PNG bytes in the result as well, so that they can be compared with the file in
  // captureDir.
  options.keepPng = true;
  // The last argument installs the close handler for this run; without a handler that exits, the
  // program would paint on until the time limit.
  host::RunResult r = host::RunHeadlessProgram(options, Painter, [] { pc::SetCloseHandler(QuitToText); });
  EXPECT_TRUE(r.exited);
  EXPECT_TRUE(r.closedByHost);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(gSeen.card, 'a');
  // The pointer in pixels became driver units, clamped to the ranges.
  EXPECT_EQ(gSeen.lastX, 1247);
  // 700 pixels would be 1400 units and stop at 1247; -5 would be -10 and stop at 0.
  EXPECT_EQ(gSeen.lastY, 0);
  const uint8_t* mem = pc::DisplayMemory();
  // Read after the return to text mode, so this also relies on that mode change leaving these
  // bytes as they were.
  EXPECT_EQ(mem[450 * 640 + 100], 9);
  EXPECT_EQ(mem[450 * 640 + 101], 9);
  EXPECT_EQ(mem[450 * 640 + 102], 0);
  // The run ends half a second after the last event, plus the shut-down.
  EXPECT_GE(r.endTime, 1'300'000'000u);
  // The script ends at 800 ms and the settle time adds 500 ms, which gives 1.3 s; the shut-down
  // may take less than 100 ms more.
  EXPECT_LT(r.endTime, 1'400'000'000u);
  // One capture was asked for by the script; the host adds the other at the end of the run.
  ASSERT_EQ(r.captures.size(), 2u);
  const host::Capture& c = r.captures[0];
  EXPECT_EQ(c.name, "painted");
  EXPECT_EQ(c.mode, pc::Mode::kSvga101);
  EXPECT_EQ(c.width, 640);
  EXPECT_EQ(c.height, 480);
  EXPECT_GE(c.time, 800'000'000u);
  // Fatal, because the comparison below reads eight bytes of the PNG signature.
  ASSERT_GT(c.png.size(), 8u);
  EXPECT_EQ(std::memcmp(c.png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
  std::ifstream file(dir + "/painted.png", std::ios::binary);
  std::vector<uint8_t> onDisk((std::istreambuf_iterator<char>(file)), {});
  EXPECT_EQ(onDisk, c.png);
  EXPECT_EQ(r.captures[1].name, "end");
  EXPECT_EQ(r.captures[1].mode, pc::Mode::kText3);
  std::filesystem::remove_all(dir);
}

// Times are compared as well as hashes: the virtual clock must not depend on how fast the test
// machine is.
TEST(HeadlessTest, SameScriptSameHashesOtherInputOtherHash) {
  host::HeadlessOptions options = PainterOptions(kPaintScript);
  auto run = [](const host::HeadlessOptions& o) {
    return host::RunHeadlessProgram(o, Painter, [] { pc::SetCloseHandler(QuitToText); });
  };
  host::RunResult a = run(options), b = run(options);
  ASSERT_EQ(a.captures.size(), b.captures.size());
  for (size_t i = 0; i < a.captures.size(); ++i) {
    EXPECT_EQ(a.captures[i].hash, b.captures[i].hash) << a.captures[i].name;
    EXPECT_EQ(a.captures[i].time, b.captures[i].time);
  }
  EXPECT_EQ(a.endTime, b.endTime);
  std::string other = kPaintScript;
  // The held button now drags to pixel 120 instead of 101, so a single painted pixel differs and
  // the hash of the whole picture must show it.
  other.replace(other.find("mouse 101 450"), 13, "mouse 120 450");
  host::RunResult c = run(PainterOptions(other));
  // Capture 0 is the painted screen; the last one shows text mode and would not tell the two runs
  // apart.
  EXPECT_NE(c.captures[0].hash, a.captures[0].hash);
}

// A run recorded as a window session is, then replayed from its text.
struct Recorded {
  std::string text;
  host::RunResult run;
};
// The recorder is a local that the options point to, so it has to live until the run is over. Its
// text is taken after the run, when the host's close is in it too.
Recorded RecordPainter(const std::string& script) {
  host::HeadlessOptions options = PainterOptions(script);
  host::Recorder recorder(0);
  options.recorder = &recorder;
  Recorded r;
  r.run = host::RunHeadlessProgram(options, Painter, [] { pc::SetCloseHandler(QuitToText); });
  r.text = recorder.Text();
  return r;
}
host::RunResult ReplayPainter(const std::string& text) {
  host::HeadlessOptions options;
  std::string error;
  // The setup is parsed into the options along with the events, so the setup lines of a recording
  // reach the replay as well.
  EXPECT_TRUE(host::ParseScript(text, options.events, &error, &options.setup)) << error;
  options.settleTime = 500'000'000;
  return host::RunHeadlessProgram(options, Painter, [] { pc::SetCloseHandler(QuitToText); });
}

TEST(RecordingTest, ARecordedRunReplaysWithItsFramesAndAnAlteredOneIsNamed) {
  // Long enough for frame hashes along the way; the painting comes after
  // the first, so a replay that paints elsewhere differs from there on.
  const std::string script = std::string(kPaintScript) + "at 7s mouse 200 200\nat 7.1s down left\nat 7.2s up left\n";
  const Recorded recorded = RecordPainter(script);
  ASSERT_TRUE(recorded.run.exited);
  // The script's key comes back as a press with its character in hex, 0x61 for 'a'.
  EXPECT_NE(recorded.text.find(" press 0x1E 0x61\n"), std::string::npos) << recorded.text;
  EXPECT_NE(recorded.text.find(" close\n"), std::string::npos) << "the host's close is an input";
  EXPECT_NE(recorded.text.find(" expect "), std::string::npos) << recorded.text;

  const host::RunResult same = ReplayPainter(recorded.text);
  EXPECT_EQ(same.mismatch, "");
  EXPECT_GE(same.framesExpected, 3);
  // Equal counts show that the replay did not end before some expected frame was compared; an
  // empty mismatch alone would not prove that.
  EXPECT_EQ(same.framesChecked, same.framesExpected);
  EXPECT_EQ(same.endTime, recorded.run.endTime);
  EXPECT_EQ(same.captures.back().hash, recorded.run.captures.back().hash);

  // The painting at 7 s moved: the frames after it differ, the first one named.
  std::string moved = recorded.text;
  const size_t at = moved.find(" mouse 200 200");
  ASSERT_NE(at, std::string::npos) << moved;
  // One pixel to the right is enough to change the hash. The events keep their times, so only the
  // picture can differ.
  moved.replace(at, 14, " mouse 201 200");
  const host::RunResult differs = ReplayPainter(moved);
  // rfind with position 0 is a test for how the text begins.
  EXPECT_EQ(differs.mismatch.rfind("frame at ", 0), 0u) << differs.mismatch;
  EXPECT_NE(differs.mismatch.find(", replayed "), std::string::npos) << differs.mismatch;

  // A recording whose run ended elsewhere on the clock says so.
  std::string late = recorded.text;
  const size_t last = late.rfind("at ");
  // Replaces everything from the last "at " up to the space after its time, so the verb stays and
  // only the time moves, far past the real end.
  late.replace(last, late.find(' ', last + 3) - last, "at 99s");
  EXPECT_EQ(ReplayPainter(late).mismatch.rfind("the run ended at ", 0), 0u);
}

// The close handler is installed but does nothing, so Painter keeps looping and the time limit has
// to stop it. The result then says timed out and not exited.
TEST(HeadlessTest, AProgramThatIgnoresTheCloseStopsAtTheTimeLimit) {
  host::HeadlessOptions options = PainterOptions("at 100ms key 0x1E 'a'\n");
  options.timeLimit = 5'000'000'000;
  host::RunResult r = host::RunHeadlessProgram(options, Painter, [] { pc::SetCloseHandler([] {}); });
  EXPECT_TRUE(r.timedOut);
  EXPECT_FALSE(r.exited);
  EXPECT_GE(r.endTime, 5'000'000'000u);
  // The stop may come a little after the limit, but by less than 100 ms of virtual time.
  EXPECT_LT(r.endTime, 5'100'000'000u);
  // The next run starts from a clean machine.
  host::RunResult again = host::RunHeadlessProgram(PainterOptions("at 100ms key 0x1E 'b'\n"), Painter,
                                                   [] { pc::SetCloseHandler(QuitToText); });
  EXPECT_TRUE(again.exited);
  // 'b' shows that the second run waited for its own key and did not go on inside the program that
  // was stopped.
  EXPECT_EQ(gSeen.card, 'b');
}

// The program ends by itself, so it needs no events and no close handler, and nullptr is passed
// for the setup function.
TEST(HeadlessTest, ReportsTheDosOutput) {
  host::HeadlessOptions options;
  host::RunResult r = host::RunHeadlessProgram(
      options,
      [] {
        // DOS strings end at '$', so the text after it must not appear in the output, nor the '$'
        // itself.
        dos::PrintString(reinterpret_cast<const uint8_t*>("\r\nHello\tDOS\r\n$not this"));
        dos::Exit(1);
      },
      nullptr);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(std::string(r.dosOutput.begin(), r.dosOutput.end()), "\r\nHello\tDOS\r\n");
}

}  // namespace
