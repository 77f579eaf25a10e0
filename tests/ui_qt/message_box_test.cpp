// The message boxes as Qt shows them: a box without a title keeps its title bar empty (Qt
// would show the program's file name; "Ошибка" on every box, successes too, was no better)
// and the standard buttons speak the run's language (Qt would show the desktop's words).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "platform/codepage.h"
#include "platform/qt/qt_message_box.h"

namespace vlm::platform {
namespace {

struct BoxCase {
  BoxLanguage language;
  uint32_t flags;
  const char* title;  // UTF-8
  const char* shown_title;
  std::vector<std::pair<QMessageBox::StandardButton, const char*>> buttons;
};

TEST(QtMessageBox, TitleAndButtonsInTheRunsLanguage) {
  const BoxCase cases[] = {
      {BoxLanguage::kRussian, kMbTaskModal | kMbYesNo, "", " ",
       {{QMessageBox::Yes, "Да"}, {QMessageBox::No, "Нет"}}},
      {BoxLanguage::kEnglish, kMbTaskModal | kMbYesNo, "", " ",
       {{QMessageBox::Yes, "Yes"}, {QMessageBox::No, "No"}}},
      {BoxLanguage::kRussian, 0x1000 /* MB_SYSTEMMODAL: a success */, "", " ", {{QMessageBox::Ok, "ОК"}}},
      {BoxLanguage::kRussian, 0x3, "", " ",
       {{QMessageBox::Yes, "Да"}, {QMessageBox::No, "Нет"}, {QMessageBox::Cancel, "Отмена"}}},
      {BoxLanguage::kRussian, kMbOkCancel | kMbIconError, "Ошибка", "Ошибка",
       {{QMessageBox::Ok, "ОК"}, {QMessageBox::Cancel, "Отмена"}}},
      {BoxLanguage::kEnglish, kMbOk, "Setup", "Setup", {{QMessageBox::Ok, "OK"}}},
  };
  for (const BoxCase& c : cases) {
    std::unique_ptr<QMessageBox> box(
        CreateMessageBoxDialog("text", c.title, c.flags, c.language));
    EXPECT_EQ(box->windowTitle().toStdString(), c.shown_title) << c.flags;
    EXPECT_EQ(box->buttons().size(), static_cast<qsizetype>(c.buttons.size()));
    for (const auto& [standard, text] : c.buttons) {
      QAbstractButton* button = box->button(standard);
      ASSERT_NE(button, nullptr) << text;
      EXPECT_EQ(button->text().remove(QLatin1Char('&')).toStdString(), text);
    }
  }
}

// The language is asked at every box (setup learns it from its definition file after the
// boxes of a missing file), and the button clicked gives its Windows code.
TEST(QtMessageBox, HandlerAsksTheLanguageAtEveryBox) {
  BoxLanguage language = BoxLanguage::kRussian;
  QtMessageBoxHandler handler([&] { return language; });
  std::vector<std::string> seen;
  auto answer_with = [&](QMessageBox::StandardButton standard) {
    QTimer::singleShot(0, [&seen, standard] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      seen.push_back(box->windowTitle().toStdString() + "|" +
                     box->button(standard)->text().remove(QLatin1Char('&')).toStdString());
      box->button(standard)->click();
    });
  };
  answer_with(QMessageBox::No);
  EXPECT_EQ(handler.Show("Продолжить?", "", kMbYesNo), kIdNo);
  language = BoxLanguage::kEnglish;
  answer_with(QMessageBox::Yes);
  EXPECT_EQ(handler.Show("Continue?", "", kMbYesNo), kIdYes);
  EXPECT_EQ(seen, (std::vector<std::string>{" |Нет", " |Yes"}));
}

// The progress window's Cancel question opened under the progress window, which stays on
// top: while such a window shows, a box stays on top too; a system-modal box always does.
TEST(QtMessageBox, BoxStaysAboveAWindowThatStaysOnTop) {
  QtMessageBoxHandler handler([] { return BoxLanguage::kRussian; });
  std::vector<bool> on_top;
  auto answer = [&] {
    QTimer::singleShot(0, [&on_top] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      on_top.push_back(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
      box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click()
                                   : box->button(QMessageBox::Yes)->click();
    });
  };
  answer();
  handler.Show("plain", "", kMbOk);
  answer();
  handler.Show("success", "", 0x1000 /* MB_SYSTEMMODAL */);
  QWidget progress(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
  progress.show();
  answer();
  handler.Show("Прервать установку?", "", kMbTaskModal | kMbYesNo);
  EXPECT_EQ(on_top, (std::vector<bool>{false, true, true}));
}

// Enter answered Yes to every question, the two whose Yes empties a directory too: those
// carry the second button as their default, and Enter gives No there.
TEST(QtMessageBox, EnterPressesTheDefaultButtonOfTheFlags) {
  QtMessageBoxHandler handler([] { return BoxLanguage::kEnglish; });
  const std::pair<uint32_t, int> cases[] = {
      {kMbTaskModal | kMbYesNo, kIdYes},
      {kMbTaskModal | kMbYesNo | kMbDefButton2, kIdNo},
      {kMbOkCancel | kMbDefButton2, kIdCancel},
      {kMbOk | kMbDefButton2, kIdOk},  // beyond the box's buttons: the first
  };
  for (const auto& [flags, expected] : cases) {
    QTimer::singleShot(0, [] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(handler.Show("Continue?", "", flags), expected) << flags;
  }
}

}  // namespace
}  // namespace vlm::platform
