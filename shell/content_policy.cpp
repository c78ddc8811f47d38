#include "shell/content_policy.h"

namespace tw::shell {

std::string content_security_policy(std::span<const std::string_view> script_hashes) {
  std::string script_src = "script-src 'self' ";
  script_src += kAdmittedInlineScript;
  script_src += ' ';
  script_src += kMapLibraryScript;
  // WebKitGTK refuses to compile the front end's WebAssembly module without it.
  script_src += " 'wasm-unsafe-eval'";
  for (std::string_view hash : script_hashes) {
    script_src += " 'sha256-";
    script_src += hash;
    script_src += '\'';
  }

  std::string policy;
  policy += "default-src 'self'; ";
  policy += "base-uri 'self'; ";
  policy += "object-src 'none'; ";
  policy += script_src + "; ";
  policy += "style-src 'self' 'unsafe-inline' " + std::string(kMapLibraryStylesheet) + "; ";
  policy += "connect-src 'self' " + std::string(kMessageChannelScheme) + " " + std::string(kMessageChannelOrigin) +
            " https:; ";
  policy += "img-src 'self' data: blob: https:; ";
  policy += "font-src 'self' data:; ";
  policy += "frame-src 'self' blob:; ";
  policy += "worker-src 'self' blob:";
  return policy;
}

}  // namespace tw::shell
