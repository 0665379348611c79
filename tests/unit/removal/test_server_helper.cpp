// A library that a test COM server imports, kept beside the server.
#include <windows.h>

extern "C" __declspec(dllexport) int WINAPI TestServerHelper() { return 7; }
