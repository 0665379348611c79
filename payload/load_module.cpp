// Loading the payload from the uninstaller's own file.
#include "base/process_state.h"
#include "payload/loader.h"
#include "payload/locator.h"
#include "platform/file_access.h"
#include "platform/system_api.h"

int LoadPayload(bool (*admit)(HANDLE own)) {
  uint32_t offset = PayloadOffset();
  if (offset == 0) return LOAD_NO_PAYLOAD;
  // A name cut at the buffer's end would name another file.
  DWORD length = SystemApiTable.GetModuleFileName(InstanceHandle, ModulePath, kPathCapacity);
  if (length == 0 || length >= static_cast<DWORD>(kPathCapacity)) return LOAD_NO_PAYLOAD;
  HANDLE file = OpenExistingFile(ModulePath, GENERIC_READ);
  if (file == INVALID_HANDLE_VALUE) return LOAD_NO_PAYLOAD;
  int result = admit && !admit(file) ? LOAD_REFUSED : LoadPayloadFrom(file, offset);
  CloseFile(file);
  return result;
}
