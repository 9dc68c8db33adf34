// The page's worker: reads each file into the WebAssembly module's memory,
// judges and converts it there, and zips the texts, so that the page
// itself never does more than show the results.  It runs from a blob that
// the build makes of the module's loader (createVsPcl), its wasm
// (VS_PCL_WASM, base64), fflate and this file.
'use strict';

const DETAIL_SIZE = 256;
const PROGRESS_STEP = 1 / 100; // of the file, between two progress messages
const ZIP_SLICE = 1 << 20;
// The module's memory never grows past this (-sMAXIMUM_MEMORY in
// web/CMakeLists.txt); and malloc takes a 32-bit size, so that a file of
// 4 GiB or more would be given its size modulo 4 GiB.
const MEMORY_LIMIT = 2 ** 31;

function decodeBase64(text) {
  const bytes = atob(text);
  const out = new Uint8Array(bytes.length);
  for (let i = 0; i < bytes.length; i++) out[i] = bytes.charCodeAt(i);
  return out;
}

// The text of the conversion under way, block by block.
let textBlocks = null;
let onRead = null;

const ready = createVsPcl({
  wasmBinary: decodeBase64(VS_PCL_WASM),
  onText(view, read) {
    textBlocks.push(view.slice());
    onRead(read);
  },
});

function cString(module, text) {
  const bytes = new TextEncoder().encode(text + '\0');
  const at = module._malloc(bytes.length);
  module.HEAPU8.set(bytes, at);
  return at;
}

function readDetail(module, at) {
  const heap = module.HEAPU8;
  return new TextDecoder().decode(heap.subarray(at, heap.indexOf(0, at)));
}

// The file's bytes straight into the module's memory, piece by piece, so
// that a large letter is never held twice.
async function readInto(module, file, report) {
  if (file.size >= MEMORY_LIMIT) return 0;
  const at = module._malloc(Math.max(file.size, 1));
  if (at === 0) return 0;
  try {
    const reader = file.stream().getReader();
    let done = 0;
    for (;;) {
      const part = await reader.read();
      if (part.done) break;
      if (done + part.value.length > file.size) throw new Error('the file grew while it was read');
      module.HEAPU8.set(part.value, at + done);
      done += part.value.length;
      report(done);
    }
  } catch (error) {
    module._free(at);
    throw error;
  }
  return at;
}

// The module's answers, the host library's extended results (vs_pcl_host.h).
const OUTCOMES = { 0: 'letter', 1: 'not-letter', 257: 'loose-header', 3: 'no-memory', 5: 'bad-encoding' };

async function convert({ id, file, encoding }) {
  const module = await ready;
  const size = file.size;
  // Reading is the first half of the bar, converting the second.
  let reported = -1;
  const progress = (fraction) => {
    if (fraction - reported < PROGRESS_STEP && fraction < 1) return;
    reported = fraction;
    postMessage({ type: 'progress', id, fraction });
  };
  let data = 0;
  try {
    data = await readInto(module, file, (done) => progress(size ? done / size / 2 : 0.5));
  } catch (error) {
    postMessage({ type: 'done', id, outcome: 'unreadable', detail: String(error.message || error) });
    return;
  }
  if (data === 0) {
    postMessage({ type: 'done', id, outcome: 'no-memory', detail: 'too large for this browser' });
    return;
  }
  const detail = module._malloc(DETAIL_SIZE);
  const name = cString(module, encoding);
  try {
    const judged = module._vs_pcl_web_detect(data, size, detail, DETAIL_SIZE);
    postMessage({ type: 'judged', id, outcome: OUTCOMES[judged], detail: readDetail(module, detail) });
    if (judged !== 0) {
      postMessage({ type: 'done', id, outcome: OUTCOMES[judged], detail: readDetail(module, detail) });
      return;
    }
    textBlocks = [];
    onRead = (read) => progress(0.5 + (size ? read / size / 2 : 0.5));
    const outcome = module._vs_pcl_web_convert(data, size, name, detail, DETAIL_SIZE);
    const text = new Blob(textBlocks, { type: 'text/plain;charset=utf-8' });
    textBlocks = null;
    postMessage({ type: 'done', id, outcome: OUTCOMES[outcome], detail: readDetail(module, detail), text });
  } finally {
    module._free(name);
    module._free(detail);
    module._free(data);
  }
}

// The texts as one zip: each read in slices and deflated as it comes.
function zip({ id, entries }) {
  const parts = [];
  const archive = new fflate.Zip((error, chunk) => {
    if (error) throw error;
    parts.push(chunk);
  });
  const reader = new FileReaderSync();
  const total = entries.reduce((sum, entry) => sum + entry.text.size, 0) || 1;
  let done = 0;
  let reported = 0;
  for (const entry of entries) {
    const file = new fflate.ZipDeflate(entry.name, { level: 6 });
    archive.add(file);
    const size = entry.text.size;
    if (size === 0) file.push(new Uint8Array(0), true);
    for (let at = 0; at < size; at += ZIP_SLICE) {
      const end = Math.min(at + ZIP_SLICE, size);
      file.push(new Uint8Array(reader.readAsArrayBuffer(entry.text.slice(at, end))), end === size);
      done += end - at;
      if (done / total - reported >= PROGRESS_STEP) {
        reported = done / total;
        postMessage({ type: 'progress', id, fraction: reported });
      }
    }
  }
  archive.end();
  postMessage({ type: 'zipped', id, zip: new Blob(parts, { type: 'application/zip' }) });
}

const handlers = { convert, zip };

// One request at a time, in the order they came.
let queue = Promise.resolve();
onmessage = (event) => {
  queue = queue
    .then(() => handlers[event.data.type](event.data))
    .catch((error) => postMessage({ type: 'failed', id: event.data.id, detail: String(error) }));
};
