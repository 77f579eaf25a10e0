// TSetupUnZip: the installer's extractor. It ties the ZIP reader to the install worker:
// the overall percentage becomes the worker's progress (and a cancelled run stops the
// extraction), a damaged member is reported to the user, and every extracted file loses its
// read-only bit and gets its log line.
#pragma once

#include <functional>
#include <string>

#include "setup/unzip/unzip.h"

namespace vlm {

class TSetupUnZip : public unzip::TUnZip {
 public:
  // `report(percent)` is the worker's progress report with its current caption: it answers
  // false once the run has been cancelled. `pause()` is the worker's pause gate, passed at
  // every block of compressed input the reader takes. Either may be empty.
  TSetupUnZip(std::function<bool(int percent)> report, std::function<void()> pause);

  // The settings of an installation run: directories recreated, existing files always
  // replaced without a question, every member, an archive without its end record searched
  // for local headers, stored attributes kept, and the three handlers below.
  void Configure();

  // The handlers, bound to the reader's events by Configure.
  void TotalPercentDone(int percent);
  void BadCRC();
  void EndUnZip(int index, const std::string& name);

  // The member's path and file name as extraction writes them below the destination:
  // drive letters, roots, "." and ".." dropped, components joined by backslashes, no
  // leading backslash. Empty when nothing is left.
  std::string CleanEntryName(int index) const;

 protected:
  void ProcessMessages() override;
  // The reader's own boxes (an unknown method, a table that cannot be allocated) go to the
  // run's front end.
  int ShowBox(const std::string& text, const std::string& title, unzip::BoxKind kind) override;

 private:
  std::function<bool(int)> report_;
  std::function<void()> pause_;
};

}  // namespace vlm
