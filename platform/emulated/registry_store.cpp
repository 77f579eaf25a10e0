// The registry store on SQLite: schema, name collation, keys, values and transactions.
//
// Schema (user_version 2, application_id kApplicationId):
//   reg_keys(id, parent, name)         one row per key; ids 1 and 2 are the two roots
//   reg_values(id, key, name, type, data)
// Names use the collation VLMNAME, which folds letters as Windows names fold (name_case.h:
// the simple uppercase mapping of Unicode); the UNIQUE indexes
// use it too, so a case twin of an existing name can never be inserted beside it. Row ids
// give the enumeration order. reg_keys uses AUTOINCREMENT so that the id of a deleted key
// is never handed to a new one: an open RegKey must not silently start naming another key.
//
// Emulated backend: POSIX and the machine's own directory may be used here; the file layer's
// host calls go through g_host (host_calls.h), so that tests can make any of them fail.
#include "platform/emulated/registry_database.h"

#include <sqlite3.h>

#include <cstring>
#include <unordered_map>
#include <utility>

#include "platform/codepage.h"
#include "platform/name_case.h"

namespace vlm::platform {
namespace {

// "VLMR" in the database header, so that another program's SQLite file is refused.
constexpr int32_t kApplicationId = 0x564C4D52;
// Version 1 folded only the letters of code page 1251; its indexes are rebuilt under the
// Unicode folding, which agrees with it on every name version 1 could hold.
constexpr int kSchemaVersion = 2;
constexpr int kFoldedIn1251Version = 1;
constexpr int64_t kRootIds[] = {1, 2};
// Windows' own limits: a key name component of 255 characters, 512 levels of keys.
constexpr size_t kMaxKeyComponent = 255;
constexpr size_t kMaxKeyDepth = 512;

constexpr const char* kCollation = "VLMNAME";

int CollateNames(void*, int len_a, const void* a, int len_b, const void* b) {
  const int c = CompareNames({static_cast<const char*>(a), size_t(len_a)},
                             {static_cast<const char*>(b), size_t(len_b)});
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int64_t RootId(RegRoot root) { return kRootIds[static_cast<int>(root)]; }

bool IsRootId(int64_t id) { return id == kRootIds[0] || id == kRootIds[1]; }

// Strips one leading and one trailing backslash.
std::string_view TrimPath(std::string_view path) {
  if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  return path;
}

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  std::string r(a);
  r += '\\';
  r += b;
  return r;
}

// A key's row: what RegKey::handle holds for this backend.
struct KeyRow final : RegKeyHandle {
  explicit KeyRow(int64_t row) : id(row) {}
  int64_t id;
};

RegKey MakeKey(RegRoot root, std::string_view path, int64_t id) {
  return RegKey{root, std::string(path), std::make_shared<const KeyRow>(id)};
}

}  // namespace

int64_t KeyRowId(const RegKey& key) {
  // A key without a row of this store (a default-made RegKey) names none; 0 is no row id.
  const auto* row = dynamic_cast<const KeyRow*>(key.handle.get());
  return row ? row->id : 0;
}

// --- statements ---

struct RegistryDatabase::Cache {
  std::unordered_map<const char*, sqlite3_stmt*> statements;
};

// A cached prepared statement, reset and unbound when the object goes out of scope, so that
// no SELECT keeps a read transaction open behind the caller's back.
class RegistryDatabase::Statement {
 public:
  Statement(RegistryDatabase& registry, const char* sql) : registry_(registry) {
    sqlite3_stmt*& slot = registry.cache_->statements[sql];
    if (slot == nullptr) {
      int rc = sqlite3_prepare_v3(registry.db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot,
                                  nullptr);
      if (rc != SQLITE_OK) {
        slot = nullptr;
        registry.FailSqlite(rc);
      }
    }
    stmt_ = slot;
  }
  ~Statement() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int i, int64_t v) { return Check(sqlite3_bind_int64(stmt_, i, v)); }
  Statement& BindText(int i, std::string_view utf8) {
    return Check(sqlite3_bind_text64(stmt_, i, utf8.data(), utf8.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8));
  }
  Statement& BindBlob(int i, std::string_view bytes) {
    // A zero-length blob must still be a blob, not NULL: bind a non-null pointer.
    return Check(sqlite3_bind_blob64(stmt_, i, bytes.empty() ? "" : bytes.data(),
                                     bytes.size(), SQLITE_TRANSIENT));
  }

