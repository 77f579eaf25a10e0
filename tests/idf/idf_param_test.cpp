// Integer conversion of parameter values.
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "setup/idf/idf_param.h"

namespace vlm {
namespace {

// Checks that TIDFParam reads its text as a signed 32-bit decimal number and that its setters
// store plain text in Value.
TEST(IDFParam, AsIntegerConvertsSignedDecimal32Bit) {
  struct Case {
    const char* text;
    int32_t value;
  } good[] = {{"0", 0}, {"42", 42}, {"-7", -7}, {"+5", 5}, {" 3", 3},
              {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}};
  for (const auto& c : good) {
    TIDFParam p;
    p.Value = c.text;
    EXPECT_EQ(p.AsInteger(), c.value) << c.text;
  }
  // A leading blank is accepted but a trailing one is not, and both range ends fail one step
  // further out, as with 2147483648. The error must quote the text unchanged.
  for (const char* bad : {"", " ", "3 ", "x1", "1.5", "2147483648", "-2147483649", "-",
                          "99999999999999999999"}) {
    TIDFParam p;
    p.Value = bad;
    try {
      p.AsInteger();
      ADD_FAILURE() << "accepted '" << bad << "'";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "'" + std::string(bad) + "' is not a valid integer value");
    }
  }
}

// Booleans are stored as "1" and "0", not as words.
TEST(IDFParam, SettersWriteText) {
  TIDFParam p("N");
  p.SetInteger(-12);
  EXPECT_EQ(p.AsString(), "-12");
  p.SetBoolean(true);
  EXPECT_EQ(p.Value, "1");
  p.SetBoolean(false);
  EXPECT_EQ(p.Value, "0");
  p.SetString("x=y");
  EXPECT_EQ(p.Value, "x=y");
}

}  // namespace
}  // namespace vlm
