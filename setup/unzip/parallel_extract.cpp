// Parallel extraction: helper threads decode and write the small members while the thread
// of the extraction makes their folders, reads their compressed bytes and then, in member
// order, raises their events exactly as it would have raised them writing each itself.
//
// What must not change with the number of threads, and how it is kept:
// - events: a helper reports nothing; it keeps the sizes of the blocks it wrote, and the
//   member's turn replays them as progress, then its check. A helper's member has one
//   block of input and one of output, so one thread too looks at the cancel flag only
//   before decoding it and reports its progress only after (kHelperLargestOutput).
// - the cancel: one thread looks at it before each member's file is made. Here each
//   member's turn looks at it first; a member whose turn finds it set counts as never
//   begun, and its file, which a helper made meanwhile, is taken away.
// - errors: the first in member order wins. The members after it that helpers had begun
//   are stopped and their files taken away, as one thread would never have made them.
// - the disk: a member that may land on the file (or the folder) of an earlier member, by
//   name or letter case, waits for every earlier member and is written by this thread, so
//   that nothing it writes can be taken away for a member after it.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/last_error.h"
#include "setup/unzip/byte_order.h"
#include "setup/unzip/extraction_parts.h"
#include "setup/unzip/worker_pool.h"

namespace vlm::unzip {
namespace {

// How many members may be under way ahead of the one whose turn is next: enough to keep
// every helper busy while events are raised, and a bound on the memory (each holds at most
// kLargestRead bytes of input: 16 MB for eight helpers at the very most).
constexpr size_t kJobsPerThread = 8;
// The small members lie one after another in the archive: one read of this size serves many.
constexpr size_t kReadAhead = 1 << 20;

// A key that two names share whenever they may name one file: ASCII letters in upper case
// and every other character as '?', without the trailing dots and blanks that Windows
// drops. The hosts fold more letters than ASCII's, each its own way; names that differ
// only in such letters share a key by chance, which merely makes a member wait. A name
// with a tilde may be another file's short name on Windows: it gets no key (empty), and
// its member always waits.
std::string NameKey(std::string_view utf8) {
  if (utf8.find('~') != std::string_view::npos) return {};
  while (!utf8.empty() && (utf8.back() == '.' || utf8.back() == ' ')) utf8.remove_suffix(1);
  std::string key;
  key.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    const size_t start = pos;
    const char32_t c = platform::DecodeUtf8(utf8, pos);
    if (pos == start) ++pos;  // never stuck on a byte it does not take
    if (c < 0x80) {
      key += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    } else {
      key += '?';
    }
  }
  return key;
}

}  // namespace

class TUnZip::ParallelRun {
 public:
  ParallelRun(TUnZip& zip, int threads, ExtractBuffers& own_buffers)
      : zip_(zip),
        own_buffers_(own_buffers),
        buffers_(static_cast<size_t>(threads)),
        window_(static_cast<size_t>(threads) * kJobsPerThread),
        pool_(threads) {}

  // Every job is done or abandoned before the pool ends its threads.
  ~ParallelRun() { Abandon(); }

  // True when the member going to `dest` may land on the file of an earlier member, or
  // need a folder where an earlier member's file may be; records its own file for the
  // members after it.
  bool Overlaps(const Destination& dest) {
    bool overlaps = false;
    std::string key;
    for (const std::string& part : dest.parts) {
      const std::string name = NameKey(part);
      overlaps = overlaps || name.empty();
      key += '/' + name;
      overlaps = overlaps || files_.count(key) > 0;
    }
    if (dest.name.empty()) return overlaps;  // a directory entry
    const std::string name = NameKey(dest.name);
    key += '/' + name;
    overlaps = overlaps || name.empty() || files_.count(key) > 0;
    files_.insert(key);
    return overlaps;
  }

  // Prepares member `index` (its folders made, its compressed bytes read) and hands it to a
  // helper. `dest` is its named destination (MemberDestination without folders).
  void Dispatch(int index, Destination dest) {
    while (jobs_.size() >= window_) CompleteOldest();
    auto job = std::make_unique<MemberJob>();
    job->index = index;
    job->entry = zip_.Entry(index);
    job->dest = std::move(dest);
    Prepare(*job);
    MemberJob* const raw = job.get();
    jobs_.push_back(std::move(job));
    if (raw->done.load(std::memory_order_relaxed)) return;
    try {
      pool_.Submit([this, raw](int thread) { Run(*raw, buffers_[static_cast<size_t>(thread)]); });
    } catch (...) {
      raw->done.store(true, std::memory_order_relaxed);  // never queued: nothing to wait for
      throw;
    }
  }

  // True while another member may be handed out without giving the oldest its turn.
  bool HasRoom() const { return jobs_.size() < window_; }

  // Gives every member under way its turn, in member order.
  void Drain() {
    while (!jobs_.empty()) CompleteOldest();
  }

