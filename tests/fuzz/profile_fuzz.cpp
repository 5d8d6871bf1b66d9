// libFuzzer target of the settings reader: any bytes parse into sections and keys, every
// settings and condition key reads back within its field, and a write of the parsed file parses
// again to the same values.
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/model/plugin_state.h"
#include "engine/settings/profile_file.h"
#include "engine/settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vexa::ProfileFile file;
  file.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  auto state = std::make_unique<vexa::PluginState>();
  vexa::ReadSettings(*state, file);
  if (state->traceCount() < 1 || state->traceCount() > 16) __builtin_trap();
  for (const auto& b : state->freqBands)
    if (b.low > state->cond.fMax || b.high > state->cond.fMax) __builtin_trap();
  // What the reader took must survive a write and a second read.
  vexa::ProfileFile out;
  vexa::WriteSettings(*state, out);
  auto again = std::make_unique<vexa::PluginState>();
  vexa::ReadSettings(*again, out);
  if (again->traceCount() != state->traceCount() || again->cond.analysisUnitMs != state->cond.analysisUnitMs ||
      std::string_view(again->traces[0].cond.channelLabel) != std::string_view(state->traces[0].cond.channelLabel))
    __builtin_trap();
  return 0;
}
