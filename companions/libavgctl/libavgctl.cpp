// Event list control library: the host's recording data behind the event list of the event
// trace dialog. This first version provides the load-time initialiser.
#include <windows.h>

extern "C" int WINAPI AvgCtlInitialise(void) { return 1; }
