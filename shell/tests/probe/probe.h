// Test build only: drives the real window and page and reports what they show, one
// `probe.<name>=<value>` line each on standard output, then quits the application.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tw::shell {
class MainWindow;
}

namespace tw::shell::probe {

struct ProbeOptions {
  std::string path = "/";        // route path to load on the application origin
  std::string waitForText;       // wait until the page's root shows this text
  std::string screenshotPrefix;  // <prefix>-page.png and <prefix>-window.png
  bool checkPolicy = false;      // inject an inline script that the policy must refuse
  bool checkWindow = false;      // report the window's sizes and menu and try to shrink it
  // The native services from the page: the script (tests/probe/native_checks.js) runs with
  // `apiBase`, `tlsBase` and `nativeMode`; `nativeJs` (web/native.js) is loaded first when the page has
  // no window.TallywiseNative of its own (the fixture front end). Dialogs that appear meanwhile
  // are answered in turn with `dialogAnswers`: a button label, or "<escape>".
  std::string nativeChecks;
  std::string nativeJs;
  std::string apiBase;
  std::string tlsBase;  // a second base the bridge may reach, served over HTTPS
  std::string nativeMode = "all";
  std::vector<std::string> dialogAnswers;
  // Local storage across runs: `localStorageSet` ("key=value") is written, `localStorageGet`
  // read back and reported. `xdgStorage` keeps the page's storage where the shipped shell keeps
  // it (the XDG directories) instead of in a throw-away directory.
  std::string localStorageSet;
  std::string localStorageGet;
  bool xdgStorage = false;
  // Changes the desktop's light or dark preference while the page is open and reports what the
  // page's prefers-color-scheme saw: "portal" through tallywise-fake-portal on the session bus,
  // "gnome" through GNOME's settings (run with GSETTINGS_BACKEND=memory and no portal).
  std::string flipAppearance;
  // A second launch of the shipped shell with `secondLaunch` (its path, then its arguments) while
  // the probe's window is open; the probe reports the page's address once it is
  // `expectLocation` (or what it was when waiting ran out) and the second process's exit status.
  std::vector<std::string> secondLaunch;
  std::string expectLocation;
  // Acts in the page as a user would, once it is ready: `pageScript` (a file) is the body of an
  // async function; its answer is reported, then the probe waits until the page shows
  // `thenWaitFor` and reports the address and another pair of screenshots (<prefix>-after-...).
  std::string pageScript;
  std::string thenWaitFor;
};

class Probe {
 public:
  explicit Probe(ProbeOptions options);
  ~Probe();
  void attach(MainWindow& window);
  // False when the page never became ready or a step failed outright.
  [[nodiscard]] bool succeeded() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tw::shell::probe
