// Shared pieces of the catalogue tests: the fixture catalogue, definition files written from
// text, and doubles for the front end's message box and the log.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "setup/catalogue/sys_tree.h"
#include "setup/idf/idf_text_file.h"
#include "setup/startup/front_end.h"
#include "setup/startup/log_file.h"
#include "setup/startup/run_state.h"
#include "tests/support/recording_log.h"
#include "tests/support/temp_dir.h"

namespace vlm::testing {

inline std::string FixturePath(const std::string& name) {
  return std::string(VLM_CATALOGUE_FIXTURES) + "/" + name;
}

// A definition file from lines written with "\n"; the file format wants CR LF.
inline std::unique_ptr<TIDFTextFile> IdfFromText(const std::string& text) {
  TempDir dir;
  std::string crlf;
  // UTF-8 test text: the file says so with the byte-order mark.
  for (char c : "\xEF\xBB\xBFIDF-CPS-text\n\n" + text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  WriteFileBytes(dir / "setup.idf", crlf);
  auto file = std::make_unique<TIDFTextFile>();
  EXPECT_TRUE(file->LoadFromFile(dir / "setup.idf"));
  return file;
}

inline std::unique_ptr<TIDFTextFile> LoadFixture() {
  auto file = std::make_unique<TIDFTextFile>();
  EXPECT_TRUE(file->LoadFromFile(FixturePath("setup.idf")));
  return file;
}

// The numbers of the nodes whose flag is set, in AllNodes order, joined by ",".
inline std::string NumbersWhere(const TSysTree& tree, bool TSubsystemInfo::*flag) {
  std::string list;
  for (const TSysNode* node : tree.AllNodes) {
    if (!(node->Info.*flag)) continue;
    if (!list.empty()) list += ',';
    list += std::to_string(node->Info.Number);
  }
  return list;
}

inline std::string SelectedNumbers(const TSysTree& tree) {
  return NumbersWhere(tree, &TSubsystemInfo::Selected);
}

// The tree's shape as "number(children...)" for each top-level node, e.g. "1(2 3) 4".
inline std::string Shape(const TCustomSysNode& node) {
  std::string text;
  for (int i = 0; i < node.Count(); ++i) {
    if (i > 0) text += ' ';
    const TSysNode& child = *node.Items(i);
    text += std::to_string(child.Info.Number);
    if (child.Count() > 0) text += "(" + Shape(child) + ")";
  }
  return text;
}

// Records every box and answers OK.
class RecordingFrontEnd : public FrontEnd {
 public:
  struct Box {
    std::string russian, english, title;
    uint32_t flags;
  };
  int MessageBox(const std::string& russian, const std::string& english,
                 const std::string& title, uint32_t flags) override {
    boxes.push_back({russian, english, title, flags});
    return 1;
  }
  std::vector<Box> boxes;
};

// Installs the doubles for one test and takes them away afterwards.
class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    boxes_ = std::make_shared<RecordingFrontEnd>();
    SetFrontEnd(boxes_);
    auto log = std::make_unique<RecordingLog>();
    log_ = log.get();
    vlm::Run().LogFile = std::move(log);
  }
  void TearDown() override {
    SetFrontEnd(nullptr);
    vlm::Run().LogFile.reset();
  }

  const std::vector<RecordingFrontEnd::Box>& boxes() const { return boxes_->boxes; }
  // The log lines of the catalogue, without the lines of loading the definition files.
  std::vector<std::string> log_lines() const {
    std::vector<std::string> lines;
    for (const std::string& line : log_->lines()) {
      if (line.rfind(" Load IDF file ", 0) != 0) lines.push_back(line);
    }
    return lines;
  }

  // The fixture catalogue, loaded.
  std::unique_ptr<TSysTree> LoadedFixture() {
    file_ = LoadFixture();
    auto tree = std::make_unique<TSysTree>();
    EXPECT_TRUE(tree->LoadTree(file_.get()));
    return tree;
  }

 private:
  std::shared_ptr<RecordingFrontEnd> boxes_;
  RecordingLog* log_ = nullptr;
  std::unique_ptr<TIDFTextFile> file_;
};

}  // namespace vlm::testing
