// Reading and writing definition files: line rules, header check, sections, look-ups, save.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "setup/idf/idf_text_file.h"
#include "setup/startup/run_state.h"
#include "setup/startup/text.h"
#include "tests/support/temp_dir.h"

namespace vlm {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// Writes definition-file bytes into a temporary directory, loads them through TIDFTextFile and
// compares the result, and checks saved files byte for byte. Load takes the object from the
// caller, so a test can load twice into one object and see what the second load replaces or keeps.
// Dump flattens a section into one string, so names, values, types and order are compared at once;
// it takes the file object as well, which shows the root parameters standing before the first
// section.
class IDFTest : public ::testing::Test {
 protected:
  // Loads `bytes` from a file; returns LoadFromFile's result.
  bool Load(const std::string& bytes, TIDFTextFile& idf) {
    // The same file is rewritten on each call, so nothing is left over from an earlier load in the
    // test.
    std::string name = dir_ / "test.idf";
    WriteFileBytes(name, bytes);
    return idf.LoadFromFile(name);
  }
  // "name=value" of every parameter of a section, and its type as a digit.
  static std::string Dump(const TIDFSection& s) {
    // The line Count=INTEGER=5 of a tree section gives "<Count>=<5>1;". The angle brackets make
    // blanks at the ends of names and values visible.
    std::string out;
    for (int i = 0; i < s.ParamCount(); ++i) {
      const TIDFParam* p = s.ParamAt(i);
      out += "<" + p->Name + ">=<" + p->Value + ">" +
             std::to_string(static_cast<int>(p->ParamType)) + ";";
    }
    return out;
  }
  TempDir dir_;
};

TEST_F(IDFTest, HeaderCheck) {
  // The first line must start with the header word, after optional blanks, and a second, blank
  // line must follow. A CR ends a line, and an LF after it does not count; with LF alone the whole
  // text is one line, so the second line is missing.
  struct Case {
    const char* what;
    std::string bytes;
    bool loads;
  } cases[] = {
      {"plain header", "IDF-CPS-text\r\n\r\n[A]\r\nx=1\r\n", true},
      {"root header, LF after CR", "IDF-FPS-text\r\n\r\n", true},
      {"CR only", "IDF-CPS-text\r\r[A]\r", true},
      {"text after the header word", "IDF-CPS-text v2\r\n\r\n", true},
      {"blanks before the header word", "   IDF-CPS-text\r\n\r\n", true},
      {"blank second line", "IDF-CPS-text\r\n   \t\r\n", true},
      {"no second line", "IDF-CPS-text", false},
      {"parameter right after the header", "IDF-CPS-text\r\nx=1\r\n", false},
      {"LF-only line ends are one line", "IDF-CPS-text\n\n[A]\nx=1\n", false},
      {"lower-case header", "idf-cps-text\r\n\r\n", false},
      {"empty file", "", false},
      {"short header", "IDF-CPS\r\n\r\n", false},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh object, because a failed load leaves the earlier contents in place.
    TIDFTextFile idf;
    EXPECT_EQ(Load(c.bytes, idf), c.loads) << c.what;
  }
}

TEST_F(IDFTest, ParsesLinesAsWritten) {
  TIDFTextFile idf;
  ASSERT_TRUE(Load("IDF-FPS-text\r\n\r\n"
                   "root=1\r\n"
                   "// a comment\r\n"
                   "\r\n"
                   "[Plain]\r\n"
                   "A=B=C\r\n"
                   "Parent = 3\r\n"
                   "NoValue\r\n"
                   "url=http://x//y\r\n"
                   "[Typed]-tree\r\n"
                   "Count=INTEGER=5\r\n"
                   "Flag=BOOLEAN=yes\r\n"
                   "Yes=boolean=True\r\n"
                   "Path=C:\\x\r\n"
                   "Blob=BINARY=00ff\r\n"
                   "Odd=WHATEVER=v\r\n"
                   "Real=Double=1.5\r\n"
                   "[]\r\n"
                   "[unclosed\r\n",
                   idf));
  // Parameters before the first section header belong to the file object itself; the comment and
  // the empty line leave no entry.
  EXPECT_EQ(Dump(idf), "<root>=<1>0;");
  ASSERT_EQ(idf.SectionCount(), 3);
  // In a plain section the first "=" splits the line, so A=B=C gives the value "B=C". Blanks
  // around it are kept, and "//" inside a value starts no comment.
  EXPECT_EQ(Dump(*idf.SectionAt(0)),
            "<A>=<B=C>0;<Parent >=< 3>0;<NoValue>=<>0;<url>=<http://x//y>0;");
  EXPECT_EQ(idf.SectionAt(0)->FindParam("Parent"), nullptr) << "the blank is part of the name";
  // The "-tree" after the closing bracket marks a section whose lines may carry a type word
  // between name and value.
  EXPECT_TRUE(idf.SectionAt(1)->IsTree);
  // Type words match in either case. An unknown one such as WHATEVER is dropped and the type falls
  // back to 0, as it does for Path, which has no type word. For a BOOLEAN, "True" is stored as 1
  // and "yes" as 0.
  EXPECT_EQ(Dump(*idf.SectionAt(1)),
            "<Count>=<5>1;<Flag>=<0>2;<Yes>=<1>2;<Path>=<C:\\x>0;<Blob>=<00ff>4;<Odd>=<v>0;"
            "<Real>=<1.5>3;");
  // Empty brackets still open a section, one with an empty name.
  EXPECT_EQ(idf.SectionAt(2)->Name, "");
  EXPECT_EQ(Dump(*idf.SectionAt(2)), "<[unclosed>=<>0;") << "a header without ] is a parameter";
}

TEST_F(IDFTest, LookupsFoldLatinLettersOnly) {
  TIDFTextFile idf;
  ASSERT_TRUE(Load("IDF-CPS-text\r\n\r\n[A]\r\nkey=first\r\nKEY=second\r\n[a]\r\n[" +
                       platform::Utf8ToCp1251("Язык") + "]\r\n",
                   idf));
  // [A] and [a] are two sections, but the look-up ignores Latin case and returns the first match.
  // Repeated keys work the same way, so "Key" finds "first".
  EXPECT_EQ(idf.FindSection("a"), idf.SectionAt(0));
  EXPECT_EQ(idf.FindSection("A")->FindParam("Key")->Value, "first");
  // Cyrillic letters must match in case, so the upper-case name finds nothing.
  EXPECT_EQ(idf.FindSection("ЯЗЫК"), nullptr);
  EXPECT_NE(idf.FindSection("Язык"), nullptr);
  idf.DeleteSectionByName("a");  // exact case: the second one
  ASSERT_EQ(idf.SectionCount(), 2);
  EXPECT_EQ(idf.SectionAt(0)->Name, "A");
  // Deleting an unknown name changes nothing and raises no error.
  idf.DeleteSectionByName("nothing");
  EXPECT_EQ(idf.SectionCount(), 2);
  // A section index out of range throws, unlike ParamAt, which returns null.
  EXPECT_THROW(idf.SectionAt(2), EListError);
  EXPECT_THROW(idf.SectionAt(-1), EListError);
}

TEST_F(IDFTest, InsertAndDeleteParameters) {
  TIDFSection s("S");
  s.AddParam("b");
  s.AddParam("c");
  // Positions from 0 up to the count are valid, and the count itself appends: after "a" goes in
  // there are three parameters, so 3 puts "d" at the end.
  EXPECT_NE(s.InsertParam("a", 0), nullptr);
  EXPECT_NE(s.InsertParam("d", 3), nullptr);
  // Outside that range nothing is inserted and null comes back; with four parameters, 5 is one too
  // far.
  EXPECT_EQ(s.InsertParam("x", -1), nullptr);
  EXPECT_EQ(s.InsertParam("x", 5), nullptr);
  // Deleting at an index out of range is ignored, so the count stays 4.
  s.DeleteParam(7);
  s.DeleteParam(-1);
  ASSERT_EQ(s.ParamCount(), 4);
  std::string names;
  for (int i = 0; i < s.ParamCount(); ++i) names += s.ParamAt(i)->Name;
  EXPECT_EQ(names, "abcd");
  EXPECT_EQ(s.ParamAt(4), nullptr);
  // Later parameters move down: removing "b" from "abcd" puts "c" at index 1.
  s.DeleteParam(1);
  EXPECT_EQ(s.ParamAt(1)->Name, "c");
  s.ClearParams();
  EXPECT_EQ(s.ParamCount(), 0);
}

// A wrong header, a missing file and a directory are three ways to fail, and after all of them the
// section from the first load must still be there.
TEST_F(IDFTest, FailedHeaderKeepsWhatTheObjectHeld) {
  TIDFTextFile idf;
  ASSERT_TRUE(Load("IDF-CPS-text\r\n\r\n[Keep]\r\nx=1\r\n", idf));
  EXPECT_FALSE(Load("garbage\r\n\r\n[Other]\r\n", idf));
  EXPECT_FALSE(idf.LoadFromFile(dir_ / "missing.idf"));
  EXPECT_FALSE(idf.LoadFromFile(dir_.path()));  // a directory is no file
  ASSERT_EQ(idf.SectionCount(), 1);
  EXPECT_EQ(idf.SectionAt(0)->Name, "Keep");
}

TEST_F(IDFTest, HostileInputNeverCrashes) {
  // The length is given because a string built from a bare pointer would end at the first NUL and
  // be empty. The 29 bytes end with the NUL after "x=", so the last line has no line end.
  std::string nul_header("\0\0IDF-CPS-text\r\n\0\r\n[A\0B]\r\nx=\0\r\n", 29);
  TIDFTextFile idf;
  // NUL bytes are ordinary bytes, trimmed at line ends like any code below 33.
  ASSERT_TRUE(Load(nul_header, idf));
  ASSERT_EQ(idf.SectionCount(), 1);
  // The NUL inside the name is kept, while the one at the end of the value is trimmed away,
  // leaving it empty.
  EXPECT_EQ(idf.SectionAt(0)->Name, std::string("A\0B", 3));
  EXPECT_EQ(idf.SectionAt(0)->ParamAt(0)->Value, "");

  // 10 << 20 is 10485760, so a single value of ten mebibytes must come through uncut.
  std::string long_line = "IDF-CPS-text\r\n\r\n[A]\r\nbig=" + std::string(10 << 20, 'v') + "\r\n";
  ASSERT_TRUE(Load(long_line, idf));
  EXPECT_EQ(idf.SectionAt(0)->ParamAt(0)->Value.size(), size_t{10} << 20);

  std::string garbage;
  // A fixed seed gives the same bytes on each run, so a failure can be repeated. Unsigned
  // arithmetic wraps by definition, and the top eight bits are taken because the low bits of such
  // a generator repeat quickly.
  uint32_t x = 12345;
  for (int i = 0; i < 100000; ++i) garbage.push_back(static_cast<char>((x = x * 1103515245 + 12345) >> 24));
  EXPECT_FALSE(Load(garbage, idf));
  EXPECT_TRUE(Load("IDF-CPS-text\r\n\r\n" + garbage, idf)) << "any bytes after the header parse";
}

TEST_F(IDFTest, SavesTheFormatExactly) {
  TIDFTextFile empty;
  ASSERT_TRUE(empty.SaveToFile(dir_ / "empty.idf"));
  // Without root parameters the header is IDF-CPS-text; the file saved below has one and gets
  // IDF-FPS-text.
  EXPECT_EQ(ReadFileBytes(dir_ / "empty.idf"), "IDF-CPS-text\r\n\r\n");

  TIDFTextFile idf;
  idf.AddParam("r")->Value = "1";
  TIDFSection* plain = idf.AddSection("Plain");
  plain->AddParam("a")->Value = "x=y";
  // A Binary parameter is left out on saving, so no "blob" line appears in the expected text.
  TIDFParam* hidden = plain->AddParam("blob");
  hidden->ParamType = IDFParamType::Binary;
  ASSERT_TRUE(idf.SaveToFile(dir_ / "out.idf"));
  EXPECT_EQ(ReadFileBytes(dir_ / "out.idf"), "IDF-FPS-text\r\n\r\nr=1\r\n[Plain]\r\na=x=y\r\n");
  // Saving does not create missing directories; it returns false.
  EXPECT_FALSE(idf.SaveToFile(dir_ / "no/such/dir/out.idf"));
}

TEST_F(IDFTest, RoundTripKeepsAllButTheListedExceptions) {
  // The numbers in the comments below sort the differences a save and reload may bring: 1 is a
  // parameter not written, 2 a value read as typed, 3 text changed at line ends, 4 a line taken
  // for something else.
  TIDFTextFile original;
  original.AddParam("root")->Value = "r";
  TIDFSection* plain = original.AddSection("Plain");
  plain->AddParam("same")->Value = "1";
  plain->AddParam("same")->Value = "2";
  plain->AddParam("  lead")->Value = "trail  ";                // 3: blanks lost at line ends
  plain->AddParam("cr")->Value = "before\rafter";              // 3: a CR ends the line
  plain->AddParam("//note")->Value = "x";                      // 4: reads back as a comment
  plain->AddParam("[Hdr")->Value = "]";                        // 4: reads back as a header
  // A plain name ending in "]-tree" is written "[x]-tree]", which ends in "]" and so reads
  // back as the same plain section.
  original.AddSection("named]-tree");
  TIDFSection* tree = original.AddSection("T");
  tree->IsTree = true;
  tree->AddParam("n")->Value = "INTEGER=5";                    // 2: split at the "="
  tree->AddParam("gone")->ParamType = IDFParamType::Binary;    // 1: Binary is not written
  std::string name = dir_ / "round.idf";
  ASSERT_TRUE(original.SaveToFile(name));

  TIDFTextFile back;
  ASSERT_TRUE(back.LoadFromFile(name));
  EXPECT_EQ(Dump(back), "<root>=<r>0;");
  ASSERT_EQ(back.SectionCount(), 4);
  // The CR inside the value breaks the line in two, and the second half comes back as a parameter
  // "after" without a value. The "//note" parameter is gone.
  EXPECT_EQ(Dump(*back.SectionAt(0)), "<same>=<1>0;<same>=<2>0;<lead>=<trail>0;<cr>=<before>0;"
                                      "<after>=<>0;");
  // The name "[Hdr" and the value "]" are written as "[Hdr=]", which reads back as a section
  // header and adds a fourth section.
  EXPECT_EQ(back.SectionAt(1)->Name, "Hdr=");
  EXPECT_EQ(back.SectionAt(2)->Name, "named]-tree");
  EXPECT_FALSE(back.SectionAt(2)->IsTree);
  // The value "INTEGER=5" is written after "n=", so in a tree section its first part reads back as
  // the type word and only 5 remains.
  EXPECT_EQ(Dump(*back.SectionAt(3)), "<n>=<5>1;");
}

// Definition files are code page 1251, or UTF-8 behind the byte-order mark; in memory
// every text is UTF-8, and a saved file keeps every letter.
TEST_F(IDFTest, EncodingsOnDiskAndInMemory) {
  TIDFTextFile idf;
  ASSERT_TRUE(Load("IDF-CPS-text\r\n\r\n[" + platform::Utf8ToCp1251("Общие") + "]\r\n" +
                       "Path=" + platform::Utf8ToCp1251("C:\\Велмора") + "\r\n",
                   idf));
  ASSERT_EQ(idf.SectionCount(), 1);
  EXPECT_EQ(idf.SectionAt(0)->Name, "Общие");
  EXPECT_EQ(idf.SectionAt(0)->FindParam("Path")->Value, "C:\\Велмора");

  // This loads into the object used above; a count of one shows that a successful load replaces
  // the old sections and does not add to them.
  ASSERT_TRUE(Load("\xEF\xBB\xBFIDF-CPS-text\r\n\r\n[Müller]\r\nPath=C:\\Łódź\\Ελληνικά\r\n", idf));
  ASSERT_EQ(idf.SectionCount(), 1);
  EXPECT_EQ(idf.SectionAt(0)->Name, "Müller");
  EXPECT_EQ(idf.SectionAt(0)->FindParam("Path")->Value, "C:\\Łódź\\Ελληνικά");
  // After the mark the first line is empty, so the header check fails as it would without the
  // mark.
  EXPECT_FALSE(Load("\xEF\xBB\xBF\r\n\r\n[A]\r\n", idf)) << "the mark does not stand for the header";

  const std::string name = dir_ / "uninst.idf";
  struct Case {
    const char* what;
    const char* value;
    std::string bytes;  // the file's section line and value line
  } cases[] = {
      {"Cyrillic fits code page 1251", "C:\\Program Files\\Велмора",
       "IDF-CPS-text\r\n\r\n[S]\r\nPath=" + platform::Utf8ToCp1251("C:\\Program Files\\Велмора") +
           "\r\n"},
      {"Polish does not: UTF-8 with the mark", "C:\\Distrib\\Velmora Łódź",
       "\xEF\xBB\xBFIDF-CPS-text\r\n\r\n[S]\r\nPath=C:\\Distrib\\Velmora Łódź\r\n"},
      {"Greek and Kazakh", "C:\\Ελληνικά\\Қазақ",
       "\xEF\xBB\xBFIDF-CPS-text\r\n\r\n[S]\r\nPath=C:\\Ελληνικά\\Қазақ\r\n"},
  };
  // Saving picks code page 1251 if the text fits it and UTF-8 with the mark if not. The byte
  // comparison pins that choice, and the reload shows that either form gives the same text in
  // memory.
  for (const Case& c : cases) {
    TIDFTextFile out;
    out.AddSection("S")->AddParam("Path")->Value = c.value;
    ASSERT_TRUE(out.SaveToFile(name)) << c.what;
    EXPECT_EQ(ReadFileBytes(name), c.bytes) << c.what;
    TIDFTextFile back;
    ASSERT_TRUE(back.LoadFromFile(name)) << c.what;
    EXPECT_EQ(back.SectionAt(0)->FindParam("Path")->Value, c.value) << c.what;
  }
}

TEST_F(IDFTest, LoadWritesItsLogLine) {
  TLogFile* log = new TLogFile;
  log->SetFileName(dir_ / "vlminst.log");
  log->WriteHeader = false;
  // From here Run() owns the log, so the raw pointer must not be deleted.
  vlm::Run().LogFile.reset(log);
  TIDFTextFile idf;
  const std::string missing = dir_ / "nothing.idf";
  EXPECT_FALSE(idf.LoadFromFile(missing));
  // The log is destroyed before its file is read, and the shared run state is left without a
  // logger for later tests.
  vlm::Run().LogFile.reset();
  std::string text = ReadFileBytes(dir_ / "vlminst.log");
  // The line is written even though the load fails. The search starts at "]: ", so whatever stands
  // before it in the line is not compared.
  EXPECT_NE(text.find("]: Load IDF file " + missing + "\r\n"), std::string::npos) << text;
}

TEST_F(IDFTest, SaveReplacesAtomically) {
  std::string name = dir_ / "uninst.inf";
  // Old contents are put in place first, so the exact comparison below shows they were replaced as
  // a whole.
  WriteFileBytes(name, "old contents");
  TIDFTextFile idf;
  idf.AddSection("S")->AddParam("k")->Value = "v";
  ASSERT_TRUE(idf.SaveToFile(name));
  EXPECT_EQ(ReadFileBytes(name), "IDF-CPS-text\r\n\r\n[S]\r\nk=v\r\n");
  // Counting the directory's entries would reveal a leftover under whatever name it had.
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir_.path())) ++entries;
  EXPECT_EQ(entries, 1) << "no temporary file stays behind";
}

}  // namespace
}  // namespace vlm