  // True when a row is ready, false when the statement has finished.
  bool Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    registry_.FailSqlite(rc);
  }
  int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }
  int Type(int col) { return sqlite3_column_type(stmt_, col); }
  std::string Bytes(int col) {
    const void* p = sqlite3_column_blob(stmt_, col);
    int n = sqlite3_column_bytes(stmt_, col);
    return p == nullptr ? std::string() : std::string(static_cast<const char*>(p), size_t(n));
  }

 private:
  Statement& Check(int rc) {
    if (rc != SQLITE_OK) registry_.FailSqlite(rc);
    return *this;
  }
  RegistryDatabase& registry_;
  sqlite3_stmt* stmt_ = nullptr;
};

// --- database ---

RegistryDatabase::RegistryDatabase(std::string database_file,
                                   std::chrono::milliseconds busy_timeout)
    : database_file_(std::move(database_file)),
      busy_timeout_(busy_timeout),
      cache_(std::make_unique<Cache>()) {
  try {
    OpenDatabase();
  } catch (...) {
    for (auto& [sql, stmt] : cache_->statements) sqlite3_finalize(stmt);
    sqlite3_close(db_);
    throw;
  }
}

RegistryDatabase::~RegistryDatabase() {
  for (auto& [sql, stmt] : cache_->statements) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

void RegistryDatabase::Fail(const std::string& what, ERegistryError::Reason reason) const {
  throw ERegistryError("Registry database \"" + database_file_ + "\": " + what,
                       reason);
}

void RegistryDatabase::FailSqlite(int code) const {
  std::string detail = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
  switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      Fail("locked by another process for more than " + std::to_string(busy_timeout_.count()) +
           " ms (" + detail + ")");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: Fail("damaged or not a registry database (" + detail + ")");
    case SQLITE_FULL: Fail("the disk is full (" + detail + ")");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN: Fail("cannot be opened for writing (" + detail + ")");
    default: Fail(detail);
  }
}

void RegistryDatabase::Exec(const char* sql) {
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) FailSqlite(rc);
}

void RegistryDatabase::OpenDatabase() {
  int rc = sqlite3_open_v2(database_file_.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) FailSqlite(rc);
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, static_cast<int>(busy_timeout_.count()));
  rc = sqlite3_create_collation_v2(db_, kCollation, SQLITE_UTF8, nullptr, CollateNames,
                                   nullptr);
  if (rc != SQLITE_OK) FailSqlite(rc);

  // WAL lets readers go on while one process writes; FULL makes each commit durable.
  Exec("PRAGMA journal_mode=WAL");
  Exec("PRAGMA synchronous=FULL");
  Exec("PRAGMA foreign_keys=ON");

  auto read_pragma = [this](const char* sql) {
    Statement s(*this, sql);
    return s.Step() ? s.Int(0) : 0;
  };
  auto schema_ok = [&] {
    int64_t version = read_pragma("PRAGMA user_version");
    if (version == 0) return false;
    if (read_pragma("PRAGMA application_id") != kApplicationId)
      Fail("not a registry database");
    if (version == kFoldedIn1251Version) {
      Transaction t(*this);
      if (read_pragma("PRAGMA user_version") == kFoldedIn1251Version) {
        Exec("REINDEX VLMNAME; PRAGMA user_version=2;");
      }
      t.Commit();
      return true;
    }
    if (version != kSchemaVersion)
      Fail("made by another version of the registry (schema " + std::to_string(version) + ")");
    return true;
  };
  if (schema_ok()) return;

  // Two processes may meet a new file at once: the write lock makes one of them create the
  // schema and the other find it made.
  Transaction t(*this);
  if (schema_ok()) return t.Commit();
  if (read_pragma("SELECT count(*) FROM sqlite_schema") != 0) Fail("not a registry database");
  Exec(
      "CREATE TABLE reg_keys ("
      "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
      "  parent INTEGER REFERENCES reg_keys(id),"
      "  name TEXT NOT NULL COLLATE VLMNAME,"
      "  UNIQUE (parent, name));"
      "CREATE TABLE reg_values ("
      "  id INTEGER PRIMARY KEY,"
      "  key INTEGER NOT NULL REFERENCES reg_keys(id) ON DELETE CASCADE,"
      "  name TEXT NOT NULL COLLATE VLMNAME,"
      "  type INTEGER NOT NULL,"
      "  data,"
      "  UNIQUE (key, name));"
      "INSERT INTO reg_keys (id, parent, name) VALUES"
      "  (1, NULL, 'HKEY_LOCAL_MACHINE'), (2, NULL, 'HKEY_CURRENT_USER');"
      "PRAGMA application_id=1447841106;"
      "PRAGMA user_version=2;");
  static_assert(kApplicationId == 1447841106 && kSchemaVersion == 2);
  t.Commit();
}

