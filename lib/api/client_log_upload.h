#pragma once
// The client-log queue's way to the server: POST /client/logs with the device headers and, when
// a session is held, its access token. The answer is not examined.
#include "lib/api/api_client.h"
#include "lib/protocol/client_logs.h"

namespace tw::api {

Task<void> sendClientLogs(ApiClient& api, protocol::ClientLogsRequest batch);

}  // namespace tw::api
