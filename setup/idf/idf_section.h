// One named section of a definition file: an ordered list of parameters.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "setup/idf/idf_param.h"

namespace vlm {

class TIDFSection {
 public:
  explicit TIDFSection(std::string name = {}, bool is_tree = false)
      : Name(std::move(name)), IsTree(is_tree) {}
  virtual ~TIDFSection();
  TIDFSection(const TIDFSection&) = delete;
  TIDFSection& operator=(const TIDFSection&) = delete;

  std::string Name;
  bool IsTree = false;  // written with "]-tree": its parameters carry types

  int ParamCount() const { return static_cast<int>(params_.size()); }
  // None when the index is outside the list.
  TIDFParam* ParamAt(int index) const;
  // The first parameter whose name matches with a-z compared without case; none otherwise.
  TIDFParam* FindParam(std::string_view name) const;
  TIDFParam* AddParam(const std::string& name);
  // Inserts at 0 .. ParamCount; none (and nothing inserted) for any other position.
  TIDFParam* InsertParam(const std::string& name, int position);
  void DeleteParam(int index);
  void ClearParams();

 private:
  std::vector<std::unique_ptr<TIDFParam>> params_;
};

}  // namespace vlm
