// File name patterns of the folder trees, matched on the long name alone. The
// system's own search also matches 8.3 short names ("*.htm" finds
// "report.html" through "REPORT~1.HTM"), so a file it finds goes only when
// its long name matches too.
#pragma once

#include "platform/wide.h"

// 1 when name matches pattern: '*' stands for any run of characters, '?' for
// exactly one, every other character for itself without regard to ASCII case.
// As in the system's search, a pattern that ends in ".*" also matches a name
// without that extension, so "*.*" matches every name.
int MatchesNamePattern(const WCHAR* name, const WCHAR* pattern);
