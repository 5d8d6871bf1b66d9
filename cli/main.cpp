// vexalog: the native command. `analyse` runs the plug-in's analysis of one recording on the
// engine alone and writes its result files and exports; `cohort` is the Python cohort runner.
//
//   vexalog analyse REC.edf [--hypnogram F.edf] [--settings DIR|KVEXALOGX.INI] [--traces PRESET]
//                   [--page-seconds N] [--out DIR] [--format native|tidy|both]
//   vexalog cohort ...            (runs /usr/bin/python3 -m vexalog.cohort with the same arguments)
//
// Exit status as the reference host's batch mode: 0 done, 2 bad arguments or files, 5 the run was
// refused, 6 the run stopped early, 7 an export failed, 8 the result files could not be saved.
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "cli/console_text.h"
#include "engine/session/session.h"

namespace {

const char kUsage[] =
    "usage: vexalog analyse REC.edf [--hypnogram F.edf] [--settings DIR|KVEXALOGX.INI] [--traces PRESET]\n"
    "                       [--page-seconds N] [--out DIR] [--format native|tidy|both]\n"
    "       vexalog cohort LIST_OR_DIR --out DIR [--scheduler ADDRESS] [--workers N]\n"
    "Presets: demo (default without --settings), hr, eeg, full, none (the settings file's own traces).\n";

int Usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "vexalog: %s\n", problem.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

// The folder of this program (the Python package is built beside it).
std::string ProgramFolder() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, size_t(n));
  return p.substr(0, p.find_last_of('/'));
}

// The folder that holds the Python package: beside this program, else the one the build names
// (a sanitizer build has no package of its own; the package is built without sanitizers).
std::string PackageFolder() {
  const std::string beside = ProgramFolder() + "/python";
#ifdef VEXA_PYTHON_DIR
  if (access((beside + "/vexalog/__init__.py").c_str(), R_OK) != 0) return VEXA_PYTHON_DIR;
#endif
  return beside;
}

int Cohort(int argc, char** argv) {
  std::string path = PackageFolder();
  if (const char* old = std::getenv("PYTHONPATH"); old && *old) path += std::string(":") + old;
  setenv("PYTHONPATH", path.c_str(), 1);
  std::vector<char*> args = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>("-m"),
                             const_cast<char*>("vexalog.cohort")};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  execv("/usr/bin/python3", args.data());
  std::fprintf(stderr, "vexalog: cannot run /usr/bin/python3: %s\n", std::strerror(errno));
  return 2;
}

int Analyse(int argc, char** argv) {
  vexa::session::AnalyseOptions o;
  bool tracesGiven = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--hypnogram") {
      if (!value(o.hypnogram)) return Usage("--hypnogram needs a file");
    } else if (a == "--settings") {
      if (!value(o.settings)) return Usage("--settings needs a folder or an INI file");
    } else if (a == "--traces") {
      if (!value(o.traces)) return Usage("--traces needs a preset");
      tracesGiven = true;
    } else if (a == "--out") {
      if (!value(o.outDir)) return Usage("--out needs a folder");
    } else if (a == "--page-seconds") {
      if (!value(v)) return Usage("--page-seconds needs a number");
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end || n < 1 || n > 3600) return Usage("--page-seconds must be 1 to 3600");
      o.pageSeconds = int(n);
    } else if (a == "--format") {
      if (!value(v)) return Usage("--format needs native, tidy or both");
      if (v == "native") o.format = vexa::session::OutputFormat::Native;
      else if (v == "tidy") o.format = vexa::session::OutputFormat::Tidy;
      else if (v == "both") o.format = vexa::session::OutputFormat::Both;
      else return Usage("--format must be native, tidy or both, not '" + v + "'");
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option " + a);
    } else if (o.recording.empty()) {
      o.recording = a;
    } else {
      return Usage("one recording at a time (cohorts: vexalog cohort)");
    }
  }
  if (o.recording.empty()) return Usage("no recording given");
  // With settings of one's own the traces are those of the settings file unless a preset is named.
  if (!tracesGiven && !o.settings.empty()) o.traces.clear();
  if (o.traces == "none") o.traces.clear();
  if (o.outDir.empty()) o.outDir = ".";
  try {
    const vexa::session::AnalyseResult r = vexa::session::Analyse(o);
    std::printf("vexalog: %s: %d epochs\n", o.recording.c_str(), r.epochs);
    for (const std::string& f : r.written) std::printf("vexalog: wrote %s\n", f.c_str());
    return 0;
  } catch (const vexa::session::Error& e) {
    std::fprintf(stderr, "vexalog: %s\n", vexa::cli::ForConsole(e.what()).c_str());
    return e.status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexalog: %s\n", e.what());
    return 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("");
  const std::string command = argv[1];
  if (command == "analyse" || command == "analyze") return Analyse(argc, argv);
  if (command == "cohort") return Cohort(argc, argv);
  if (command == "-h" || command == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  return Usage("unknown command '" + command + "'");
}