  // Stops the members under way and takes their files away: an earlier member stopped the
  // extraction.
  void Abandon() noexcept {
    abandon_.store(true, std::memory_order_relaxed);
    for (const std::unique_ptr<MemberJob>& job : jobs_) {
      Await(*job);
      if (job->created) RemoveMemberFile(job->dest);
    }
    jobs_.clear();
  }

 private:
  // On a helper, once its member is done: wakes this thread only when it waits for that one.
  void Finished(MemberJob& job) {
    std::lock_guard lock(turn_mutex_);
    job.done.store(true, std::memory_order_release);
    if (awaited_ == &job) turn_.notify_one();
  }

  void Await(MemberJob& job) {
    std::unique_lock lock(turn_mutex_);
    awaited_ = &job;
    turn_.wait(lock, [&] { return job.done.load(std::memory_order_acquire); });
    awaited_ = nullptr;
  }

  void Prepare(MemberJob& job) {
    const TZipHeaderInfo& entry = job.entry;
    if (entry.file_name.empty()) {
      // A directory entry: its folders now, before the members that go into them. One that
      // cannot be made stops nothing by itself, as with one thread.
      if (!zip_.testing_) zip_.MakeDestinationFolders(&job.dest);
      job.directory = true;
      job.done.store(true, std::memory_order_relaxed);
      return;
    }
    try {
      uint8_t local[kLocalHeaderSize];
      if (ReadAt(entry.local_offset, local, sizeof local) != sizeof local) {
        throw EFatalUnzipError("Premature end of file reached");
      }
      if (zip_.testing_) {
        job.dest.display = zip_.HostPaths ? entry.name_utf8 : entry.path + entry.file_name;
      } else if (!zip_.MakeDestinationFolders(&job.dest)) {
        throw vlm::EFCreateError("Cannot create file \"" + job.dest.display + "\". " +
                                 platform::SystemErrorText(platform::GetLastError()));
      }
      // What the archive holds of it: a member cut short by the archive's end fails at its
      // read, as with one thread.
      const int64_t data = int64_t{entry.local_offset} + kLocalHeaderSize + Le16(local + 26) + Le16(local + 28);
      job.data.resize(entry.compressed_size);
      job.data.resize(ReadAt(data, job.data.data(), job.data.size()));
    } catch (...) {
      job.prepare_error = std::current_exception();
      job.done.store(true, std::memory_order_relaxed);
    }
  }

  // Copies what the archive holds at `offset`, up to `size` bytes, through the read-ahead;
  // fewer at its end.
  size_t ReadAt(int64_t offset, uint8_t* out, size_t size) {
    const int64_t end = ahead_start_ + static_cast<int64_t>(ahead_.size());
    if (offset < ahead_start_ || offset + static_cast<int64_t>(size) > end) {
      TLFNFileStream& s = zip_.archive_->stream;
      ahead_.resize(std::max(kReadAhead, size));
      s.Seek(offset, 0);
      ahead_.resize(s.Read(ahead_.data(), ahead_.size()));
      ahead_start_ = offset;
    }
    const int64_t there = ahead_start_ + static_cast<int64_t>(ahead_.size()) - offset;
    const size_t n = there <= 0 ? 0 : std::min(size, static_cast<size_t>(there));
    if (n > 0) std::memcpy(out, ahead_.data() + (offset - ahead_start_), n);
    return n;
  }

  // On a helper: the member written whole, as ExtractOne writes it.
  void Run(MemberJob& job, ExtractBuffers& buffers) {
    const TZipHeaderInfo& entry = job.entry;
    MemberInput input(zip_, entry.compressed_size, entry.method != 0, job.data, abandon_);
    TLFNFileStream file;
    try {
      if (abandon_.load(std::memory_order_relaxed)) throw Abandoned();
      if (!zip_.testing_) {
        if (!zip_.CreateMemberFile(entry, job.dest, file, &job.in_use)) {
          Finished(job);
          return;
        }
        job.created = true;
        job.created_name = job.dest.dir.Match(job.dest.name);
      }
      job.decoding = true;
      MemberOutput output(zip_, zip_.testing_ ? nullptr : &file, entry.uncompressed_size, &job.blocks);
      job.decoded = zip_.Decode(entry, input, output, buffers);
      if (!zip_.testing_) zip_.FinishMemberFile(entry, job.dest, file);
      job.crc = output.crc();
      job.decoded_size = output.decoded();
    } catch (...) {
      try {
        file.Close();
      } catch (...) {
      }
      // As with one thread: a member the user stopped stays as far as it got.
      if (job.created && !input.stopped_by_user()) {
        RemoveMemberFile(job.dest);
        job.created = false;
      }
      job.error = std::current_exception();
    }
    Finished(job);
  }

