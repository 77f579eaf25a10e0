// VLMCONF.DLL: writes its subsystem's settings file into the installation's DATA directory and
// removes it again. The subsystem's Parameter names the file and its values:
//
//   FILE.INI;Key=Value;Key=Value...
//
// With detailed questions (level 2) it asks whether the server starts with Windows: from the
// answer file of an unattended run, else in a box as setup's own questions are shown (the
// run's language, an empty title, Yes and No; the system's box on Windows, a Qt one where
// setup shows Qt windows).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "plugin_answers.h"
#include "plugin_common.h"

#if defined(VLM_SAMPLE_WITH_QT) && !defined(_WIN32)
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/qt/window_frame.h"
#endif

namespace {

using vlm_sample::HandedOver;

constexpr char kName[] = "VLMCONF";
constexpr char kQuestionRussian[] = "Запускать сервер Велмора при старте Windows?";
constexpr char kQuestionEnglish[] = "Start the Velmora server with Windows?";

HandedOver g_state;
bool g_autostart = false;
std::string g_written;  // machine path of the file this run wrote, for UserAbort

void Log(const std::string& text) { vlm_sample::Log(g_state, kName, text); }

std::vector<std::string> SplitParameter(const std::string& parameter) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = parameter.find(';', start);
    parts.push_back(vlm_sample::TrimBlanks(parameter.substr(start, end - start)));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::string SettingsMachinePath() {
  const std::string file = SplitParameter(g_state.parameter).front();
  std::string path = g_state.install_path;
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path + "DATA\\" + file;
}

// Whether setup runs from an answer file: then nobody is there to click.
bool Unattended() {
#if defined(_WIN32)
  return GetEnvironmentVariableW(L"VLM_ANSWERS", nullptr, 0) > 1;
#else
  const char* answers = std::getenv("VLM_ANSWERS");
  return answers && *answers;
#endif
}

// Asks on the screen; false when this library cannot show a box here.
bool AskOnScreen(bool* answer) {
  const bool english = vlm_sample::RunIsEnglish();
  const char* text = english ? kQuestionEnglish : kQuestionRussian;
#if defined(_WIN32)
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
  *answer = MessageBoxW(nullptr, wide.c_str(), L"",
                        MB_TASKMODAL | MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2) == IDYES;
  return true;
#elif defined(VLM_SAMPLE_WITH_QT)
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  // A blank title: Qt would put the program's name (its Windows path) on an empty one.
  QMessageBox box(QMessageBox::Question, QStringLiteral(" "), QString::fromUtf8(text),
                  QMessageBox::NoButton);
  box.setObjectName(QStringLiteral("VlmconfQuestion"));
  QAbstractButton* yes = box.addButton(QMessageBox::Yes);
  QAbstractButton* no = box.addButton(QMessageBox::No);
  // Qt's standard buttons speak the desktop's language, not the run's.
  yes->setText(english ? QStringLiteral("&Yes") : QStringLiteral("&Да"));
  no->setText(english ? QStringLiteral("&No") : QStringLiteral("&Нет"));
  box.setDefaultButton(QMessageBox::No);
  box.setWindowModality(Qt::ApplicationModal);
  // A question box has no close box and no other title-bar button, whatever the window
  // manager would add.
  vlm::platform::TWindowFrame::Dress(&box, vlm::platform::TitleButtons::kNone,
                                     vlm::platform::FrameRoom::kContentsMargins);
  box.exec();
  *answer = box.clickedButton() == yes;
  return true;
#else
  (void)answer;
  (void)text;
  return false;
#endif
}

bool WriteSettings() {
  const std::string machine_path = SettingsMachinePath();
  std::string text = "[Settings]\r\n";
  const std::vector<std::string> parts = SplitParameter(g_state.parameter);
  for (size_t i = 1; i < parts.size(); ++i) {
    if (!parts[i].empty()) text += parts[i] + "\r\n";
  }
  text += std::string("Autostart=") + (g_autostart ? "1" : "0") + "\r\n";
  text += "InstallPath=" + g_state.install_path + "\r\n";
  FILE* out = vlm_sample::OpenMachineFile(machine_path, "wb");
  if (!out) {
    Log("cannot write " + machine_path);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (std::fclose(out) != 0 || !written) {
    Log("cannot write " + machine_path);
    return false;
  }
  g_written = machine_path;
  Log("settings written to " + machine_path);
  return true;
}

}  // namespace

VLM_EXPORT void VLM_CALL SetLogCallBack(VlmLogCallBack log) { g_state.log = log; }

VLM_EXPORT VlmBool VLM_CALL SetTreePointer(void* buffer) {
  g_state.tree = buffer;
  return buffer != nullptr;
}

VLM_EXPORT VlmBool VLM_CALL SetExternalParameter(const char* parameter) {
  g_state.parameter = parameter ? parameter : "";
  // Without a file name there is nothing this library could do.
  return !SplitParameter(g_state.parameter).front().empty();
}

VLM_EXPORT VlmBool VLM_CALL SetIUGRegim(uint8_t regim) {
  g_state.regim = regim;
  return regim == VLM_REGIM_INSTALL || regim == VLM_REGIM_UNINSTALL;
}

VLM_EXPORT VlmBool VLM_CALL SetQuestionsLevel(uint8_t level) {
  g_state.questions_level = level;
  return 1;
}

VLM_EXPORT VlmBool VLM_CALL SetPath(const char* install_directory) {
  g_state.install_path = install_directory ? install_directory : "";
  return 1;
}

VLM_EXPORT VlmBool VLM_CALL SetProgressCallBack(VlmProgressCallBack progress) {
  g_state.progress = progress;
  return 1;
}

VLM_EXPORT VlmBool VLM_CALL AskQuestions(void) {
  g_autostart = false;
  if (g_state.regim != VLM_REGIM_INSTALL || g_state.questions_level != VLM_QUESTIONS_DETAILED) {
    return VLM_RESULT_OK;
  }
  bool answer = false;
  if (!Unattended() && AskOnScreen(&answer)) {
    Log(std::string("answer ") + (answer ? "Yes" : "No") + ": " + kQuestionEnglish);
  } else {
    bool from_file = false;
    answer = vlm_sample::AnswerYesNo(vlm_sample::Utf8ToAnsi(kQuestionRussian), kQuestionEnglish,
                                     &from_file);
    const std::string word = answer ? "Yes" : "No";
    Log("unattended answer " + word + (from_file ? " (answer file): " : " (default): ") +
        kQuestionEnglish);
    std::printf("%s\n-> %s\n", kQuestionEnglish, word.c_str());
    std::fflush(stdout);
  }
  g_autostart = answer;
  return VLM_RESULT_OK;
}

VLM_EXPORT VlmBool VLM_CALL Perform(void) {
  const std::string caption = vlm_sample::RunText("Настройки", "Settings");
  if (!vlm_sample::Progress(g_state, 0, caption)) return VLM_RESULT_FAILED;
  if (g_state.regim == VLM_REGIM_UNINSTALL) {
    if (vlm_sample::RemoveMachineFile(SettingsMachinePath())) Log("settings removed");
  } else if (!WriteSettings()) {
    return VLM_RESULT_FAILED;
  }
  vlm_sample::MarkChildrenDone(g_state.tree);
  vlm_sample::Progress(g_state, 100, caption);
  return VLM_RESULT_OK;
}

// The stage is abandoned: what this run wrote goes again.
VLM_EXPORT void VLM_CALL UserAbort(void) {
  if (g_written.empty()) return;
  vlm_sample::RemoveMachineFile(g_written);
  g_written.clear();
  Log("settings withdrawn");
}
