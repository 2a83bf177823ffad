#pragma once
// What a recording run keeps in the settings file: the path of a run that is
// not finished yet, so that the next start can offer to finish it, and the
// choice to skip the finished prompt from now on.
#include <string>

namespace korv {

class RunStore {
 public:
  virtual ~RunStore() = default;
  // Sets the unfinished run to `path` (empty: none). A settings file that
  // exists but cannot be read is left alone. False when it was not written.
  virtual bool RememberUnfinishedRun(const std::wstring& path) = 0;
  // The unfinished run's path; empty when there is none.
  virtual std::wstring UnfinishedRunPath() = 0;
  // Stores that the finished prompt is not shown again.
  virtual bool StoreSkipFinishedPrompt() = 0;
  // The temporary file of a settings save killed before its replace: put in
  // place when it was written whole, otherwise removed.
  virtual void RemoveLeftoverTemporary() = 0;
};

}  // namespace korv
