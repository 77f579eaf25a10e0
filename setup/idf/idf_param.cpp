// Parameter values and their integer conversion.
#include "setup/idf/idf_param.h"

#include <limits>

#include "platform/errors.h"

namespace vlm {

int32_t StrToInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  size_t digits = 0;
  // The limit is one past INT32_MAX so that the most negative value still converts.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    value = value * 10 + (text[i] - '0');
    if (value > kLimit) break;
  }
  bool whole = digits > 0 && i == text.size();
  if (!whole || value > (negative ? kLimit : kLimit - 1)) {
    throw EConvertError("'" + text + "' is not a valid integer value");
  }
  return static_cast<int32_t>(negative ? -value : value);
}

int32_t TIDFParam::AsInteger() const { return StrToInt(Value); }

}  // namespace vlm
