// The page's worker: lists the zip archives chosen, reads each file or
// member into the WebAssembly module's memory, judges and converts it
// there, and zips the texts, so that the page itself never does more than
// show the results.  It runs from a blob that the build makes of the
// module's loader (createVsPcl), its wasm (VS_PCL_WASM, base64), fflate,
// zip_reader.js and this file.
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

// A zip member's bytes into the module's memory, inflated as they are
// read.
function readMemberInto(module, { file, member }, report) {
  const at = module._malloc(Math.max(member.size, 1));
  if (at === 0) return 0;
  try {
    ZipReader.readMember(file, member, () => module.HEAPU8, at, report);
  } catch (error) {
    module._free(at);
    throw error;
  }
  return at;
}

// A name's bytes decoded from code page 437 by the host's table.
function decodeDos(module, bytes) {
  const at = module._malloc(bytes.length * 4 + 1);
  try {
    module.HEAPU8.set(bytes, at);
    const out = at + bytes.length;
    const size = module._vs_pcl_web_decode_dos(at, bytes.length, out, bytes.length * 3);
    return new TextDecoder().decode(module.HEAPU8.subarray(out, out + size));
  } finally {
    module._free(at);
  }
}

// Requests below this id were for a list since cleared.
let forgottenBelow = 0;

async function list({ id, file }) {
  const module = await ready;
  postMessage({ type: 'listed', id, ...ZipReader.list(file, id, (bytes) => decodeDos(module, bytes)) });
}

// The module's answers, the host library's extended results (vs_pcl_host.h).
const OUTCOMES = { 0: 'letter', 1: 'not-letter', 257: 'loose-header', 3: 'no-memory', 5: 'bad-encoding' };

async function convert(request) {
  const { id, file, member, encoding } = request;
  const module = await ready;
  const size = member ? member.size : file.size;
  const refusal = member && ZipReader.unreadable(member);
  if (refusal) {
    postMessage({ type: 'done', id, outcome: 'unreadable', detail: refusal });
    return;
  }
  // Reading is the first half of the bar, converting the second.
  let reported = -1;
  const progress = (fraction) => {
    if (fraction - reported < PROGRESS_STEP && fraction < 1) return;
    reported = fraction;
    postMessage({ type: 'progress', id, fraction });
  };
  let data = 0;
  try {
    if (size < MEMORY_LIMIT) {
      data = member
        ? readMemberInto(module, request, (done) => progress(member.compressed ? done / member.compressed / 2 : 0.5))
        : await readInto(module, file, (done) => progress(size ? done / size / 2 : 0.5));
    }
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

const handlers = { list, convert, zip };

// One request at a time, in the order they came.  Between two, the worker
// hears the messages that came meanwhile, so that the page's clearing its
// list drops the thousands of members it may still have queued: the
// requests wait in `waiting`, not as messages behind which it would come.
const waiting = [];
let next = 0;
let working = false;
const turn = new MessageChannel();
const heard = () => new Promise((resolve) => {
  turn.port1.onmessage = resolve;
  turn.port2.postMessage(null);
});

async function work() {
  working = true;
  for (; next < waiting.length; next++) {
    const request = waiting[next];
    waiting[next] = null;
    if (request.id < forgottenBelow) continue;
    try {
      await handlers[request.type](request);
    } catch (error) {
      postMessage({ type: 'failed', id: request.id, detail: String(error) });
    }
    await heard();
  }
  waiting.length = 0;
  next = 0;
  working = false;
}

onmessage = (event) => {
  if (event.data.type === 'forget') {
    forgottenBelow = event.data.below;
    return;
  }
  waiting.push(event.data);
  if (!working) work();
};
