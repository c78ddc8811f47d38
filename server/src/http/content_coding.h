#pragma once
// gzip for bodies both ways: requests a client compressed, answers for clients that accept it.
// A ledger is tens of megabytes of JSON that shrinks several times over, which is most of a
// synchronisation's time on a slow link.
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "lib/core/result.h"

namespace tw::server::http {

// Answers smaller than this are sent as they are: compressing them saves less than its headers.
inline constexpr std::size_t kMinGzipAnswerBytes = 1024;
// Moderate: a 30 MB ledger is compressed on every read, on a request thread. On such a ledger
// level 4 is about a fifth slower than level 1 and an eighth smaller; level 6 is two thirds
// slower for another eighth.
inline constexpr int kAnswerGzipLevel = 4;

enum class InflateError {
  TooLarge,  // the inflated body would pass the limit
  Broken,    // not a whole gzip stream
};

// Inflates a gzip body (one member or several, as gzip allows) into `out`. The limit is applied
// while inflating, and `out` never reserves more than `limit` bytes: a body of a few kilobytes
// that inflates to gigabytes costs no more memory than a body at the limit.
Result<void, InflateError> gunzip(std::string_view compressed, std::size_t limit, std::string& out);

std::string gzip(std::string_view plain, int level = kAnswerGzipLevel);

// Compressed copies of answers that are the same for every visitor (the web root's files), by
// their content: compressing megabytes of wasm for every request would let anyone make the server
// spend its processors for nothing. Safe to share between request threads.
class GzipCache {
 public:
  static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;
  std::string gzip(std::string_view plain);
  std::size_t entries() const;

 private:
  struct Key {
    std::size_t size;
    std::size_t hash;
    bool operator<(const Key& other) const { return size != other.size ? size < other.size : hash < other.hash; }
  };
  mutable std::mutex mutex_;
  std::map<Key, std::string> entries_;
  std::size_t bytes_ = 0;
};

// Whether an Accept-Encoding value admits `coding`: listed (gzip also as "x-gzip"), or "*" when
// the coding is not named, with a q-value above 0.
bool acceptsCoding(std::string_view acceptEncoding, std::string_view coding);
inline bool acceptsGzip(std::string_view acceptEncoding) { return acceptsCoding(acceptEncoding, "gzip"); }

}  // namespace tw::server::http
