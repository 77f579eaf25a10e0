// The parts of an extraction that the reader's own files share: where a member goes, the
// streams of its compressed and decoded bytes, and the job of a member that a helper thread
// writes. Internal to setup/unzip.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/unzip_support.h"
#include "setup/unzip/crc32.h"
#include "setup/unzip/decoder.h"
#include "setup/unzip/inflate.h"
#include "setup/unzip/lfn_stream.h"
#include "setup/unzip/unzip.h"
#include "setup/unzip/write_behind.h"
#include "setup/unzip/zip_crypto.h"

namespace vlm::unzip {

// Stored members are copied in blocks of this size.
inline constexpr size_t kInputBlock = 16000;
// Compressed input is read in blocks of at most this size, as large as the inflater asks
// for; the cancel flag is looked at before each.
inline constexpr size_t kLargestRead = 256 * 1024;
// The most a helper thread's member may decode to. Its input is read in one block (at most
// kLargestRead), so that one thread would look at the cancel flag once, before decoding it;
// and its output fits the inflater's first block, so that one thread would report its
// progress once, after decoding it. A helper does both at the same points.
inline constexpr uint64_t kHelperLargestOutput = 256 * 1024;

inline const char kCanceledByUser[] = "Операция прервана пользователем.";

// Raised inside a helper's member when an earlier member stopped the extraction; never
// leaves the reader.
struct Abandoned {};

// The open archive file (or disk).
class TUnZip::Archive {
 public:
  TLFNFileStream stream;
};

struct TUnZip::Destination {
  platform::HostDirectory dir;
  std::string name;     // host name of the file (UTF-8)
  std::string display;  // the name events see
  std::vector<std::string> parts;  // the folders from the destination down, host names
};

struct TUnZip::Extraction {
  // The destination folder, opened (and made) once for all members; the directories reached
  // from it share what they learn of the folders below, so that no folder is read twice and
  // no known one is looked at again.
  platform::HostDirectory root;
  bool root_open = false;
  platform::ErrorCode root_error = platform::ErrorCode::kSuccess;
  // The folder and host name of the member written last, for SetExtractedAttributes.
  platform::HostDirectory current_dir;
  std::string current_name;
};

struct TUnZip::ExtractBuffers {
  // Made when the first deflated member comes, then kept for the rest of the run.
  std::unique_ptr<Inflater> inflater;
  std::vector<uint8_t> block = std::vector<uint8_t>(kInputBlock + 1);
  // Made when the first large deflated member comes: see WriteBehind.
  std::unique_ptr<WriteBehind> writer;
};

// The compressed bytes of one member, in blocks, decrypted: read from the archive across
// disks, or for a helper's member from the bytes read for it beforehand.
class TUnZip::MemberInput : public ByteSource {
 public:
  MemberInput(TUnZip& zip, uint64_t size, bool check_cancel)
      : zip_(zip), remaining_(size), check_cancel_(check_cancel) {}
  // `data` holds the member's compressed bytes, fewer than `size` when the archive ended
  // before them; `abandon`, once set, stops the member at its next block.
  MemberInput(TUnZip& zip, uint64_t size, bool check_cancel, const std::vector<uint8_t>& data,
              const std::atomic<bool>& abandon)
      : zip_(zip), remaining_(size), check_cancel_(check_cancel), data_(&data), abandon_(&abandon) {}

