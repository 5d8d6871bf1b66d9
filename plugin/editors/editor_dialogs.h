#pragma once
// The review editors opened by the Resp (1023) and Pulse (1022) buttons. Each returns 1 when
// the user confirmed (the edits are committed and the result files written) and 2 otherwise.
#include <windows.h>
#include "engine/model/plugin_state.h"

namespace vexa {

int RunRespEditor(HWND w, PluginState& s);
int RunPulseEditor(HWND w, PluginState& s);

}  // namespace vexa
