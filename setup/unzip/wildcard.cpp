// The reader's masks.
//
// Rules: a mask and a name are compared without regard to case (a-z); a mask of exactly
// "*" matches everything; "*" matches any run of characters and "?" any one; characters in
// angle brackets form a set, where "a-z" is a range and a leading "!" or "^" negates it;
// "*" directly followed by a set matches a run of characters from that set; a malformed
// set (no closing bracket) never matches; every other character matches itself.
#include <cctype>

#include "setup/unzip/zip_format.h"

namespace vlm::unzip {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Parses the set starting at mask[i] == '<'. Sets `end` past its '>' and returns whether
// `c` is in it; false for a malformed set (then `end` is npos).
bool InSet(std::string_view mask, size_t i, char c, size_t* end) {
  size_t j = i + 1;
  bool negate = false;
  if (j < mask.size() && (mask[j] == '!' || mask[j] == '^')) {
    negate = true;
    ++j;
  }
  bool found = false;
  bool any = false;
  for (; j < mask.size() && mask[j] != '>'; ++j) {
    any = true;
    const char lo = Lower(mask[j]);
    if (j + 2 < mask.size() && mask[j + 1] == '-' && mask[j + 2] != '>') {
      const char hi = Lower(mask[j + 2]);
      if (static_cast<unsigned char>(c) >= static_cast<unsigned char>(lo) &&
          static_cast<unsigned char>(c) <= static_cast<unsigned char>(hi)) {
        found = true;
      }
      j += 2;
    } else if (c == lo) {
      found = true;
    }
  }
  if (j >= mask.size() || !any) {
    *end = std::string_view::npos;
    return false;
  }
  *end = j + 1;
  return found != negate;
}

bool Match(std::string_view mask, size_t m, std::string_view name, size_t n) {
  while (m < mask.size()) {
    const char mc = mask[m];
    if (mc == '*') {
      if (m + 1 < mask.size() && mask[m + 1] == '<') {
        // A run of characters from the set, shortest first.
        size_t end = 0;
        InSet(mask, m + 1, 'a', &end);
        if (end == std::string_view::npos) return false;
        for (size_t k = n;; ++k) {
          if (Match(mask, end, name, k)) return true;
          size_t e2 = 0;
          if (k >= name.size() || !InSet(mask, m + 1, Lower(name[k]), &e2)) return false;
        }
      }
      for (size_t k = n; k <= name.size(); ++k) {
        if (Match(mask, m + 1, name, k)) return true;
      }
      return false;
    }
    if (n >= name.size()) return false;
    const char nc = Lower(name[n]);
    if (mc == '?') {
      ++m;
      ++n;
    } else if (mc == '<') {
      size_t end = 0;
      if (!InSet(mask, m, nc, &end)) return false;
      m = end;
      ++n;
    } else {
      if (Lower(mc) != nc) return false;
      ++m;
      ++n;
    }
  }
  return n == name.size();
}

}  // namespace

bool MatchesMask(std::string_view mask, std::string_view name) {
  if (mask == "*") return true;
  return Match(mask, 0, name, 0);
}

}  // namespace vlm::unzip
