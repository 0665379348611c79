/*
 * Splits registry paths into key names, climbs from a listed key through its parents up to a
 * limit, and merges the parents found with the manifest's own entries. Both the climb and the
 * merge work on the name lists from RegistryKeyNames, where an empty list stands for a path that
 * names no key. Names are compared with case folded, while the parent keys handed out keep the
 * spelling of the manifest. A bad up-to comes back as text in the result of KeyParentKeys;
 * PayloadRegistry reads just the keys and does not pass that text on.
 */
#include "builder/manifest/key_parents.h"

#include <algorithm>
#include <initializer_list>
#include <set>

#include "builder/manifest/manifest_paths.h"

namespace builder {
namespace {

// The caller keeps first within names.size(), since the subtraction is unsigned and would wrap to
// a huge count.
bool NamesAre(const std::vector<std::u16string>& names, size_t first,
              std::initializer_list<const char16_t*> expected) {
  if (names.size() - first != expected.size()) return false;
  for (const char16_t* name : expected)
    if (!EqualFolded(names[first++], name)) return false;
  return true;
}

std::u16string Joined(const std::vector<std::u16string>& names, size_t count) {
  std::u16string text;
  for (size_t i = 0; i < count; ++i) text += (i ? u"\\" : u"") + names[i];
  return text;
}

bool SameKey(const std::vector<std::u16string>& a, const std::vector<std::u16string>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!EqualFolded(a[i], b[i])) return false;
  return true;
}

}  // namespace

std::vector<std::u16string> RegistryKeyNames(const std::u16string& path) {
  size_t last = path.rfind(u'\\');
  // A doubled backslash as the last separator marks a value: Software\App\\Version gives no names.
  // The test for last > 0 keeps path[last - 1] inside the text.
  if (last != std::u16string::npos && last > 0 && path[last - 1] == u'\\') return {};
  std::vector<std::u16string> names;
  size_t start = 0;
  for (;;) {
    size_t cut = path.find(u'\\', start);
    std::u16string name = path.substr(start, cut == std::u16string::npos ? cut : cut - start);
    if (!name.empty()) names.push_back(name);
    if (cut == std::u16string::npos) return names;
    start = cut + 1;
  }
}

bool IsSharedParentKey(const std::vector<std::u16string>& names) {
  if (names.size() <= 1) return true;
  if (!EqualFolded(names[0], u"Software")) return false;
  size_t first = 1;
  // Moving first past this name lets the tests below serve both views with one set of tables.
  if (EqualFolded(names[1], u"Wow6432Node")) {
    if (names.size() == 2) return true;
    first = 2;
  }
  for (const char16_t* shared : {u"Classes", u"Microsoft", u"Policies"})
    if (NamesAre(names, first, {shared})) return true;
  // Classes\.txt is shared, but Classes\.txt\shell has one name more and can be taken.
  if (names.size() - first == 2 && EqualFolded(names[first], u"Classes")) return true;
  if (NamesAre(names, first, {u"Microsoft", u"Windows"}) ||
      NamesAre(names, first, {u"Microsoft", u"Windows", u"CurrentVersion"}))
    return true;
  for (const char16_t* shared : {u"Uninstall", u"Run", u"RunOnce"})
    if (NamesAre(names, first, {u"Microsoft", u"Windows", u"CurrentVersion", shared})) return true;
  return false;
}

TakenKeys KeyParentKeys(const RegistryItem& item) {
  TakenKeys taken;
  if (!item.upTo) return taken;
  const std::vector<std::u16string> names = RegistryKeyNames(item.path);
  if (names.empty()) {
    taken.problem = "up-to needs a key; a value's key, listed as an entry of its own, can say it";
    return taken;
  }
  if (names.size() < 2) {
    taken.problem = "the key has no parent below its root to take";
    return taken;
  }
  size_t levels = item.upTo->levels;
  if (!item.upTo->upTo.empty()) {
    const std::vector<std::u16string> bound = RegistryKeyNames(item.upTo->upTo);
    if (bound.empty() || bound.size() >= names.size() ||
        !SameKey(bound, std::vector<std::u16string>(names.begin(), names.begin() + bound.size()))) {
      taken.problem = "\"" + Narrow(item.upTo->upTo) + "\" does not hold the key; write a key "
                      "above it, such as \"" + Narrow(names[0]) + "\", or a number of levels";
      return taken;
    }
    // Software\Vendor\App\Settings up to Software gives 4 - 1 - 1 = 2 levels: Software\Vendor\App,
    // then Software\Vendor. A bound directly above the key gives 0 levels and so no keys.
    levels = names.size() - bound.size() - 1;
  }
  for (size_t level = 1; level <= levels && level < names.size(); ++level) {
    std::vector<std::u16string> parent(names.begin(), names.end() - level);
    if (IsSharedParentKey(parent)) break;
    taken.keys.push_back(Joined(parent, parent.size()));
  }
  return taken;
}

// The root becomes two UTF-16 units, high half first, so equal paths under different roots stay
// apart in a set.
std::u16string FoldedKey(uint32_t root, const std::u16string& path) {
  const std::vector<std::u16string> names = RegistryKeyNames(path);
  if (names.empty()) return std::u16string();
  return std::u16string{static_cast<char16_t>(root >> 16), static_cast<char16_t>(root), u'\\'} +
         Folded(Joined(names, names.size()));
}

std::vector<RegistryItem> PayloadRegistry(const Manifest& manifest) {
  std::vector<RegistryItem> whole, ifEmpty;
  std::set<std::u16string> listed;
  for (const RegistryItem& item : manifest.registry) {
    (item.ifEmpty ? ifEmpty : whole).push_back({item.root, item.path, item.ifEmpty, {}});
    listed.insert(FoldedKey(item.root, item.path));
  }
  // A second pass, because every listed key must be in the set first: a parent that a later entry
  // names is then not added again.
  for (const RegistryItem& item : manifest.registry)
    for (const std::u16string& key : KeyParentKeys(item).keys)
      if (listed.insert(FoldedKey(item.root, key)).second)
        ifEmpty.push_back({item.root, key, true, {}});
  // The stable sort keeps the earlier order among keys of equal depth.
  std::stable_sort(ifEmpty.begin(), ifEmpty.end(), [](const RegistryItem& a, const RegistryItem& b) {
    return RegistryKeyNames(a.path).size() > RegistryKeyNames(b.path).size();
  });
  whole.insert(whole.end(), ifEmpty.begin(), ifEmpty.end());
  return whole;
}

}  // namespace builder
