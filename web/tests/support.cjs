// What the page's tests share: where the build put things, the letters to
// convert (the samples and small hostile fixtures), pcl2txt as the
// reference, and the WebAssembly module loaded in Node.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

function setting(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the tests through ctest --preset wasm`);
  return value;
}

const sourceDir = setting('VS_PCL_SOURCE_DIR');
const pcl2txt = setting('VS_PCL_PCL2TXT');
if (!fs.existsSync(pcl2txt)) {
  throw new Error(`${pcl2txt} is missing: the reference pcl2txt comes from a native build ` +
    '(cmake --preset dev && cmake --build --preset dev), or set VS_PCL_PCL2TXT');
}

const ENCODINGS = ['cp437', 'cp850', 'cp852', 'cp865', 'cp866', 'cp1252', 'latin1', 'raw'];

// Small letters where the text path has edges: every byte value, runs of
// spaces across the 64 KiB output blocks, dot commands at the data's end,
// CR LF lines, and headers the module or the strict check refuses.
const bytes = (...parts) => Buffer.concat(parts.map((p) => (typeof p === 'string' ? Buffer.from(p, 'latin1') : p)));
const allBytes = Buffer.from(Array.from({ length: 255 }, (_, i) => i + 1));
const FIXTURES = {
  'every_byte.pcl': bytes(';1,\n', allBytes, '\n', allBytes),
  'spaces_across_blocks.pcl': bytes(';1,\n', 'a', ' '.repeat(70000), 'b\n', ' '.repeat(140000), '\n',
    'c'.repeat(65535), ' \n', ' '.repeat(65536), 'd'),
  'crlf_high.pcl': bytes(';7,\r\n', 'Caf\x82 \xc9\xcd\xbb\r\n', '.FO\r\n', '\x9c 1\xab\r\n.FF\r\n'),
  'dots.pcl': bytes(';1,\n  .GR x\n..GR\n.G\nR\n.FF x\n.gr\nHello.GR\n.GR.FF\n.FF'),
  'dot_at_end.pcl': bytes(';1,\n.G'),
  'stop_at_break.pcl': bytes(';1,\nab\n.FF cd\nef'),
  'big_number.pcl': bytes(';4294967295,\nX'),
  'header_only.pcl': bytes(';1,\n'),
  'no_line_end.pcl': bytes(';1,'),
  'empty.pcl': bytes(''),
  'loose_start.pcl': bytes('x;1,\nab\n'),
  'loose_no_number.pcl': bytes(';,\n.FF'),
  'loose_digits.pcl': bytes(';12345678901,\nA'),
  'newline_in_number.pcl': bytes(';12\nbody,more\nrest'),
};

const SAMPLES = ['letter.pcl', 'accents_crlf.pcl', 'long.pcl', 'not_a_letter.txt'];

// Every case as a file in a fresh folder: the samples, then the fixtures.
function writeCases() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vs-pcl-web-'));
  const cases = [];
  for (const name of SAMPLES) {
    const file = path.join(dir, name);
    fs.copyFileSync(path.join(sourceDir, 'examples', name), file);
    cases.push({ name, file });
  }
  for (const [name, data] of Object.entries(FIXTURES)) {
    const file = path.join(dir, name);
    fs.writeFileSync(file, data);
    cases.push({ name, file });
  }
  return { dir, cases };
}

// pcl2txt's verdict on a file: its text in `encoding` (null when it is no
// letter) and its --detect line after the name.
function reference(file, encoding) {
  const run = (args) => {
    const result = spawnSync(pcl2txt, args, { maxBuffer: 1 << 30 });
    if (result.error) throw result.error;
    return result;
  };
  const text = run(['-e', encoding, file]);
  if (text.status !== 0 && text.status !== 1) {
    throw new Error(`pcl2txt -e ${encoding} ${file}: exit ${text.status}: ${text.stderr}`);
  }
  const detect = run(['--detect', file]).stdout.toString();
  return {
    text: text.status === 0 ? text.stdout : null,
    detect: detect.slice(detect.indexOf(': ') + 2).replace(/\n$/, ''),
  };
}

// A letter of about `size` bytes: long.pcl's body repeated.
function writeLargeLetter(file, size) {
  const sample = fs.readFileSync(path.join(sourceDir, 'examples', 'long.pcl'));
  const body = sample.subarray(sample.indexOf(0x0a) + 1);
  const out = fs.openSync(file, 'w');
  let written = fs.writeSync(out, ';1,large letter\n');
  while (written < size) written += fs.writeSync(out, body, 0, Math.min(body.length, size - written));
  fs.closeSync(out);
}

// The module as the worker loads it: the factory, with the wasm handed in.
async function loadModule() {
  const dir = setting('VS_PCL_WASM_DIR');
  const createVsPcl = require(path.join(dir, 'vs_pcl_wasm.js'));
  let blocks = [];
  let reads = [];
  const module = await createVsPcl({
    wasmBinary: fs.readFileSync(path.join(dir, 'vs_pcl_wasm.wasm')),
    onText: (view, read) => {
      blocks.push(Buffer.from(view));
      reads.push(read);
    },
  });
  const cString = (text) => {
    const encoded = Buffer.from(text + '\0');
    const at = module._malloc(encoded.length);
    module.HEAPU8.set(encoded, at);
    return at;
  };
  const call = (routine, data, ...args) => {
    const at = module._malloc(Math.max(data.length, 1));
    module.HEAPU8.set(data, at);
    const detail = module._malloc(256);
    blocks = [];
    reads = [];
    const outcome = routine(at, data.length, ...args, detail, 256);
    const heap = module.HEAPU8;
    const result = {
      outcome,
      detail: Buffer.from(heap.subarray(detail, heap.indexOf(0, detail))).toString(),
      text: Buffer.concat(blocks),
      blocks: blocks.length,
      reads, // how far the module had read at each block
    };
    module._free(detail);
    module._free(at);
    return result;
  };
  return {
    convert(data, encoding) {
      const name = cString(encoding);
      try {
        return call(module._vs_pcl_web_convert, data, name);
      } finally {
        module._free(name);
      }
    },
    detect: (data) => call(module._vs_pcl_web_detect, data),
  };
}

// The answers of vs_pcl_web.h: the host library's extended results.
const OUTCOME = { letter: 0, notLetter: 1, looseHeader: 1 | (1 << 8), noMemory: 3, badEncoding: 5 };

// The --detect line the module's answer makes, to compare with pcl2txt's.
function detectLine(result) {
  if (result.outcome === OUTCOME.letter) return result.detail;
  if (result.outcome === OUTCOME.looseHeader) return `not a letter (loose header: ${result.detail})`;
  return 'not a letter';
}

module.exports = {
  ENCODINGS, OUTCOME, detectLine, loadModule, reference, setting, sourceDir, writeCases, writeLargeLetter,
};
