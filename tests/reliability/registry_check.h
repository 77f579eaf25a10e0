// PRAGMA integrity_check of a machine's registry database, opened on its own connection.
// The registry's indexes use its name collation, so the check registers the same folding
// (code page 1251 upper case, compared bytewise) under the same name.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "platform/name_case.h"

namespace vlm::testing {

inline int CompareRegistryNames(void*, int len_a, const void* a, int len_b, const void* b) {
  const std::string fa = platform::UpperName(
      {static_cast<const char*>(a), static_cast<size_t>(len_a)});
  const std::string fb = platform::UpperName(
      {static_cast<const char*>(b), static_cast<size_t>(len_b)});
  const int c = fa.compare(fb);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// "ok", or what SQLite found wrong, or why the database could not be checked.
inline std::string IntegrityCheck(const std::string& database) {
  if (!std::filesystem::exists(database)) return "missing";
  sqlite3* db = nullptr;
  std::string result;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    result = std::string("cannot open: ") + sqlite3_errmsg(db);
    sqlite3_close(db);
    return result;
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_create_collation_v2(db, "VLMNAME", SQLITE_UTF8, nullptr, CompareRegistryNames, nullptr);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  } else {
    result = sqlite3_errmsg(db);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return result;
}

}  // namespace vlm::testing
