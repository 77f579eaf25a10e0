// TUnZip: reads ZIP archives and writes their members to files.
//
// It handles plain and self-extracting archives, archives spanned over removable disks or
// split into numbered files, and damaged archives whose directory is missing (the member
// list is then rebuilt from the local headers). It decodes stored, shrunk, reduced,
// imploded and deflated members and the traditional encryption.
//
// Paths. By default ZipName and DestDir are paths of the machine, resolved
// through the platform. With HostPaths set they are host paths in UTF-8 and the machine is
// never consulted, which is how `vlmzip` works. Either way members are written below the
// destination under their UTF-8 names, with "..", roots and drive letters dropped, and never
// through a symbolic link.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "setup/unzip/unzip_errors.h"
#include "setup/unzip/zip_format.h"

namespace vlm::unzip {

enum class TZipSortMode {
  ByName, ByFileName, ByDirectoryName, ByDate, ByCompressedSize, ByUnCompressedSize, ByRate,
  ByNone,
};
enum class TUZOverwriteMode { Prompt, Always, Never };
enum class TIncompleteZipMode { izAssumeMulti, izAssumeBad };

// Answers of the reader's own boxes, with the Windows button codes.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;
enum class BoxKind { kOk, kOkCancel, kYesNo };

class TUnZip {
 public:
  static constexpr int kThisVersion = 160;

  TUnZip();
  virtual ~TUnZip();
  TUnZip(const TUnZip&) = delete;
  TUnZip& operator=(const TUnZip&) = delete;

  // --- properties --------------------------------------------------------------------
  int ThisVersion() const { return kThisVersion; }
  void SetThisVersion(int) {}  // a fixed number: setting it stores the same number again

  const std::string& ZipName() const { return zip_name_; }
  void SetZipName(const std::string& name);
  const std::string& DestDir() const { return dest_dir_; }
  void SetDestDir(const std::string& dir);  // drops one trailing backslash
  const std::string& RootDir() const { return root_dir_; }
  void SetRootDir(const std::string& dir);  // adds a trailing backslash when not empty
  TZipSortMode SortMode() const { return sort_mode_; }
  void SetSortMode(TZipSortMode mode);

  bool RecreateDirs = false;
  TUZOverwriteMode OverwriteMode = TUZOverwriteMode::Prompt;
  std::vector<std::string> FilesList;
  bool DoAll = false;
  TIncompleteZipMode IncompleteZipMode = TIncompleteZipMode::izAssumeMulti;
  bool KeepZipOpen = false;
  bool DoProcessMessages = true;
  bool RetainAttributes = true;
  std::string Password;  // its bytes as the archiver took them; empty unless set
  // ZipName and DestDir are host paths (UTF-8); see the note at the top.
  bool HostPaths = false;

  // --- events (the reader itself is the sender) --------------------------------------
  std::function<void(TUnZip&, int num_files, uint64_t total_bytes, bool& stop_now)> OnStartUnZipInfo;
  std::function<void(TUnZip&, int percent)> OnFilePercentDone;
  std::function<void(TUnZip&, int percent)> OnTotalPercentDone;
  std::function<void(TUnZip&, int index, const std::string& name, bool& skip)> OnStartUnZip;
  std::function<void(TUnZip&, int index, const std::string& name)> OnEndUnZip;
  std::function<void(TUnZip&, bool& overwrite_it, int index, std::string& name)> OnPromptForOverwrite;
  std::function<void(TUnZip&, int reason, const std::string& name, int index)> OnSkippingFile;
  std::function<void(TUnZip&, int index, std::string& new_password)> OnBadPassword;
  std::function<void(TUnZip&, uint32_t calc_crc, uint32_t stored_crc, int index)> OnBadCRC;
  std::function<void(TUnZip&, TIncompleteZipMode& mode)> OnInCompleteZip;
  std::function<void(TUnZip&, int next_disk, std::string& name)> OnGetNextDisk;
  // A member's file is held open by a running program (a sharing violation when it is
  // created): kRetry tries again, kWriteBeside writes the member beside it as NAME + `suffix`
  // (OnWrittenBeside then names both), kFail ends the extraction with the create error.
  // `attempt` counts the calls for this member, from 0.
  enum class TInUseAction { kRetry, kWriteBeside, kFail };
  std::function<TInUseAction(TUnZip&, const std::string& name, int attempt, std::string& suffix)>
      OnFileInUse;
  std::function<void(TUnZip&, const std::string& name, const std::string& beside)> OnWrittenBeside;

  static constexpr int kSkipBadPassword = 0;
  static constexpr int kSkipExisting = 1;

