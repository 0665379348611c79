// The stock texts, one block of sixteen messages per language, written the way
// Windows software in that language speaks. "{app}" is the application's name.
// Buttons 3 to 6 share one row of 50-unit buttons in the read-only question:
// short labels, each with an ampersand accelerator unique among the four. The
// texts of the system's boxes (confirmation, shared file, in use) never name
// their buttons, whose labels follow the system's language, not the texts':
// "try again", never "click Retry".
#include "builder/manifest/texts.h"

#include <algorithm>

#include "builder/manifest/manifest_paths.h"

namespace builder {
namespace {

const std::vector<StockLanguage> kLanguages = {
    {"en", "English", "English",
     {"{app} Uninstall",
      "Remove {app} and all of its components?",
      "{app} was removed from your computer.",
      "&Yes",
      "Yes to &All",
      "&No",
      "N&o to All",
      "{app} cannot be removed: there is not enough memory to read %s.",
      "{app} cannot be removed: the uninstall data in %s is damaged.",
      "%s is read-only. Remove it anyway?",
      "The shared file %s may still be used by other programs. Remove it anyway?",
      "Removing files…",
      "Removing shortcuts…",
      "Removing folders…",
      "Removing registry entries…",
      "{app} is still running. Close it, then try again."}},
    {"de", "German", "Deutsch",
     {"Deinstallation von {app}",
      "Möchten Sie {app} und alle zugehörigen Komponenten entfernen?",
      "{app} wurde von Ihrem Computer entfernt.",
      "&Ja",
      "Ja, &alle",
      "&Nein",
      "Nein, &keine",
      "{app} kann nicht entfernt werden: Zum Lesen von %s ist nicht genügend Arbeitsspeicher "
      "verfügbar.",
      "{app} kann nicht entfernt werden: Die Deinstallationsdaten in %s sind beschädigt.",
      "%s ist schreibgeschützt. Möchten Sie die Datei trotzdem entfernen?",
      "Die gemeinsam genutzte Datei %s wird möglicherweise noch von anderen Programmen "
      "verwendet. Möchten Sie sie trotzdem entfernen?",
      "Dateien werden entfernt…",
      "Verknüpfungen werden entfernt…",
      "Ordner werden entfernt…",
      "Registrierungseinträge werden entfernt…",
      "{app} wird noch ausgeführt. Beenden Sie das Programm, und versuchen Sie es dann "
      "noch einmal."}},
    // A no-break space before "?" and ":", as French typography wants.
    {"fr", "French", "Français",
     {"Désinstallation de {app}",
      "Voulez-vous supprimer {app} et tous ses composants\u00A0?",
      "{app} a été supprimé de votre ordinateur.",
      "&Oui",
      "Oui pour &tous",
      "&Non",
      "Non pour to&us",
      "Impossible de supprimer {app}\u00A0: la mémoire est insuffisante pour lire %s.",
      "Impossible de supprimer {app}\u00A0: les données de désinstallation de %s sont "
      "endommagées.",
      "%s est en lecture seule. Voulez-vous quand même le supprimer\u00A0?",
      "Le fichier partagé %s est peut-être encore utilisé par d’autres programmes. "
      "Voulez-vous quand même le supprimer\u00A0?",
      "Suppression des fichiers…",
      "Suppression des raccourcis…",
      "Suppression des dossiers…",
      "Suppression des entrées du Registre…",
      "{app} est en cours d’exécution. Fermez-le, puis essayez de nouveau."}},
    {"es", "Spanish", "Español",
     {"Desinstalación de {app}",
      "¿Desea quitar {app} y todos sus componentes?",
      "{app} se ha quitado del equipo.",
      "&Sí",
      "Sí a &todo",
      "&No",
      "No a t&odo",
      "No se puede quitar {app}: no hay memoria suficiente para leer %s.",
      "No se puede quitar {app}: los datos de desinstalación de %s están dañados.",
      "%s es de solo lectura. ¿Desea quitarlo de todos modos?",
      "Es posible que otros programas aún usen el archivo compartido %s. ¿Desea quitarlo de "
      "todos modos?",
      "Quitando archivos…",
      "Quitando accesos directos…",
      "Quitando carpetas…",
      "Quitando entradas del Registro…",
      "{app} aún se está ejecutando. Ciérrelo y, a continuación, inténtelo de nuevo."}},
    {"it", "Italian", "Italiano",
     {"Disinstallazione di {app}",
      "Rimuovere {app} e tutti i relativi componenti?",
      "{app} è stato rimosso dal computer.",
      "&Sì",
      "Sì a &tutti",
      "&No",
      "No a t&utti",
      "Impossibile rimuovere {app}: memoria insufficiente per leggere %s.",
      "Impossibile rimuovere {app}: i dati di disinstallazione in %s sono danneggiati.",
      "%s è di sola lettura. Rimuoverlo comunque?",
      "Il file condiviso %s potrebbe essere ancora utilizzato da altri programmi. Rimuoverlo "
      "comunque?",
      "Rimozione dei file in corso…",
      "Rimozione dei collegamenti in corso…",
      "Rimozione delle cartelle in corso…",
      "Rimozione delle voci del Registro di sistema in corso…",
      "{app} è ancora in esecuzione. Chiudere il programma, quindi tentare di nuovo."}},
    {"pt-BR", "Portuguese (Brazil)", "Português (Brasil)",
     {"Desinstalação de {app}",
      "Deseja remover {app} e todos os seus componentes?",
      "{app} foi removido do computador.",
      "&Sim",
      "Sim para &todos",
      "&Não",
      "Não para t&odos",
      "Não é possível remover {app}: não há memória suficiente para ler %s.",
      "Não é possível remover {app}: os dados de desinstalação em %s estão danificados.",
      "%s é somente leitura. Deseja removê-lo mesmo assim?",
      "O arquivo compartilhado %s ainda pode estar sendo usado por outros programas. Deseja "
      "removê-lo mesmo assim?",
      "Removendo arquivos…",
      "Removendo atalhos…",
      "Removendo pastas…",
      "Removendo entradas do Registro…",
      "{app} ainda está em execução. Feche-o e tente novamente."}},
    {"nl", "Dutch", "Nederlands",
     {"{app} verwijderen",
      "Weet u zeker dat u {app} en alle onderdelen ervan wilt verwijderen?",
      "{app} is van uw computer verwijderd.",
      "&Ja",
      "Ja op &alles",
      "&Nee",
      "Nee op a&lles",
      "Kan {app} niet verwijderen: onvoldoende geheugen om %s te lezen.",
      "Kan {app} niet verwijderen: de verwijderingsgegevens in %s zijn beschadigd.",
      "%s is alleen-lezen. Wilt u het bestand toch verwijderen?",
      "Het gedeelde bestand %s wordt mogelijk nog door andere programma's gebruikt. Wilt u het "
      "toch verwijderen?",
      "Bestanden verwijderen…",
      "Snelkoppelingen verwijderen…",
      "Mappen verwijderen…",
      "Registervermeldingen verwijderen…",
      "{app} is nog actief. Sluit het programma en probeer het nog een keer."}},
    // "program {app}": the name stays undeclined.
    {"pl", "Polish", "Polski",
     {"Dezinstalacja programu {app}",
      "Czy na pewno chcesz usunąć program {app} i wszystkie jego składniki?",
      "Program {app} został usunięty z komputera.",
      "&Tak",
      "Tak, &wszystkie",
      "&Nie",
      "Nie, ża&dne",
      "Nie można usunąć programu {app}: za mało pamięci, aby odczytać plik %s.",
      "Nie można usunąć programu {app}: dane dezinstalacji w pliku %s są uszkodzone.",
      "Plik %s jest tylko do odczytu. Czy mimo to chcesz go usunąć?",
      "Plik udostępniony %s może być nadal używany przez inne programy. Czy mimo to chcesz go "
      "usunąć?",
      "Usuwanie plików…",
      "Usuwanie skrótów…",
      "Usuwanie folderów…",
      "Usuwanie wpisów rejestru…",
      "Program {app} jest nadal uruchomiony. Zamknij go, a następnie spróbuj jeszcze raz."}},
    {"ru", "Russian", "Русский",
     {"Удаление программы {app}",
      "Удалить программу {app} и все её компоненты?",
      "Программа {app} удалена с компьютера.",
      "&Да",
      "Да для &всех",
      "&Нет",
      "Нет для вс&ех",
      "Не удаётся удалить программу {app}: недостаточно памяти для чтения %s.",
      "Не удаётся удалить программу {app}: данные для удаления в %s повреждены.",
      "Файл %s доступен только для чтения. Всё равно удалить его?",
      "Общий файл %s, возможно, ещё используется другими программами. Всё равно удалить его?",
      "Удаление файлов…",
      "Удаление ярлыков…",
      "Удаление папок…",
      "Удаление записей реестра…",
      "Программа {app} ещё работает. Закройте её и попробуйте ещё раз."}},
    {"uk", "Ukrainian", "Українська",
     {"Видалення програми {app}",
      "Видалити програму {app} і всі її компоненти?",
      "Програму {app} видалено з комп’ютера.",
      "&Так",
      "Так для &всіх",
      "&Ні",
      "Ні для вс&іх",
      "Не вдається видалити програму {app}: недостатньо пам’яті для читання %s.",
      "Не вдається видалити програму {app}: дані для видалення в %s пошкоджено.",
      "Файл %s доступний лише для читання. Усе одно видалити його?",
      "Спільний файл %s, можливо, ще використовується іншими програмами. Усе одно видалити "
      "його?",
      "Видалення файлів…",
      "Видалення ярликів…",
      "Видалення папок…",
      "Видалення записів реєстру…",
      "Програма {app} ще працює. Закрийте її та спробуйте ще раз."}},
    {"tr", "Turkish", "Türkçe",
     {"{app} Kaldırma",
      "{app} ve tüm bileşenleri kaldırılsın mı?",
      "{app} bilgisayarınızdan kaldırıldı.",
      "&Evet",
      "&Tümüne Evet",
      "&Hayır",
      "Tü&müne Hayır",
      "{app} kaldırılamıyor: %s dosyasını okumak için yeterli bellek yok.",
      "{app} kaldırılamıyor: %s içindeki kaldırma verileri bozuk.",
      "%s salt okunur. Yine de kaldırılsın mı?",
      "Paylaşılan %s dosyası hâlâ başka programlar tarafından kullanılıyor olabilir. Yine de "
      "kaldırılsın mı?",
      "Dosyalar kaldırılıyor…",
      "Kısayollar kaldırılıyor…",
      "Klasörler kaldırılıyor…",
      "Kayıt defteri girdileri kaldırılıyor…",
      "{app} hâlâ çalışıyor. Programı kapatın ve tekrar deneyin."}},
    // CJK labels carry their accelerator in parentheses after the text.
    {"ja", "Japanese", "日本語",
     {"{app} のアンインストール",
      "{app} とそのすべてのコンポーネントを削除しますか?",
      "{app} はコンピューターから削除されました。",
      "はい(&Y)",
      "全てはい(&A)",
      "いいえ(&N)",
      "全ていいえ(&L)",
      "{app} を削除できません。%s を読み込むためのメモリが不足しています。",
      "{app} を削除できません。%s のアンインストール データが破損しています。",
      "%s は読み取り専用です。それでも削除しますか?",
      "共有ファイル %s は、ほかのプログラムでまだ使用されている可能性があります。それでも削除しますか?",
      "ファイルを削除しています…",
      "ショートカットを削除しています…",
      "フォルダーを削除しています…",
      "レジストリ エントリを削除しています…",
      "{app} はまだ実行中です。終了してから、もう一度お試しください。"}},
    {"zh-CN", "Chinese (Simplified)", "简体中文",
     {"{app} 卸载",
      "确实要删除 {app} 及其所有组件吗？",
      "已从计算机中删除 {app}。",
      "是(&Y)",
      "全部是(&A)",
      "否(&N)",
      "全部否(&L)",
      "无法删除 {app}：内存不足，无法读取 %s。",
      "无法删除 {app}：%s 中的卸载数据已损坏。",
      "%s 是只读文件。仍要删除吗？",
      "其他程序可能仍在使用共享文件 %s。仍要删除吗？",
      "正在删除文件…",
      "正在删除快捷方式…",
      "正在删除文件夹…",
      "正在删除注册表项…",
      "{app} 仍在运行。请关闭该程序，然后再试一次。"}},
    {"zh-TW", "Chinese (Traditional)", "繁體中文",
     {"{app} 解除安裝",
      "確定要移除 {app} 及其所有元件嗎？",
      "已從電腦中移除 {app}。",
      "是(&Y)",
      "全部皆是(&A)",
      "否(&N)",
      "全部皆否(&L)",
      "無法移除 {app}：記憶體不足，無法讀取 %s。",
      "無法移除 {app}：%s 中的解除安裝資料已損毀。",
      "%s 是唯讀檔案。仍要移除嗎？",
      "其他程式可能仍在使用共用檔案 %s。仍要移除嗎？",
      "正在移除檔案…",
      "正在移除捷徑…",
      "正在移除資料夾…",
      "正在移除登錄項目…",
      "{app} 仍在執行中。請關閉該程式，然後再試一次。"}},
    {"ko", "Korean", "한국어",
     {"{app} 제거",
      "{app} 및 모든 구성 요소를 제거하시겠습니까?",
      "{app}이(가) 컴퓨터에서 제거되었습니다.",
      "예(&Y)",
      "모두 예(&A)",
      "아니요(&N)",
      "모두 아니요(&L)",
      "{app}을(를) 제거할 수 없습니다. 메모리가 부족하여 %s을(를) 읽을 수 없습니다.",
      "{app}을(를) 제거할 수 없습니다. %s의 제거 데이터가 손상되었습니다.",
      "%s은(는) 읽기 전용입니다. 그래도 제거하시겠습니까?",
      "공유 파일 %s을(를) 다른 프로그램에서 아직 사용하고 있을 수 있습니다. 그래도 "
      "제거하시겠습니까?",
      "파일을 제거하는 중…",
      "바로 가기를 제거하는 중…",
      "폴더를 제거하는 중…",
      "레지스트리 항목을 제거하는 중…",
      "{app}이(가) 아직 실행 중입니다. 프로그램을 닫은 다음 한 번 더 시도하십시오."}},
};

constexpr const char16_t* kAppPlaceholder = u"{app}";

std::string FoldAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return text;
}

const StockLanguage* Exactly(const std::string& tag) {
  for (const StockLanguage& language : kLanguages)
    if (FoldAscii(language.tag) == FoldAscii(tag)) return &language;
  return nullptr;
}

}  // namespace

