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
// An interrupted change may have raised or lowered an archive's use count in uninst.inf
// and died before the record of subsystems followed: the counts are set again to the
// number of recorded subsystems that name each archive. False when uninst.inf or the
// definition cannot be read, or the file cannot be saved.
bool ReconcileUsesCounts(TProgressThread& worker);
// Lowers the use counts of the worker's RemovalArchives and deletes the files of the
// archives nobody uses any more, except those another archive still in use lists too.
// False when uninst.inf cannot be read or saved. Does nothing for an unregistered run.
bool DelCompFiles(TProgressThread& worker);
// Empties the installation directory at uninstallation, all but the uninstall definition
// uninst.idf and the setup copy under EXE that it names (DeleteUninstallFiles removes those
// at the very end). With `all_ours` (an installation interrupted, or rolled back, in the
// directory it made afresh) every file goes; otherwise the files uninst.inf lists and
// setup's own state files go, uninst.inf last, and every other file is the user's: it stays
// with the folders that hold it, and the log lists it. False when a file that should go
// stays (it is reported once, and the rest goes on).
bool DeleteInstallDirectory(TProgressThread& worker, const std::string& install_path,
                            bool all_ours);
// The same without a worker (no progress, no cancel).
bool RemoveInstallationFiles(const std::string& install_path, bool all_ours);
// The last step of an uninstallation: the setup copy (where it can delete itself), uninst.idf
// last, then the directories left empty, the installation directory too unless it holds
// the user's files. False when uninst.idf resists.
bool DeleteUninstallFiles(const std::string& install_path);

// Deletes a directory with everything in it, never following a symbolic link (the link
// itself is removed). True when the directory itself was removed.
bool DeleteDirectoryTree(const std::string& directory, bool show_errors);
// Deletes the files (not the subdirectories) of a directory. A file that stays after its
// deletion is reported once (logged; a box when `show_errors`) and passed over; false when
// one stayed.
bool DeleteDirectoryFiles(const std::string& directory, bool show_errors);
// The extractor's destination for a directory: one trailing backslash removed, but a bare
// drive keeps it ("D:" -> "D:\").
std::string ExtractorDestDir(const std::string& path);

}  // namespace vlm
