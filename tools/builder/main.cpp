// wz-build: makes the issue from its sources.
//   wz-build tables --content DIR --assets DIR --out DIR [options]
//       checks the sources and writes issue_data.cpp, archive.bin, items/
//       options: --visual DIR --pictures DIR --tunes DIR (default: --assets),
//                --provisional, --check (check only, write nothing),
//                --depfile FILE (make-style dependencies of the first output),
//                --threads N
//   wz-build exe --reader FILE --archive FILE --out FILE
//       the issue file: reader executable + archive, executable bit set
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/builder/builder.h"

namespace {

// Returns exit code 2, which keeps a wrong command line apart from the 1 that Report gives for
// errors in the sources or files.
int Usage() {
  std::fprintf(stderr,
               "usage: wz-build tables --content DIR --assets DIR --out DIR [--visual DIR] [--pictures DIR]\n"
               "                       [--tunes DIR] [--provisional] [--check] [--depfile FILE] [--threads N]\n"
               "       wz-build exe --reader FILE --archive FILE --out FILE\n");
  return 2;
}

// Prints the notes even when there are errors. The exit code depends on the errors alone, so notes
// never fail a build.
int Report(const wz::build::Diagnostics& diag) {
  for (const std::string& n : diag.notes) std::fprintf(stderr, "wz-build: note: %s\n", n.c_str());
  for (const std::string& e : diag.errors) std::fprintf(stderr, "wz-build: error: %s\n", e.c_str());
  if (!diag.ok()) std::fprintf(stderr, "wz-build: %zu error(s); nothing written\n", diag.errors.size());
  return diag.ok() ? 0 : 1;
}

std::string Escaped(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  std::string content, assets, out, visual, pictures, tunes, depfile, reader, archive;
  bool provisional = false, checkOnly = false;
  int threads = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the following argument as it stands and moves i past it, so the loop does not read the
    // value as an option. It fails when the option is the last argument.
    const auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "--content") ok = value(content);
    else if (a == "--assets") ok = value(assets);
    else if (a == "--out") ok = value(out);
    else if (a == "--visual") ok = value(visual);
    else if (a == "--pictures") ok = value(pictures);
    else if (a == "--tunes") ok = value(tunes);
    else if (a == "--depfile") ok = value(depfile);
    else if (a == "--reader") ok = value(reader);
    else if (a == "--archive") ok = value(archive);
    else if (a == "--provisional") provisional = true;
    else if (a == "--check") checkOnly = true;
    else if (a == "--threads") {
      std::string n;
      ok = value(n);
      // atoi gives 0 for text that is not a number, which Options reads as one thread per core.
      threads = ok ? std::atoi(n.c_str()) : 0;
    } else ok = false;
    if (!ok) return Usage();
  }
  wz::build::Diagnostics diag;
  if (command == "exe") {
    if (reader.empty() || archive.empty() || out.empty()) return Usage();
    // The returned bool is not used: the exit code comes from the errors in diag, so a failure has
    // to be recorded there to count.
    wz::build::MakeIssueFile(reader, archive, out, diag);
    return Report(diag);
  }
  // --check lifts the need for --out because that path returns before anything is written.
  if (command != "tables" || content.empty() || (out.empty() && !checkOnly)) return Usage();
  if (assets.empty() && (visual.empty() || pictures.empty() || tunes.empty())) return Usage();
  wz::build::Options o;
  o.contentDir = content;
  o.visualDir = visual.empty() ? assets : visual;
  o.pictureDir = pictures.empty() ? assets : pictures;
  o.tuneDir = tunes.empty() ? assets : tunes;
  o.provisional = provisional;
  o.threads = threads;
  wz::build::Content c;
  // ReadContent has to stand first in the condition, so that --check also reads the sources and
  // fills diag. A check run ends here, without archive, dependency file or summary.
  if (!wz::build::ReadContent(o, c, diag) || checkOnly) {
    if (diag.ok()) std::fprintf(stderr, "wz-build: the sources follow every rule\n");
    return Report(diag);
  }
  const wz::build::Archive a = wz::build::Compress(c, threads);
  if (!wz::build::WriteOutputs(c, a, out, diag)) return Report(diag);
  if (!depfile.empty()) {
    // The target is spelled from --out exactly as given, so the build rule must name the output by
    // the same path for make to match the two.
    std::string d = Escaped(out + "/issue_data.cpp") + ":";
    for (const std::string& in : c.inputs) d += " \\\n  " + Escaped(in);
    d += "\n";
    std::ofstream f(depfile, std::ios::binary | std::ios::trunc);
    f << d;
    // One test covers opening too, since a stream that failed to open stays in its failed state.
    if (!f) diag.Error(depfile, "cannot write the dependency file");
  }
  std::fputs(wz::build::Summary(c, a).c_str(), stdout);
  return Report(diag);
}
