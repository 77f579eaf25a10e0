// Reading the uninstall definition.
#include "tools/vlmuinst/uninstaller.h"

#include "platform/files.h"
#include "setup/idf/idf_text_file.h"
#include "setup/startup/text.h"

namespace vlm::uninstaller {

bool ReadUninstallCommand(const std::string& idf_path, UninstallCommand* command,
                          std::string* error) {
  if (!platform::FileExists(idf_path)) {
    *error = "uninstall definition " + idf_path + " does not exist";
    return false;
  }
  TIDFTextFile idf;
  if (!idf.LoadFromFile(idf_path)) {
    *error = "invalid uninstall definition " + idf_path;
    return false;
  }
  TIDFSection* section = idf.FindSection("Uninstall");
  TIDFParam* file_name = section ? section->FindParam("FileName") : nullptr;
  if (!file_name || Trim(file_name->Value).empty()) {
    *error = "uninstall definition " + idf_path + " names no program ([Uninstall] FileName)";
    return false;
  }
  command->FileName = Trim(file_name->Value);
  TIDFParam* param = section->FindParam("ParamStr");
  command->ParamStr = param ? Trim(param->Value) : "";
  size_t slash = command->FileName.find_last_of("\\/:");
  command->Directory =
      slash == std::string::npos ? std::string() : command->FileName.substr(0, slash + 1);
  // Quoted, so that an installation directory with blanks names one program.
  command->CommandLine = "\"" + command->FileName + "\"";
  if (!command->ParamStr.empty()) command->CommandLine += " " + command->ParamStr;
  return true;
}

}  // namespace vlm::uninstaller