// Runs one change as a transaction of its own, or as a savepoint inside the caller's
// Transaction, so that a change that raises leaves nothing half done either way.
template <typename Body>
auto RegistryDatabase::Change(Body&& body) {
  const bool nested = in_transaction_;
  if (nested) {
    Exec("SAVEPOINT change");
  } else {
    Exec("BEGIN IMMEDIATE");
  }
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      Exec(nested ? "RELEASE change" : "COMMIT");
    } else {
      auto result = body();
      Exec(nested ? "RELEASE change" : "COMMIT");
      return result;
    }
  } catch (...) {
    if (nested) {
      sqlite3_exec(db_, "ROLLBACK TO change; RELEASE change", nullptr, nullptr, nullptr);
    } else if (!sqlite3_get_autocommit(db_)) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    throw;
  }
}

void RegistryDatabase::BeginTransaction(Transaction::Kind kind) {
  if (in_transaction_) Fail("transactions do not nest");
  Exec(kind == Transaction::kWrite ? "BEGIN IMMEDIATE" : "BEGIN");
  in_transaction_ = true;
}

void RegistryDatabase::CommitTransaction() {
  Exec("COMMIT");
  in_transaction_ = false;
}

void RegistryDatabase::RollbackTransaction() noexcept {
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  in_transaction_ = false;
}

// --- keys ---

