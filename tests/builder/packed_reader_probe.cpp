// The reader in the headless host, made to be the executable of a packed
// issue file (`wzissue pack --reader`): it links the issue tables, so a pack
// rewrites them, and it reads the archive from RU#42.EXE in its folder as the
// reader does. At every capture of the script it writes what the screen
// shows: NAME.txt (the text, read from the picture in the font),
// NAME.idx (the picture as DAC indices at its native size) and NAME.dac (the
// 768 six-bit DAC components).
//
//   packed_reader_probe --dir DIR --script FILE --out DIR
#include <cstdio>
#include <string>
#include <vector>

#include "host/headless.h"
#include "host/screen_text.h"
#include "issue/issue_data.h"
#include "platform/machine.h"
#include "tools/common/pcx.h"

namespace {

struct Probe {
  std::vector<host::ScriptEvent> captures;
  size_t next = 0;
  std::string out;
  bool ok = true;
};

void OnRetrace(void* context) {
  Probe& p = *static_cast<Probe*>(context);
  while (p.next < p.captures.size() && p.captures[p.next].time <= pc::Now()) {
    const std::string base = p.out + "/" + p.captures[p.next++].name;
    const std::string text = host::ScreenText(Font8x16);
    std::vector<uint8_t> indices;
    int width = 0, height = 0;
    pc::RenderIndexed(indices, width, height);
    p.ok = wz::WriteFileBytes(base + ".txt", std::vector<uint8_t>(text.begin(), text.end())) &&
           wz::WriteFileBytes(base + ".idx", indices) &&
           wz::WriteFileBytes(base + ".dac", std::vector<uint8_t>(pc::Dac(), pc::Dac() + 768)) && p.ok;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7 || std::string(argv[1]) != "--dir" || std::string(argv[3]) != "--script" ||
      std::string(argv[5]) != "--out") {
    std::fprintf(stderr, "usage: packed_reader_probe --dir DIR --script FILE --out DIR\n");
    return 2;
  }
  const std::optional<std::vector<uint8_t>> script = wz::ReadFileBytes(argv[4]);
  host::HeadlessOptions options;
  std::string error;
  if (!script || !host::ParseScript(std::string(script->begin(), script->end()), options.events, &error)) {
    std::fprintf(stderr, "packed_reader_probe: %s: %s\n", argv[4], script ? error.c_str() : "cannot read");
    return 2;
  }
  Probe probe;
  probe.out = argv[6];
  for (const host::ScriptEvent& e : options.events) {
    if (e.kind == host::ScriptEvent::Kind::kCapture) probe.captures.push_back(e);
  }
  options.machine.directory = argv[2];
  options.onRetrace = OnRetrace;
  options.onRetraceContext = &probe;
  const host::RunResult r = host::RunHeadless(options);
  if (!r.failure.empty()) std::fprintf(stderr, "packed_reader_probe: %s\n", r.failure.c_str());
  if (!probe.ok) std::fprintf(stderr, "packed_reader_probe: cannot write into %s\n", argv[6]);
  return probe.ok && probe.next == probe.captures.size() ? r.status : 1;
}
