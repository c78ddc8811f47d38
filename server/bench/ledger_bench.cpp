// The ledger endpoints with a synthetic ledger of 100,000 transactions on loopback: its size as
// generated and as the server stores it, how far gzip shrinks it (and how long that takes), and
// the median times of PUT and GET /api/ledger, plain and gzip-compressed, against an in-process
// server with SQLite (or PostgreSQL with --postgres, using the test cluster's connection file):
//   server_ledger_bench [--postgres] [--transactions N] [--runs N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ledger_generator/ledger_generator.h"
#include "lib/protocol/ledger.h"
#include "server/src/http/content_coding.h"
#include "server/tests/support/test_server.h"

using namespace tw::server::testing;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

template <class F>
double timed(F&& work) {
  auto start = Clock::now();
  work();
  return msSince(start);
}

// The process's resident memory, in MB: now, and at its peak since resetPeak().
double residentMb(const char* field = "VmRSS:") {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  double mb = 0;
  if (!status) return mb;
  char line[256];
  while (std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, field, std::strlen(field)) == 0) mb = std::atof(line + std::strlen(field)) / 1024;
  }
  std::fclose(status);
  return mb;
}
double peakMb() { return residentMb("VmHWM:"); }
void resetPeak() {
  if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", refs);
    std::fclose(refs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool postgres = false;
  std::uint64_t transactions = 100'000;
  int runs = 7;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--postgres") == 0) postgres = true;
    if (std::strcmp(argv[i], "--transactions") == 0 && i + 1 < argc)
      transactions = std::strtoull(argv[++i], nullptr, 10);
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
  }
  TestServerOptions options;
  options.store = postgres ? StoreKind::Postgres : StoreKind::Sqlite;
  options.configure = [](tw::server::api::AppConfig& c) { c.verificationRequired = false; };
  TestServer server(options);
  SignedIn user = registerVerified(server, "ledger-bench@example.com", "bench password");
  const Headers json = {{"Authorization", "Bearer " + user.access}, {"Content-Type", "application/json"}};
  Headers gzipBody = json;
  gzipBody.emplace_back("Content-Encoding", "gzip");
  Headers acceptGzip = {{"Authorization", "Bearer " + user.access}, {"Accept-Encoding", "gzip"}};
  HttpClient c = server.client();

  const std::string generated = tw::ledgergen::generateLedgerText({transactions, 1});
  std::printf("ledger endpoints, %s, loopback, %llu transactions, median of %d runs\n",
              postgres ? "PostgreSQL" : "SQLite", static_cast<unsigned long long>(transactions), runs);
  std::printf("  generated ledger           %10zu bytes\n", generated.size());
  for (int level : {1, tw::server::http::kAnswerGzipLevel, 6}) {
    std::string packed;
    double ms = timed([&] { packed = tw::server::http::gzip(generated, level); });
    std::printf("  gzip level %d               %10zu bytes  (%.1fx smaller, %.0f ms to compress)\n", level,
                packed.size(), static_cast<double>(generated.size()) / static_cast<double>(packed.size()), ms);
  }

  double revision = 0;
  auto put = [&](const std::string& body, const Headers& headers) {
    auto r = c.request("PUT", "/api/ledger", body, headers);
    if (r.status != 200) std::fprintf(stderr, "PUT failed: %d %.200s\n", r.status, r.body.c_str());
    revision = r.json()["revision"].get<double>();
  };
  std::vector<double> putPlain, putGzip, getPlain, getGzip, getKept, getUnchanged, putPeakMb;
  std::size_t stored = 0, answerGzip = 0;
  for (int i = 0; i < runs; ++i) {
    std::string body = tw::protocol::PutLedgerRequest{generated, revision}.encode();
    // What the write takes beyond what is resident before it: the server's side of it, and the
    // few bytes of its answer.
    const double before = residentMb();
    resetPeak();
    putPlain.push_back(timed([&] { put(body, json); }));
    putPeakMb.push_back(peakMb() - before);
    // The client compresses before it sends; only the upload and the server's work are timed.
    std::string packed = tw::server::http::gzip(tw::protocol::PutLedgerRequest{generated, revision}.encode());
    putGzip.push_back(timed([&] { put(packed, gzipBody); }));
    getPlain.push_back(timed([&] { stored = c.get("/api/ledger", {json[0]}).body.size(); }));
    std::string etag;
    getGzip.push_back(timed([&] {
      auto r = c.get("/api/ledger", acceptGzip);
      answerGzip = r.body.size();
      etag = r.header("ETag");
    }));
    getKept.push_back(timed([&] { c.get("/api/ledger", acceptGzip); }));
    Headers conditional = acceptGzip;
    conditional.emplace_back("If-None-Match", etag);
    getUnchanged.push_back(timed([&] {
      if (c.get("/api/ledger", conditional).status != 304) std::fprintf(stderr, "the unchanged read was not 304\n");
    }));
  }
  std::printf("  GET answer, plain          %10zu bytes\n", stored);
  std::printf("  GET answer, gzip           %10zu bytes  (%.1fx smaller)\n", answerGzip,
              static_cast<double>(stored) / static_cast<double>(std::max<std::size_t>(answerGzip, 1)));
  std::printf("  PUT /api/ledger, plain     %10.0f ms\n", median(putPlain));
  std::printf("  PUT /api/ledger, gzip      %10.0f ms\n", median(putGzip));
  std::printf("  GET /api/ledger, plain     %10.0f ms\n", median(getPlain));
  std::printf("  GET /api/ledger, gzip      %10.0f ms  (compressed and kept)\n", median(getGzip));
  std::printf("  GET again, gzip            %10.1f ms  (the kept answer)\n", median(getKept));
  std::printf("  GET unchanged (304)        %10.1f ms\n", median(getUnchanged));
  std::printf("  PUT peak memory            %10.0f MB  (%.1fx the %.0f MB body)\n", median(putPeakMb),
              median(putPeakMb) / (static_cast<double>(generated.size()) / (1 << 20)),
              static_cast<double>(generated.size()) / (1 << 20));
  return 0;
}
