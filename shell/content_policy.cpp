/*
 * Builds the policy as one string. script-src lists 'self', the admitted inline hash, the map
 * library and 'wasm-unsafe-eval', then one source per given hash in the given order. Every other
 * directive is fixed text.
 */
#include "shell/content_policy.h"

namespace tw::shell {

std::string contentSecurityPolicy(std::span<const std::string_view> scriptHashes) {
  std::string scriptSrc = "script-src 'self' ";
  scriptSrc += kAdmittedInlineScript;
  scriptSrc += ' ';
  scriptSrc += kMapLibraryScript;
  // WebKitGTK refuses to compile the front end's WebAssembly module without it.
  scriptSrc += " 'wasm-unsafe-eval'";
  // Each digest is wrapped as a quoted source, so "abc=" becomes 'sha256-abc='.
  for (std::string_view hash : scriptHashes) {
    scriptSrc += " 'sha256-";
    scriptSrc += hash;
    scriptSrc += '\'';
  }

  std::string policy;
  policy += "default-src 'self'; ";
  policy += "base-uri 'self'; ";
  policy += "object-src 'none'; ";
  policy += scriptSrc + "; ";
  policy += "style-src 'self' 'unsafe-inline' " + std::string(kMapLibraryStylesheet) + "; ";
  // Page requests may reach the message channel's scheme and origin and any https URL.
  policy += "connect-src 'self' " + std::string(kMessageChannelScheme) + " " + std::string(kMessageChannelOrigin) +
            " https:; ";
  policy += "img-src 'self' data: blob: https:; ";
  policy += "font-src 'self' data:; ";
  policy += "frame-src 'self' blob:; ";
  policy += "worker-src 'self' blob:";
  return policy;
}

}  // namespace tw::shell
