#pragma once
// The API bases live in the shared core (the shell's bridge allows the same ones); the front
// end names them here.
#include "lib/core/api_bases.h"

namespace tw::api {

using ::tw::ApiBases;
using ::tw::ipHostTwinUrl;
using ::tw::joinUrl;
using ::tw::makeApiBases;
using ::tw::normaliseBase;

}  // namespace tw::api
