// The sample settings library's own question in a Qt run. It once came as a bare Qt box: the
// program's Windows path for a title, English Yes and No in a Russian run, and the window
// manager's buttons on its frame.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/qt/window_frame.h"
#define VLM_PLUGIN_HOST
#include "setup/plugins/vlm_plugin.h"

namespace vlm::testing {
namespace {

// The callback takes only the text and no context pointer, so the messages are collected in a
// global, which the loop clears before each question.
std::vector<std::string> g_log;
void VLM_CALL Remember(const char* text) { g_log.emplace_back(text); }

TEST(PluginQuestion, AsksInTheRunsLanguageWithAnEmptyTitleAndNoTitleBarButton) {
  // RTLD_NOW makes an unresolved symbol fail here rather than in a later call; RTLD_LOCAL keeps
  // the library's symbols out of the global scope, so its functions are fetched with dlsym.
  void* library = dlopen(VLM_SETTINGS_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto set_log = reinterpret_cast<VlmSetLogCallBackProc>(dlsym(library, "SetLogCallBack"));
  auto set_regim = reinterpret_cast<VlmSetIUGRegimProc>(dlsym(library, "SetIUGRegim"));
  auto set_level = reinterpret_cast<VlmSetQuestionsLevelProc>(dlsym(library, "SetQuestionsLevel"));
  auto ask = reinterpret_cast<VlmAskQuestionsProc>(dlsym(library, "AskQuestions"));
  ASSERT_TRUE(set_log && set_regim && set_level && ask);
  ::unsetenv("VLM_ANSWERS");
  set_log(Remember);
  set_regim(VLM_REGIM_INSTALL);
  set_level(VLM_QUESTIONS_DETAILED);

  // `logged` is English in both rows: the Russian row clicks "Да" and still expects "answer Yes"
  // with the English question.
  struct Case {
    const char* language;
    const char* text;
    const char* yes;
    const char* no;
    bool click_yes;
    const char* logged;
  } cases[] = {
      {"Russian", "Запускать сервер Велмора при старте Windows?", "Да", "Нет", true,
       " VLMCONF: answer Yes: Start the Velmora server with Windows?"},
      {"English", "Start the Velmora server with Windows?", "Yes", "No", false,
       " VLMCONF: answer No: Start the Velmora server with Windows?"},
  };
  // The library stays loaded across the rows, so the second one also shows that a changed language
  // variable takes effect at the next question.
  for (const Case& c : cases) {
    ::setenv(VLM_LANGUAGE_VARIABLE, c.language, 1);
    g_log.clear();
    std::string title, text, yes, no;
    // Both start opposite to the expected values, so a box without a drawn frame fails the checks
    // below.
    bool close_box = true, framed = false;
    // ask() returns only after the box is answered, so a timer started beforehand does the
    // clicking; ticks before the box appears just wait for the next.
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      timer->stop();
      timer->deleteLater();
      title = box->windowTitle().toStdString();
      text = box->text().toStdString();
      yes = box->button(QMessageBox::Yes)->text().remove(QLatin1Char('&')).toStdString();
      no = box->button(QMessageBox::No)->text().remove(QLatin1Char('&')).toStdString();
      if (auto* frame = platform::TWindowFrame::Of(box)) {
        framed = true;
        close_box = frame->HasCloseBox();
      }
      // The click comes last because it ends the box's modal loop; whatever is checked must be
      // read before it.
      box->button(c.click_yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    timer->start();
    EXPECT_EQ(ask(), VLM_RESULT_OK) << c.language;
    EXPECT_EQ(title, " ") << "an empty title, not the program's name";
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(yes, c.yes);
    EXPECT_EQ(no, c.no);
    EXPECT_TRUE(framed);
    EXPECT_FALSE(close_box) << "a Yes/No question has no close box";
    // Comparing the whole vector also rejects any additional message.
    EXPECT_EQ(g_log, std::vector<std::string>{c.logged});
  }
  ::unsetenv(VLM_LANGUAGE_VARIABLE);
}

}  // namespace
}  // namespace vlm::testing
