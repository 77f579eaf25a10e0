// The run's one record.
#include "setup/startup/run_state.h"

namespace vlm {

RunState& Run() {
  // Built on the first call and kept until the process exits.
  static RunState state;
  return state;
}

void LogLine(const std::string& text) {
  // Without a log the line is dropped silently.
  if (Run().LogFile) Run().LogFile->WriteLine(text);
}

void LogLines(const std::vector<std::string>& texts) {
  if (Run().LogFile) Run().LogFile->WriteLines(texts);
}

}  // namespace vlm
