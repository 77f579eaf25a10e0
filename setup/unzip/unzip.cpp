// TUnZip: the directory, the disks, and extraction member by member.
#include "setup/unzip/unzip.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <thread>

#include "platform/clock.h"
#include "platform/directories.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/files_in_use.h"
#include "platform/host_path.h"
#include "platform/last_error.h"
#include "platform/paths.h"
#include "platform/unzip_support.h"
#include "setup/unzip/extraction_parts.h"
#include "setup/unzip/legacy_decoders.h"

namespace vlm::unzip {
namespace {

// A moment as the class library's date and time value: days since 1899-12-30, the time of
// day as the fraction.
double DaysSince1899(int year, int month, int day, int hour, int minute, int second) {
  namespace c = std::chrono;
  const c::sys_days date{c::year{year} / month / day};
  const auto days = (date - c::sys_days{c::year{1899} / c::December / 30}).count();
  return static_cast<double>(days) + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

// The local-header scan looks at messages and the cancel flag this often.
constexpr int64_t kScanCheckInterval = 10240;
// A self-extracting stub named ".EXE" is skipped: the scan starts after it.
constexpr int64_t kSelfExtractorStub = 14000;

char LowerAZ(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAZ(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAZ(c);
  return out;
}

bool SameTextAZ(std::string_view a, std::string_view b) { return LowerAZ(a) == LowerAZ(b); }

bool StartsWithAZ(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameTextAZ(text.substr(0, prefix.size()), prefix);
}

std::vector<std::string> SplitBackslashes(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A stored name as Windows names the file: without the dots and blanks it ends with, which
// Windows drops (so that both machines make the same file, and a name in the \\?\ form of a
// long path, which keeps them, makes it too), and without NUL characters, which no host
// name can hold.
std::string HostName(std::string_view stored) {
  std::string name(platform::WithoutTrailingDotsAndBlanks(stored));
  for (char& c : name) {
    if (c == '\0') c = '_';
  }
  return name;
}

// The directory components of a stored path that stay inside the destination: a drive
// ("C:") is cut off, and empty, "." and ".." components are dropped, so that neither a
// root, a drive nor a climb can lead out; a component of dots and blanks only names
// nothing on Windows and goes too.
std::vector<std::string> SafeComponents(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  std::vector<std::string> kept;
  for (const std::string& part : SplitBackslashes(path)) {
    if (part.empty() || part == "." || part == "..") continue;
    std::string name = HostName(part);
    if (!name.empty()) kept.push_back(std::move(name));
  }
  return kept;
}

int Percent(uint64_t part, uint64_t whole) {
  if (whole == 0) return 0;
  const uint64_t p = (part * 100 + whole / 2) / whole;
  return p > 100 ? 100 : static_cast<int>(p);
}

std::string ExtensionOf(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  const size_t sep = name.find_last_of("\\/:");
  if (dot == std::string::npos || (sep != std::string::npos && sep > dot)) return "";
  return name.substr(dot);
}

}  // namespace

TUnZip::TUnZip() : archive_(std::make_unique<Archive>()) {}

TUnZip::~TUnZip() = default;

void TUnZip::SetZipName(const std::string& name) {
  if (!SameTextAZ(name, zip_name_)) Forget(false);
  zip_name_ = name;
}

void TUnZip::SetDestDir(const std::string& dir) {
  dest_dir_ = dir;
  if (!dest_dir_.empty() && dest_dir_.back() == '\\') dest_dir_.pop_back();
}

void TUnZip::SetRootDir(const std::string& dir) {
  root_dir_ = dir;
  if (!root_dir_.empty() && root_dir_.back() != '\\') root_dir_ += '\\';
}

void TUnZip::SetSortMode(TZipSortMode mode) {
  sort_mode_ = mode;
  BuildSortedList();
}

int TUnZip::ShowBox(const std::string&, const std::string&, BoxKind kind) {
  switch (kind) {
    case BoxKind::kOk: return kIdOk;
    case BoxKind::kOkCancel: return kIdCancel;
    case BoxKind::kYesNo: return kIdNo;
  }
  return kIdCancel;
}

const TZipHeaderInfo& TUnZip::Entry(int index) const {
  if (index < 0 || index >= EntryCount()) {
    char text[64];
    std::snprintf(text, sizeof text, "Index %d is out of range", index);
    throw vlm::EListError(text);
  }
  return entries_[static_cast<size_t>(sorted_[static_cast<size_t>(index)])];
}

double TUnZip::EntryDateTime(int index) const {
  const uint32_t dos = Entry(index).dos_date_time;
  const int year = 1980 + static_cast<int>((dos >> 25) & 0x7F);
  const int month = static_cast<int>((dos >> 21) & 0x0F);
  const int day = static_cast<int>((dos >> 16) & 0x1F);
  const int hour = static_cast<int>((dos >> 11) & 0x1F);
  const int minute = static_cast<int>((dos >> 5) & 0x3F);
  const int second = static_cast<int>(dos & 0x1F) * 2;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const bool valid = month >= 1 && month <= 12 && day >= 1 &&
                     day <= kDays[month - 1] + (month == 2 && leap) && hour < 24 && minute < 60 &&
                     second < 60;
  if (!valid) {
    const platform::LocalTime now = platform::GetLocalTime();
    return DaysSince1899(now.year, now.month, now.day, now.hour, now.minute, now.second);
  }
  return DaysSince1899(year, month, day, hour, minute, second);
}

void TUnZip::Forget(bool forget_name) {
  entries_.clear();
  sorted_.clear();
  end_ = TEndCentral();
  directory_read_ = false;
  CloseArchive();
  disk_mode_ = DiskMode::kNone;
  current_disk_ = 0;
  if (forget_name) zip_name_.clear();
}

std::string TUnZip::HostPathOf(const std::string& name) const {
  if (HostPaths) return name;
  return platform::HostPath(name);
}

void TUnZip::OpenArchive() {
  if (archive_->stream.IsOpen()) return;
  platform::OpenFailure failure = platform::OpenFailure::Of(platform::ErrorCode::kFileNotFound);
  const std::string host = HostPathOf(zip_name_);
  if (host.empty() ||
      !archive_->stream.file().OpenRead(host, platform::ShareMode::kDenyWrite, &failure)) {
    throw vlm::EFOpenError("Cannot open file \"" + zip_name_ + "\". " + failure.reason);
  }
  archive_->stream.Reset();
}

void TUnZip::CloseArchive() {
  try {
    archive_->stream.Close();
  } catch (const vlm::Exception&) {
    // Nothing is written to an archive; a failed close loses nothing.
  }
}

bool TUnZip::CancelRequested() {
  if (!DoProcessMessages) return false;
  ProcessMessages();
  return cancel_;
}

bool TUnZip::CheckCancel() {
  if (!CancelRequested()) return false;
  cancel_ = false;
  return true;
}

std::string TUnZip::DefaultNextDisk(int disk, const std::string& current) {
  if (disk_mode_ == DiskMode::kRemovable) {
    const std::string text =
        "Please insert disk " + std::to_string(disk) + " of the multi-disk set.";
    return ShowBox(text, "", BoxKind::kOkCancel) == kIdOk ? current : std::string();
  }
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%3.3d", disk);
  const std::string ext = ExtensionOf(current);
  return current.substr(0, current.size() - ext.size()) + suffix;
}

void TUnZip::OpenDisk(int disk) {
  if (current_disk_ == disk && archive_->stream.IsOpen()) return;
  CloseArchive();
  for (;;) {
    std::string name = zip_name_;
    if (OnGetNextDisk) {
      OnGetNextDisk(*this, disk, name);
    } else {
      name = DefaultNextDisk(disk, zip_name_);
    }
    if (name.empty()) throw EUserCanceled("User canceled loading new disk.");
    if (disk_mode_ == DiskMode::kRemovable) {
      std::string label;
      char wanted[16];
      std::snprintf(wanted, sizeof wanted, "%3.3d", disk);
      const std::string root = name.substr(0, 2) + "\\";
      platform::GetVolumeLabel(root, &label);
      label = label.substr(0, 11);
      if (label.size() < 3 || label.compare(label.size() - 3, 3, wanted) != 0) continue;
    }
    const std::string host = HostPathOf(name);
    if (host.empty() || !platform::HostFileExists(host)) {
      // The default name of a split part is the same every time: asking again would never
      // end, so a missing part ends the reading.
      if (!OnGetNextDisk && disk_mode_ == DiskMode::kSplit) {
        throw EUserCanceled("User canceled loading new disk.");
      }
      continue;
    }
    platform::OpenFailure failure;
    if (!archive_->stream.file().OpenRead(host, platform::ShareMode::kDenyNone, &failure)) {
      throw vlm::EFOpenError("Cannot open file \"" + name + "\". " + failure.reason);
    }
    archive_->stream.Reset();
    current_disk_ = disk;
    platform::HostFileDosTime(host, &archive_dos_time_);
    zip_name_ = name;
    return;
  }
}

size_t TUnZip::ReadSpanned(uint8_t* buffer, size_t count) {
  size_t done = archive_->stream.Read(buffer, count);
  while (done < count && disk_mode_ != DiskMode::kNone && current_disk_ < end_.this_disk + 1) {
    OpenDisk(current_disk_ + 1);
    done += archive_->stream.Read(buffer + done, count - done);
  }
  return done;
}

void TUnZip::InsertPhysical(TZipHeaderInfo entry) {
  auto before = [](const TZipHeaderInfo& a, const TZipHeaderInfo& b) {
    return a.disk_start != b.disk_start ? a.disk_start < b.disk_start : a.local_offset < b.local_offset;
  };
  auto it = std::lower_bound(entries_.begin(), entries_.end(), entry, before);
  if (it != entries_.end() && it->disk_start == entry.disk_start &&
      it->local_offset == entry.local_offset) {
    throw vlm::EListError("Duplicate Object index");
  }
  entries_.insert(it, std::move(entry));
}

bool TUnZip::RebuildFromLocalHeaders() {
  TLFNFileStream& s = archive_->stream;
  entries_.clear();
  const int64_t start = ExtensionOf(zip_name_) == ".EXE" ? kSelfExtractorStub : 0;
  s.Seek(start, 0);

  // Look for "PK\3\4" byte by byte; a byte that breaks the match may begin a new one.
  static const uint8_t kSignature[4] = {'P', 'K', 3, 4};
  int matched = 0;
  int64_t scanned = 0;
  uint8_t byte;
  while (matched < 4) {
    if (s.Read(&byte, 1) != 1) return false;
    if (++scanned % kScanCheckInterval == 0 && CheckCancel()) {
      throw EUserCanceled("User Aborted Operation");
    }
    if (byte == kSignature[matched]) {
      ++matched;
    } else {
      matched = byte == 'P' ? 1 : 0;
    }
  }
  s.Seek(-4, 1);

  int found = 0;
  bool descriptor_search_failed = false;
  int64_t pos = s.Position();
  for (;;) {
    pos = s.Position();
    uint8_t header[kLocalHeaderSize];
    if (s.Read(header, sizeof header) != sizeof header || Le32(header) != kLocalSignature) break;
    TZipHeaderInfo entry;
    ParseLocalHeader(header, &entry);
    std::string name(entry.name_length, '\0');
    if (s.Read(name.data(), name.size()) != name.size()) break;
    SetEntryName(name, &entry);
    entry.local_offset = static_cast<uint32_t>(pos);
    entry.disk_start = 0;
    const int64_t data_start = s.Position() + entry.extra_length;
    int64_t next = data_start + entry.compressed_size;
    if (entry.flags & kFlagDataDescriptor) {
      // A member written as a stream has no sizes in its local header (0 as a rule): they
      // follow its data in a descriptor. Where none is found the header is taken at its
      // word with 16 bytes of descriptor after the data, which usually ends the scan. One
      // search that found nothing read to the end of the file; later members are not
      // searched again, so that a file of such headers costs one pass, not one per header.
      DataDescriptor descriptor;
      if (!descriptor_search_failed && LocateDataDescriptor(data_start, &descriptor)) {
        entry.crc = descriptor.crc;
        entry.compressed_size = descriptor.compressed_size;
        entry.uncompressed_size = descriptor.uncompressed_size;
        next = data_start + descriptor.compressed_size + static_cast<int64_t>(descriptor.length);
      } else {
        descriptor_search_failed = true;
        next += 16;
      }
    }
    InsertPhysical(std::move(entry));
    ++found;
    s.Seek(next, 0);
  }
  end_.central_offset = static_cast<uint32_t>(pos);
  end_.central_disk = 0;
  end_.total_entries = static_cast<uint16_t>(found);
  return found > 0;
}

bool TUnZip::LocateDataDescriptor(int64_t data_start, DataDescriptor* found) {
  TLFNFileStream& s = archive_->stream;
  const int64_t size = s.Size();
  // Windows of the scan's check interval, overlapping by the 20 bytes that a descriptor
  // with its signature and the next record's signature take.
  constexpr size_t kOverlap = 20;
  std::vector<uint8_t> window(static_cast<size_t>(kScanCheckInterval) + kOverlap);
  for (int64_t at = data_start; at < size; at += kScanCheckInterval) {
    if (at > data_start && CheckCancel()) throw EUserCanceled("User Aborted Operation");
    s.Seek(at, 0);
    const size_t got = s.Read(window.data(), window.size());
    const bool ends_file = at + static_cast<int64_t>(got) >= size;
    if (FindDataDescriptor(window.data(), got, static_cast<size_t>(kScanCheckInterval), ends_file,
                           static_cast<uint64_t>(at - data_start), found)) {
      return true;
    }
    if (ends_file || at - data_start > int64_t{UINT32_MAX}) break;
  }
  return false;
}

void TUnZip::ReadCentralRecords(bool rebuilt, int64_t shift) {
  TLFNFileStream& s = archive_->stream;
  s.Seek(end_.central_offset, 0);
  for (unsigned i = 0; i < end_.total_entries; ++i) {
    const int64_t pos = s.Position();
    const int disk = current_disk_;
    TZipHeaderInfo entry;
    uint8_t header[kCentralHeaderSize];
    const size_t got = ReadSpanned(header, sizeof header);
    const bool valid = got == sizeof header && Le32(header) == kCentralSignature;
    if (valid) {
      ParseCentralHeader(header, &entry);
      entry.central_offset = static_cast<uint32_t>(pos);
      std::string name(entry.name_length, '\0');
      const size_t name_got = ReadSpanned(reinterpret_cast<uint8_t*>(name.data()), name.size());
      name.resize(name_got);
      SetEntryName(name, &entry);
      // The extra field and the comment are skipped; the comment is read when asked for.
      std::vector<uint8_t> skip(size_t{entry.extra_length} + entry.comment_length);
      ReadSpanned(skip.data(), skip.size());
    } else if (current_disk_ == disk) {
      // A short or foreign record: the stream stays where it began, the entry keeps its
      // initial values.
      s.Seek(pos, 0);
    }
    if (!rebuilt) {
      InsertPhysical(std::move(entry));
      continue;
    }
    // A record that could not be read names no member: it would only blank the rebuilt
    // entry at offset 0.
    if (!valid) continue;
    auto partner = std::find_if(entries_.begin(), entries_.end(), [&](const TZipHeaderInfo& e) {
      return e.disk_start == entry.disk_start && e.local_offset == entry.local_offset;
    });
    // A stub put in front of the archive after it was made moves every member by its
    // length, while the directory keeps the old offsets: the record's member is then found
    // `shift` bytes further on, and must carry the record's name.
    if (partner == entries_.end() && shift != 0) {
      partner = std::find_if(entries_.begin(), entries_.end(), [&](const TZipHeaderInfo& e) {
        return e.disk_start == entry.disk_start && int64_t{e.local_offset} == entry.local_offset + shift &&
               e.name_utf8 == entry.name_utf8;
      });
    }
    if (partner == entries_.end()) continue;
    entry.local_offset = partner->local_offset;
    *partner = std::move(entry);
  }
}

void TUnZip::BuildSortedList() {
  sorted_.resize(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) sorted_[i] = static_cast<int>(i);
  auto rate = [](const TZipHeaderInfo& e) {
    return e.uncompressed_size == 0 ? 0.0
                                    : 1.0 - double(e.compressed_size) / double(e.uncompressed_size);
  };
  auto by = [&](auto key) {
    std::stable_sort(sorted_.begin(), sorted_.end(), [&](int a, int b) {
      return key(entries_[static_cast<size_t>(a)]) < key(entries_[static_cast<size_t>(b)]);
    });
  };
  switch (sort_mode_) {
    case TZipSortMode::ByName:
      by([](const TZipHeaderInfo& e) { return LowerAZ(e.path + e.file_name); });
      break;
    case TZipSortMode::ByFileName:
      by([](const TZipHeaderInfo& e) { return LowerAZ(e.file_name); });
      break;
    case TZipSortMode::ByDirectoryName:
      by([](const TZipHeaderInfo& e) { return std::make_pair(LowerAZ(e.path), LowerAZ(e.file_name)); });
      break;
    case TZipSortMode::ByDate:
      by([](const TZipHeaderInfo& e) { return e.dos_date_time; });
      break;
    case TZipSortMode::ByCompressedSize:
      by([](const TZipHeaderInfo& e) { return e.compressed_size; });
      break;
    case TZipSortMode::ByUnCompressedSize:
      by([](const TZipHeaderInfo& e) { return e.uncompressed_size; });
      break;
    case TZipSortMode::ByRate:
      by(rate);
      break;
    case TZipSortMode::ByNone:
      break;
  }
}

void TUnZip::ReadDirectoryOpen() {
  TLFNFileStream& s = archive_->stream;
  entries_.clear();
  sorted_.clear();
  end_ = TEndCentral();
  directory_read_ = false;
  platform::HostFileDosTime(HostPathOf(zip_name_), &archive_dos_time_);

  const int64_t size = s.Size();
  bool found = false;
  if (size > 21) {
    const size_t window = static_cast<size_t>(std::min<int64_t>(size, kEndSearchWindow));
    std::vector<uint8_t> tail(window);
    s.Seek(size - static_cast<int64_t>(window), 0);
    if (s.Read(tail.data(), window) == window) {
      const long at = FindEndRecord(tail.data(), window);
      if (at >= 0) {
        found = true;
        end_ = ParseEndRecord(tail.data() + at);
        end_.comment_position = size - end_.comment_length;
      }
    }
  }

  bool rebuilt = false;
  int64_t shift = 0;
  if (found) {
    disk_mode_ = DiskMode::kNone;
    current_disk_ = end_.this_disk + 1;
    if (end_.this_disk != 0) {
      const bool drive = zip_name_.size() >= 2 && zip_name_[1] == ':' && !HostPaths;
      disk_mode_ = drive && platform::GetDriveType(zip_name_.substr(0, 2) + "\\") ==
                                platform::DriveType::kRemovable
                       ? DiskMode::kRemovable
                       : DiskMode::kSplit;
    }
    if (end_.total_entries > 0) {
      if (disk_mode_ != DiskMode::kNone && end_.central_disk + 1 != current_disk_) {
        OpenDisk(end_.central_disk + 1);
      }
      uint8_t signature[4] = {};
      s.Seek(end_.central_offset, 0);
      if (s.Read(signature, 4) != 4 || Le32(signature) != kCentralSignature) {
        rebuilt = true;
        const uint32_t recorded = end_.central_offset;
        if (!RebuildFromLocalHeaders()) {
          Forget(true);
          throw EBadZipFile("Not a valid zip file!");
        }
        // The scan ends where the directory really starts.
        shift = int64_t{end_.central_offset} - recorded;
      }
    }
  } else {
    TIncompleteZipMode mode = IncompleteZipMode;
    if (OnInCompleteZip) {
      OnInCompleteZip(*this, mode);
      IncompleteZipMode = mode;
    }
    if (mode == TIncompleteZipMode::izAssumeMulti) {
      Forget(true);
      throw EIncompleteZip("Incomplete Zip File");
    }
    rebuilt = true;
    if (!RebuildFromLocalHeaders()) {
      Forget(true);
      throw EBadZipFile("Not a valid zip file!");
    }
  }
  ReadCentralRecords(rebuilt, shift);
  // The comment of a spanned set follows the end record on its last disk: read it now, so
  // that the reading ends on the disk it began with and the comment needs no disk later.
  if (disk_mode_ != DiskMode::kNone && end_.comment_length > 0) ReadCommentOpen();
  BuildSortedList();
  directory_read_ = true;
}

void TUnZip::ReadDirectory() {
  cancel_ = false;
  OpenArchive();
  try {
    uint32_t now = 0;
    const bool changed = platform::HostFileDosTime(HostPathOf(zip_name_), &now) && now != archive_dos_time_;
    if (!directory_read_ || changed) ReadDirectoryOpen();
  } catch (...) {
    if (!KeepZipOpen) CloseArchive();
    throw;
  }
  if (!KeepZipOpen) CloseArchive();
}

std::string TUnZip::ZipComment() {
  if (!end_.comment.empty() || end_.comment_length == 0) return end_.comment;
  OpenArchive();
  try {
    ReadCommentOpen();
  } catch (...) {
    if (!KeepZipOpen) CloseArchive();
    throw;
  }
  if (!KeepZipOpen) CloseArchive();
  return end_.comment;
}

void TUnZip::ReadCommentOpen() {
  if (disk_mode_ != DiskMode::kNone) OpenDisk(end_.this_disk + 1);
  std::string comment(end_.comment_length, '\0');
  archive_->stream.Seek(end_.comment_position, 0);
  comment.resize(archive_->stream.Read(comment.data(), comment.size()));
  end_.comment = comment;
}

bool TUnZip::MemberDestination(const TZipHeaderInfo& entry, Destination* dest, bool make_folders) {
  // The stored path, without RootDir when it starts with it.
  std::string ansi_path = entry.path;
  std::string utf8_full = entry.name_utf8;
  const size_t cut = utf8_full.find_last_of("\\:");
  std::string utf8_path = cut == std::string::npos ? "" : utf8_full.substr(0, cut + 1);
  std::string utf8_name = cut == std::string::npos ? utf8_full : utf8_full.substr(cut + 1);
  if (RecreateDirs && !root_dir_.empty() && StartsWithAZ(ansi_path, root_dir_)) {
    // RootDir ends with a backslash, so it covers whole components; drop as many from the
    // UTF-8 form.
    const size_t levels = static_cast<size_t>(std::count(root_dir_.begin(), root_dir_.end(), '\\'));
    ansi_path.erase(0, root_dir_.size());
    size_t pos = 0;
    for (size_t i = 0; i < levels && pos != std::string::npos; ++i) {
      pos = utf8_path.find('\\', pos);
      if (pos != std::string::npos) ++pos;
    }
    utf8_path.erase(0, pos == std::string::npos ? utf8_path.size() : pos);
  }
  std::vector<std::string> ansi_parts;
  std::vector<std::string> host_parts;
  if (RecreateDirs) {
    ansi_parts = SafeComponents(ansi_path);
    host_parts = SafeComponents(utf8_path);
  }

  // Events see the destination the way it was given, followed by the cleaned path.
  std::string display = dest_dir_;
  const char sep = HostPaths ? '/' : '\\';
  const std::vector<std::string>& shown = HostPaths ? host_parts : ansi_parts;
  for (const std::string& part : shown) display += (display.empty() ? "" : std::string(1, sep)) + part;
  dest->display = display + (display.empty() ? "" : std::string(1, sep)) +
                  (HostPaths ? utf8_name : entry.file_name);
  dest->name = HostName(utf8_name);
  // A device's name (aux.txt, NUL, com1.log) would open the device on Windows, not make a
  // file: the member is refused, with the reason, as a file that cannot be created.
  const bool device = platform::IsDeviceName(dest->name) ||
                      std::any_of(host_parts.begin(), host_parts.end(),
                                  [](const std::string& part) { return platform::IsDeviceName(part); });
  if (device) {
    platform::SetLastError(platform::ErrorCode::kDeviceName);
    return false;
  }
  dest->parts = std::move(host_parts);
  return !make_folders || MakeDestinationFolders(dest);
}

bool TUnZip::MakeDestinationFolders(Destination* dest) {
  if (!extraction_->root_open) {
    platform::SetLastError(extraction_->root_error);
    return false;
  }
  dest->dir = extraction_->root;
  for (const std::string& part : dest->parts) {
    platform::HostDirectory sub;
    if (!dest->dir.Sub(part, true, &sub)) return false;
    dest->dir = sub;
  }
  return true;
}

TUnZip::MemberOutcome TUnZip::ExtractOne(int index, ExtractBuffers& buffers) {
  const TZipHeaderInfo entry = Entry(index);
  TLFNFileStream& s = archive_->stream;
  const bool is_directory = entry.file_name.empty();
  if (!is_directory) {
    if (disk_mode_ != DiskMode::kNone && current_disk_ != entry.disk_start + 1) {
      OpenDisk(entry.disk_start + 1);
    }
    uint8_t local[kLocalHeaderSize];
    s.Seek(entry.local_offset, 0);
    if (s.Read(local, sizeof local) != sizeof local) throw EFatalUnzipError("Premature end of file reached");
    s.Seek(int64_t{Le16(local + 26)} + Le16(local + 28), 1);
  }

  Destination dest;
  if (testing_) {
    if (is_directory) return MemberOutcome::kWritten;  // nothing to check
    dest.display = HostPaths ? entry.name_utf8 : entry.path + entry.file_name;
  } else {
    const bool dir_ok = MemberDestination(entry, &dest);
    if (is_directory) {
      // A directory that cannot be made (a file or a link in its place, no right to
      // create it) stops nothing by itself: a member that needs it fails when its own file
      // cannot be created, and the members elsewhere are still written.
      if (RecreateDirs && OnStartUnZip) {
        bool skip = false;
        OnStartUnZip(*this, index, dest.display, skip);
      }
      return MemberOutcome::kWritten;
    }
    if (!dir_ok) {
      throw vlm::EFCreateError("Cannot create file \"" + dest.display + "\". " +
                               platform::SystemErrorText(platform::GetLastError()));
    }
  }

  const std::string stored_name = entry.path + entry.file_name;
  const bool stored = entry.method == 0;
  uint64_t data_size = entry.compressed_size;
  MemberInput input(*this, data_size, !stored);

  if (entry.encrypted()) {
    uint8_t header[ZipDecrypter::kHeaderSize];
    if (data_size < sizeof header) {
      if (OnSkippingFile) OnSkippingFile(*this, kSkipBadPassword, stored_name, index);
      --count_;
      return MemberOutcome::kSkipped;
    }
    size_t got = 0;
    while (got < sizeof header) got += input.Read(header + got, sizeof header - got);
    const uint8_t check = (entry.flags & kFlagDataDescriptor)
                              ? static_cast<uint8_t>(entry.dos_date_time >> 8)
                              : static_cast<uint8_t>(entry.crc >> 24);
    for (;;) {
      uint8_t copy[ZipDecrypter::kHeaderSize];
      std::memcpy(copy, header, sizeof copy);
      ZipDecrypter decrypter(Password);
      if (decrypter.CheckHeader(copy, check)) {
        input.SetDecrypter(decrypter);
        break;
      }
      std::string answer = Password;
      if (OnBadPassword) OnBadPassword(*this, index, answer);
      if (OnBadPassword && !answer.empty() && answer != Password) {
        Password = answer;
        continue;
      }
      if (OnSkippingFile) OnSkippingFile(*this, kSkipBadPassword, stored_name, index);
      --count_;
      return MemberOutcome::kSkipped;
    }
  }

  if (!testing_ && OverwriteMode != TUZOverwriteMode::Always && dest.dir.FileExists(dest.name)) {
    bool overwrite = false;
    if (OverwriteMode == TUZOverwriteMode::Prompt) {
      std::string name = dest.display;
      if (OnPromptForOverwrite) {
        OnPromptForOverwrite(*this, overwrite, index, name);
      } else {
        overwrite = ShowBox("Replace existing file " + entry.file_name + "?", "File Exists Alert",
                            BoxKind::kYesNo) == kIdYes;
      }
    }
    if (!overwrite) {
      if (OnSkippingFile) OnSkippingFile(*this, kSkipExisting, stored_name, index);
      --count_;
      return MemberOutcome::kSkipped;
    }
  }

  TLFNFileStream file;
  std::string replaced_display;  // the file in use this member replaces at the restart
  if (!testing_) {
    platform::OpenFailure failure;
    bool created = dest.dir.CreateFile(dest.name, entry.UnixExecuteBits(), &file.file(), &failure);
    for (int attempt = 0; !created && OnFileInUse && platform::IsInUseError(failure.code); ++attempt) {
      std::string suffix;
      const TInUseAction action = OnFileInUse(*this, dest.display, attempt, suffix);
      if (action == TInUseAction::kFail) break;
      if (action == TInUseAction::kWriteBeside) {
        replaced_display = dest.display;
        dest.name += suffix;
        dest.display += suffix;
      }
      created = dest.dir.CreateFile(dest.name, entry.UnixExecuteBits(), &file.file(), &failure);
      if (action == TInUseAction::kWriteBeside) break;
    }
    if (!created) {
      throw vlm::EFCreateError("Cannot create file \"" + dest.display + "\". " + failure.reason);
    }
    file.Reset();
    file.file().SetName(dest.display);  // a failed write names the file as events see it
    extraction_->current_dir = dest.dir;
    extraction_->current_name = dest.dir.Match(dest.name);
    current_host_path_ = dest.dir.PathOf(extraction_->current_name);
  }
  bool skip = false;
  if (OnStartUnZip) OnStartUnZip(*this, index, dest.display, skip);
  if (skip) {
    file.Close();
    return MemberOutcome::kWritten;
  }

  // A large deflated member is written while the next blocks are decoded.
  WriteBehind* writer = nullptr;
  if (!testing_ && entry.method == 8 && entry.uncompressed_size > kHelperLargestOutput) {
    if (!buffers.writer) buffers.writer = std::make_unique<WriteBehind>();
    writer = buffers.writer.get();
    writer->Begin(file);
  }
  MemberOutput output(*this, testing_ ? nullptr : &file, entry.uncompressed_size, nullptr, writer);
  Decoded decoded = Decoded::kDone;
  try {
    decoded = Decode(entry, input, output, buffers);
    if (writer) writer->Finish();
    ShowDecoderBox(decoded);
    if (!testing_) FinishMemberFile(entry, dest, file);
  } catch (...) {
    cut_short_ = index;
    if (writer) writer->Stop();
    try {
      file.Close();
    } catch (...) {
    }
    // A member the user stopped stays as far as it got, as asked. One cut short by the
    // archive's end, a missing disk or a full disk is removed: a file that looks whole
    // and is not would do more harm than a missing one.
    if (!testing_ && !input.stopped_by_user()) RemoveMemberFile(dest);
    throw;
  }
  const MemberOutcome outcome =
      CheckMember(index, entry, dest, output.crc(), output.decoded(), decoded != Decoded::kNoDecoder);
  if (outcome == MemberOutcome::kWritten && !replaced_display.empty() && OnWrittenBeside) {
    OnWrittenBeside(*this, replaced_display, dest.display);
  }
  return outcome;
}

bool TUnZip::CreateMemberFile(const TZipHeaderInfo& entry, const Destination& dest,
                              TLFNFileStream& file, bool* in_use) const {
  platform::OpenFailure failure;
  if (!dest.dir.CreateFile(dest.name, entry.UnixExecuteBits(), &file.file(), &failure)) {
    if (in_use && platform::IsInUseError(failure.code)) {
      *in_use = true;
      return false;
    }
    throw vlm::EFCreateError("Cannot create file \"" + dest.display + "\". " + failure.reason);
  }
  file.Reset();
  file.file().SetName(dest.display);  // a failed write names the file as events see it
  return true;
}

void TUnZip::FinishMemberFile(const TZipHeaderInfo& entry, const Destination& dest,
                              TLFNFileStream& file) const {
  file.Flush();  // a full disk may show only here
  // Through the open file, where the host allows it: on Windows that spares opening it
  // once more. A failure to stamp it is of no consequence, as for the attributes later.
  const uint32_t attributes = entry.external_attributes;
  dest.dir.StampFile(dest.name, file.file(), entry.dos_date_time, RetainAttributes ? &attributes : nullptr);
  file.Close();
}

void TUnZip::RemoveMemberFile(const Destination& dest) {
  dest.dir.SetAttributes(dest.name, 0);
  dest.dir.DeleteFile(dest.name);
}

void TUnZip::ReportBlock(uint64_t member_written, uint64_t member_size, size_t n) {
  total_written_ += n;
  if (OnFilePercentDone) OnFilePercentDone(*this, Percent(member_written, member_size));
  if (OnTotalPercentDone) OnTotalPercentDone(*this, Percent(total_written_, total_bytes_));
}

TUnZip::MemberOutcome TUnZip::CheckMember(int index, const TZipHeaderInfo& entry, const Destination& dest,
                                          uint32_t crc, uint64_t decoded, bool decoder_ran) {
  // A member must decode to its declared size as well as to its CRC: a CRC that matches
  // what came out proves nothing when the stream ended early or ran on. A method without a
  // decoder wrote nothing, and its CRC alone decides.
  decoded_size_ = decoded;
  const bool crc_ok = crc == entry.crc;
  const bool size_ok = !decoder_ran || decoded == entry.uncompressed_size;
  if (crc_ok && size_ok) {
    if (OnEndUnZip) OnEndUnZip(*this, index, dest.display);
    return MemberOutcome::kWritten;
  }
  const std::string stored_name = entry.path + entry.file_name;
  bool retry = false;
  if (entry.encrypted() && !crc_ok) {
    std::string answer = Password;
    if (OnBadPassword) OnBadPassword(*this, index, answer);
    if (OnBadPassword && !answer.empty() && answer != Password) {
      Password = answer;
      retry = true;
    } else if (OnSkippingFile) {
      OnSkippingFile(*this, kSkipBadPassword, stored_name, index);
    }
  } else if (OnBadCRC) {
    OnBadCRC(*this, crc, entry.crc, index);
  }
  if (!testing_) RemoveMemberFile(dest);
  if (retry) return MemberOutcome::kRetry;
  --count_;
  return MemberOutcome::kFailed;
}

TUnZip::Decoded TUnZip::Decode(const TZipHeaderInfo& entry, MemberInput& input, MemberOutput& output,
                               ExtractBuffers& buffers) {
  try {
    switch (entry.method) {
      case 0: {
        uint8_t* block = buffers.block.data();
        while (size_t n = input.Read(block, kInputBlock)) output.Write(block, n);
        break;
      }
      case 1:
        Unshrink(input, output);
        break;
      case 2:
      case 3:
      case 4:
      case 5:
        Unreduce(input, output, entry.uncompressed_size, entry.method - 1);
        break;
      case 6:
        Explode(input, output, entry.uncompressed_size, entry.flags & kFlagImplode8k,
                entry.flags & kFlagImplodeLiterals);
        break;
      case 8:
        if (!buffers.inflater) buffers.inflater = std::make_unique<Inflater>();
        buffers.inflater->Run(input, output);
        break;
      default:
        return Decoded::kNoDecoder;
    }
  } catch (const EBiggerThanUncompressed&) {
    // Decoding stops here; the checks after it find the member damaged.
  } catch (const std::bad_alloc&) {
    return Decoded::kOutOfMemory;
  }
  return Decoded::kDone;
}

void TUnZip::ShowDecoderBox(Decoded decoded) {
  switch (decoded) {
    case Decoded::kDone:
      return;
    case Decoded::kNoDecoder:
      ShowBox("Unknown Compression Method", "Zip Error", BoxKind::kOk);
      return;
    case Decoded::kOutOfMemory:
      ShowBox("*** inflate out of memory ***", "Error", BoxKind::kOk);
      return;
  }
}

bool TUnZip::SetExtractedAttributes(uint32_t attributes) {
  if (current_host_path_.empty()) return false;
  // During the extraction its folder knows the file already.
  if (extraction_) return extraction_->current_dir.SetAttributes(extraction_->current_name, attributes);
  const size_t slash = current_host_path_.find_last_of('/');
  platform::HostDirectory dir;
  const std::string parent = slash == 0 ? "/" : slash == std::string::npos ? "." : current_host_path_.substr(0, slash);
  if (!dir.Open(parent, false)) return false;
  return dir.SetAttributes(current_host_path_.substr(slash == std::string::npos ? 0 : slash + 1), attributes);
}

void TUnZip::OpenDestination() {
  extraction_ = std::make_unique<Extraction>();
  std::string host;
  if (dest_dir_.empty()) {
    host = HostPaths ? "." : HostPathOf(platform::GetCurrentDirectory());
  } else if (HostPaths) {
    host = dest_dir_;
  } else {
    platform::ForceDirectories(dest_dir_);
    host = platform::HostPath(dest_dir_, platform::Access::kWrite);
  }
  // A destination that cannot be made fails each member that needs it, with this error.
  extraction_->root_open = !host.empty() && extraction_->root.Open(host, true);
  if (!extraction_->root_open) extraction_->root_error = platform::GetLastError();
}

int TUnZip::Extract() { return ExtractOrTest(false); }

int TUnZip::Test() { return ExtractOrTest(true); }

int TUnZip::ExtractionThreads() const {
  int threads = Threads;
  if (threads <= 0) {
    const std::optional<std::string> asked = platform::GetHostVariable("VLM_EXTRACT_THREADS");
    threads = asked ? std::atoi(asked->c_str()) : 0;
  }
  if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(threads, 1, kMaxThreads);
}

bool TUnZip::FitsAHelper(const TZipHeaderInfo& entry) {
  return !entry.encrypted() && entry.compressed_size <= kLargestRead &&
         entry.uncompressed_size <= kHelperLargestOutput;
}

int TUnZip::ExtractOrTest(bool testing) {
  busy_ = true;
  cancel_ = false;
  testing_ = testing;
  cut_short_ = -1;
  struct Finish {
    TUnZip& zip;
    TZipSortMode mode;
    ~Finish() {
      zip.busy_ = false;
      zip.cancel_ = false;
      zip.testing_ = false;
      if (zip.sort_mode_ != mode) {
        zip.sort_mode_ = mode;
        zip.BuildSortedList();
      }
      if (!zip.KeepZipOpen) zip.CloseArchive();
      zip.extraction_.reset();
    }
  } finish{*this, sort_mode_};

  OpenArchive();
  uint32_t now = 0;
  const bool changed = platform::HostFileDosTime(HostPathOf(zip_name_), &now) && now != archive_dos_time_;
  if (!directory_read_ || changed) ReadDirectoryOpen();

  ExtractBuffers buffers;
  if (!testing) OpenDestination();
  // A spanned archive is extracted in physical order, so that disks are asked for once each.
  if (disk_mode_ != DiskMode::kNone && sort_mode_ != TZipSortMode::ByNone) {
    sort_mode_ = TZipSortMode::ByNone;
    BuildSortedList();
  }

  total_bytes_ = 0;
  total_written_ = 0;
  count_ = EntryCount();
  for (int i = 0; i < EntryCount(); ++i) {
    TZipHeaderInfo& entry = entries_[static_cast<size_t>(sorted_[static_cast<size_t>(i)])];
    entry.selected = DoAll;
    if (!entry.file_name.empty() || RecreateDirs) {
      const std::string name = LowerAZ(entry.path + entry.file_name);
      for (const std::string& mask : FilesList) {
        if (MatchesMask(LowerAZ(mask), name)) {
          entry.selected = true;
          break;
        }
      }
    } else {
      entry.selected = false;
    }
    if (entry.selected) {
      total_bytes_ += entry.uncompressed_size;
    } else {
      --count_;
    }
  }

  bool stop = false;
  if (OnStartUnZipInfo) OnStartUnZipInfo(*this, count_, total_bytes_, stop);
  if (count_ == 0 || stop) return count_;
  // Helpers only where they change nothing that events or disks would show: see Extract.
  const int threads = ExtractionThreads();
  if (threads > 1 && disk_mode_ == DiskMode::kNone && !OnStartUnZip &&
      (testing_ || OverwriteMode == TUZOverwriteMode::Always)) {
    ExtractInParallel(threads, buffers);
    return count_;
  }
  for (int i = 0; i < EntryCount(); ++i) {
    if (!DoAll && !Entry(i).selected) continue;
    // Stored input is not checked block by block, so a cancel that came while a stored
    // member was copied is acted on here, before the next member's file is made.
    if (CheckCancel()) throw EUserCanceled(kCanceledByUser);
    while (ExtractOne(i, buffers) == MemberOutcome::kRetry) {
    }
  }
  return count_;
}

}  // namespace vlm::unzip
