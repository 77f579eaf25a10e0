// The unattended front end.
#include "setup/ui/unattended/unattended_front_end.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <sstream>

#include "platform/console.h"
#include "platform/message_box.h"
#include "setup/catalogue/sys_node.h"
#include "setup/startup/dispatcher.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"
#include "setup/ui/back_grnd.h"
#include "setup/ui/inst_dlg.h"
#include "setup/ui/inst_proc.h"

namespace vlm {
namespace {

// A question answered from the file more often than this in one state gets its safe answer:
// a file that keeps saying No to a page's question would otherwise loop for ever.
constexpr int kMaxAnswersPerState = 3;

// The front end that Ctrl-C reaches, or null. It is atomic because an interrupt can arrive while
// the pointer is being set or cleared.
std::atomic<TUnattendedFrontEnd*> g_interrupt_target{nullptr};

// Does no more than raise a flag, since it may cut into any code; the cancelling itself waits for
// Tick.
void OnInterrupt() {
  if (auto* target = g_interrupt_target.load()) target->RequestInterrupt();
}

// Writes a text as one output line: "A\r\nB" comes out with two spaces between A and B. The flush
// matters when stdout is a pipe or a file, where lines would otherwise sit in the buffer.
void Print(const std::string& text) {
  std::string line = text;
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Steps 4 and 7 share one page name. The range check keeps the index inside the table, and a step
// outside 1 to 8 reads "start".
const char* PageName(int step) {
  static const char* const kPages[] = {"",          "pgFirst",  "pgLicense", "pgTypeInst", "pgSelComp",
                                       "pgProgGrp", "pgAction", "pgSelComp", "pgLast"};
  return step >= 1 && step <= 8 ? kPages[step] : "start";
}

// Keeps the order and the duplicates of the list and skips blank items, so "3, 5,,3" gives 3, 5,
// 3. A bad item clears `ok` but does not stop the parse, so the caller must test `ok` before using
// the numbers.
std::vector<int32_t> ParseNumbers(const std::string& list, bool* ok) {
  std::vector<int32_t> numbers;
  *ok = true;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    item = Trim(item);
    if (item.empty()) continue;
    try {
      size_t used = 0;
      numbers.push_back(std::stoi(item, &used));
      // stoi stops at the first character it cannot use: "12a" yields 12 with 2 of 3 characters
      // used, which counts as an error.
      if (used != item.size()) *ok = false;
    } catch (const std::exception&) {
      *ok = false;
    }
  }
  return numbers;
}

}  // namespace

TUnattendedFrontEnd::TUnattendedFrontEnd(TAnswerFile answers) : answers_(std::move(answers)) {}

TUnattendedFrontEnd::~TUnattendedFrontEnd() {
  TUnattendedFrontEnd* self = this;
  // Clears the target only if it is still this object, so a front end installed later keeps its
  // Ctrl-C. A failed exchange overwrites its first argument, hence the local copy.
  g_interrupt_target.compare_exchange_strong(self, nullptr);
}

void TUnattendedFrontEnd::InstallInterruptHandler(TUnattendedFrontEnd* front_end) {
  // The target is stored before the handler is set, so the first interrupt already finds it.
  g_interrupt_target.store(front_end);
  platform::SetInterruptHandler(OnInterrupt);
}

// Forms part of the key in asked_. Each wizard step counts its questions separately, while the
// whole time of the worker is one state with one count per question.
std::string TUnattendedFrontEnd::StateName() const {
  const TfmInstDlg* wizard = CurrentWizard();
  if (!wizard || wizard->WorkerStarted) return "worker";
  return "step " + std::to_string(wizard->Step);
}

void TUnattendedFrontEnd::LogAnswer(const std::string& subject, const std::string& word,
                                    bool from_file) {
  LogLine(" unattended answer " + word + (from_file ? " (answer file)" : " (default)") + ": " +
          FirstLine(subject));
}

// --- FrontEnd --------------------------------------------------------------------------------------

int TUnattendedFrontEnd::MessageBox(const std::string& russian, const std::string& english,
                                    const std::string& title, uint32_t flags) {
  const bool english_run = Run().Language == 1;
  Print((english_run ? english : russian));
  // The low four bits of the flags select the set of buttons. The safe answer is No for Yes/No,
  // Cancel for OK/Cancel and OK for any other set.
  const uint32_t buttons = flags & 0x0F;
  int button = buttons == platform::kMbYesNo       ? platform::kIdNo
               : buttons == platform::kMbOkCancel ? platform::kIdCancel
                                                   : platform::kIdOk;
  bool from_file = false;
  // Tick raises the flag just around its Cancel click. The comparison uses the English text
  // whatever the run's language, and clearing the flag here makes it answer a single question.
  if (cancel_with_yes_ && english == kAbortQuestionEnglish) {
    // Ctrl-C is the Cancel button with its question answered Yes.
    cancel_with_yes_ = false;
    button = platform::kIdYes;
    LogLine(" unattended answer Yes (interrupt): " + FirstLine(english));
    Print("-> Yes");
    return button;
  }
  if (auto word = answers_.Answer(russian, english)) {
    // Keyed by the English first line, so the count does not depend on the run's language. Only
    // answers taken from the file are counted: the first three in a state are used, and the fourth
    // asking gets the safe answer.
    int& count = asked_[StateName() + "\n" + FirstLine(english)];
    if (auto chosen = BoxButtonForWord(*word, flags); chosen && count < kMaxAnswersPerState) {
      ++count;
      button = *chosen;
      from_file = true;
    }
  }
  const std::string word = WordForBoxButton(button);
  // A plain OK box with no answer in the file involves no choice, so it is printed but not logged
  // as an answer.
  if (buttons != platform::kMbOk || from_file) LogAnswer(english, word, from_file);
  Print("-> " + word);
  return button;
}

void TUnattendedFrontEnd::CreateProgress(ProgressSource& source) {
  const TfmInstDlg* wizard = CurrentWizard();
  progress_ = std::make_unique<TfmInstProc>(source, wizard ? wizard->Mode : kModeInstall);
  Print(progress_->Caption);
}

void TUnattendedFrontEnd::ShowProgress() {
  if (progress_) progress_->Visible = true;
}

void TUnattendedFrontEnd::HideProgress() {
  if (progress_) progress_->Visible = false;
}

// Only stores the state. Tick prints it, so a burst of updates between two ticks gives at most one
// line.
void TUnattendedFrontEnd::UpdateProgress(int32_t position, const std::string& caption) {
  if (!progress_) return;
  progress_->SetProgress(position, caption);
}

// Runs a Tick out of turn, which also serves a Ctrl-C still pending. One that comes after the
// reset stays in interrupt_ until there is a progress object again.
void TUnattendedFrontEnd::FreeProgress() {
  // The last state the worker reported is shown before the window goes.
  Tick();
  progress_.reset();
}

int TUnattendedFrontEnd::SameNamedFileReport(const std::string& russian,
                                             const std::string& english) {
  Print(Run().Language == 1 ? english : russian);
  // 2 is the abort result, the same value as TSearchForm::kAbort. It stands when the file has no
  // usable word or its three answers for this state are spent.
  int answer = 2;
  bool from_file = false;
  if (auto word = answers_.Answer(russian, english)) {
    int& count = asked_[StateName() + "\n" + FirstLine(english)];
    if (auto chosen = ReportAnswerForWord(*word); chosen && count < kMaxAnswersPerState) {
      ++count;
      answer = *chosen;
      from_file = true;
    }
  }
  LogAnswer(english, WordForReportAnswer(answer), from_file);
  Print("-> " + WordForReportAnswer(answer));
  return answer;
}

int TUnattendedFrontEnd::ChooseDirectory(std::string& directory, const std::string& wanted_file) {
  // The choice comes back as long as a required file is missing, and the same directory
  // would miss it again: the file's directory is offered once, then the choice is given up.
  auto source = answers_.Wizard("SourceDirectory");
  // The flag is never reset, so the file's directory serves one request in the whole run,
  // whichever file is wanted. On Cancel `directory` is left as it came.
  if (source && !source->empty() && !source_directory_given_) {
    source_directory_given_ = true;
    directory = *source;
    LogLine(" unattended answer OK (answer file): directory " + directory);
    return platform::kIdOk;
  }
  LogLine(" unattended answer Cancel (default): directory choice");
  return platform::kIdCancel;
}

// --- the loop ---------------------------------------------------------------------------------------

void TUnattendedFrontEnd::CloseBackground() {
  // Set before the notification, so a wait in RunLoop that wakes finds it true and need not last
  // until the next tick.
  quit_ = true;
  Dispatcher::Instance().Notify();
}

void TUnattendedFrontEnd::ShowErrorDialog(const std::string& text) {
  Print(text);
  LogLine(" " + text);
}

void TUnattendedFrontEnd::Tick() {
  // The exchange takes the request and clears it in one step; several Ctrl-C presses before a tick
  // count as one.
  if (interrupt_.exchange(false)) {
    if (progress_) {
      // The Cancel click asks its question through MessageBox, which reads this flag. It is
      // lowered again afterwards in case no question came, so that a later one is not answered Yes
      // by mistake.
      cancel_with_yes_ = true;
      progress_->BtnCancelClick();
      cancel_with_yes_ = false;
    } else {
      // Not in a stage with a progress window: the request waits for one.
      interrupt_.store(true);
    }
  }
  if (progress_ && progress_->Timer1Timer()) {
    Print(progress_->ProcessMesLabel + " " + std::to_string(progress_->ProgressBar) + "%");
  }
}

// Starts the wizard, drives its pages from the answer file, then serves the worker's hand-overs
// and ticks until CloseBackground sets quit_. Handlers run through `guarded`, so a standard
// exception is logged and the loop goes on.
void TUnattendedFrontEnd::RunLoop(TfmBackGrnd& background, TfmInstDlg& wizard) {
  auto guarded = [&background](auto&& handler) {
    try {
      handler();
    } catch (const std::exception& error) {
      background.LogException(error);
    }
  };
  // Stays false if the start handler throws; the pages are then skipped.
  bool show = false;
  guarded([&] { show = background.StartTimerTimer(wizard); });
  if (show) {
    guarded([&] {
      if (!DrivePages(wizard)) wizard.Close();
    });
    // A handler that failed leaves the wizard on its page: with nobody to click, the run ends.
    if (!wizard.Closed && !wizard.WorkerStarted) {
      refused_ = true;
      wizard.Close();
    }
  }
  using Clock = std::chrono::steady_clock;
  auto next_tick = Clock::now() + std::chrono::milliseconds(200);
  while (!quit_) {
    // Hand-overs are served inside this wait, which ends on quitting or when the tick is due.
    Dispatcher::Instance().WaitServing([&] { return quit_ || Clock::now() >= next_tick; });
    if (Clock::now() >= next_tick) {
      // Counted from now and not from the missed time: after a hand-over of 700 ms one tick runs,
      // not three in a row.
      next_tick = Clock::now() + std::chrono::milliseconds(200);
      guarded([&] { Tick(); });
    }
  }
}

// --- the pages -----------------------------------------------------------------------------------------

bool TUnattendedFrontEnd::Refuse(const TfmInstDlg& wizard, const std::string& reason) {
  // The result is always false, so a caller can report and leave with one return statement. The
  // reason goes to the log and to stderr, apart from the progress lines on stdout.
  const std::string text = "the answer file stops the run at step " +
                           std::to_string(wizard.Step) + " (" + PageName(wizard.Step) + "): " +
                           reason;
  LogLine(" " + text);
  std::fputs(("setup: " + text + "\n").c_str(), stderr);
  refused_ = true;
  return false;
}

// Without a Components entry the tree keeps the wizard's own selection. Otherwise the tree is
// clicked towards the list and the outcome is checked, since a click may not leave an item as
// asked.
bool TUnattendedFrontEnd::ApplyComponents(TfmInstDlg& wizard) {
  auto list = answers_.Wizard("Components");
  if (!list) return true;
  bool ok = true;
  const std::vector<int32_t> wanted = ParseNumbers(*list, &ok);
  if (!ok) return Refuse(wizard, "Components is not a list of numbers: " + *list);
  const std::set<int32_t> wanted_set(wanted.begin(), wanted.end());
  auto& items = wizard.ComponentTree.Items;
  // Clicks on the tree, as a user would make them: first off, last first, then on in order.
  for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i) {
    const TSysNode* node = items[i].Node;
    if (node && node->Info.Selected && !wanted_set.count(node->Info.Number)) {
      wizard.ComponentTreeMouseDown(i, true);
    }
  }
  for (int32_t number : wanted) {
    const int item = wizard.ComponentTree.FindNumber(number);
    if (item == TTreeViewItems::kNoItem) {
      return Refuse(wizard, "subsystem " + std::to_string(number) + " is not shown");
    }
    // The same call also switches items off, so one that is already selected must not be clicked.
    // This covers numbers listed twice as well.
    if (!items[item].Node->Info.Selected) wizard.ComponentTreeMouseDown(item, true);
  }
  // Differences are judged unevenly. With the list "2,5", subsystem 7 ending checked is only
  // logged, but 5 ending unchecked refuses the run.
  for (const auto& item : items) {
    if (!item.Node) continue;
    const bool listed = wanted_set.count(item.Node->Info.Number) > 0;
    if (item.Node->Info.Selected == listed) continue;
    LogLine(" unattended: subsystem " + std::to_string(item.Node->Info.Number) + " " +
            item.Node->Info.ShortName + (listed ? " ends unchecked" : " ends checked") +
            " though the answer file lists it " + (listed ? "" : "not"));
    if (listed) {
      return Refuse(wizard, "subsystem " + std::to_string(item.Node->Info.Number) +
                                " cannot be selected");
    }
  }
  return true;
}

