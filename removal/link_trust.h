// Who can change an object, read through its handle: the rule that decides
// whether a link on the way is followed, and whether an elevated run may load
// a COM server's code.
#pragma once

#include "platform/wide.h"

// Rights that change an object itself (a file, a link): write, append, write
// attributes or extended attributes, delete, change permissions, take
// ownership, generic write or all.
constexpr DWORD kChangesObject = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                 FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER |
                                 GENERIC_WRITE | GENERIC_ALL;
// Rights on a folder that change what a name in it leads to: delete a child,
// delete or rename the folder, change permissions, take ownership, generic
// all. Adding a name (write or append on a folder) leaves the names there.
constexpr DWORD kChangesNames = FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;

// 1 when the run holds an administrator's rights (the Administrators group is
// enabled in its token), or when the system cannot tell.
int RunIsElevated();

// 1 when nobody but Administrators, the system account and the installer
// service can change the object open on `object` (READ_CONTROL): its owner is
// one of them, and no ACE that applies to the object allows anyone else any
// of `rights` (an ACE for CREATOR OWNER counts as its owner's). A descriptor
// that cannot be read, or no access list at all, answers 0.
int OnlyAdministrationChanges(HANDLE object, DWORD rights);

// 1 when a link may be followed: nobody but administration can change the
// link or the names in the folder that holds it; or, in a run that is not
// elevated, the link's owner is the user running it.
int LinkTrusted(HANDLE link, HANDLE holder);
