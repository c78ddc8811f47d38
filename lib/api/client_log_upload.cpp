#include "lib/api/client_log_upload.h"

#include "lib/protocol/paths.h"

namespace tw::api {

Task<void> sendClientLogs(ApiClient& api, protocol::ClientLogsRequest batch) {
  FetchOptions options;
  options.method = "POST";
  options.headers = api.clientHeaders();
  options.headers.set("Content-Type", "application/json");
  if (const auto& token = api.accessToken()) options.headers.set("Authorization", "Bearer " + *token);
  options.body = protocol::encode(batch);
  auto answer = co_await api.fetchApi(std::string(protocol::paths::kClientLogs), std::move(options));
  if (answer) answer.value().discard();
}

}  // namespace tw::api
