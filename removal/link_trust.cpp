#include "removal/link_trust.h"

#include "platform/system_api.h"

namespace {

// The trusted SIDs one after the other: Administrators (S-1-5-32-544), the
// system account (S-1-5-18) and the installer service
// (S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464).
const BYTE kTrusted[] = {
    1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 32, 2, 0, 0,
    1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0,
    1, 6, 0, 0, 0, 0, 0, 5, 80, 0, 0, 0, 181, 137, 251, 56, 25, 132, 194, 203,
    92, 108, 35, 109, 87, 0, 119, 110, 192, 2, 100, 135};
const BYTE kCreatorOwner[] = {1, 1, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0};  // S-1-3-0

constexpr BYTE kAllowed = 0;        // ACCESS_ALLOWED_ACE_TYPE
constexpr BYTE kInheritOnly = 8;    // INHERIT_ONLY_ACE: for children, not the object
constexpr unsigned kAllowKinds = (1u << 0) | (1u << 5) | (1u << 9) | (1u << 11);

bool SameSid(const BYTE* sid, const BYTE* known) {
  const unsigned size = 8 + 4 * known[1];
  for (unsigned i = 0; i < size; ++i)
    if (sid[i] != known[i]) return false;
  return true;
}

// One of kTrusted, or the one SID given.
bool Trusted(const BYTE* sid, const BYTE* also = nullptr) {
  if (also && SameSid(sid, also)) return true;
  for (const BYTE* known = kTrusted; known < kTrusted + sizeof kTrusted; known += 8 + 4 * known[1])
    if (SameSid(sid, known)) return true;
  return false;
}

// The owner and access list of the object, in a descriptor the caller frees
// with LocalFree (null when they cannot be read).
PSECURITY_DESCRIPTOR ReadSecurity(HANDLE object, PSID* owner, PACL* list) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  *owner = nullptr;
  *list = nullptr;
  if (SystemApiTable.GetSecurityInfo(object, SE_FILE_OBJECT,
                                     OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, owner,
                                     nullptr, list, nullptr, &descriptor) != ERROR_SUCCESS)
    descriptor = nullptr;
  return descriptor;
}

}  // namespace

int RunIsElevated() {
  BOOL member = TRUE;
  return !SystemApiTable.CheckTokenMembership(nullptr, const_cast<BYTE*>(kTrusted), &member) ||
                 member
             ? 1
             : 0;
}

int OnlyAdministrationChanges(HANDLE object, DWORD rights) {
  PSID owner;
  PACL list;
  PSECURITY_DESCRIPTOR descriptor = ReadSecurity(object, &owner, &list);
  bool only = descriptor && owner && list && Trusted(static_cast<const BYTE*>(owner));
  if (only) {
    // The ACEs follow the 8-byte list header; an allowing ACE holds its
    // header (4 bytes), its mask and its SID.
    const BYTE* ace = reinterpret_cast<const BYTE*>(list) + 8;
    const BYTE* end = reinterpret_cast<const BYTE*>(list) + list->AclSize;
    for (WORD i = 0; only && i < list->AceCount; ++i) {
      const WORD size = static_cast<WORD>(ace[2] | ace[3] << 8);
      if (size < 4 || ace + size > end) {
        only = false;  // a list that cannot be read grants anything
        break;
      }
      const DWORD mask = *reinterpret_cast<const DWORD*>(ace + 4);
      if (!(ace[1] & kInheritOnly) && ace[0] < 32 && (kAllowKinds >> ace[0] & 1) && (mask & rights))
        only = ace[0] == kAllowed && size >= 16 && Trusted(ace + 8, kCreatorOwner);
      ace += size;
    }
  }
  if (descriptor) LocalFree(descriptor);
  return only ? 1 : 0;
}

int LinkTrusted(HANDLE link, HANDLE holder) {
  if (!RunIsElevated()) {
    // Following the user's own link gives the user nothing they do not have.
    PSID owner;
    PACL list;
    PSECURITY_DESCRIPTOR descriptor = ReadSecurity(link, &owner, &list);
    BOOL own = FALSE;
    if (descriptor && owner && !SystemApiTable.CheckTokenMembership(nullptr, owner, &own)) own = FALSE;
    if (descriptor) LocalFree(descriptor);
    if (own) return 1;
  }
  return OnlyAdministrationChanges(link, kChangesObject) &&
         OnlyAdministrationChanges(holder, kChangesNames);
}
