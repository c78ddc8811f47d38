#include "lib/auth/local_demo.h"

#include <array>
#include <cstdint>

#include "lib/logging/log.h"
#include "lib/storage/storage_keys.h"

namespace tw::auth {

namespace {

// RFC 4122 version 4: random apart from the version and variant bits.
std::string randomUuid(Environment& environment) {
  std::array<std::uint8_t, 16> bytes{};
  environment.randomBytes(bytes);
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace

std::string localDemoUidForDevice(Platform& platform) {
  if (auto stored = platform.storageGet(keys::kLocalDemoDeviceId); stored && !stored->empty())
    return std::string(kLocalDemoUidPrefix) + *stored;
  const std::string id = randomUuid(platform);
  // Unstored, the id still serves this run; the next demo start would make another device.
  if (auto written = platform.storageSet(keys::kLocalDemoDeviceId, id); !written)
    logWarn(platform, "auth.localDemoDeviceId", "could not store the demo device id:", written.error().message);
  return std::string(kLocalDemoUidPrefix) + id;
}

SessionUser buildLocalDemoUser(std::string uid) {
  return {std::move(uid), std::string(kLocalDemoEmail), std::nullopt, true};
}

bool isLocalDemoUid(std::string_view uid) { return uid.starts_with(kLocalDemoUidPrefix); }

bool isLocalDemoUser(const SessionUser& user) { return user.isLocalDemo.value_or(false) || isLocalDemoUid(user.uid); }

bool isLocalDemoUser(const std::optional<SessionUser>& user) { return user && isLocalDemoUser(*user); }

Result<void> activateLocalDemoSession(Storage& storage, const std::string& uid) {
  if (!isLocalDemoUid(uid)) return Error("activateLocalDemoSession: invalid uid");
  return storage.storageSet(keys::kLocalDemoSessionUid, uid);
}

std::optional<std::string> storedLocalDemoUid(Storage& storage) {
  auto stored = storage.storageGet(keys::kLocalDemoSessionUid);
  if (!stored || !isLocalDemoUid(*stored)) return std::nullopt;
  return stored;
}

void clearLocalDemoSession(Storage& storage) { storage.storageRemove(keys::kLocalDemoSessionUid); }

}  // namespace tw::auth
