#include "lib/api/client_log_upload.h"

#include "lib/protocol/endpoints.h"

namespace tw::api {

Task<void> sendClientLogs(ApiClient& api, protocol::ClientLogsRequest batch) {
  // Straight to the bridge rather than through call(): the token goes along whenever one is held,
  // and a refused one is not worth a refresh for a log.
  const auto& endpoint = protocol::endpoints::clientLogs;
  FetchOptions options;
  options.method = std::string(endpoint.method);
  options.headers = api.clientHeaders();
  options.headers.set("Content-Type", "application/json");
  if (const auto& token = api.accessToken()) options.headers.set("Authorization", "Bearer " + *token);
  options.body = protocol::encode(batch);
  std::string path(endpoint.path);
  auto answer = co_await api.fetchApi(std::move(path), std::move(options));
  if (answer) answer.value().discard();
}

}  // namespace tw::api