  // --- operations --------------------------------------------------------------------
  void ReadDirectory();
  int EntryCount() const { return static_cast<int>(sorted_.size()); }
  const TZipHeaderInfo& Entry(int index) const;
  std::string EntryFileName(int index) const { return Entry(index).file_name; }
  std::string EntryPath(int index) const { return Entry(index).path; }
  // The date and time as a date-time value (days since 1899-12-30); the current moment
  // for a value that names no real date.
  double EntryDateTime(int index) const;
  uint32_t EntryUncompressedSize(int index) const { return Entry(index).uncompressed_size; }
  uint32_t EntryAttributes(int index) const { return Entry(index).external_attributes; }
  // The archive comment, read on demand.
  std::string ZipComment();
  const TEndCentral& EndCentral() const { return end_; }

  // Writes the selected members and returns how many were written and verified.
  int Extract();
  // Decodes and checks the selected members as Extract does, with the same events, and
  // writes nothing: returns how many are whole. Events name a member by its stored path.
  int Test();
  void CancelOperation() { cancel_ = true; }
  bool Busy() const { return busy_; }

  // The file written last, for an OnEndUnZip handler: applies attributes to it on the host
  // (the read-only bit included); false when that fails.
  bool SetExtractedAttributes(uint32_t attributes);
  // The host path (UTF-8) of the file being written or written last.
  const std::string& ExtractedHostPath() const { return current_host_path_; }
  // What the member checked last decoded to, in bytes, for an OnBadCRC handler: a member
  // is damaged when this differs from its declared size, even with a matching CRC. Past
  // the declared size decoding stops, so this is then the size plus the refused block.
  uint64_t DecodedSize() const { return decoded_size_; }

 protected:
  // The reader's boxes: the confirmation of the next disk, the overwrite question, the
  // unknown method and the table-allocation failure. Without a window layer the answer is
  // the cautious one: Cancel, No, OK. The installer's subclass routes them to its front end.
  virtual int ShowBox(const std::string& text, const std::string& title, BoxKind kind);
  // Lets pending window messages be handled while reading (DoProcessMessages).
  virtual void ProcessMessages() {}

 private:
  class Archive;
  class MemberInput;
  class MemberOutput;
  struct Destination;
  struct ExtractBuffers;
  struct Extraction;
  enum class DiskMode { kNone, kRemovable, kSplit };

  void Forget(bool forget_name);
  void OpenArchive();
  void CloseArchive();
  void ReadDirectoryOpen();
  std::string HostPathOf(const std::string& name) const;
  void OpenDisk(int disk);  // 1-based
  std::string DefaultNextDisk(int disk, const std::string& current);
  bool RebuildFromLocalHeaders();
  bool LocateDataDescriptor(int64_t data_start, DataDescriptor* found);
  void ReadCentralRecords(bool rebuilt, int64_t shift);
  void ReadCommentOpen();
  void InsertPhysical(TZipHeaderInfo entry);
  void BuildSortedList();
  bool CheckCancel();
  size_t ReadSpanned(uint8_t* buffer, size_t count);
  enum class MemberOutcome { kWritten, kFailed, kSkipped, kRetry };
  int ExtractOrTest(bool testing);
  // Opens (making it when missing) the destination of an extraction, once for its members.
  void OpenDestination();
  MemberOutcome ExtractOne(int index, ExtractBuffers& buffers);
  // Decodes one member; false when its method has no decoder (nothing was written).
  bool Decode(const TZipHeaderInfo& entry, MemberInput& input, MemberOutput& output,
              ExtractBuffers& buffers);
  bool MemberDestination(const TZipHeaderInfo& entry, Destination* dest);

  std::string zip_name_;
  std::string dest_dir_;
  std::string root_dir_;
  TZipSortMode sort_mode_ = TZipSortMode::ByNone;

  std::unique_ptr<Archive> archive_;
  std::vector<TZipHeaderInfo> entries_;  // physical order: disk, then local-header offset
  std::vector<int> sorted_;              // indices into entries_ in SortMode order
  TEndCentral end_;
  bool directory_read_ = false;
  DiskMode disk_mode_ = DiskMode::kNone;
  int current_disk_ = 0;  // 1-based number of the open disk, 0 before any
  uint32_t archive_dos_time_ = 0;
  bool cancel_ = false;
  bool busy_ = false;
  bool testing_ = false;  // Test() is running: decode and check, write nothing
  uint64_t decoded_size_ = 0;
  uint64_t total_bytes_ = 0;
  uint64_t total_written_ = 0;
  int count_ = 0;
  std::string current_host_path_;
  // The destination of the extraction under way: opened once, and what it has learnt of
  // its folders; empty between extractions.
  std::unique_ptr<Extraction> extraction_;
};

}  // namespace vlm::unzip
