#include "src/native/language_list.h"

namespace brisko {

bool is_french_language_list(const QStringList& ui_languages) {
    if (ui_languages.isEmpty()) return false;
    // Only the primary language counts, so every region and script of French is French: the
    // letters before the first "-", "_", "." or "@".
    const QString& first = ui_languages.front();
    qsizetype end = 0;
    while (end < first.size() && first[end].isLetter()) ++end;
    return first.left(end).compare(QLatin1String("fr"), Qt::CaseInsensitive) == 0;
}

}  // namespace brisko
