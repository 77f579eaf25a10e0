// Sections: ordered parameters, duplicates kept, first match wins.
#include "setup/idf/idf_section.h"

#include "setup/startup/text.h"

namespace vlm {

// Keeps a section's parameters in order in a vector that owns each one through its own pointer. A
// TIDFParam pointer handed out therefore survives insertions and deletions of other parameters,
// and dies with its own.
TIDFSection::~TIDFSection() { ClearParams(); }

TIDFParam* TIDFSection::ParamAt(int index) const {
  if (index < 0 || index >= ParamCount()) return nullptr;
  return params_[index].get();
}

TIDFParam* TIDFSection::FindParam(std::string_view name) const {
  for (const auto& p : params_) {
    if (SameTextAZ(p->Name, name)) return p.get();
  }
  return nullptr;
}

TIDFParam* TIDFSection::AddParam(const std::string& name) {
  params_.push_back(std::make_unique<TIDFParam>(name));
  return params_.back().get();
}

TIDFParam* TIDFSection::InsertParam(const std::string& name, int position) {
  // A position equal to ParamCount is allowed and appends; in a list of 3, positions 0 to 3 work
  // and 4 gives none.
  if (position < 0 || position > ParamCount()) return nullptr;
  auto it = params_.insert(params_.begin() + position, std::make_unique<TIDFParam>(name));
  return it->get();
}

void TIDFSection::DeleteParam(int index) {
  if (index < 0 || index >= ParamCount()) return;
  params_.erase(params_.begin() + index);
}

void TIDFSection::ClearParams() {
  while (!params_.empty()) params_.pop_back();  // last first
}

}  // namespace vlm