const std::vector<StockLanguage>& StockLanguages() { return kLanguages; }

const StockLanguage* FindStockLanguage(const std::string& tag) {
  if (const StockLanguage* language = Exactly(tag)) return language;
  size_t cut = tag.find_first_of("-_");
  return cut == std::string::npos || cut == 0 ? nullptr : Exactly(tag.substr(0, cut));
}

std::string NearestLanguageTag(const std::string& tag) {
  if (FindStockLanguage(tag)) return "";
  std::string folded = FoldAscii(tag);
  std::replace(folded.begin(), folded.end(), '_', '-');
  if (const StockLanguage* language = FindStockLanguage(folded)) return language->tag;
  // Country codes and script subtags taken for language tags.
  static const std::pair<const char*, const char*> aliases[] = {
      {"jp", "ja"},         {"jpn", "ja"},        {"cn", "zh-CN"},      {"zh", "zh-CN"},
      {"zh-hans", "zh-CN"}, {"zh-sg", "zh-CN"},   {"tw", "zh-TW"},      {"zh-hant", "zh-TW"},
      {"zh-hk", "zh-TW"},   {"zh-mo", "zh-TW"},   {"kr", "ko"},         {"kor", "ko"},
      {"ua", "uk"},         {"pt", "pt-BR"},      {"br", "pt-BR"},      {"gb", "en"},
      {"us", "en"},         {"ger", "de"},        {"deu", "de"},        {"fra", "fr"},
      {"fre", "fr"},        {"spa", "es"},        {"ita", "it"},        {"nld", "nl"},
      {"dut", "nl"},        {"pol", "pl"},        {"rus", "ru"},        {"ukr", "uk"},
      {"tur", "tr"},        {"chs", "zh-CN"},     {"cht", "zh-TW"}};
  for (auto [alias, known] : aliases)
    if (folded == alias) return known;
  size_t cut = folded.find('-');
  if (cut != std::string::npos)
    for (auto [alias, known] : aliases)
      if (folded.substr(0, cut) == alias) return known;
  // A language's name, in English or its own ("german", "Deutsch", "Chinese").
  for (const StockLanguage& language : kLanguages) {
    std::string name = FoldAscii(language.name);
    if (folded == name || folded == FoldAscii(language.nativeName) ||
        folded == name.substr(0, name.find(" (")))
      return language.tag;
  }
  // Else the tag or English name nearest by edits, within two.
  auto distance = [](const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
      size_t diagonal = row[0];
      row[0] = i;
      for (size_t j = 1; j <= b.size(); ++j) {
        size_t above = row[j];
        row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
        diagonal = above;
      }
    }
    return row[b.size()];
  };
  const char* best = nullptr;
  size_t bestDistance = 3;
  for (const StockLanguage& language : kLanguages)
    for (const std::string& known : {FoldAscii(language.tag), FoldAscii(language.name)})
      if (size_t d = distance(folded, known); d < bestDistance && d < known.size()) {
        bestDistance = d;
        best = language.tag;
      }
  return best ? best : "";
}

