// What the files of the window share among themselves and nothing else needs:
// the conversions between the units' text and Qt's.
#pragma once

#include <QString>

#include <string>

namespace unit_VAZEZ_Internal {

inline QString Q(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

inline std::u16string U(const QString& text) {
    return text.toStdU16String();
}

}  // namespace unit_VAZEZ_Internal
