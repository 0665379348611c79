// The normal run: load the payload, ask, remove, report. Returns the exit code.
#pragma once

int RunUninstall();