std::string UnknownLanguage(const std::string& tag) {
  std::string nearest = NearestLanguageTag(tag);
  // Shown escaped, as names are: a tag is text from the manifest too.
  return "unknown language \"" + Narrow(ToUtf16(tag, "language")) + "\"" +
         (nearest.empty() ? std::string() : "; the nearest known tag is \"" + nearest + "\" (" +
                                                FindStockLanguage(nearest)->name + ")") +
         "; the stock texts are in " + StockLanguageTags() +
         " (a tag such as \"de-AT\" takes those of its primary language)";
}

std::string StockLanguageTags() {
  std::string tags;
  for (const StockLanguage& language : kLanguages)
    tags += (tags.empty() ? "" : ", ") + std::string(language.tag);
  return tags;
}

std::string LanguageOf(const Manifest& manifest) {
  return manifest.language.empty() ? "en" : manifest.language;
}

std::u16string StockMessage(const StockLanguage& language, int index,
                            const std::u16string& application) {
  std::u16string name = application;
  if (MessageTakesArgument(index))
    for (size_t at = name.find(u'%'); at != std::u16string::npos; at = name.find(u'%', at + 2))
      name.insert(at, 1, u'%');
  std::u16string text = ToUtf16(language.messages[index], "stock text");
  const std::u16string placeholder = kAppPlaceholder;
  for (size_t at = text.find(placeholder); at != std::u16string::npos;
       at = text.find(placeholder, at + name.size()))
    text.replace(at, placeholder.size(), name);
  return text;
}

std::vector<std::u16string> PayloadMessages(const Manifest& manifest) {
  std::vector<std::u16string> messages = manifest.messages;
  if (manifest.application.empty()) return messages;
  const StockLanguage* language = FindStockLanguage(LanguageOf(manifest));
  if (!language)
    throw BuilderError("language: " + UnknownLanguage(manifest.language));
  if (messages.size() < kMessageRoleCount) messages.resize(kMessageRoleCount);
  for (int i = 0; i < kMessageRoleCount; ++i)
    if (!MessageGiven(manifest, i)) messages[i] = StockMessage(*language, i, manifest.application);
  return messages;
}

}  // namespace builder