// Each pass fills in the current page from the file and presses Next. The fields are set directly,
// so the handlers a user's action would fire are called by hand. Keys missing from the file leave
// the wizard's own values.
bool TUnattendedFrontEnd::DrivePages(TfmInstDlg& wizard) {
  while (!wizard.Closed && !wizard.WorkerStarted && wizard.Step >= 1 && wizard.Step <= 8) {
    const int step = wizard.Step;
    const auto action = answers_.Wizard("Action");
    const std::string wanted_action = action ? UpperAZ(*action) : std::string();
    switch (step) {
      case 2: {
        // Over an interrupted uninstallation the installation road is offered, and the
        // uninstallation too: an answer file may ask for either.
        if (action && wanted_action == "UNINSTALL" && wizard.OffersFinishingUninstallation()) {
          wizard.FinishUninstallationInstead();
          continue;
        }
        if (action && wanted_action != "INSTALL") {
          return Refuse(wizard, "Action " + *action + " is not offered (only install)");
        }
        const auto accepted = answers_.Wizard("LicenceAccepted");
        // Asked for only when a licence text was loaded, and nothing but exactly "1" accepts it.
        if (wizard.LicenceLoaded && (!accepted || *accepted != "1")) {
          return Refuse(wizard, "the licence is not accepted (LicenceAccepted=1)");
        }
        break;
      }
      case 3: {
        if (auto type = answers_.Wizard("Type")) {
          const std::string t = UpperAZ(*type);
          if (t != "FULL" && t != "CUSTOM") return Refuse(wizard, "Type " + *type + " is unknown");
          // Index 0 is the full installation and 1 the custom one. An unknown type is refused
          // before the radio group is touched.
          wizard.TypeInstRadioGroup.ItemIndex = t == "FULL" ? 0 : 1;
          wizard.TypeInstRadioGroupClick();
        }
        if (auto directory = answers_.Wizard("Directory")) {
          wizard.EditSelDir = *directory;
          wizard.EditSelDirExit();
          if (directory->empty()) return Refuse(wizard, "Directory is empty");
        }
        // Any value other than exactly "0" ticks the box.
        if (auto level = answers_.Wizard("DefaultParameters")) wizard.CheckBox1.Checked = *level != "0";
        break;
      }
      case 4:
      case 7:
        // ApplyComponents has already reported its refusal, so the result is just passed on. A run
        // that visits both steps applies the list twice.
        if (!ApplyComponents(wizard)) return false;
        break;
      case 5:
        if (auto group = answers_.Wizard("ProgramGroup")) {
          wizard.edFolder = *group;
          wizard.edFolderChange();
        }
        break;
      case 6: {
        // With the group visible both actions are offered; hidden, only uninstalling is. CHANGE is
        // then refused, while UNINSTALL sets the index without a click on the group.
        const bool both = wizard.ActRadioGroup.Visible;
        if (action) {
          if (wanted_action == "CHANGE" && both) {
            wizard.ActRadioGroup.ItemIndex = 0;
          } else if (wanted_action == "UNINSTALL") {
            wizard.ActRadioGroup.ItemIndex = 1;
          } else {
            return Refuse(wizard, "Action " + *action + " is not offered (" +
                                      (both ? "change, uninstall" : "uninstall") + ")");
          }
          if (both) wizard.ActRadioGroupClick();
        }
        break;
      }
      default:
        break;
    }
    wizard.BtnNextClick();
    // Tested before the step is compared, because a Next that closes the wizard or starts the
    // worker may leave Step as it was.
    if (wizard.Closed || wizard.WorkerStarted) break;
    // A page that did not move would get the same answers again on every pass, so the run stops
    // here instead of looping.
    if (wizard.Step == step) return Refuse(wizard, "the step refused the answers");
  }
  return true;
}

}  // namespace vlm
