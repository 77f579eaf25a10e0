// Steps that create, fill and empty the installation directory, and the bookkeeping file
// uninst.inf that records which files each archive brought and how many subsystems use it.
#pragma once

#include <string>

namespace vlm {

class TProgressThread;

// The installation directory with its six subdirectories. An existing directory is
// emptied and removed first; a structure that cannot be completed is removed again.
bool MakeDirStruct(TProgressThread& worker, const std::string& directory);
// Extracts the archives of the install tree into the installation directory and records
// them in uninst.inf, which is replaced whole only after the last archive.
bool ExtractComponentsFiles(TProgressThread& worker);
// Lowers the use counts of the worker's RemovalArchives and deletes the files of the
// archives nobody uses any more, except those another archive still in use lists too.
// False when uninst.inf cannot be read or saved. Does nothing for an unregistered run.
bool DelCompFiles(TProgressThread& worker);
// Empties the installation directory at uninstallation, all but the uninstall definition
// uninst.idf and the setup copy under EXE that it names (DeleteUninstallFiles removes those
// at the very end); always true.
bool DeleteInstallDirectory(TProgressThread& worker, const std::string& install_path);
// The last step of an uninstallation: what is left of the installation directory, uninst.idf
// last, then the directory. False when uninst.idf resists.
bool DeleteUninstallFiles(const std::string& install_path);

// Deletes a directory with everything in it, never following a symbolic link (the link
// itself is removed). True when the directory itself was removed.
bool DeleteDirectoryTree(const std::string& directory, bool show_errors);
// Deletes the files (not the subdirectories) of a directory; false at the first file that
// resists.
bool DeleteDirectoryFiles(const std::string& directory, bool show_errors);
// The extractor's destination for a directory: one trailing backslash removed, but a bare
// drive keeps it ("D:" -> "D:\").
std::string ExtractorDestDir(const std::string& path);

}  // namespace vlm
