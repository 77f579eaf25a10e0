// What the wizard's logic asks of the front end that shows it: the few things a plain field
// cannot carry (a modal dialog, a focus change, the shell, the end of the message loop).
//
// A view copies the wizard's fields into its widgets after every handler it calls and
// whenever Changed() tells it that the logic moved on its own (the worker's end, the start
// in continuation mode). Every call runs on the window thread.
#pragma once

#include <string>

namespace vlm {

class TWizardHost {
 public:
  virtual ~TWizardHost() = default;

  // The wizard's visibility or fields changed outside a handler the view called.
  virtual void Changed() {}
  // The directory dialog, modal. `directory` comes in empty; on OK it holds the chosen
  // directory and the result is true. The dialog may change the working directory; the
  // wizard restores it.
  virtual bool ShowDirSelectDlg(std::string& directory) { return false; }
  // The class library's error dialog (one text in every language, OK only, nothing logged).
  virtual void ShowErrorDialog(const std::string& text) {}
  // Gives the keyboard focus back to the destination box.
  virtual void FocusEditSelDir() {}
  // Asks the shell to open a web address; false when nothing could open it.
  virtual bool OpenUrl(const std::string& url) { return false; }
  // Closing the background window ends the message loop and with it the run.
  virtual void CloseBackground() = 0;
};

}  // namespace vlm
