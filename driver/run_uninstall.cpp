#include "driver/run_uninstall.h"

// Until the uninstall sequence is built, a normal run ends as one without a
// payload does: exit code -1 and nothing shown.
int RunUninstall() { return -1; }