  size_t Read(uint8_t* buffer, size_t max) override {
    if (remaining_ == 0) return 0;
    size_t n = std::min<uint64_t>({max, kLargestRead, remaining_});
    if (check_cancel_ && zip_.DoProcessMessages) {
      zip_.ProcessMessages();
      if (zip_.cancel_) {
        stopped_by_user_ = true;
        throw EUserCanceled(kCanceledByUser);
      }
    }
    if (abandon_ && abandon_->load(std::memory_order_relaxed)) throw Abandoned();
    size_t got = 0;
    if (data_) {
      got = std::min(n, data_->size() - offset_);
      if (got < n) throw EFatalUnzipError("Premature end of file reached");
      std::memcpy(buffer, data_->data() + offset_, got);
      offset_ += got;
    } else if (zip_.disk_mode_ != DiskMode::kNone) {
      try {
        got = zip_.ReadSpanned(buffer, n);
      } catch (const vlm::Exception&) {
        throw EUserCanceled("User Aborted Operation");
      }
      if (got < n) throw EUserCanceled("User Aborted Operation");
    } else {
      got = zip_.archive_->stream.Read(buffer, n);
      if (got < n) throw EFatalUnzipError("Premature end of file reached");
    }
    if (decrypter_) decrypter_->Decrypt(buffer, got);
    remaining_ -= got;
    return got;
  }

  void SetDecrypter(const ZipDecrypter& d) { decrypter_ = std::make_unique<ZipDecrypter>(d); }
  uint64_t remaining() const { return remaining_; }
  // True once the user's cancel stopped the reading (not the archive's end or a disk).
  bool stopped_by_user() const { return stopped_by_user_; }

 private:
  TUnZip& zip_;
  uint64_t remaining_;
  bool check_cancel_;
  bool stopped_by_user_ = false;
  const std::vector<uint8_t>* data_ = nullptr;
  size_t offset_ = 0;
  const std::atomic<bool>* abandon_ = nullptr;
  std::unique_ptr<ZipDecrypter> decrypter_;
};

// The decoded bytes of one member: size check, CRC, file (none when testing), progress.
// A helper's member keeps the sizes of its blocks instead of reporting them, and its
// thread of events reports them when the member's turn comes.
class TUnZip::MemberOutput : public ByteSink {
 public:
  // With `writer`, the blocks reach `file` through it.
  MemberOutput(TUnZip& zip, TLFNFileStream* file, uint64_t size, std::vector<size_t>* blocks = nullptr,
               WriteBehind* writer = nullptr)
      : zip_(zip), file_(file), size_(size), blocks_(blocks), writer_(writer) {}

  void Write(const uint8_t* data, size_t n) override {
    if (n == 0) return;
    decoded_ += n;
    if (written_ + n > size_) throw EBiggerThanUncompressed("File is larger than uncompressed size!");
    crc_ = UpdateCrc32(crc_, data, n);
    if (writer_) {
      writer_->Write(data, n);
    } else if (file_) {
      file_->Write(data, n);
    }
    written_ += n;
    if (blocks_) {
      blocks_->push_back(n);
    } else {
      zip_.ReportBlock(written_, size_, n);
    }
  }

  uint32_t crc() const { return ~crc_; }
  // Every byte the decoder produced, those refused beyond the declared size included.
  uint64_t decoded() const { return decoded_; }

 private:
  TUnZip& zip_;
  TLFNFileStream* file_;
  uint64_t size_;
  std::vector<size_t>* blocks_;
  WriteBehind* writer_;
  uint64_t written_ = 0;
  uint64_t decoded_ = 0;
  uint32_t crc_ = 0xFFFFFFFFu;
};

// One member of a parallel extraction, from its preparation to its turn for the events.
struct TUnZip::MemberJob {
  int index = 0;
  TZipHeaderInfo entry;
  Destination dest;
  // Done when prepared: a directory entry (its folders made), or a member whose local
  // header or destination failed (`prepare_error`, raised when its turn comes).
  bool directory = false;
  std::exception_ptr prepare_error;
  std::vector<uint8_t> data;  // the compressed bytes

  // Written by the helper, read once `done` is set.
  std::atomic<bool> done{false};
  std::exception_ptr error;
  bool created = false;     // its file exists, as `created_name` in dest.dir
  std::string created_name;
  bool decoding = false;    // decoding had begun (where one thread raises OnStartUnZip)
  Decoded decoded = Decoded::kDone;
  uint32_t crc = 0;
  uint64_t decoded_size = 0;
  std::vector<size_t> blocks;  // the sizes of the blocks written, in order
};

}  // namespace vlm::unzip
