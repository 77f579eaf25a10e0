// Reading the subsystem sections of a definition file: keys, numbers and reverse
// dependencies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

class TIDFSection;
class TIDFTextFile;

// 0 when the key is absent or its value empty; otherwise the value converted (a value that
// is not an integer raises EConvertError).
int32_t ReadInteger(const TIDFSection& section, std::string_view key);
// The value, or empty when the key is absent.
std::string ReadString(const TIDFSection& section, std::string_view key);

// The value of the first "SubSystems" entry named exactly `name` (letter case included)
// whose value is an integer; 0 when there is none.
int32_t NumberOfSection(const TIDFSection& subsystems, std::string_view name);

// The numbers (as written in "SubSystems") of the subsystems whose "Depend" names `number`,
// joined by ",". A "Depend" element that is not an integer shows the invalid-depend box and
// the scan goes on; a "SubSystems" value that is not an integer raises EConvertError.
std::string DependentsOf(const TIDFSection& subsystems, const TIDFTextFile& file,
                         int32_t number);

// The section names of the subsystems whose "Parent" chain runs into a loop instead of
// reaching a top-level subsystem. Such subsystems can never be loaded.
std::vector<std::string> SubsystemsWithLoopingParents(const TIDFSection& subsystems,
                                                      const TIDFTextFile& file);

}  // namespace vlm
