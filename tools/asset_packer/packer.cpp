#include "packer.h"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace tallywise::packer {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEntryKey = "/index.html";

std::string toHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xf]);
  }
  return out;
}

std::optional<std::string> fromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

std::array<unsigned char, SHA256_DIGEST_LENGTH> sha256(const Bytes& data) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  EVP_Digest(data.data(), data.size(), digest.data(), nullptr, EVP_sha256(), nullptr);
  return digest;
}

PackResult<Bytes> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return PackError{"cannot read " + path.string()};
  Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return PackError{"cannot read " + path.string()};
  return data;
}

// Octal escapes are never greedy past three digits, unlike \x, so any byte is safe to emit.
std::string cxxStringLiteral(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c >= 0x20 && c < 0x7f && c != '?') {  // '?' avoids trigraph-looking sequences
      out.push_back(static_cast<char>(c));
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace

Bytes brotliCompress(const Bytes& input) {
  Bytes out(BrotliEncoderMaxCompressedSize(input.size()) + 16);
  std::size_t outSize = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(), input.data(),
                             &outSize, out.data())) {
    return {};  // an empty stream never verifies, so the caller reports the asset
  }
  out.resize(outSize);
  return out;
}

std::optional<PackError> verifyRoundtrip(std::string_view key, const Bytes& compressed, const Bytes& original) {
  // One spare byte so that a stream decoding to more than the original is caught too.
  Bytes decoded(original.size() + 1);
  std::size_t decodedSize = decoded.size();
  auto status = BrotliDecoderDecompress(compressed.size(), compressed.data(), &decodedSize, decoded.data());
  if (status != BROTLI_DECODER_RESULT_SUCCESS) {
    return PackError{"corrupt compressed data for asset " + std::string(key) + ": the Brotli stream does not decode"};
  }
  if (decodedSize != original.size() || !std::equal(original.begin(), original.end(), decoded.begin())) {
    return PackError{"corrupt compressed data for asset " + std::string(key) +
                     ": the Brotli stream decodes to different bytes"};
  }
  return std::nullopt;
}

