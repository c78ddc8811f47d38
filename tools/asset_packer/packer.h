// Build-time packer: turns the front end's dist directory into the asset table the shell embeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tallywise::packer {

using Bytes = std::vector<std::uint8_t>;

// A failure the build must stop on; the message is printed as is, so it names the asset.
struct PackError {
  std::string message;
};

struct PackedAsset {
  std::string key;           // path below the origin, with a leading slash
  std::string sourceSha256;  // hex digest of the uncompressed bytes; lets a rebuild reuse work
  std::size_t size = 0;      // uncompressed size
  Bytes compressed;          // Brotli stream
  std::string scriptHash;    // base64 SHA-256 for scripts, empty otherwise
};

// Compressed bytes of an earlier run, keyed by asset key, trusted only after verification.
using PackCache = std::map<std::string, PackedAsset, std::less<>>;

template <class T>
using PackResult = std::variant<T, PackError>;

[[nodiscard]] Bytes brotliCompress(const Bytes& input);

// Proves that `compressed` decodes to exactly `original`; names the asset in the error.
[[nodiscard]] std::optional<PackError> verifyRoundtrip(std::string_view key, const Bytes& compressed,
                                                       const Bytes& original);

[[nodiscard]] std::string sha256Hex(const Bytes& data);
[[nodiscard]] std::string sha256Base64(const Bytes& data);

[[nodiscard]] bool isScriptKey(std::string_view key);

// Reads every file below `dist` (sorted by key) and compresses it, reusing verified entries of
// `cache` whose source is unchanged. Fails on a missing entry page, an unreadable file or a
// compressed stream that does not decode back to its source.
[[nodiscard]] PackResult<std::vector<PackedAsset>> packDirectory(const std::filesystem::path& dist,
                                                                 const PackCache& cache);

// The three generated files: the table source, the blob and the assembler stub embedding it.
struct GeneratedFiles {
  std::string tableSource;
  Bytes blob;
  std::string blobAssembly;
  std::string manifest;
};

[[nodiscard]] GeneratedFiles generate(const std::vector<PackedAsset>& assets, const std::filesystem::path& blobPath);

// Rebuilds the cache from an earlier run's manifest and blob; anything unreadable is dropped.
[[nodiscard]] PackCache loadCache(const std::string& manifest, const Bytes& blob);

}  // namespace tallywise::packer
