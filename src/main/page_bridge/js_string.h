#pragma once

#include <QString>
#include <QStringView>

namespace brisko {

// `text` as the contents of a double-quoted JavaScript string, so that no text can break out of
// the literal it is put in.
QString js_string_contents(QStringView text);

}  // namespace brisko
