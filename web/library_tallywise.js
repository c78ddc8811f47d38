// Imports of the WebAssembly module. Each forwards to the page's host (runtime.js) with the
// heap views of this very moment: views go stale when memory grows.
mergeInto(LibraryManager.library, {
  $twString__deps: ['malloc'],
  $twString: function (text) {
    const bytes = new TextEncoder().encode(text);
    const ptr = _malloc(bytes.length + 4);
    HEAPU32[ptr >> 2] = bytes.length;
    HEAPU8.set(bytes, ptr + 4);
    return ptr;
  },
  $twRead: function (ptr, len) {
    return new TextDecoder().decode(HEAPU8.subarray(ptr, ptr + len));
  },

  tw_host_now: function () { return Date.now(); },
  tw_host_set_timeout: function (id, ms) { TallywiseHost.setTimeout(id, ms); },
  tw_host_clear_timeout: function (id) { TallywiseHost.clearTimeout(id); },
  tw_host_post: function () { TallywiseHost.post(); },
  tw_host_apply_patches: function (ptr, len) { TallywiseHost.applyPatches(HEAPU8, HEAPU32, ptr, len); },
  tw_host_viewport_width: function () { return window.innerWidth; },
  tw_host_viewport_height: function () { return window.innerHeight; },

  tw_host_location__deps: ['$twString'],
  tw_host_location: function () { return twString(location.pathname + location.search); },
  tw_host_push_location__deps: ['$twRead'],
  tw_host_push_location: function (ptr, len) { history.pushState(null, '', twRead(ptr, len)); },
  tw_host_replace_location__deps: ['$twRead'],
  tw_host_replace_location: function (ptr, len) { history.replaceState(null, '', twRead(ptr, len)); },

  tw_host_history_back: function () { history.back(); },

  tw_host_storage_get__deps: ['$twString', '$twRead'],
  tw_host_storage_get: function (ptr, len) {
    try {
      const value = localStorage.getItem(twRead(ptr, len));
      return value === null ? 0 : twString(value);
    } catch (e) {
      return 0;
    }
  },
  tw_host_storage_set__deps: ['$twRead'],
  tw_host_storage_set: function (kp, kl, vp, vl) {
    try {
      localStorage.setItem(twRead(kp, kl), twRead(vp, vl));
      return 1;
    } catch (e) {
      return 0;
    }
  },
  tw_host_storage_remove__deps: ['$twRead'],
  tw_host_storage_remove: function (ptr, len) {
    try { localStorage.removeItem(twRead(ptr, len)); } catch (e) { /* nothing stored to remove */ }
  },
  tw_host_storage_keys__deps: ['$twString'],
  tw_host_storage_keys: function () {
    const keys = [];
    try { for (let i = 0; i < localStorage.length; i++) keys.push(localStorage.key(i)); } catch (e) { /* none */ }
    return twString(keys.join('\n'));
  },

  tw_host_in_shell: function () { return window.TallywiseNative && window.TallywiseNative.inShell ? 1 : 0; },
  tw_host_online: function () { return navigator.onLine === false ? 0 : 1; },
  tw_host_visible: function () { return document.hidden ? 0 : 1; },
  tw_host_prefers_dark: function () { return TallywiseHost.prefersDark() ? 1 : 0; },
  tw_host_languages__deps: ['$twString'],
  tw_host_languages: function () { return twString((navigator.languages || [navigator.language || 'en']).join('\n')); },
  tw_host_user_agent__deps: ['$twString'],
  tw_host_user_agent: function () { return twString(navigator.userAgent || ''); },
  tw_host_random: function (ptr, len) { crypto.getRandomValues(HEAPU8.subarray(ptr, ptr + len)); },
  tw_host_invoke__deps: ['$twRead'],
  // The payload (a request's body) is copied out at once as bytes: it never becomes text.
  tw_host_invoke: function (callId, ptr, len, payloadPtr, payloadLen) {
    TallywiseHost.invoke(callId, twRead(ptr, len), payloadLen ? HEAPU8.slice(payloadPtr, payloadPtr + payloadLen) : null);
  },
  // Key and IV are copied out at once. The data, megabytes for a ledger cache, is not: the module
  // keeps it until the answer (WebPlatform's CipherCall), and the host reads it from the heap of
  // the moment Web Crypto takes its own copy, since memory may have grown by then.
  tw_host_aes_256_cbc: function (callId, encrypt, keyPtr, ivPtr, dataPtr, len) {
    TallywiseHost.aes256Cbc(callId, encrypt !== 0, HEAPU8.slice(keyPtr, keyPtr + 32), HEAPU8.slice(ivPtr, ivPtr + 16),
      dataPtr, len);
  },
  // Web Crypto has no MD5; the page ships spark-md5 for it (see cmake/PackageDist.cmake).
  tw_host_md5: function (ptr, len, out) {
    if (typeof SparkMD5 === 'undefined') return 0;
    const digest = SparkMD5.ArrayBuffer.hash(HEAPU8.slice(ptr, ptr + len).buffer, true);
    for (let i = 0; i < 16; i++) HEAPU8[out + i] = digest.charCodeAt(i);
    return 1;
  },
  tw_host_log__deps: ['$twRead'],
  tw_host_log: function (level, ptr, len) { TallywiseHost.log(level, twRead(ptr, len)); },
});
