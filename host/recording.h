#pragma once
// The host plays recordings as the engine's session reads them.
#include "engine/session/recording.h"

namespace vexahost {
using vexa::session::HostChannel;
using vexa::session::HostEvent;
using vexa::session::Recording;
}  // namespace vexahost
