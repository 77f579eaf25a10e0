// Installation speed: setup installs a generated medium of about 100 MB in a few thousand
// files over 10 archives, unattended, into a fresh machine; Info-ZIP's `unzip -qo` extracts
// the same archives into a fresh directory. Prints both wall times and their ratio (setup over
// unzip); the goal is at most 0.35. The two take turns for five rounds and the medians count,
// so that a busy shared machine disturbs the ratio less.
//
//   install_bench [WORK_DIR]     (default: a new directory under /tmp)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kArchives = 10;
constexpr int kFilesPerArchive = 300;           // 3000 files in all
constexpr size_t kBytesPerArchive = 10u << 20;  // 100 MB in all

int Run(const std::vector<std::string>& argv, const std::string& directory,
        const std::vector<std::string>& env = {}) {
  std::fflush(stdout);  // else the child's freopen writes our buffered lines once more
  pid_t pid = fork();
  if (pid == 0) {
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Text that deflates about as well as real documents do: words drawn from a small
// vocabulary, with numbers among them.
std::string Document(std::mt19937& random, size_t size) {
  static const char* const kWords[] = {"invoice", "ledger", "account", "balance", "total",
                                       "client",  "order",  "report",  "velmora", "period",
                                       "amount",  "tax",    "stock",   "payment", "budget"};
  std::string text;
  text.reserve(size + 16);
  while (text.size() < size) {
    text += kWords[random() % 15];
    text += (random() % 8 == 0) ? std::to_string(random() % 100000) + "\r\n" : " ";
  }
  text.resize(size);
  return text;
}

std::string Noise(std::mt19937& random, size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

void Generate(const std::string& medium) {
  std::mt19937 random(20261215);
  fs::create_directories(medium);
  std::string idf = "IDF-CPS-text\r\n\r\n[Params]\r\nSystem name=Velmora bench\r\n"
                    "[Language]\r\nLanguage=English\r\n[SubSystems]\r\n";
  std::string sections;
  for (int a = 0; a < kArchives; ++a) {
    const std::string name = "part" + std::to_string(a);
    const fs::path stage = fs::path(medium) / ("stage-" + name);
    for (int f = 0; f < kFilesPerArchive; ++f) {
      // Sizes spread from a few hundred bytes to about 70 KB, averaging the target.
      const size_t average = kBytesPerArchive / kFilesPerArchive;
      const size_t size = 200 + random() % (2 * average - 400);
      const fs::path file = stage / ("DATA/" + name + "/dir" + std::to_string(f % 10)) /
                            ("file" + std::to_string(f) + ".txt");
      fs::create_directories(file.parent_path());
      // Every third file is incompressible, as programs and pictures nearly are.
      std::ofstream(file, std::ios::binary) << (f % 3 == 2 ? Noise(random, size) : Document(random, size));
    }
    const std::string zip = "cd '" + stage.string() + "' && zip -q -r -X '" + medium + "/" + name +
                            ".zip' . && cd .. && rm -rf '" + stage.string() + "'";
    if (std::system(zip.c_str()) != 0) {
      std::fprintf(stderr, "zip failed for %s\n", name.c_str());
      std::exit(1);
    }
    idf += "S" + std::to_string(a) + "=" + std::to_string(a + 1) + "\r\n";
    sections += "[S" + std::to_string(a) + "]\r\nParent=0\r\nArchive=" + name + ".zip\r\nShort name=" + name +
                "\r\n";
  }
  std::ofstream(fs::path(medium) / "setup.idf", std::ios::binary) << idf << sections;
  // The programs an installation copies for its uninstall entry: without them it would not
  // count as done.
  std::ofstream(fs::path(medium) / "setup.exe", std::ios::binary) << "setup program";
  std::ofstream(fs::path(medium) / "vlmuinst.exe", std::ios::binary) << "uninstaller";
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double TimeSetup(const std::string& work, const std::string& medium, const std::string& answers) {
  const std::string machine = work + "/machine";
  fs::remove_all(machine);
  const std::string env = "VLM_MACHINE=" + machine;
  if (Run({VLM_MACHINE_TOOL, "init"}, "", {env}) != 0) {
    std::fprintf(stderr, "machine init failed\n");
    std::exit(1);
  }
  const auto start = std::chrono::steady_clock::now();
  const int status = Run({VLM_SETUP_PROGRAM}, medium, {env, "VLM_ANSWERS=" + answers});
  const double seconds = Seconds(start);
  if (status != 0) {
    std::fprintf(stderr, "setup ended with status %d\n", status);
    std::exit(1);
  }
  return seconds;
}

double TimeUnzip(const std::string& work, const std::string& medium) {
  const std::string target = work + "/unzipped";
  fs::remove_all(target);
  fs::create_directories(target);
  const auto start = std::chrono::steady_clock::now();
  for (int a = 0; a < kArchives; ++a) {
    if (Run({"unzip", "-qo", medium + "/part" + std::to_string(a) + ".zip", "-d", target}, "") != 0) {
      std::fprintf(stderr, "unzip failed\n");
      std::exit(1);
    }
  }
  return Seconds(start);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string work = argc > 1 ? argv[1] : "";
  if (work.empty()) {
    char tmpl[] = "/tmp/vlm-install-bench-XXXXXX";
    work = mkdtemp(tmpl);
  }
  work = fs::absolute(work).string();
  const std::string medium = work + "/medium";
  if (!fs::exists(medium + "/vlmuinst.exe")) Generate(medium);
  const std::string answers = work + "/answers.ini";
  std::ofstream(answers) << "[Wizard]\nType=full\nDirectory=C:\\Bench\n";

  uintmax_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(medium)) bytes += entry.file_size();
  std::printf("medium: %d archives, %d files, %.1f MB of archives\n", kArchives,
              kArchives * kFilesPerArchive, bytes / 1048576.0);

  std::vector<double> setup_times, unzip_times;
  for (int round = 0; round < 5; ++round) {
    // Each round starts with the other side, so that neither always follows the same one.
    if (round % 2) unzip_times.push_back(TimeUnzip(work, medium));
    setup_times.push_back(TimeSetup(work, medium, answers));
    if (round % 2 == 0) unzip_times.push_back(TimeUnzip(work, medium));
  }
  const double setup = Median(setup_times), unzip = Median(unzip_times);
  std::printf("setup (unattended installation): %.3f s (median of 5)\n", setup);
  std::printf("unzip -qo of the same archives:  %.3f s (median of 5)\n", unzip);
  const double ratio = setup / unzip;
  std::printf("ratio setup / unzip: %.2f (goal: at most 0.35 %s)\n", ratio, ratio <= 0.35 ? "met" : "NOT met");
  if (argc <= 1) fs::remove_all(work);
  return 0;
}
