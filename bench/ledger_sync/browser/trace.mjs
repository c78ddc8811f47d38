// Reads a Chromium trace of the save benchmark's page: which tasks of the page's main thread took
// 50 ms or more while a measured save ran (microtask checkpoints outside a task count as tasks), and where their time went by the V8 sampling profiler
// (self time of the function sampled, with the first caller that says more than a copy or an
// allocation does). The driver marks each save with `save N start` and `save N end`.

// What the trace records: the page's tasks, its user timing marks and the sampling profiler.
export const traceCategories = ['toplevel', 'devtools.timeline', 'blink.user_timing', 'v8',
  'disabled-by-default-v8.cpu_profiler'];

const kLongTaskUs = 50000;
// Frames that say nothing of who asked for the work: the caller is named beside them.
const generic = /^(__memcpy|memcpy|memset|memmove|dlmalloc|dlfree|malloc|free|operator new|_emscripten_memcpy_big|wasm-to-js|js-to-wasm|std::|\(anonymous\))/;

function shortName(frame) {
  let name = frame.functionName || '(anonymous)';
  if (!name.startsWith('(')) {
    // C++ names without their template arguments, parameter lists and ABI tags.
    for (let before = ''; before !== name;) {
      before = name;
      name = name.replace(/<[^<>]*>/g, '');
    }
    name = name.replace(/\((?!\.resume)[^()]*\)/g, '').replace(/json_abi_v[\d_]+::/g, '').replace(/std::__2::/g, 'std::');
  }
  const file = frame.url ? frame.url.split('/').pop() : '';
  if (!file || file.endsWith('.wasm')) return name;
  return frame.lineNumber >= 0 ? `${name} (${file}:${frame.lineNumber + 1})` : `${name} (${file})`;
}

// The page's renderer is the one that holds the driver's marks; its main thread runs the tasks.
function pageThread(events) {
  const mark = events.find((e) => e.name === 'save 1 start');
  if (!mark) return null;
  const main = events.find((e) => e.pid === mark.pid && e.name === 'thread_name' && e.args.name === 'CrRendererMain');
  return main ? { pid: mark.pid, tid: main.tid } : null;
}

// What holds the thread without a break: its tasks, and the microtask checkpoints that run
// outside any task (after a network or Web Crypto answer), which block input just the same.
function topLevelSlices(events, thread) {
  const slices = events.filter((e) => e.pid === thread.pid && e.tid === thread.tid && e.ph === 'X' &&
    e.cat.split(',').includes('toplevel')).sort((a, b) => a.ts - b.ts);
  const outer = [];
  for (const slice of slices) {
    const last = outer[outer.length - 1];
    if (!last || slice.ts >= last.ts + last.dur) outer.push(slice);
  }
  return outer;
}

function sampledStacks(events, pid) {
  const profiles = new Map();  // profile id -> { ts, nodes }
  const samples = [];          // { ts, stack }
  for (const e of events) {
    if (e.pid !== pid) continue;
    if (e.name === 'Profile') profiles.set(e.id, { ts: e.args.data.startTime, nodes: new Map() });
    if (e.name !== 'ProfileChunk' || !profiles.has(e.id)) continue;
    const profile = profiles.get(e.id);
    const cpuProfile = e.args.data.cpuProfile || {};
    for (const node of cpuProfile.nodes || []) profile.nodes.set(node.id, node);
    const deltas = e.args.data.timeDeltas || [];
    (cpuProfile.samples || []).forEach((id, i) => {
      profile.ts += deltas[i];
      samples.push({ ts: profile.ts, node: id, nodes: profile.nodes });
    });
  }
  return samples;
}

// `inside`: the thread's slices within the task, for time outside JavaScript and WebAssembly
// (the profiler's "(program)"), which the innermost slice around it names (a compression
// stream's deflate, a collection).
function where(sample, inside) {
  const frames = [];
  for (let node = sample.nodes.get(sample.node); node; node = sample.nodes.get(node.parent)) {
    frames.push(shortName(node.callFrame));
  }
  const leaf = frames[0] || '(unknown)';
  if (leaf === '(program)' || leaf === '(garbage collector)') {
    let innermost = null;
    for (const slice of inside) {
      if (slice.ts <= sample.ts && sample.ts < slice.ts + slice.dur && (!innermost || slice.dur < innermost.dur)) {
        innermost = slice;
      }
    }
    return innermost ? `${leaf} in ${innermost.name}` : leaf;
  }
  if (!generic.test(leaf)) return frames[1] && !frames[1].startsWith('(') ? `${leaf} < ${frames[1]}` : leaf;
  const caller = frames.slice(1).find((f) => !generic.test(f) && !f.startsWith('('));
  return caller ? `${leaf} < ${caller}` : leaf;
}

// The long tasks of the measured saves (save 1 on), longest first, each with its time by
// function (ms), and the same summed over all of them.
export function longTasksOfSaves(trace) {
  const events = trace.traceEvents || trace;
  const thread = pageThread(events);
  if (!thread) return null;
  const marks = new Map(events.filter((e) => e.pid === thread.pid && /^save \d+ (start|end)$/.test(e.name))
    .map((e) => [e.name, e.ts]));
  const windows = [];
  for (let i = 1; marks.has(`save ${i} start`) && marks.has(`save ${i} end`); i++) {
    windows.push([marks.get(`save ${i} start`), marks.get(`save ${i} end`)]);
  }
  const tasks = topLevelSlices(events, thread).filter((e) => e.dur >= kLongTaskUs &&
    windows.some(([start, end]) => e.ts < end && e.ts + e.dur > start));
  const samples = sampledStacks(events, thread.pid);
  const threadSlices = events.filter((e) => e.pid === thread.pid && e.tid === thread.tid && e.ph === 'X' && e.dur > 0);
  const summed = new Map();
  const found = tasks.map((task) => {
    const within = (e) => e.ts >= task.ts && e.ts < task.ts + task.dur;
    const taskSamples = samples.filter(within);
    const slices = threadSlices.filter((e) => within(e) && e !== task);
    const byWhere = new Map();
    // Samples stand for equal shares of the task's length.
    const share = taskSamples.length ? task.dur / 1000 / taskSamples.length : 0;
    for (const sample of taskSamples) {
      const key = where(sample, slices);
      byWhere.set(key, (byWhere.get(key) || 0) + share);
      summed.set(key, (summed.get(key) || 0) + share);
    }
    return { ms: task.dur / 1000, where: [...byWhere].sort((a, b) => b[1] - a[1]) };
  });
  found.sort((a, b) => b.ms - a.ms);
  return { saves: windows.length, tasks: found, summed: [...summed].sort((a, b) => b[1] - a[1]) };
}
