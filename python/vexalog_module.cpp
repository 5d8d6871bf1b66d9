// The compiled part of the Python package: one analysis run of the engine, returned as columns of
// the tidy table. The engine runs without the GIL, so other Python threads (and a Dask worker's
// own event loop) keep going meanwhile.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/session/session.h"

namespace py = pybind11;
using vexa::session::AnalyseOptions;
using vexa::session::AnalyseResult;
using vexa::session::OutputFormat;

namespace {

PyObject* gError = nullptr;  // vexalog.Error, made when the module loads
// The engine's result-file layer keeps the file set being saved in one process-wide variable, so
// two runs at once in one process would mix their files: runs take turns (Python threads still
// run meanwhile; a Dask worker runs one task per process).
std::mutex gEngineRun;

OutputFormat FormatFromName(const std::string& name) {
  if (name == "native") return OutputFormat::Native;
  if (name == "tidy") return OutputFormat::Tidy;
  if (name == "both") return OutputFormat::Both;
  throw py::value_error("format must be 'native', 'tidy' or 'both', not '" + name + "'");
}

// Engine messages are UTF-8 or, where they come from the plug-in's own texts, code page 932.
py::str Text(const std::string& bytes) {
  PyObject* s = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), nullptr);
  if (!s) {
    PyErr_Clear();
    s = PyUnicode_Decode(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "cp932", "replace");
  }
  if (!s) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

template <typename T, typename Get>
py::array_t<T> NumberColumn(const AnalyseResult& r, Get get) {
  py::array_t<T> a(static_cast<py::ssize_t>(r.tidy.size()));
  T* out = a.mutable_data();
  for (const auto& row : r.tidy) *out++ = get(row);
  return a;
}

// Repeated texts (a few traces, quantities and units over thousands of rows) become one Python
// string each.
template <typename Get>
py::list TextColumn(const AnalyseResult& r, Get get) {
  py::list out(r.tidy.size());
  py::dict seen;
  size_t i = 0;
  for (const auto& row : r.tidy) {
    const std::string& v = get(row);
    py::bytes key(v);
    py::object s;
    if (seen.contains(key)) {
      s = seen[key];
    } else {
      s = Text(v);
      seen[key] = s;
    }
    out[i++] = s;
  }
  return out;
}

py::dict Analyse(const std::string& recording, const std::string& settings, const std::string& hypnogram,
                 const std::string& traces, int pageSeconds, const std::string& outDir,
                 const std::string& format, bool writeFiles) {
  AnalyseOptions o;
  o.recording = recording;
  o.settings = settings;
  o.hypnogram = hypnogram;
  o.traces = traces;
  o.pageSeconds = pageSeconds;
  o.outDir = outDir;
  o.format = FormatFromName(format);
  o.writeFiles = writeFiles;
  AnalyseResult r;
  std::string failure;
  int status = 0;
  {
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> oneRun(gEngineRun);
    try {
      r = vexa::session::Analyse(o);
    } catch (const vexa::session::Error& e) {
      failure = e.what();
      if (failure.empty()) failure = "analysis failed";
      status = e.status;
    }
  }
  if (!failure.empty()) {
    // The command's exit status for this failure goes with the message.
    py::object error = py::reinterpret_borrow<py::object>(gError)(Text(failure));
    error.attr("status") = status;
    PyErr_SetObject(gError, error.ptr());
    throw py::error_already_set();
  }
  py::dict columns;
  columns["epoch"] = NumberColumn<int>(r, [](const auto& t) { return t.epoch; });
  columns["start_s"] = NumberColumn<double>(r, [](const auto& t) { return t.startS; });
  columns["clock"] = TextColumn(r, [](const auto& t) -> const std::string& { return t.clock; });
  columns["stage"] = TextColumn(r, [](const auto& t) -> const std::string& { return t.stage; });
  columns["trace"] = TextColumn(r, [](const auto& t) -> const std::string& { return t.trace; });
  columns["channel"] = TextColumn(r, [](const auto& t) -> const std::string& { return t.channel; });
  columns["quantity"] = TextColumn(r, [](const auto& t) -> const std::string& { return t.quantity; });
  columns["unit"] = TextColumn(r, [](const auto& t) -> const std::string& { return t.unit; });
  columns["value"] = NumberColumn<double>(r, [](const auto& t) { return t.value; });
  columns["rejected"] = NumberColumn<bool>(r, [](const auto& t) { return t.rejected; });
  py::dict result;
  result["columns"] = columns;
  py::list written;
  for (const auto& w : r.written) written.append(Text(w));
  result["written"] = written;
  result["epochs"] = r.epochs;
  return result;
}

}  // namespace

PYBIND11_MODULE(_vexalog, m) {
  m.doc() = "Vexalog engine: one analysis run of a recording";
  gError = py::register_exception<vexa::session::Error>(m, "Error", PyExc_RuntimeError).ptr();
  m.def("analyse", &Analyse, py::arg("recording"), py::arg("settings") = "", py::arg("hypnogram") = "",
        py::arg("traces") = "demo", py::arg("page_seconds") = 30, py::arg("out_dir") = "",
        py::arg("format") = "native", py::arg("write_files") = false,
        "Runs the analysis; returns {'columns': tidy columns, 'written': files, 'epochs': n}. "
        "Raises vexalog.Error with the reader's or the run's message.");
}