std::string sha256Hex(const Bytes& data) {
  auto digest = sha256(data);
  return toHex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string sha256Base64(const Bytes& data) {
  auto digest = sha256(data);
  unsigned char b64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  int n = EVP_EncodeBlock(b64, digest.data(), static_cast<int>(digest.size()));
  return std::string(reinterpret_cast<const char*>(b64), static_cast<std::size_t>(n));
}

bool isScriptKey(std::string_view key) { return key.size() > 3 && key.ends_with(".js"); }

PackResult<std::vector<PackedAsset>> packDirectory(const fs::path& dist, const PackCache& cache) {
  std::error_code ec;
  if (!fs::is_directory(dist, ec)) {
    return PackError{"the front-end build " + dist.string() + " is not a directory"};
  }

  std::vector<std::pair<std::string, fs::path>> files;
  for (fs::recursive_directory_iterator it(dist, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) continue;
    // Lexically: a linked file is known by where it sits in the build, not by where it points.
    auto relative = it->path().lexically_relative(dist).generic_string();
    // The copies the build compresses in advance for the server; the shell packs its own.
    if (relative.ends_with(".br") || relative.ends_with(".gz")) continue;
    if (!it->is_regular_file(ec)) {
      return PackError{"asset /" + relative +
                       " is not a regular file (a dangling link or a device): " + it->path().string()};
    }
    files.emplace_back("/" + relative, it->path());
  }
  if (ec) return PackError{"cannot list the front-end build " + dist.string() + ": " + ec.message()};
  std::sort(files.begin(), files.end());

  bool hasEntry = std::any_of(files.begin(), files.end(), [](auto& f) { return f.first == kEntryKey; });
  if (!hasEntry) {
    return PackError{"the front-end build " + dist.string() +
                     " has no index.html: the shell cannot start without its entry page"};
  }

  std::vector<PackedAsset> assets;
  assets.reserve(files.size());
  for (auto& [key, path] : files) {
    auto content = readFile(path);
    if (auto* err = std::get_if<PackError>(&content)) return *err;
    const Bytes& original = std::get<Bytes>(content);

    PackedAsset asset;
    asset.key = key;
    asset.size = original.size();
    asset.sourceSha256 = sha256Hex(original);
    asset.scriptHash = isScriptKey(key) ? sha256Base64(original) : std::string();

    auto cached = cache.find(key);
    bool reused = false;
    if (cached != cache.end() && cached->second.sourceSha256 == asset.sourceSha256 &&
        cached->second.size == asset.size && !verifyRoundtrip(key, cached->second.compressed, original)) {
      asset.compressed = cached->second.compressed;
      reused = true;
    }
    if (!reused) {
      asset.compressed = brotliCompress(original);
      if (auto err = verifyRoundtrip(key, asset.compressed, original)) return *err;
    }
    assets.push_back(std::move(asset));
  }
  return assets;
}

GeneratedFiles generate(const std::vector<PackedAsset>& assets, const fs::path& blobPath) {
  GeneratedFiles out;
  std::ostringstream table;
  std::ostringstream manifest;
  table << "// Generated by asset_packer from the front-end build. Do not edit.\n"
        << "#include \"shell/asset_table.h\"\n\n"
        << "extern \"C\" const unsigned char tallywise_asset_blob[];\n\n"
        << "namespace tw::shell {\n"
        << "namespace {\n"
        << "constexpr AssetEntry kEntries[] = {\n";
  for (const auto& asset : assets) {
    std::size_t offset = out.blob.size();
    out.blob.insert(out.blob.end(), asset.compressed.begin(), asset.compressed.end());
    table << "    {" << cxxStringLiteral(asset.key) << ", " << offset << "u, " << asset.compressed.size() << "u, "
          << asset.size << "u, " << cxxStringLiteral(asset.scriptHash) << "},\n";
    manifest << toHex(asset.key) << ' ' << asset.sourceSha256 << ' ' << asset.size << ' ' << offset << ' '
             << asset.compressed.size() << '\n';
  }
  if (assets.empty()) table << "    {\"\", 0u, 0u, 0u, \"\"},\n";
  table << "};\n"
        << "}  // namespace\n\n"
        << "AssetTable embeddedAssetTable() {\n"
        << "  return AssetTable(std::span<const AssetEntry>(kEntries, " << assets.size()
        << "u), tallywise_asset_blob);\n"
        << "}\n\n"
        << "}  // namespace tw::shell\n";
  out.tableSource = table.str();
  out.manifest = manifest.str();

  std::ostringstream assembly;
  // The digest makes the source change with the blob, so no compiler cache can hand back an
  // object that embeds an older front end.
  assembly << "/* Generated by asset_packer. Do not edit. Blob sha256 " << sha256Hex(out.blob) << " */\n"
           << "    .section .rodata\n"
           << "    .global tallywise_asset_blob\n"
           << "    .type tallywise_asset_blob, @object\n"
           << "    .balign 16\n"
           << "tallywise_asset_blob:\n"
           << "    .incbin " << cxxStringLiteral(blobPath.string()) << "\n"
           << "    .byte 0\n"
           << "    .size tallywise_asset_blob, . - tallywise_asset_blob\n"
           << "    .section .note.GNU-stack,\"\",@progbits\n";
  out.blobAssembly = assembly.str();
  return out;
}

PackCache loadCache(const std::string& manifest, const Bytes& blob) {
  PackCache cache;
  std::istringstream lines(manifest);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string hexKey, digest;
    std::size_t size = 0, offset = 0, length = 0;
    if (!(fields >> hexKey >> digest >> size >> offset >> length)) continue;
    auto key = fromHex(hexKey);
    if (!key || offset > blob.size() || length > blob.size() - offset) continue;
    PackedAsset asset;
    asset.key = *key;
    asset.sourceSha256 = digest;
    asset.size = size;
    asset.compressed.assign(blob.begin() + static_cast<std::ptrdiff_t>(offset),
                            blob.begin() + static_cast<std::ptrdiff_t>(offset + length));
    cache.emplace(asset.key, std::move(asset));
  }
  return cache;
}

}  // namespace tallywise::packer
