// Texts between the system's UTF-8 strings and Qt's.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace vlm::qt {

inline QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

inline std::string ToUtf8(const QString& text) { return text.toStdString(); }

// Lines of a memo; a "\r\n" inside a line (a text of two lines) breaks it as well.
inline QString LinesText(const std::vector<std::string>& lines) {
  QStringList out;
  for (const std::string& line : lines) out << FromUtf8(line);
  return out.join(QLatin1Char('\n')).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// A label's text: its CR LF line breaks shown as line breaks.
inline QString LabelText(const std::string& text) {
  return FromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace vlm::qt
