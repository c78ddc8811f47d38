#pragma once
// Test support: an in-memory server for the ledger endpoints, answering through the fake host's
// scripted network as the real server does (revision check, the empty-wipe rule, import and
// clear), with knobs for the failures the sync code must survive.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/ledger_model/snapshot.h"
#include "lib/platform/fake_host.h"

namespace tw::testing {

class FakeLedgerServer {
 public:
  // Answers the ledger paths; other requests get 404.
  FakeHost::FakeAnswer answer(const HttpRequest& request);
  // Installs answer() as the host's whole network.
  void serve(FakeHost& host);

  ledger::LedgerSnapshot snapshot() const;
  void setSnapshot(const ledger::LedgerSnapshot& snapshot);  // as another device's write: revision + 1
  double revision = 0;
  std::string storedText = "{}";

  // The next this many PUTs answer 409 whatever their revision, each after bumping the revision
  // as a concurrent writer would.
  int forcedConflicts = 0;
  // Runs once before the next PUT is decided: another device's write slipping in.
  std::function<void()> beforeNextPut;
  // Every request fails in transport.
  bool unreachable = false;
  // Every request fails in transport after the server has applied it: the answer was lost.
  bool loseAnswers = false;

  struct Seen {
    std::string method;
    std::string path;
    std::optional<double> expectedRevision;
    std::optional<std::string> ifNoneMatch;
    bool notModified = false;  // answered 304
  };
  std::vector<Seen> seen;
  std::size_t count(const std::string& method) const;
};

}  // namespace tw::testing