  // The turn of the oldest member under way: what one thread would have done after
  // writing it, and raised while writing it.
  void CompleteOldest() {
    if (!jobs_.front()->done.load(std::memory_order_acquire)) {
      // Waking costs more than a small member: wait for half of those under way at once,
      // which the helpers take in member order.
      Await(*jobs_[std::min(jobs_.size(), std::max<size_t>(window_ / 2, 1)) - 1]);
      Await(*jobs_.front());
    }
    std::unique_ptr<MemberJob> job = std::move(jobs_.front());
    jobs_.pop_front();
    if (zip_.CancelRequested()) {
      if (job->created) RemoveMemberFile(job->dest);
      throw EUserCanceled(kCanceledByUser);
    }
    if (job->prepare_error) std::rethrow_exception(job->prepare_error);
    if (job->directory) return;
    if (job->in_use) {
      // Another program holds its file: written here as with one thread, which may wait,
      // ask or write it beside the held one.
      while (zip_.ExtractOne(job->index, own_buffers_) == MemberOutcome::kRetry) {
      }
      return;
    }

    const TZipHeaderInfo& entry = job->entry;
    if (!zip_.testing_ && job->created) {
      zip_.extraction_->current_dir = job->dest.dir;
      zip_.extraction_->current_name = job->created_name;
      zip_.current_host_path_ = job->dest.dir.PathOf(job->created_name);
    }
    try {
      uint64_t written = 0;
      for (const size_t n : job->blocks) {
        written += n;
        zip_.ReportBlock(written, entry.uncompressed_size, n);
      }
      if (job->error) std::rethrow_exception(job->error);
      zip_.ShowDecoderBox(job->decoded);
    } catch (...) {
      if (job->decoding) zip_.cut_short_ = job->index;
      // A failure of the helper's own has been dealt with there; one of the events here
      // leaves a whole file that one thread would have removed.
      if (job->created) RemoveMemberFile(job->dest);
      throw;
    }
    zip_.CheckMember(job->index, entry, job->dest, job->crc, job->decoded_size,
                     job->decoded != Decoded::kNoDecoder);
  }

  TUnZip& zip_;
  ExtractBuffers& own_buffers_;          // this thread's, for the members it writes itself
  std::vector<ExtractBuffers> buffers_;  // one set per helper
  const size_t window_;
  std::atomic<bool> abandon_{false};
  std::mutex turn_mutex_;  // with turn_, a member's end for this thread's wait
  std::condition_variable turn_;
  MemberJob* awaited_ = nullptr;
  std::deque<std::unique_ptr<MemberJob>> jobs_;  // under way, in member order
  std::unordered_set<std::string> files_;        // NameKey paths of the members' files so far
  std::vector<uint8_t> ahead_;                   // the archive from ahead_start_ on
  int64_t ahead_start_ = 0;
  WorkerPool pool_;  // last: its threads end first
};

void TUnZip::ExtractInParallel(int threads, ExtractBuffers& buffers) {
  // A member as the loop takes it: where it goes, and whether a helper may write it.
  struct Planned {
    int index = 0;
    Destination dest;
    bool helper = false;
    bool large = false;  // named and on no earlier member's name, only too large for a helper
  };
  ParallelRun run(*this, threads, buffers);
  int next = 0;
  std::optional<Planned> pending;  // planned while looking ahead, not yet begun
  // The next selected member, planned in member order: Overlaps records each member's file
  // for the ones after it, so each is planned exactly once.
  auto take = [&]() -> std::optional<Planned> {
    if (pending) return std::exchange(pending, std::nullopt);
    while (next < EntryCount()) {
      const int i = next++;
      const TZipHeaderInfo& entry = Entry(i);
      if (!DoAll && !entry.selected) continue;
      Planned planned;
      planned.index = i;
      // A member that cannot be named (a device's name) goes the plain way, which reports it.
      const bool named = testing_ || MemberDestination(entry, &planned.dest, false);
      const bool overlaps = !testing_ && named && run.Overlaps(planned.dest);
      const bool fits = entry.file_name.empty() || FitsAHelper(entry);
      planned.helper = named && !overlaps && fits;
      planned.large = named && !overlaps && !fits;
      return planned;
    }
    return std::nullopt;
  };
  try {
    while (std::optional<Planned> member = take()) {
      if (CancelRequested()) {
        // The member that set it may still have to take its turn; its successor would not.
        run.Drain();
        throw EUserCanceled(kCanceledByUser);
      }
      if (member->helper) {
        run.Dispatch(member->index, std::move(member->dest));
        continue;
      }
      run.Drain();
      if (CheckCancel()) throw EUserCanceled(kCanceledByUser);
      if (member->large) {
        // While this thread writes a large member, the helpers begin the small ones after it,
        // as many as the window holds; their turns come after this member's events. One
        // that must wait stops the look ahead and is the next to go.
        while (run.HasRoom() && !CancelRequested()) {
          std::optional<Planned> after = take();
          if (!after) break;
          if (!after->helper) {
            pending = std::move(after);
            break;
          }
          run.Dispatch(after->index, std::move(after->dest));
        }
      }
      while (ExtractOne(member->index, buffers) == MemberOutcome::kRetry) {
      }
    }
    run.Drain();
  } catch (...) {
    run.Abandon();
    throw;
  }
}

}  // namespace vlm::unzip
