// Loading payloads of 1,000, 10,000 and 100,000 file entries, against a plain
// read of the same bytes from the same file in the reader's block size. Prints
// the best time of each, their ratio, and the memory of the loaded tables
// against the payload's size. Builds on the host and for Windows (run it under
// Wine).
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "base/allocation.h"
#include "payload/loader.h"
#include "payload/reader.h"
#include "payload/tables.h"
#include "platform/file_access.h"
#include "tests/host/payload_writer.h"

#ifdef _WIN32
#include "platform/system_api.h"
#else
#include <malloc.h>
#include <unistd.h>
#endif

using namespace payload_test;

namespace {

constexpr uint32_t kStubSize = 40 * 1024;  // a stand-in executable before the payload
constexpr int kRounds = 15;

// Bytes the heap holds for the program, allocator overhead included.
size_t HeapInUse() {
#ifdef _WIN32
  _HEAPINFO info;
  info._pentry = nullptr;
  size_t used = 0;
  while (_heapwalk(&info) == _HEAPOK)
    if (info._useflag == _USEDENTRY) used += info._size;
  return used;
#else
  return mallinfo2().uordblks;
#endif
}

// Paths of the lengths an application's files have: a few folder levels under
// the installation folder, names of 8 to 30 characters.
std::u16string Digits(unsigned n) {
  std::u16string s;
  do {
    s.insert(s.begin(), static_cast<char16_t>(u'0' + n % 10));
    n /= 10;
  } while (n);
  return s;
}

Bytes MakePayload(unsigned entries, size_t* filesBody) {
  static const char16_t* const folders[] = {
      u".\\bin", u".\\lib\\runtime\\modules", u".\\share\\locale\\de\\LC_MESSAGES",
      u".\\plugins\\imageformats", u".\\resources\\app\\node_modules\\library\\dist"};
  static const char16_t* const stems[] = {u"module", u"Translations_", u"qt_plugin_image",
                                          u"index.bundle.min", u"x"};
  static const char16_t* const extensions[] = {u".dll", u".mo", u".js", u".pak", u".json"};
  std::vector<File> files;
  files.reserve(entries);
  for (unsigned i = 0; i < entries; ++i)
    files.push_back({folders[i % 5] + std::u16string(i % 3 ? u"" : u"\\sub") + Digits(i % 17),
                     stems[(i / 5) % 5] + Digits(i) + extensions[(i / 3) % 5],
                     static_cast<uint8_t>(i % 16 == 0 ? FILE_ENTRY_SHARED : 0)});
  std::vector<std::u16string> messages(16, u"A message of ordinary length for the user, %s.");
  Bytes body = FilesBody(files);
  *filesBody = body.size();
  return Stream({Record(RECORD_MESSAGES, MessagesBody(messages)), Record(RECORD_FILES, body),
                 End()});
}

#ifdef _WIN32
std::wstring TempFile() {
  WCHAR folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + L"payload_bench.bin";
}
bool WriteFileBytes(const Bytes& bytes) {
  HANDLE f = CreateFileW(TempFile().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteExact(f, bytes.data(), static_cast<DWORD>(bytes.size())) == 0;
  CloseHandle(f);
  return ok;
}
HANDLE OpenBench() { return OpenExistingFile(TempFile().c_str(), GENERIC_READ); }
void RemoveBench() { DeleteFileW(TempFile().c_str()); }
#else
std::string TempFile() { return "/tmp/payload_bench_" + std::to_string(getpid()) + ".bin"; }
bool WriteFileBytes(const Bytes& bytes) {
  FILE* f = fopen(TempFile().c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}
HANDLE OpenBench() { return OpenFileForReading(TempFile().c_str()); }
void RemoveBench() { unlink(TempFile().c_str()); }
#endif

// The floor: the same bytes from the same offset, read in the reader's blocks.
double PlainRead(size_t payloadSize, std::vector<uint8_t>& into) {
  double start = Now();
  HANDLE file = OpenBench();
  SetFilePosition(file, kStubSize);
  for (size_t done = 0; done < payloadSize;) {
    DWORD part = static_cast<DWORD>(
        payloadSize - done < PAYLOAD_READ_BLOCK ? payloadSize - done : PAYLOAD_READ_BLOCK);
    if (ReadExact(file, into.data() + done, part) != 0) break;
    done += part;
  }
  CloseFile(file);
  return Now() - start;
}

// The same read into a block as large as the loaded tables, allocated for the
// read: the tables live in memory the process has not touched before, and
// first touches cost (under Wine much more than on Linux itself).
double FreshRead(size_t payloadSize, size_t tableBytes) {
  double start = Now();
  uint8_t* into = nullptr;
  if (!AllocateBlock(tableBytes > payloadSize ? tableBytes : payloadSize, &into)) return 1e9;
  HANDLE file = OpenBench();
  SetFilePosition(file, kStubSize);
  for (size_t done = 0; done < payloadSize;) {
    DWORD part = static_cast<DWORD>(
        payloadSize - done < PAYLOAD_READ_BLOCK ? payloadSize - done : PAYLOAD_READ_BLOCK);
    if (ReadExact(file, into + done, part) != 0) break;
    done += part;
  }
  // The rest of the block is touched too, as the tables touch all of theirs.
  if (tableBytes > payloadSize) memset(into + payloadSize, 0, tableBytes - payloadSize);
  CloseFile(file);
  double elapsed = Now() - start;
  ReleaseBlock(&into);
  return elapsed;
}

// One load, the file's opening included as the uninstaller's load includes it.
double Load(int* result) {
  double start = Now();
  HANDLE file = OpenBench();
  *result = LoadPayloadFrom(file, kStubSize);
  CloseFile(file);
  return Now() - start;
}

// The tables' own bytes, as requested: the pointer array, the block of the
// files record (a link, the entries, then an area as large as the body after
// its count, which the strings fill but for one byte of flags per entry), and
// one block per message with the message table.
size_t TableBytes(size_t filesBody) {
  size_t bytes = FileEntryCount * sizeof(FileEntry*) + sizeof(void*) +
                 FileEntryCount * sizeof(FileEntry) + (filesBody - sizeof(uint32_t));
  for (WCHAR** slot = MessageTable; slot && *slot; ++slot)
    bytes += sizeof(WCHAR*) + (std::char_traits<WCHAR>::length(*slot) + 1) * sizeof(WCHAR);
  return bytes + sizeof(WCHAR*);
}

}  // namespace

int main() {
#ifdef _WIN32
  SelectSystemApi();
#endif
  printf("%8s %10s %9s %9s %6s %9s %6s %11s %6s %11s %6s\n", "entries", "payload B", "load ms",
         "plain ms", "ratio", "fresh ms", "ratio", "tables B", "x pay", "heap B", "x pay");
  for (unsigned entries : {1000u, 10000u, 100000u}) {
    size_t filesBody = 0;
    Bytes payload = MakePayload(entries, &filesBody);
    Bytes file(kStubSize, 'M');
    Append(file, payload);
    if (!WriteFileBytes(file)) {
      fprintf(stderr, "cannot write the payload file\n");
      return 1;
    }
    std::vector<uint8_t> plainBuffer(payload.size());
    double bestLoad = 1e9, bestPlain = 1e9, bestFresh = 1e9;
    size_t tableBytes = 0, heapBytes = 0;
    for (int round = 0; round < kRounds; ++round) {
      // Alternating, so that both meet the same cache and system state.
      double plain = PlainRead(payload.size(), plainBuffer);
      size_t heapBefore = HeapInUse();
      int result;
      double load = Load(&result);
      if (result != LOAD_OK || FileEntryCount != entries) {
        fprintf(stderr, "load failed: %d\n", result);
        return 1;
      }
      heapBytes = HeapInUse() - heapBefore;
      tableBytes = TableBytes(filesBody);
      ReleasePayloadTables();
      double fresh = FreshRead(payload.size(), tableBytes);
      if (fresh < bestFresh) bestFresh = fresh;
      if (plain < bestPlain) bestPlain = plain;
      if (load < bestLoad) bestLoad = load;
    }
    printf("%8u %10zu %9.3f %9.3f %6.2f %9.3f %6.2f %11zu %6.2f %11zu %6.2f\n", entries,
           payload.size(), bestLoad * 1e3, bestPlain * 1e3, bestLoad / bestPlain, bestFresh * 1e3,
           bestLoad / bestFresh, tableBytes,
           static_cast<double>(tableBytes) / payload.size(), heapBytes,
           static_cast<double>(heapBytes) / payload.size());
  }
  printf("ratio: load / plain read of the same bytes into a buffer used before (best of %d\n"
         "rounds each); fresh: the same read into a new block of the tables' size, its rest\n"
         "touched too, and load / fresh.\n"
         "tables B: the blocks the tables hold (pointer arrays included), as requested;\n"
         "heap B: the heap's growth over the load, allocator overhead included.\n"
         "While loading, the reader adds one %u-byte block.\n",
         kRounds, PAYLOAD_READ_BLOCK);
  RemoveBench();
  return 0;
}