namespace {

// The components of a key path, each checked; an empty path has none.
std::vector<std::string_view> SplitKeyPath(std::string_view path, std::string* error) {
  std::vector<std::string_view> parts;
  path = TrimPath(path);
  if (path.empty()) return parts;
  size_t pos = 0;
  for (;;) {
    size_t end = path.find('\\', pos);
    std::string_view part = path.substr(pos, end == std::string_view::npos ? end : end - pos);
    if (part.empty()) {
      *error = "invalid key name \"" + std::string(path) + "\": empty component";
      return {};
    }
    // Characters as Windows counts them, in UTF-16 units: a Cyrillic name of 200 letters is
    // 400 bytes here and still a valid key.
    if (part.size() > kMaxKeyComponent && Utf8ToUtf16(part).size() > kMaxKeyComponent) {
      *error = "invalid key name \"" + std::string(path) + "\": a component is longer than " +
               std::to_string(kMaxKeyComponent) + " characters";
      return {};
    }
    parts.push_back(part);
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  if (parts.size() > kMaxKeyDepth) *error = "key name nested deeper than 512 levels";
  if (!error->empty()) parts.clear();
  return parts;
}

}  // namespace

std::optional<int64_t> RegistryDatabase::FindKey(RegRoot root, std::string_view path) {
  std::string error;
  std::vector<std::string_view> parts = SplitKeyPath(path, &error);
  if (!error.empty()) Fail(error, ERegistryError::kInvalidName);
  int64_t id = RootId(root);
  for (std::string_view part : parts) {
    Statement s(*this, "SELECT id FROM reg_keys WHERE parent = ?1 AND name = ?2");
    s.Bind(1, id).BindText(2, part);
    if (!s.Step()) return std::nullopt;
    id = s.Int(0);
  }
  return id;
}

int64_t RegistryDatabase::RequireKey(const RegKey& key) {
  Statement s(*this, "SELECT 1 FROM reg_keys WHERE id = ?1");
  s.Bind(1, KeyRowId(key));
  if (!s.Step()) Fail("the key \"" + key.FullName() + "\" has been deleted",
                     ERegistryError::kKeyDeleted);
  return KeyRowId(key);
}

bool RegistryDatabase::KeyAlive(const RegKey& key) {
  Statement s(*this, "SELECT 1 FROM reg_keys WHERE id = ?1");
  s.Bind(1, KeyRowId(key));
  return s.Step();
}

RegKey RegistryDatabase::CreateKey(RegRoot root, std::string_view path) {
  std::string error;
  std::vector<std::string_view> parts = SplitKeyPath(path, &error);
  if (!error.empty()) Fail(error, ERegistryError::kInvalidName);
  int64_t id = Change([&] {
    int64_t current = RootId(root);
    for (std::string_view part : parts) {
      std::string name(part);
      Statement find(*this, "SELECT id FROM reg_keys WHERE parent = ?1 AND name = ?2");
      find.Bind(1, current).BindText(2, name);
      if (find.Step()) {
        current = find.Int(0);
        continue;
      }
      Statement insert(*this, "INSERT INTO reg_keys (parent, name) VALUES (?1, ?2)");
      insert.Bind(1, current).BindText(2, name);
      insert.Step();
      current = sqlite3_last_insert_rowid(db_);
    }
    return current;
  });
  return MakeKey(root, TrimPath(path), id);
}

RegKey RegistryDatabase::CreateKey(const RegKey& parent, std::string_view subpath) {
  RequireKey(parent);
  return CreateKey(parent.root, JoinPath(parent.path, TrimPath(subpath)));
}

std::optional<RegKey> RegistryDatabase::OpenKey(RegRoot root, std::string_view path) {
  std::optional<int64_t> id = FindKey(root, path);
  if (!id) return std::nullopt;
  return MakeKey(root, TrimPath(path), *id);
}

std::optional<RegKey> RegistryDatabase::OpenKey(const RegKey& parent, std::string_view subpath) {
  RequireKey(parent);
  return OpenKey(parent.root, JoinPath(parent.path, TrimPath(subpath)));
}

bool RegistryDatabase::KeyExists(RegRoot root, std::string_view path) {
  return FindKey(root, path).has_value();
}

bool RegistryDatabase::DeleteKey(RegRoot root, std::string_view path) {
  return Change([&] {
    std::optional<int64_t> id = FindKey(root, path);
    if (!id) return false;
    if (IsRootId(*id)) {
      Fail(std::string("the root key ") + RegRootName(root) + " cannot be deleted",
           ERegistryError::kInvalidName);
    }
    // Values go with their keys through ON DELETE CASCADE.
    Statement s(*this,
                "WITH RECURSIVE tree(id) AS ("
                "  SELECT ?1 UNION ALL SELECT k.id FROM reg_keys k JOIN tree ON k.parent = tree.id)"
                "DELETE FROM reg_keys WHERE id IN tree");
    s.Bind(1, *id);
    s.Step();
    return true;
  });
}

std::vector<std::string> RegistryDatabase::EnumKeys(const RegKey& key) {
  RequireKey(key);
  std::vector<std::string> names;
  Statement s(*this, "SELECT name FROM reg_keys WHERE parent = ?1 ORDER BY id");
  s.Bind(1, KeyRowId(key));
  while (s.Step()) names.push_back(s.Bytes(0));
  return names;
}

// --- values ---

namespace {

// How each type is held in the data column: strings as UTF-8 text, a DWORD as an integer, a
// multi-string list as a blob of UTF-8 strings each ending with NUL, the rest as raw bytes.
enum class Storage { kText, kInteger, kUtf8List, kBlob };

Storage StorageOf(RegType type) {
  switch (type) {
    case RegType::kSz:
    case RegType::kExpandSz: return Storage::kText;
    case RegType::kDword: return Storage::kInteger;
    case RegType::kMultiSz: return Storage::kUtf8List;
    case RegType::kNone:
    case RegType::kBinary: return Storage::kBlob;
  }
  return Storage::kBlob;
}

}  // namespace

void RegistryDatabase::SetValue(const RegKey& key, std::string_view name, const RegValue& value) {
  Change([&] {
    RequireKey(key);
    Statement s(*this,
                "INSERT INTO reg_values (key, name, type, data) VALUES (?1, ?2, ?3, ?4)"
                " ON CONFLICT (key, name) DO UPDATE SET type = excluded.type,"
                " data = excluded.data");
    s.Bind(1, KeyRowId(key))
        .BindText(2, name)
        .Bind(3, static_cast<uint32_t>(value.type));
    switch (StorageOf(value.type)) {
      case Storage::kText: s.BindText(4, value.text); break;
      case Storage::kInteger: s.Bind(4, value.dword); break;
      case Storage::kUtf8List: {
        std::string list;
        for (const std::string& item : value.strings) list += item + '\0';
        s.BindBlob(4, list);
        break;
      }
      case Storage::kBlob: s.BindBlob(4, value.bytes); break;
    }
    s.Step();
  });
}

std::optional<RegValue> RegistryDatabase::QueryValue(const RegKey& key, std::string_view name) {
  RequireKey(key);
  Statement s(*this, "SELECT type, data FROM reg_values WHERE key = ?1 AND name = ?2");
  s.Bind(1, KeyRowId(key)).BindText(2, name);
  if (!s.Step()) return std::nullopt;
  int64_t type = s.Int(0);
  if (type < 0 || type > 0xFFFFFFFF) Fail("damaged value \"" + std::string(name) + "\"");
  RegValue v;
  v.type = static_cast<RegType>(type);
  const int column = s.Type(1);
  bool ok = true;
  switch (StorageOf(v.type)) {
    case Storage::kText:
      ok = column == SQLITE_TEXT;
      v.text = s.Bytes(1);
      break;
    case Storage::kInteger:
      ok = column == SQLITE_INTEGER && s.Int(1) >= 0 && s.Int(1) <= 0xFFFFFFFF;
      v.dword = static_cast<uint32_t>(s.Int(1));
      break;
    case Storage::kUtf8List: {
      ok = column == SQLITE_BLOB;
      std::string list = s.Bytes(1);
      ok = ok && (list.empty() || list.back() == '\0');
      for (size_t pos = 0; ok && pos < list.size();) {
        size_t end = list.find('\0', pos);
        v.strings.push_back(list.substr(pos, end - pos));
        pos = end + 1;
      }
      break;
    }
    case Storage::kBlob:
      ok = column == SQLITE_BLOB;
      v.bytes = s.Bytes(1);
      break;
  }
  if (!ok) Fail("damaged value \"" + std::string(name) + "\" in \"" + key.FullName() + "\"");
  return v;
}

bool RegistryDatabase::DeleteValue(const RegKey& key, std::string_view name) {
  return Change([&] {
    RequireKey(key);
    Statement s(*this, "DELETE FROM reg_values WHERE key = ?1 AND name = ?2");
    s.Bind(1, KeyRowId(key)).BindText(2, name);
    s.Step();
    return sqlite3_changes(db_) > 0;
  });
}

std::vector<std::string> RegistryDatabase::EnumValueNames(const RegKey& key) {
  RequireKey(key);
  std::vector<std::string> names;
  Statement s(*this, "SELECT name FROM reg_values WHERE key = ?1 ORDER BY id");
  s.Bind(1, KeyRowId(key));
  while (s.Step()) names.push_back(s.Bytes(0));
  return names;
}

std::vector<RegValueEntry> RegistryDatabase::EnumValues(const RegKey& key) {
  // One snapshot, so that names and data belong together even while others write.
  std::optional<Transaction> snapshot;
  if (!in_transaction_) snapshot.emplace(*this, Transaction::kRead);
  std::vector<RegValueEntry> entries;
  for (std::string& name : EnumValueNames(key)) {
    std::optional<RegValue> v = QueryValue(key, name);
    if (!v) Fail("value \"" + name + "\" vanished while reading \"" + key.FullName() + "\"");
    entries.push_back({std::move(name), std::move(*v)});
  }
  if (snapshot) snapshot->Commit();
  return entries;
}

void RegistryDatabase::Flush(const RegKey& key) { RequireKey(key); }

}  // namespace vlm::platform
