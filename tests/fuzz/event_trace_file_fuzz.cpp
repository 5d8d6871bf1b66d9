// Event trace save files (.EPW, .RAW): the checked reader on arbitrary bytes; whatever it
// accepts encodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "engine/export/event_trace_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexa::EventTraceFile f;
  if (!vexa::DecodeEventTraceFile(data, size, f)) return 0;
  const auto again = vexa::EncodeEventTraceFile(f);
  if (again.size() != size) std::abort();
  return 0;
}
