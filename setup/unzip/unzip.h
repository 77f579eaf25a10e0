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

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "setup/unzip/unzip_errors.h"
#include "setup/unzip/zip_format.h"

namespace vlm::unzip {

class TLFNFileStream;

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
  // How many threads decode and write the members of an extraction, each member whole on
  // one thread: 0 for VLM_EXTRACT_THREADS when it is set, else as many as the machine has
  // cores; never more than kMaxThreads. See the note on parallel extraction below.
  int Threads = 0;
  static constexpr int kMaxThreads = 8;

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
  //
  // Parallel extraction. With more than one thread, the small members (up to one block of
  // input and of output, not encrypted) of an archive that is not spanned are decoded and
  // written by helper threads while this thread makes their folders, reads their
  // compressed bytes and then, in member order, raises their events: the same events with
  // the same values as one thread would raise, so that progress, checks and errors come as
  // they always do. The first error in member order wins; members after it that a helper
  // had begun are taken away again, so that what is left on disk is what one thread would
  // have left. A large member is written by this thread once the members before it are
  // done. An OnStartUnZip handler, which may skip a member before it is written, and an
  // overwrite mode other than Always keep the whole extraction on this thread.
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
  // The member (its index) whose decoding an exception out of Extract or Test cut short,
  // -1 when the exception came before any member's decoding or between two members. The
  // reader has removed its file unless the user's cancel stopped it.
  int CutShortMember() const { return cut_short_; }

 protected:
  // The reader's boxes: the confirmation of the next disk, the overwrite question, the
  // unknown method and the table-allocation failure. Without a window layer the answer is
  // the cautious one: Cancel, No, OK. The installer's subclass routes them to its front end.
  virtual int ShowBox(const std::string& text, const std::string& title, BoxKind kind);
  // Lets pending window messages be handled while reading (DoProcessMessages). A parallel
  // extraction calls it from its helper threads too, at the same points of their members.
  virtual void ProcessMessages() {}

 private:
  class Archive;
  class MemberInput;
  class MemberOutput;
  struct Destination;
  struct ExtractBuffers;
  struct Extraction;
  struct MemberJob;
  class ParallelRun;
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
  // The cancel flag after letting messages be handled (false without DoProcessMessages);
  // CheckCancel also clears it.
  bool CancelRequested();
  bool CheckCancel();
  size_t ReadSpanned(uint8_t* buffer, size_t count);
  enum class MemberOutcome { kWritten, kFailed, kSkipped, kRetry };
  // How a member's decoding ended, besides by an exception.
  enum class Decoded { kDone, kNoDecoder, kOutOfMemory };
  int ExtractOrTest(bool testing);
  // Opens (making it when missing) the destination of an extraction, once for its members.
  void OpenDestination();
  MemberOutcome ExtractOne(int index, ExtractBuffers& buffers);
  // Decodes one member. kNoDecoder (its method has none; nothing was written) and
  // kOutOfMemory (its tables could not be allocated) each call for the reader's box.
  Decoded Decode(const TZipHeaderInfo& entry, MemberInput& input, MemberOutput& output,
                 ExtractBuffers& buffers);
  void ShowDecoderBox(Decoded decoded);
  // Names the member's destination and, with `make_folders`, makes its folders; false
  // (last error set) when a folder cannot be made.
  bool MemberDestination(const TZipHeaderInfo& entry, Destination* dest, bool make_folders = true);
  bool MakeDestinationFolders(Destination* dest);
  // Creates the member's file at its destination, or raises the reader's create error.
  void CreateMemberFile(const TZipHeaderInfo& entry, const Destination& dest, TLFNFileStream& file) const;
  // Writes what is pending, gives the file the member's date and time (and its attributes
  // with RetainAttributes) and closes it.
  void FinishMemberFile(const TZipHeaderInfo& entry, const Destination& dest, TLFNFileStream& file) const;
  // Takes a member's file away after a failure: its read-only attribute first, which would
  // keep the platform from deleting it.
  static void RemoveMemberFile(const Destination& dest);
  // The progress events of one block of output: `member_written` bytes of the member's
  // `member_size` are written, `n` of them just now.
  void ReportBlock(uint64_t member_written, uint64_t member_size, size_t n);
  // The checks after a member was decoded: its CRC and size, the events that report them,
  // and the removal of a damaged member's file.
  MemberOutcome CheckMember(int index, const TZipHeaderInfo& entry, const Destination& dest,
                            uint32_t crc, uint64_t decoded, bool decoder_ran);
  // The number of threads an extraction of this archive would use.
  int ExtractionThreads() const;
  // True when a member may be written by a helper thread (see Extract).
  static bool FitsAHelper(const TZipHeaderInfo& entry);
  void ExtractInParallel(int threads, ExtractBuffers& buffers);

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
  // Set by CancelOperation from any thread, read by the helpers of a parallel extraction.
  std::atomic<bool> cancel_{false};
  bool busy_ = false;
  bool testing_ = false;  // Test() is running: decode and check, write nothing
  uint64_t decoded_size_ = 0;
  int cut_short_ = -1;
  uint64_t total_bytes_ = 0;
  uint64_t total_written_ = 0;
  int count_ = 0;
  std::string current_host_path_;
  // The destination of the extraction under way: opened once, and what it has learnt of
  // its folders; empty between extractions.
  std::unique_ptr<Extraction> extraction_;
};

}  // namespace vlm::unzip
