// Texts across the plug-in interface: libraries speak code page 1251, setup speaks UTF-8.
// Every text handed to a library or taken from one converts here.
#pragma once

#include <string>

namespace vlm {

// A text for a library, in code page 1251; a letter that code page cannot hold becomes '?'
// (names and messages: a library shows or logs them, it does not open them).
std::string ToPluginText(const std::string& utf8);

// A text a library gave (code page 1251; null is empty), as UTF-8.
std::string FromPluginText(const char* cp1251);

// The installation directory as a library can open it: in code page 1251 when that holds
// it, else its short (8.3) form where the file system has one that code page holds. False
// when neither exists: the libraries cannot be given the directory without losing letters.
bool PluginPath(const std::string& utf8, std::string* cp1251);

}  // namespace vlm
