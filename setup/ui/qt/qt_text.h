// Texts between the system's code page 1251 and the screen's Unicode.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace vlm::qt {

inline QString FromAnsi(const std::string& text) {
  return QString::fromStdString(platform::Cp1251ToUtf8(text));
}

inline std::string ToAnsi(const QString& text) {
  return platform::Utf8ToCp1251(text.toStdString());
}

// Lines of a memo; a "\r\n" inside a line (a text of two lines) breaks it as well.
inline QString LinesText(const std::vector<std::string>& lines) {
  QStringList out;
  for (const std::string& line : lines) out << FromAnsi(line);
  return out.join(QLatin1Char('\n')).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// A label's text: its CR LF line breaks shown as line breaks.
inline QString LabelText(const std::string& text) {
  return FromAnsi(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace vlm::qt
