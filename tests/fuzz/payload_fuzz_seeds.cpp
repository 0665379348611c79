// Writes the payload fuzzer's seeds into a folder: well-formed payloads of
// every record type and hand-damaged ones.
#include <string>

#include "tests/fuzz/seed_files.h"
#include "tests/host/payload_writer.h"

using namespace payload_test;

// Builds one body for each of six kinds of record, joins them into whole streams, some in order
// and some damaged, and saves each stream under its seed's name. The bodies are shared by several
// seeds, so damage goes into a copy, a wrong length or the order of the records, and the shared
// bodies stay as they are. The exit status is 2 without a folder argument and 1 when a seed cannot
// be written.
int main(int argc, char** argv) {
  const char* folder = fuzz_seeds::Folder(argc, argv);
  if (!folder) return 2;
  const Bytes messages = MessagesBody({u"App", u"Remove App?", u"Done", u"", u"Cannot read %s"});
  const Bytes files = FilesBody({{u".\\bin", u"app.exe", 0x0F}, {u"C:\\Shared", u"x.dll", 1}});
  const Bytes items = FolderItemsBody({{2, u"C:\\Menu\\App", u"C:\\Desk", u"App.lnk"}});
  const Bytes registry = RegistryBody({{0x80000002u, u"Software\\App"}, {0x80000001u, u"A\\\\v"}});
  const Bytes trees = TreesBody({u"C:\\App\\data\\*.*", u"C:\\App\\logs\\*.log"});
  const Bytes settings = SettingsBody(3, u"pre.exe /q", u"http://x.test/");
  // The count claims 1,000,000,000 entries while only 16 zero bytes follow it, so the count and
  // the size of the body contradict each other.
  Bytes hugeCount;
  PutU32(hugeCount, 1000000000u);
  Append(hugeCount, Bytes(16, 0));
  Bytes settingsOutside = settings;
  // Changes a copy, because the undamaged settings also go into the "complete" and "repeated"
  // seeds.
  settingsOutside[4] = 0xF0;

  struct Seed {
    const char* name;
    Bytes bytes;
  } seeds[] = {
      {"complete", Stream({Record(0x1234, messages), Record(0x1235, files), Record(0x1236, items),
                           Record(0x1237, registry), Record(0x1239, trees),
                           Record(0x123A, settings), End()})},
      {"repeated", Stream({Record(0x1235, files), Record(0x1235, files), Record(0x1239, trees),
                           Record(0x1239, trees), Record(0x1234, messages),
                           Record(0x1234, MessagesBody({u"x"}, 2)), Record(0x123A, settings),
                           Record(0x123A, settings), End()})},
      {"no_end", Stream({Record(0x1234, messages), Record(0x1235, files)})},
      {"end_with_body", Stream({Record(0x7F7F, Bytes(8, 1)), Record(0x1235, files)})},
      {"unknown_and_empty", Stream({Record(0x1238, files), Record(0x1235, {}), End()})},
      {"refused_body", Stream({Record(0x123A, settings, 1), End()})},
      {"short_length", Stream({RecordWithLength(0x1235, 4, files), Record(0x1235, files), End()})},
      {"huge_count", Stream({Record(0x1235, hugeCount), End()})},
      {"long_length", Stream({RecordWithLength(0x1237, 1ull << 40, registry), End()})},
      {"settings_outside", Stream({Record(0x123A, settingsOutside), End()})},
      {"odd_trees", Stream({Record(0x1239, Bytes{'x', 0, 0}), Record(0x1239, trees), End()})},
  };
  // Stops at the first failure; Save has already named the file on stderr.
  for (const auto& s : seeds)
    if (!fuzz_seeds::Save(folder, s.name, s.bytes)) return 1;
  return 0;
}
