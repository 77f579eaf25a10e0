// One name=value parameter of a definition file.
#pragma once

#include <cstdint>
#include <string>

namespace vlm {

// How a parameter was declared in a tree section. Only a declaration: every value is held
// as text; Boolean decides the conversion on reading and Binary parameters are not saved.
enum class IDFParamType : uint8_t { Text = 0, Integer = 1, Boolean = 2, Double = 3, Binary = 4 };

class TIDFParam {
 public:
  explicit TIDFParam(std::string name = {}) : Name(std::move(name)) {}

  std::string Name;
  IDFParamType ParamType = IDFParamType::Text;
  std::string Value;

  const std::string& AsString() const { return Value; }
  // The value as a signed 32-bit decimal integer; raises EConvertError otherwise.
  int32_t AsInteger() const;

  void SetString(const std::string& value) { Value = value; }
  void SetInteger(int32_t value) { Value = std::to_string(value); }
  void SetBoolean(bool value) { Value = value ? "1" : "0"; }
};

// Converts a decimal text (leading blanks and a sign allowed) to a signed 32-bit integer,
// raising EConvertError "'TEXT' is not a valid integer value" when it is not one.
int32_t StrToInt(const std::string& text);

}  // namespace vlm
