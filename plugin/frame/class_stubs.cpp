// Set-up of the companion modules linked into this library, once at load.
#include "frame/classes.h"
#include "frame/frame.h"
#include "libavgctl.h"

namespace vexa {

// The spectrum and demodulation modules of this library keep no global state that needs set-up;
// libavgctl registers the event list control class.
void InitialiseCompanions() { AvgCtlInitialise(); }

}  // namespace vexa
