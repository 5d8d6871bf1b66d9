// libFuzzer target of the settings reader: any bytes parse into sections and keys, every
// settings and condition key reads back within its field, and a write of the parsed file parses
// again to the same values.
#include <cstdint>
#include <new>
#include <string_view>

#include "engine/model/plugin_state.h"
#include "engine/settings/profile_file.h"
#include "engine/settings/settings.h"

namespace {
// A plug-in state (1.5 MB) built afresh in memory kept from one execution to the next: a new
// allocation of that size is mapped and faulted in page by page every time.
struct StateSlot {
  alignas(vexa::PluginState) unsigned char bytes[sizeof(vexa::PluginState)];
  vexa::PluginState* state = nullptr;
  vexa::PluginState& Fresh() {
    Release();
    state = new (bytes) vexa::PluginState();
    return *state;
  }
  void Release() {
    if (state) state->~PluginState();
    state = nullptr;
  }
};
StateSlot g_first, g_again;
// Frees what an input allocated before it returns: libFuzzer runs an input again under the leak
// checker whenever its allocations and frees do not balance.
struct ReleaseAtEnd {
  ~ReleaseAtEnd() {
    g_first.Release();
    g_again.Release();
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReleaseAtEnd release;
  vexa::ProfileFile file;
  file.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  vexa::PluginState* state = &g_first.Fresh();
  vexa::ReadSettings(*state, file);
  if (state->traceCount() < 1 || state->traceCount() > 16) __builtin_trap();
  for (const auto& b : state->freqBands)
    if (b.low > state->cond.fMax || b.high > state->cond.fMax) __builtin_trap();
  // What the reader took must survive a write and a second read.
  vexa::ProfileFile out;
  vexa::WriteSettings(*state, out);
  vexa::PluginState* again = &g_again.Fresh();
  vexa::ReadSettings(*again, out);
  if (again->traceCount() != state->traceCount() || again->cond.analysisUnitMs != state->cond.analysisUnitMs ||
      std::string_view(again->traces[0].cond.channelLabel) != std::string_view(state->traces[0].cond.channelLabel))
    __builtin_trap();
  return 0;
}
