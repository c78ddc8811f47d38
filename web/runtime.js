// The page side of the front end: applies the module's DOM patch buffers, forwards document
// events and page signals into the module, and runs its timers. No product logic lives here.
(function () {
  'use strict';

  const OP = {
    CreateElement: 1, CreateText: 2, SetAttribute: 3, RemoveAttribute: 4, SetStyle: 5, SetText: 6,
    InsertBefore: 7, Remove: 8, SetValue: 9, SetChecked: 10, Focus: 11, Listen: 12, SetDocument: 13, Blur: 14,
    SaveTemplate: 15, CloneTemplate: 16, RemoveChildren: 17,
    ScrollIntoView: 18, Measure: 19,
  };
  // Events that do not bubble reach the document only in its capture phase.
  const CAPTURED = new Set(['focus', 'blur', 'scroll', 'mouseenter', 'mouseleave', 'load', 'error']);
  const SVG_NS = 'http://www.w3.org/2000/svg';
  const decoder = new TextDecoder();
  const encoder = new TextEncoder();

  let module = null;
  const nodes = [];          // node id -> DOM node; id 1 is the root container
  // A cloned template binds only its root at once: finding and tagging every node of every copy
  // cost more than cloning it. Another node of the copy is found (from the root, by its place in
  // document order) when a command first addresses it. Node id -> id of the root of the copy it
  // came from: positive while not yet bound, negative once bound, 0 for nodes made one by one.
  let copyOf = new Int32Array(1 << 16);
  let indexInCopy = new Uint16Array(1 << 16);
  // The ids of a copy not yet wholly bound, kept for binding the rest of it at once (see
  // bindCopy): root id -> 1 + where they are in `idStore` (0: none), as its count then the ids.
  // Places given back are reused by copies of the same size.
  let copyIds = new Int32Array(1 << 16);
  let idStore = new Uint32Array(1 << 16);
  let idStoreEnd = 0;
  const freePlaces = [];  // count -> places in idStore
  const strings = [];        // interned string id -> string (tags, attribute names, classes)
  const templates = [];      // template id -> detached subtree that repeated shapes are cloned from
  const timers = new Map();  // module timer id -> browser timer handle
  const listened = new Set();
  let postScheduled = false;
  const postChannel = new MessageChannel();
  postChannel.port1.onmessage = () => {
    postScheduled = false;
    module._tw_run_posted();
  };
  const darkQuery = window.matchMedia ? window.matchMedia('(prefers-color-scheme: dark)') : null;

  function nodeIdOf(target) {
    // Nodes of a copy carry their id only once bound.
    for (let n = target; n; n = n.parentNode) {
      if (n.__twid && copyIds[n.__twid]) bindCopy(n.__twid);
    }
    for (let n = target; n; n = n.parentNode) {
      if (n.__twid) return n.__twid;
    }
    return 0;
  }

  function nextInDocumentOrder(n, root) {
    if (n.firstChild) return n.firstChild;
    while (n !== root && !n.nextSibling) n = n.parentNode;
    return n.nextSibling;
  }

  function bind(id, n) {
    nodes[id] = n;
    copyOf[id] = -copyOf[id];
    if (n.nodeType === 1) n.__twid = id;
  }

  function keepCopyIds(rootId, first, count) {
    const free = freePlaces[count];
    let place;
    if (free && free.length) {
      place = free.pop();
    } else {
      place = idStoreEnd;
      idStoreEnd += count + 1;
      if (idStoreEnd > idStore.length) {
        const grown = new Uint32Array(Math.max(idStore.length * 2, idStoreEnd));
        grown.set(idStore);
        idStore = grown;
      }
    }
    idStore[place] = count;
    for (let i = 0; i < count; i++) idStore[place + 1 + i] = batch32[first + i];
    copyIds[rootId] = place + 1;
  }

  function forgetCopyIds(rootId) {
    const place = copyIds[rootId] - 1;
    const count = idStore[place];
    (freePlaces[count] || (freePlaces[count] = [])).push(place);
    copyIds[rootId] = 0;
  }

  // Binds every node of a copy that is not bound yet.
  function bindCopy(rootId) {
    const root = nodes[rootId];
    const place = copyIds[rootId] - 1;
    walkRoot = null;
    let n = root;
    for (let i = 0, count = idStore[place]; i < count; i++, n = nextInDocumentOrder(n, root)) {
      const id = idStore[place + 1 + i];
      if (copyOf[id] > 0) bind(id, n);
    }
    forgetCopyIds(rootId);
  }

  // The node, for a command that leaves the shape of its copy as it is. A copy's nodes are mostly
  // addressed in document order: a walk goes on from where the last one in the same copy ended.
  let walkRoot = null;
  let walkIndex = 0;
  let walkNode = null;
  function node(id) {
    const rootId = copyOf[id];
    if (rootId > 0) {
      const root = nodes[rootId];
      const index = indexInCopy[id];
      let n = root;
      let i = 0;
      if (walkRoot === root && walkIndex <= index) {
        n = walkNode;
        i = walkIndex;
      }
      for (; i < index; i++) n = nextInDocumentOrder(n, root);
      walkRoot = root;
      walkIndex = index;
      walkNode = n;
      bind(id, n);
    }
    return nodes[id];
  }

  // The node, for a command that changes the tree inside it or moves it out of its copy: the rest
  // of the copy is bound first, while it can still be found by its place.
  function settled(id) {
    const root = Math.abs(copyOf[id]);
    if (root && copyIds[root]) bindCopy(root);
    return nodes[id];
  }

  // A copy's root moves with its whole copy: its shape stays.
  function moved(id) {
    return Math.abs(copyOf[id]) === id ? nodes[id] : settled(id);
  }

  function reserve(id) {
    if (id < copyOf.length) return;
    const size = Math.max(copyOf.length * 2, id + 1);
    const grownCopyOf = new Int32Array(size);
    grownCopyOf.set(copyOf);
    copyOf = grownCopyOf;
    const grownIndex = new Uint16Array(size);
    grownIndex.set(indexInCopy);
    indexInCopy = grownIndex;
    const grownIds = new Int32Array(size);
    grownIds.set(copyIds);
    copyIds = grownIds;
  }

  function created(id, n) {
    reserve(id);
    copyOf[id] = 0;
    if (copyIds[id]) forgetCopyIds(id);  // the id was a copy's root, now gone
    nodes[id] = n;
  }

  // Events cross into the module through a scratch buffer it owns: target, flags, button,
  // clientX, clientY, width, height, then type, key and value as length + bytes.
  function forward(event, box) {
    if (!module) return;
    const type = encoder.encode(event.type);
    const key = encoder.encode(event.key || '');
    const t = event.target;
    const hasValue = t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.tagName === 'SELECT');
    const value = encoder.encode(hasValue ? t.value : '');
    const size = 44 + type.length + key.length + value.length + 12;
    const ptr = module._tw_event_buffer(size);
    const heap = module.HEAPU8;
    const view = new DataView(heap.buffer, ptr, size);
    const flags = (event.ctrlKey ? 1 : 0) | (event.metaKey ? 2 : 0) | (event.altKey ? 4 : 0) |
      (event.shiftKey ? 8 : 0) | (event.isComposing ? 16 : 0) | (event.repeat ? 32 : 0) |
      (hasValue && t.checked ? 64 : 0);
    view.setUint32(0, nodeIdOf(t), true);
    view.setUint32(4, flags, true);
    view.setInt32(8, event.button || 0, true);
    view.setFloat64(12, box ? box.x : (event.clientX || 0), true);
    view.setFloat64(20, box ? box.y : (event.clientY || 0), true);
    view.setFloat64(28, box ? box.width : 0, true);
    view.setFloat64(36, box ? box.height : 0, true);
    let at = 44;
    for (const bytes of [type, key, value]) {
      view.setUint32(at, bytes.length, true);
      heap.set(bytes, ptr + at + 4);
      at += 4 + bytes.length;
    }
    const outcome = module._tw_dispatch_event(ptr, at);
    if (outcome & 1) event.preventDefault();
  }

  function listen(type) {
    if (listened.has(type)) return;
    listened.add(type);
    document.addEventListener(type, forward, CAPTURED.has(type));
    // Controlled inputs need to know when an IME composition starts and ends.
    if (type === 'input') {
      listen('compositionstart');
      listen('compositionend');
    }
  }

  function setDocument(name, value) {
    const root = document.documentElement;
    if (name === 'title') document.title = value;
    else if (name === 'lang') root.lang = value;
    else if (name === 'colorScheme') root.style.colorScheme = value;
    else if (name === 'background') {
      root.style.backgroundColor = value;
      document.body.style.backgroundColor = value;
      nodes[1].style.backgroundColor = value;
      const meta = document.querySelector('meta[name="theme-color"]');
      if (meta) meta.setAttribute('content', value);
    }
  }

  // The batch being applied and the reading position in it. The readers below are made once:
  // readers made anew for each batch are new functions to the engine, and its optimised code for
  // the applier, specialised to the previous batch's, was thrown away on every batch.
  let batch8 = null;
  let batch32 = null;
  let at = 0;

  function word() {
    const w = batch32[at >> 2];
    at += 4;
    return w;
  }

  const codeArrays = [];  // by length: see str()

  // See patch.h: the low two bits say inline ASCII, interned id, definition or inline UTF-8.
  function str() {
    const head = word();
    const kind = head & 3;
    const n = head >>> 2;
    if (kind === 1) return strings[n];
    const id = kind === 2 ? word() : -1;
    let s = '';
    if (kind === 0 && n < 13) {
      // Short texts (ids, counts, names of things) are appended character by character: the
      // engine keeps strings this short flat.
      for (let i = at, end = at + n; i < end; i++) s += String.fromCharCode(batch8[i]);
    } else if (kind === 0 && n <= 64) {
      // One call over the character codes: appending character by character would build a chain
      // of pieces that the document then flattens. The array of codes is kept per length: one
      // made per text was garbage that the collector then took out of a later batch's time.
      const codes = codeArrays[n] || (codeArrays[n] = new Array(n).fill(0));
      for (let i = 0; i < n; i++) codes[i] = batch8[at + i];
      s = String.fromCharCode.apply(null, codes);
    } else if (n) {
      s = decoder.decode(batch8.subarray(at, at + n));
    }
    at += (n + 3) & ~3;
    if (id >= 0) strings[id] = s;
    return s;
  }

  // Batches are copied into one buffer kept for them: a new buffer for every batch cost more than
  // applying a small batch.
  let room8 = new Uint8Array(1 << 16);
  let room32 = new Uint32Array(room8.buffer);
  let applying = false;

  function applyPatches(heap8, heap32, ptr, len) {
    // The batch is copied out of the module's memory first: an event fired while it is applied
    // (focus, blur) may run module code that grows the memory and detaches these views.
    if (applying) {
      // A batch applied from inside another one (never expected): it gets its own copy.
      const copy = heap8.slice(ptr, ptr + len);
      const outer8 = batch8;
      const outer32 = batch32;
      const outerAt = at;
      batch8 = copy;
      batch32 = new Uint32Array(copy.buffer);
      at = 0;
      try {
        applyBatch(len);
      } finally {
        batch8 = outer8;
        batch32 = outer32;
        at = outerAt;
      }
      return;
    }
    if (len > room8.length) {
      let size = room8.length;
      while (size < len) size *= 2;
      room8 = new Uint8Array(size);
      room32 = new Uint32Array(room8.buffer);
    }
    room8.set(heap8.subarray(ptr, ptr + len));
    batch8 = room8;
    batch32 = room32;
    at = 0;
    applying = true;
    try {
      applyBatch(len);
    } finally {
      applying = false;
    }
  }

  function applyBatch(end) {
    // Moving a focused element (a keyed reorder) blurs it in the browser; put focus and caret
    // back afterwards so that typing is never interrupted by a re-render.
    const active = document.activeElement;
    const hadSelection = active && typeof active.selectionStart === 'number';
    const selStart = hadSelection ? active.selectionStart : 0;
    const selEnd = hadSelection ? active.selectionEnd : 0;
    let focusRequest = null;
    const measured = [];

    while (at < end) {
      const op = word();
      switch (op) {
        case OP.CreateElement: {
          const id = word(); const ns = word(); const tag = str();
          const el = ns === 1 ? document.createElementNS(SVG_NS, tag) : document.createElement(tag);
          el.__twid = id;
          created(id, el);
          break;
        }
        case OP.CreateText: { const id = word(); created(id, document.createTextNode(str())); break; }
        case OP.SetAttribute: { const id = word(); const name = str(); node(id).setAttribute(name, str()); break; }
        case OP.RemoveAttribute: { const id = word(); node(id).removeAttribute(str()); break; }
        case OP.SetStyle: {
          const id = word(); const name = str(); const value = str();
          if (value) node(id).style.setProperty(name, value);
          else node(id).style.removeProperty(name);
          break;
        }
        case OP.SetText: { const id = word(); node(id).data = str(); break; }
        case OP.InsertBefore: {
          const parent = settled(word()); const child = moved(word()); const before = word();
          parent.insertBefore(child, before ? node(before) : null);
          break;
        }
        case OP.Remove: { const n = moved(word()); if (n && n.parentNode) n.parentNode.removeChild(n); break; }
        case OP.RemoveChildren: settled(word()).textContent = ''; break;
        case OP.SaveTemplate: { const n = node(word()); templates[word()] = n.cloneNode(true); break; }
        case OP.CloneTemplate: {
          const root = templates[word()].cloneNode(true);
          const count = word();
          // The ids follow the copy's nodes in document order.
          const first = at >> 2;
          const rootId = batch32[first];
          created(rootId, root);
          root.__twid = rootId;
          copyOf[rootId] = -rootId;
          if (count > 1) {
            keepCopyIds(rootId, first, count);
            for (let i = 1; i < count; i++) {
              const id = batch32[first + i];
              if (id >= copyOf.length) reserve(id);
              if (copyIds[id]) forgetCopyIds(id);
              copyOf[id] = rootId;
              indexInCopy[id] = i;
            }
          }
          at += count * 4;
          break;
        }
        case OP.SetValue: {
          const el = node(word()); const value = str();
          if (el.value !== value) {
            const caret = el === active && typeof el.selectionStart === 'number' ? el.selectionStart : null;
            el.value = value;
            if (caret !== null) el.setSelectionRange(Math.min(caret, value.length), Math.min(caret, value.length));
          }
          break;
        }
        case OP.SetChecked: { const el = node(word()); el.checked = word() !== 0; break; }
        case OP.Focus: focusRequest = node(word()); break;
        case OP.Blur: { const el = node(word()); if (el && el.blur) el.blur(); break; }
        case OP.ScrollIntoView: { const el = node(word()); if (el && el.scrollIntoView) el.scrollIntoView({ block: 'nearest' }); break; }
        case OP.Measure: measured.push(word()); break;
        case OP.Listen: listen(str()); break;
        case OP.SetDocument: { const name = str(); setDocument(name, str()); break; }
        default: throw new Error('unknown patch command ' + op);
      }
    }
    if (focusRequest) {
      if (focusRequest.focus) focusRequest.focus({ preventScroll: false });
    } else if (active && active !== document.body && active.isConnected && document.activeElement !== active) {
      active.focus({ preventScroll: true });
      if (hadSelection) active.setSelectionRange(selStart, selEnd);
    }
    // Boxes are read after the whole batch, once layout reflects it, and answered on a later turn.
    if (measured.length) {
      const boxes = measured.map((id) => [id, node(id) && node(id).getBoundingClientRect ? node(id).getBoundingClientRect() : null]);
      queueMicrotask(() => {
        for (const [id, box] of boxes) {
          if (box) forward({ type: 'measure', target: nodes[id] }, box);
        }
      });
    }
  }

  window.TallywiseHost = {
    attach(instance, rootElement) {
      module = instance;
      nodes[1] = rootElement;
      rootElement.__twid = 1;
      window.addEventListener('resize', () => module._tw_viewport_changed(window.innerWidth, window.innerHeight));
      window.addEventListener('popstate', () => module._tw_location_popped());
      window.addEventListener('online', () => module._tw_online_changed(1));
      window.addEventListener('offline', () => module._tw_online_changed(0));
      document.addEventListener('visibilitychange', () => module._tw_visibility_changed(document.hidden ? 0 : 1));
      if (darkQuery && darkQuery.addEventListener) {
        darkQuery.addEventListener('change', (e) => module._tw_appearance_changed(e.matches ? 1 : 0));
      }
      // Errors that escaped everything (a trap in the module included) are logged by the module.
      const report = (rejection, error, fallback) => {
        const text = (value) => {
          const bytes = encoder.encode(String(value || ''));
          const ptr = module._malloc(bytes.length || 1);
          module.HEAPU8.set(bytes, ptr);
          return [ptr, bytes.length];
        };
        try {
          const message = error && error.message !== undefined ? error.message || error.name : (error === undefined ? fallback : error);
          module._tw_global_error(rejection, ...text(message), ...text(error && error.stack));
        } catch (failure) {
          console.error('[Tallywise:window.error]', error, failure);
        }
      };
      window.addEventListener('error', (e) => report(0, e.error, e.message));
      window.addEventListener('unhandledrejection', (e) => report(1, e.reason, 'unhandled rejection'));
    },
    applyPatches,
    setTimeout(id, ms) {
      timers.set(id, window.setTimeout(() => { timers.delete(id); module._tw_timer_fired(id); }, ms));
    },
    clearTimeout(id) {
      const handle = timers.get(id);
      if (handle !== undefined) { window.clearTimeout(handle); timers.delete(id); }
    },
    post() {
      if (postScheduled) return;
      postScheduled = true;
      postChannel.port2.postMessage(0);
    },
    prefersDark() { return !!(darkQuery && darkQuery.matches); },
    // Native services (HTTP bridge, keychain, dialogs) through native.js; the answer goes back
    // into the module as JSON, or as the error's text. A call's binary payload (a request's body,
    // as a Uint8Array) becomes its `body` argument.
    invoke(callId, message, payload) {
      const { op, args } = JSON.parse(message);
      if (payload) args.body = payload;
      const answer = (ok, text) => {
        const bytes = encoder.encode(text);
        const ptr = module._malloc(bytes.length || 1);
        module.HEAPU8.set(bytes, ptr);
        module._tw_invoke_done(callId, ok ? 1 : 0, ptr, bytes.length);
      };
      Promise.resolve()
        .then(() => window.TallywiseNative.invoke(op, args))
        .then((result) => answer(true, JSON.stringify(result === undefined ? null : result)),
          (error) => answer(false, String(error && error.message !== undefined ? error.message : error)));
    },
    // AES-256-CBC through Web Crypto, whose AES-CBC pads with PKCS#7. Outside a secure context
    // there is no crypto.subtle, and the call fails like any other. The data is `len` bytes at
    // `ptr` in the module's heap, valid until the answer; Web Crypto copies it when called, so
    // the view is made then, on the heap's current buffer.
    aes256Cbc(callId, encrypt, key, iv, ptr, len) {
      const answer = (ok, bytes) => {
        const ptr = module._malloc(bytes.length || 1);
        module.HEAPU8.set(bytes, ptr);
        module._tw_cipher_done(callId, ok ? 1 : 0, ptr, bytes.length);
      };
      const usage = encrypt ? 'encrypt' : 'decrypt';
      Promise.resolve()
        .then(() => crypto.subtle.importKey('raw', key, { name: 'AES-CBC' }, false, [usage]))
        .then((cryptoKey) => crypto.subtle[usage]({ name: 'AES-CBC', iv }, cryptoKey, module.HEAPU8.subarray(ptr, ptr + len)))
        .then((output) => answer(true, new Uint8Array(output)),
          (error) => answer(false, encoder.encode(String(error && error.message ? error.message : error))));
    },
    log(level, line) {
      const method = ['debug', 'info', 'warn', 'error'][level] || 'log';
      console[method](line);
    },
  };
})();
